// The instrument card bases the Sampler1 card stands on: the polyphonic
// base (voice array, allocation with stealing and legato, polyphony
// change), the synthesizer base and the sampler card base (bank and
// instrument selection, sampler-aware value texts, sampler messages).
#pragma once

#include <vector>

#include "instruments/sampler1/samplervoices.h"
#include "rack/tonecellbase.h"

class TSampler;

class TToneCellSynthBase : public TToneCellBase {
 public:
  TToneCellSynthBase();
  ~TToneCellSynthBase() override;

  std::vector<TDSPXVoice*> FVoices;  // owned
  TDSPXVoice* FLastVoice = nullptr;
  Byte FLegato = 0;
  Byte FPendingVoices = 0;
  Byte FPolyphonyPending = 0;
  Byte FChangingVoices = 0;

  // ---- Added virtual operations ----
  virtual void KeyChanged() {}
  virtual void StopAllVoices();
  virtual void ApplyPolyphony();
  virtual void CreateVoices();
  virtual void FreeVoices();
  virtual void SetVoicesRate();
  virtual TDSPXVoice* CreateVoice(Integer Index) { return nullptr; }
  virtual void StartVoice(Integer Index);
  virtual void RetriggerVoice(Integer Index);

  // ---- Card operations ----
  void NoteOn(const TToneCellEvent& Event) override;
  void NoteOff(const TToneCellEvent& Event) override;
  bool ProcessBlock() override;
  Integer Reset() override;
  Integer HandleMessage(Integer Code, intptr_t P1, intptr_t P2, intptr_t P3, intptr_t P4) override;
  void SetupParameters() override;
  void SetSampleRate(Integer SampleRate, Byte BlockMs) override;
  void ParameterChanged(Integer Index) override;

  Integer VoiceCount() const { return FVoiceCount; }
};

class TTonecellSynth : public TToneCellSynthBase {
 public:
  virtual void DispatchParameter(Integer Index) {}
  virtual void DefineSynthParameters() {}

  static void ModDepthGain(Single Value, Single Depth, Single& Out) { Out = 1.0f - (1.0f - Value) * Depth; }
};

enum : Byte {
  kSamplerModeSamples = 1,
  kSamplerModeInstruments = 2,
};

class TTCSamplerBase : public TTonecellSynth {
 public:
  Byte FSamplerMode = kSamplerModeInstruments;
  Integer FBank = 0;
  Integer FInstrument = 0;
  Byte FBankPending = 0;
  TSampler* FSamplerRef = nullptr;

  virtual void ZoneParameterChanged(Integer Bank, Integer Instrument, Integer Code);
  virtual void SamplerDataChanged() {}
  virtual void ApplyBankChange();

  void SetupParameters() override;
  Integer HandleMessage(Integer Code, intptr_t P1, intptr_t P2, intptr_t P3, intptr_t P4) override;
  Integer GetParameterText(Integer ControllerKind, Integer ControllerNumber, Integer Raw,
                           TCardText& Text) override;

  // The sampler engine of voice I, or nil.
  TDSPSamplerControl* VoiceEngine(Integer I) const;
};
