#include "instruments/sampler1/samplercardbase.h"

#include <algorithm>

#include "foundation/base/qnmath.h"
#include "sampler/model/sampler.h"
#include "sampler/model/samplermessages.h"

// ---- Zone demand -------------------------------------------------------------

bool TSamplerZoneDemand::Covers(const TSamplerZoneDemand& Other) const {
  return Zones >= Other.Zones && Needs.Covers(Other.Needs);
}

void TSamplerZoneDemand::Add(const TSamplerZoneDemand& Other) {
  Zones = std::max(Zones, Other.Zones);
  Needs.Add(Other.Needs);
}

TSamplerZoneDemand InstrumentZoneDemand(const TSamplerInstrument& Instrument) {
  return {MaxZonesOnOneKey(Instrument), ZoneNeeds(Instrument)};
}

const TSamplerZoneDemand& SamplerZoneDemand(const TSampler& Sampler) {
  // A serial is never given twice in the process, so a sampler made where
  // an old one lay does not find the old one's demand. Each thread has its
  // own: the render thread may ask while it makes voices.
  struct TCache {
    const TSampler* Sampler = nullptr;
    uint64_t Serial = 0;
    TSamplerZoneDemand Demand;
  };
  thread_local TCache Cache;
  const uint64_t Serial = Sampler.ChangeSerial();
  if (Cache.Sampler == &Sampler && Cache.Serial == Serial) return Cache.Demand;
  Cache.Sampler = &Sampler;
  Cache.Serial = Serial;
  Cache.Demand = {MaxZonesOnOneKey(Sampler), ZoneNeeds(Sampler)};
  return Cache.Demand;
}

// ---- Sampler card base -------------------------------------------------------

TTCSamplerBase::~TTCSamplerBase() {
  if (FListening != nullptr) FListening->RemoveChangeListener(this);
}

TDSPSamplerControl* TTCSamplerBase::VoiceEngine(Integer I) const {
  if (I < 0 || I >= static_cast<Integer>(FVoices.size())) return nullptr;
  auto* V = dynamic_cast<TSamplerVoiceEngine*>(FVoices[I]);
  return V ? V->Engine() : nullptr;
}

void TTCSamplerBase::ZoneParameterChanged(Integer Bank, Integer Instrument, Integer Code) {
  if (Bank != FBank || Instrument != FInstrument) return;
  // A zone edit may switch on a filter, shaper or oscillator no zone used
  // before: the voices' zone states get it here, on the GUI thread. Only
  // the edited instrument's demand can have grown.
  if (FSamplerRef != nullptr)
    if (const TSamplerInstrument* I = FSamplerRef->InstrumentAt(Bank, Instrument)) {
      const TSamplerZoneDemand D = InstrumentZoneDemand(*I);
      if (!FReserved.Covers(D)) {
        FReserved.Add(D);
        for (Integer V = 0; V < static_cast<Integer>(FVoices.size()); ++V)
          if (auto* E = dynamic_cast<TDSPSamplerInstr*>(VoiceEngine(V))) E->Reserve(FReserved.Zones, FReserved.Needs);
      }
    }
  for (Integer I = 0; I < static_cast<Integer>(FVoices.size()); ++I)
    if (TDSPSamplerControl* E = VoiceEngine(I)) E->ParameterChanged(Code);
}

TSamplerZoneDemand TTCSamplerBase::VoiceDemand() const {
  TSamplerZoneDemand D = FReserved;
  if (FSamplerRef != nullptr) D.Add(SamplerZoneDemand(*FSamplerRef));
  return D;
}

void TTCSamplerBase::Listen() {
  if (FListening == FSamplerRef) return;
  if (FListening != nullptr) FListening->RemoveChangeListener(this);
  FListening = FSamplerRef;
  FPrepared.clear();
  FReserved = {};
  if (FListening == nullptr) return;
  FListening->AddChangeListener(this);
  FReserved = SamplerZoneDemand(*FListening);
}

void TTCSamplerBase::SamplerGone() {
  FListening = nullptr;
  FPrepared.clear();
}

