// The voices of the sampler cards, as far as the Sampler1 card needs them:
// the bare voice with its note state and the sampler voices that own one
// sampler engine (instrument or single sample). The envelope, LFO, filter
// and oscillator layers of the synthesizer voices are not needed here: the
// sampler card's sound comes from its engine alone.
#pragma once

#include <memory>

#include "dsp/base/dspcontrol.h"
#include "sampler/voices/samplercontrol.h"

class TToneCellSynthBase;

enum : Byte {
  kVoiceHeld = 0,
  kVoiceReleased = 1,
  kVoiceIdle = 2,
};

// No previous pitch: the next note starts at its own pitch.
constexpr Single kNoPreviousPitch = -1000.0f;

class TDSPXVoice : public TDSPControl {
 public:
  TDSPXVoice();

  TToneCellSynthBase* FOwner = nullptr;
  Integer FPosition = 0;
  Single FAmpOffset = 0;
  Single FDetune = 0;
  Single FVelocityGain = 1.0f;
  Integer FVoiceCount = 0;
  Byte FState = kVoiceIdle;
  Integer FAge = 0;
  Single FVelocity = 0;
  Integer FNote = 48;
  Integer FChannel = 0;
  Single FGlideFrom = 48;
  Single FCurrentPitch = 48;
  SmallInt FIndex = 0;
  Integer FReleaseCount = 0;

  void Reset() override;
  virtual void Release();
  virtual void LegatoFrom(TDSPXVoice* Previous, bool RetriggerFlag) {}
  virtual void Retrigger();
  virtual void StartNote() {}
};

class TDSPSamplerVoice1 : public TDSPXVoice {
 public:
  ~TDSPSamplerVoice1() override;

  std::unique_ptr<TDSPSamplerControl> FEngine;

  TDSPSamplerControl* Engine() const { return FEngine.get(); }

  void Reset() override;
  void Release() override;
  void LegatoFrom(TDSPXVoice* Previous, bool RetriggerFlag) override;
  void Retrigger() override;
  void StartNote() override;
  void SetSampleRate(Integer SampleRate, Byte BlockMs) override;
};

class TDSPSamplerInstrVoice1 : public TDSPSamplerVoice1 {
 public:
  TDSPSamplerInstrVoice1();
};

class TDSPSamplerSampleVoice1 : public TDSPSamplerVoice1 {
 public:
  TDSPSamplerSampleVoice1();
};
