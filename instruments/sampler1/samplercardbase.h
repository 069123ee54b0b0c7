// The sampler card base: bank and instrument selection handed to every
// voice's sampler engine, sampler-aware value texts and the sampler's card
// messages.
#pragma once

#include <memory>
#include <vector>

#include "instruments/sampler1/samplervoices.h"
#include "rack/voices/synthbase.h"
#include "sampler/model/sampler.h"
#include "sampler/voices/samplerinstr.h"

// What the zone states of an instrument engine must hold to play any of a
// set of instruments: room for the most zones one key sounds, and the
// signal objects their zones use.
struct TSamplerZoneDemand {
  Integer Zones = 0;
  TSamplerZoneNeeds Needs;

  // Whether states made for this demand serve Other as well.
  bool Covers(const TSamplerZoneDemand& Other) const;
  void Add(const TSamplerZoneDemand& Other);
};
TSamplerZoneDemand InstrumentZoneDemand(const TSamplerInstrument& Instrument);
// The demand of every instrument of the sampler: worked out once per
// change of its records (its ChangeSerial) on each thread and shared by
// every card that asks.
const TSamplerZoneDemand& SamplerZoneDemand(const TSampler& Sampler);

enum : Byte {
  kSamplerModeSamples = 1,
  kSamplerModeInstruments = 2,
};

class TTCSamplerBase : public TTonecellSynth, public TSamplerChangeListener {
 public:
  ~TTCSamplerBase() override;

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
  // need (GUI thread, under the lock): the states PrepareSamplerChange made
  // are put in place; only what it could not foresee is made here.
  void ReserveZoneStates();
  // Before the sampler's change message: makes the zone states and lists
  // the voices will need, outside the lock.
  void PrepareSamplerChange() override;
  void SamplerGone() override;
  // The demand the instrument voices' states are made for (a voice made
  // now gets states for it).
  TSamplerZoneDemand VoiceDemand() const;

 protected:
  void RememberSelectedSample();
  void FollowSelectedSample();

 private:
  using TZoneStates = std::vector<std::unique_ptr<TSamplerZoneVoice>>;
  // What one voice's engine takes at the next change message: new states,
  // a list with room for them, and room for the free states they replace.
  // What the engine gave up is kept here until the next preparation.
  struct TPreparedStates {
    TZoneStates Fresh, Room, Retired;
  };
  TSampler* FListening = nullptr;
  // The demand every instrument voice's states hold.
  TSamplerZoneDemand FReserved;
  // The demand the prepared states are made for, and whether they carry
  // signal objects the voices' states lack (then they stand in for the
  // free states too, and not only add to them).
  TSamplerZoneDemand FPreparedFor;
  bool FPreparedObjects = false;
  std::vector<TPreparedStates> FPrepared;
  void Listen();
  void InstallPreparedStates(TDSPSamplerInstr& Engine, TPreparedStates& P);
};