void TTCSamplerBase::PrepareSamplerChange() {
  // What the last change left behind goes here, outside the lock.
  FPrepared.clear();
  FPreparedObjects = false;
  if (FSamplerRef == nullptr || FSamplerMode == kSamplerModeSamples) return;
  const TSamplerZoneDemand& D = SamplerZoneDemand(*FSamplerRef);
  if (FReserved.Covers(D)) return;
  FPreparedFor = FReserved;
  FPreparedFor.Add(D);
  // New signal objects: every state gets them, so the prepared ones stand
  // in for the free states as well. Else they only add to the states.
  FPreparedObjects = !FReserved.Needs.Covers(D.Needs);
  const Integer Count = FPreparedObjects ? FPreparedFor.Zones : FPreparedFor.Zones - FReserved.Zones;
  // The voices the parameters ask for: the render thread alone changes
  // the voice list, so it is not read here.
  const Integer Voices = std::max<Integer>(FPendingVoices, std::max<Integer>(FVoiceCount, 0));
  FPrepared.resize(static_cast<size_t>(Voices));
  for (TPreparedStates& P : FPrepared) {
    P.Fresh.reserve(static_cast<size_t>(Count));
    for (Integer K = 0; K < Count; ++K) {
      auto V = std::make_unique<TSamplerZoneVoice>();
      V->Provide(FPreparedFor.Needs, FSampleRate, FBlockMs, FControlRate);
      P.Fresh.push_back(std::move(V));
    }
    P.Room.reserve(static_cast<size_t>(std::max(FReserved.Zones, FPreparedFor.Zones) + Count));
    P.Retired.reserve(static_cast<size_t>(Count));
  }
}

void TTCSamplerBase::InstallPreparedStates(TDSPSamplerInstr& E, TPreparedStates& P) {
  TZoneStates& States = E.FZones;
  // The list first: with too little room it moves into the prepared one.
  const size_t Wanted = std::max(States.size(), static_cast<size_t>(FPreparedFor.Zones));
  if (States.capacity() < Wanted && P.Room.capacity() >= Wanted) {
    for (auto& V : States) P.Room.push_back(std::move(V));
    States.swap(P.Room);
  }
  // The free states (past the bound ones) give way to states that hold
  // the new objects; a bound state plays and keeps its own.
  if (FPreparedObjects)
    for (size_t S = static_cast<size_t>(std::max<Integer>(E.FBound, 0)); S < States.size() && !P.Fresh.empty() &&
                                                                        P.Retired.size() < P.Retired.capacity();
         ++S) {
      P.Retired.push_back(std::move(States[S]));
      States[S] = std::move(P.Fresh.back());
      P.Fresh.pop_back();
    }
  while (States.size() < static_cast<size_t>(FPreparedFor.Zones) && !P.Fresh.empty() &&
         States.size() < States.capacity()) {
    States.push_back(std::move(P.Fresh.back()));
    P.Fresh.pop_back();
  }
}

void TTCSamplerBase::ReserveZoneStates() {
  if (FSamplerRef == nullptr) return;
  const TSamplerZoneDemand& D = SamplerZoneDemand(*FSamplerRef);
  if (FReserved.Covers(D)) return;
  const bool Prepared = FPreparedFor.Covers(D);
  TSamplerZoneDemand Want = FReserved;
  Want.Add(D);
  size_t Next = 0;
  for (Integer I = 0; I < static_cast<Integer>(FVoices.size()); ++I)
    if (auto* E = dynamic_cast<TDSPSamplerInstr*>(VoiceEngine(I))) {
      if (Prepared && Next < FPrepared.size()) InstallPreparedStates(*E, FPrepared[Next++]);
      // More states of the objects the voices hold already: the prepared
      // ones were all it took. Else Reserve gives the states what they
      // lack (the sounding ones the new objects; without prepared states,
      // a voice count the preparation did not foresee, everything).
      if (!Prepared || FPreparedObjects || static_cast<Integer>(E->FZones.size()) < Want.Zones)
        E->Reserve(Want.Zones, Want.Needs);
    }
  FReserved = Want;
}

