#include "instruments/sampler1/samplercardbase.h"

#include "foundation/base/qnmath.h"
#include "sampler/model/sampler.h"
#include "sampler/model/samplermessages.h"
#include "sampler/voices/samplerinstr.h"

// ---- Sampler card base -------------------------------------------------------

TDSPSamplerControl* TTCSamplerBase::VoiceEngine(Integer I) const {
  if (I < 0 || I >= static_cast<Integer>(FVoices.size())) return nullptr;
  auto* V = dynamic_cast<TSamplerVoiceEngine*>(FVoices[I]);
  return V ? V->Engine() : nullptr;
}

void TTCSamplerBase::ZoneParameterChanged(Integer Bank, Integer Instrument, Integer Code) {
  if (Bank != FBank || Instrument != FInstrument) return;
  // A zone edit may switch on a filter, shaper or oscillator no zone used
  // before: the voices' zone states get it here, on the GUI thread.
  ReserveZoneStates();
  for (Integer I = 0; I < static_cast<Integer>(FVoices.size()); ++I)
    if (TDSPSamplerControl* E = VoiceEngine(I)) E->ParameterChanged(Code);
}

void TTCSamplerBase::ReserveZoneStates() {
  if (FSamplerRef == nullptr) return;
  const Integer Zones = MaxZonesOnOneKey(*FSamplerRef);
  const TSamplerZoneNeeds Needs = ZoneNeeds(*FSamplerRef);
  for (Integer I = 0; I < static_cast<Integer>(FVoices.size()); ++I)
    if (auto* E = dynamic_cast<TDSPSamplerInstr*>(VoiceEngine(I))) E->Reserve(Zones, Needs);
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
    // only when an instrument outgrew them, and never on the audio thread.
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
