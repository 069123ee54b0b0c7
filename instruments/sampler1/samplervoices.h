// The sampler voices: voices that own one sampler engine, which plays either
// an instrument's zones or a single bank sample. The card drives the engine;
// the voice passes note start, release, legato take-over and stop on to it.
//
// Sampler1 makes its whole sound in the engine, so its voices are bare
// voices with an engine and nothing else (a voice per note, up to twelve a
// card, and a synthesizer voice's envelopes, LFOs, filters and shapers are
// several times the engine's size). The sampler synthesizers shape the
// engine's signal further and take synthesizer voices with an engine.
#pragma once

#include <memory>

#include "rack/voices/synthvoices.h"
#include "sampler/voices/samplercontrol.h"

// The engine of a sampler voice, of whichever voice class.
class TSamplerVoiceEngine {
 public:
  virtual ~TSamplerVoiceEngine();

  std::unique_ptr<TDSPSamplerControl> FEngine;

  TDSPSamplerControl* Engine() const { return FEngine.get(); }

 protected:
  // Takes Engine as the voice's engine at the voice's rate.
  void AdoptEngine(std::unique_ptr<TDSPSamplerControl> Engine, Integer SampleRate, Byte BlockMs);
  // What each voice operation passes on to the engine.
  void ResetEngine();
  void ReleaseEngine();
  // Continues the engine of Previous when it is a sampler voice.
  void LegatoEngine(TDSPXVoice* Previous);
  void RetriggerEngine();
  void StartEngine(Integer Note, Single Velocity, Single Gain);
  void SetEngineRate(Integer SampleRate, Byte BlockMs);
};

// A voice class TVoice with a sampler engine: each operation first does
// what TVoice does, then passes the note on to the engine.
template <class TVoice>
class TDSPSamplerVoiceOf : public TVoice, public TSamplerVoiceEngine {
 public:
  void Reset() override {
    TVoice::Reset();
    ResetEngine();
  }
  void Release() override {
    TVoice::Release();
    ReleaseEngine();
  }
  void LegatoFrom(TDSPXVoice* Previous, bool RetriggerFlag) override {
    TVoice::LegatoFrom(Previous, RetriggerFlag);
    LegatoEngine(Previous);
  }
  void Retrigger() override {
    TVoice::Retrigger();
    RetriggerEngine();
  }
  void StartNote() override {
    TVoice::StartNote();
    StartEngine(this->FNote, this->FVelocity, this->FVelocity * this->FVelocityGain);
  }
  void SetSampleRate(Integer SampleRate, Byte BlockMs) override {
    TVoice::SetSampleRate(SampleRate, BlockMs);
    SetEngineRate(SampleRate, BlockMs);
  }
};

// Sampler1's voices.
class TDSPSamplerVoice1 : public TDSPSamplerVoiceOf<TDSPXVoice> {};

class TDSPSamplerInstrVoice1 : public TDSPSamplerVoice1 {
 public:
  TDSPSamplerInstrVoice1();
};

class TDSPSamplerSampleVoice1 : public TDSPSamplerVoice1 {
 public:
  TDSPSamplerSampleVoice1();
};

// The sampler synthesizers' voices: a one-oscillator synthesizer voice
// whose sound source is the engine.
class TDSPSamplerSynthVoice1 : public TDSPSamplerVoiceOf<TDSPSynthVoice1> {};

class TDSPSamplerSynthInstrVoice1 : public TDSPSamplerSynthVoice1 {
 public:
  TDSPSamplerSynthInstrVoice1();
};

class TDSPSamplerSynthSampleVoice1 : public TDSPSamplerSynthVoice1 {
 public:
  TDSPSamplerSynthSampleVoice1();
};