void TTCSamplerBase::ApplyBankChange() {
  if (!FBankPending) return;
  FBankPending = 0;
  RememberSelectedSample();
  // An engine that already plays this bank and index keeps its selection:
  // it selects again by itself when the sampler changed what it plays, and
  // only then (an edit elsewhere must not restart its note).
  for (Integer I = 0; I < static_cast<Integer>(FVoices.size()); ++I)
    if (TDSPSamplerControl* E = VoiceEngine(I))
      if (E->FPending.load() || E->FBank != FBank || E->FIndex != FInstrument)
        E->RequestSelect(FBank, FInstrument);
}

void TTCSamplerBase::RememberSelectedSample() {
  if (FSamplerMode != kSamplerModeSamples || FSamplerRef == nullptr) return;
  const TSamplerBank* B = FSamplerRef->BankAt(FBank);
  FSelectedSampleId = B != nullptr && FInstrument >= 0 &&
                              FInstrument < static_cast<Integer>(B->Samples.size())
                          ? B->Samples[FInstrument]->Id
                          : 0;
}

void TTCSamplerBase::FollowSelectedSample() {
  if (FSamplerMode != kSamplerModeSamples || FSamplerRef == nullptr || FSelectedSampleId == 0) return;
  const Integer Param = SelectionParameter();
  if (Param < 0 || Param >= static_cast<Integer>(FControllers.size())) return;
  const Integer Now = FSamplerRef->IndexOfSampleId(FBank, FSelectedSampleId);
  // A deleted sample leaves the parameter where it was.
  if (Now < 0 || Now == FInstrument) return;
  FControllers[Param].Value = Now;
  FInstrument = Now;
}

void TTCSamplerBase::SetupParameters() {
  TTonecellSynth::SetupParameters();
  FSamplerMode = kSamplerModeInstruments;
  FSamplerRef = static_cast<TSampler*>(FSampler);
  Listen();
}

Integer TTCSamplerBase::HandleMessage(Integer Code, intptr_t P1, intptr_t P2, intptr_t P3,
                                      intptr_t P4) {
  if (Code == kSamplerZoneEditedMessage) {
    ZoneParameterChanged(RoundToInt(MessageParamToSingle(P2)), RoundToInt(MessageParamToSingle(P3)),
                         RoundToInt(MessageParamToSingle(P4)));
    return 1;
  }
  if (Code == kSamplerChangedMessage) {
    // Sampler broadcasts run on the GUI thread under the application lock:
    // the voices get room for the most zones one key sounds here, growing
    // only when an instrument outgrew them, and never on the audio thread;
    // the new states were made before the lock (PrepareSamplerChange).
    ReserveZoneStates();
    FollowSelectedSample();
    SamplerDataChanged();
    CallHost(kCardMsgBankDisplay, 0);
    return 1;
  }
  return TTonecellSynth::HandleMessage(Code, P1, P2, P3, P4);
}

Integer TTCSamplerBase::GetParameterText(Integer Kind, Integer Number, Integer Raw, TCardText& Text) {
  Integer Index = 0, Value = 0;
  if (!MapController(Index, Value, Kind, Number, Raw)) {
    Text.Assign("Unknown");
    return 1;
  }
  const TToneCellController& C = FControllers[Index];
  const Integer V = RoundToInt(static_cast<Single>(Value));
  switch (C.DisplayKind) {
    case 42:
      Text.Assign(FSamplerRef ? FSamplerRef->GetBankName(V) : "Unknown");
      break;
    case 43:
      Text.Assign(FSamplerRef ? FSamplerRef->GetInstrumentName(FBank, V) : "Unknown");
      break;
    case 58:
      Text.Assign(FSamplerRef ? FSamplerRef->GetSampleName(FBank, V) : "Unknown");
      break;
    default:
      FormatValue(C.DisplayKind, Text, static_cast<Single>(Value), static_cast<Single>(C.Min),
                  static_cast<Single>(C.Max));
      break;
  }
  return 1;
}
