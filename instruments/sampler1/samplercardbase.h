// The sampler card base: bank and instrument selection handed to every
// voice's sampler engine, sampler-aware value texts and the sampler's card
// messages.
#pragma once

#include <vector>

#include "instruments/sampler1/samplervoices.h"
#include "rack/voices/synthbase.h"

class TSampler;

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
  // In sample mode: the id of the sample last selected. The bank keeps its
  // samples sorted by name, so after an import the selection parameter is
  // moved to wherever that sample went.
  Word FSelectedSampleId = 0;

  virtual void ZoneParameterChanged(Integer Bank, Integer Instrument, Integer Code);
  virtual void SamplerDataChanged() {}
  virtual void ApplyBankChange();
  // The parameter that holds the selected instrument or sample, or -1.
  virtual Integer SelectionParameter() const { return -1; }

  void SetupParameters() override;
  Integer HandleMessage(Integer Code, intptr_t P1, intptr_t P2, intptr_t P3, intptr_t P4) override;
  Integer GetParameterText(Integer ControllerKind, Integer ControllerNumber, Integer Raw,
                           TCardText& Text) override;

  // The sampler engine of voice I, or nil.
  TDSPSamplerControl* VoiceEngine(Integer I) const;
  // Gives the instrument voices the zone states the sampler's instruments
  // need (GUI thread).
  void ReserveZoneStates();

 protected:
  void RememberSelectedSample();
  void FollowSelectedSample();
};
