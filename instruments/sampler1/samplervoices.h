// The sampler voices: synthesizer voices that own one sampler engine, which
// plays either an instrument's zones or a single bank sample. The card
// drives the engine; the voice passes note start, release, legato take-over
// and stop on to it.
#pragma once

#include <memory>

#include "rack/voices/synthvoices.h"
#include "sampler/voices/samplercontrol.h"

class TDSPSamplerVoice1 : public TDSPSynthVoice1 {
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
