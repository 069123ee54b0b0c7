#include "instruments/sampler1/samplercardbase.h"

#include "foundation/base/qnmath.h"
#include "sampler/model/sampler.h"
#include "sampler/model/samplermessages.h"

// ---- Polyphonic base ---------------------------------------------------------

TToneCellSynthBase::TToneCellSynthBase() {
  FKind = kCardKindInstrument;
  FVoiceCount = -1;
}

TToneCellSynthBase::~TToneCellSynthBase() {
  Lock();
  FreeVoices();
  Unlock();
}

void TToneCellSynthBase::StopAllVoices() {
  for (TDSPXVoice* V : FVoices)
    if (V) V->Reset();
  if (FLastVoice) FLastVoice->FCurrentPitch = kNoPreviousPitch;
}

void TToneCellSynthBase::ApplyPolyphony() {
  if (!FPolyphonyPending) return;
  FPolyphonyPending = 0;
  if (FPendingVoices == FVoiceCount) return;
  Lock();
  FChangingVoices = 1;
  FreeVoices();
  FVoiceCount = FPendingVoices;
  CreateVoices();
  SetVoicesRate();
  FChangingVoices = 0;
  Unlock();
  ReapplyParameters();
}

void TToneCellSynthBase::CreateVoices() {
  FVoices.assign(static_cast<size_t>(std::max(0, FVoiceCount)), nullptr);
  for (Integer I = 0; I < static_cast<Integer>(FVoices.size()); ++I) {
    TDSPXVoice* V = CreateVoice(I);
    FVoices[I] = V;
    if (!V) continue;
    V->FIndex = static_cast<SmallInt>(I);
    V->FVoiceCount = FVoiceCount;
    V->FOwner = this;
  }
  FLastVoice = FVoices.empty() ? nullptr : FVoices[0];
  if (FLastVoice) FLastVoice->FCurrentPitch = kNoPreviousPitch;
}

void TToneCellSynthBase::FreeVoices() {
  for (TDSPXVoice* V : FVoices) delete V;
  FVoices.clear();
  FLastVoice = nullptr;
  FVoiceCount = -1;
}

void TToneCellSynthBase::SetVoicesRate() {
  for (TDSPXVoice* V : FVoices)
    if (V) V->SetSampleRate(FSampleRate, FBlockMs);
}

void TToneCellSynthBase::StartVoice(Integer Index) { FVoices[Index]->StartNote(); }

void TToneCellSynthBase::RetriggerVoice(Integer Index) {
  Lock();
  FVoices[Index]->Retrigger();
  Unlock();
}

namespace {
// Notes may come from the MIDI input thread, which does not hold the
// application lock: taking it keeps a note away from a voice array that a
// polyphony change is re-creating.
struct TCardLockGuard {
  explicit TCardLockGuard(TToneCell& C) : Card(C) { Card.Lock(); }
  ~TCardLockGuard() { Card.Unlock(); }
  TToneCell& Card;
};
}  // namespace

void TToneCellSynthBase::NoteOn(const TToneCellEvent& Event) {
  TCardLockGuard Guard(*this);
  const Integer Count = std::min<Integer>(FVoiceCount, static_cast<Integer>(FVoices.size()));
  if (Count <= 0) return;
  for (Integer I = 0; I < Count; ++I)
    if (!FVoices[I]) return;
  Integer Candidate = 0, CandidateAge = 0, Released = -1;
  bool FoundIdle = false, NoneHeld = true, Stolen = false, RetriggerFlag = true;
  for (Integer I = 0; I < Count; ++I) {
    TDSPXVoice& V = *FVoices[I];
    if (V.FState == kVoiceIdle) {
      Candidate = -1;
      FoundIdle = true;
    } else if (!FoundIdle && V.FAge >= CandidateAge) {
      CandidateAge = V.FAge;
      Candidate = I;
      if (V.FState == kVoiceReleased) Released = I;
    }
    if (V.FState == kVoiceHeld) NoneHeld = false;
  }
  if (Candidate >= 0) {
    if (Released >= 0) {
      FVoices[Released]->FState = kVoiceIdle;
      RetriggerFlag = false;
    } else {
      Stolen = true;
      FVoices[Candidate]->FState = kVoiceIdle;
    }
  }
  Integer Index = -1;
  for (Integer I = 0; I < Count; ++I)
    if (FVoices[I]->FState == kVoiceIdle) {
      Index = I;
      break;
    }
  if (Index < 0) return;
  TDSPXVoice& V = *FVoices[Index];
  V.FVelocity = static_cast<Single>(EventVelocity(Event)) / 127.0f;
  V.FChannel = EventChannel(Event);
  if (FLegato && !NoneHeld) {
    if (!Stolen) {
      TDSPXVoice* Ref = nullptr;
      if (FVoiceCount == 1) {
        Ref = FLastVoice;
      } else {
        for (Integer I = 0; I < Count; ++I)
          if (FVoices[I]->FState == kVoiceHeld) {
            Ref = FVoices[I];
            break;
          }
      }
      if (Ref) V.LegatoFrom(Ref, RetriggerFlag);
    }
  } else {
    RetriggerVoice(Index);
  }
  V.FState = kVoiceHeld;
  TDSPXVoice* Last = FLastVoice ? FLastVoice : &V;
  V.FGlideFrom = Last->FCurrentPitch;
  V.FNote = Event.Number;
  if (V.FGlideFrom == kNoPreviousPitch) {
    V.FGlideFrom = static_cast<Single>(Event.Number);
    Last->FCurrentPitch = static_cast<Single>(Event.Number);
  }
  V.FAge = 0;
  StartVoice(Index);
  FLastVoice = &V;
  ++FNotesStarted;
}

void TToneCellSynthBase::NoteOff(const TToneCellEvent& Event) {
  TCardLockGuard Guard(*this);
  const Integer Count = std::min<Integer>(FVoiceCount, static_cast<Integer>(FVoices.size()));
  for (Integer I = 0; I < Count; ++I) {
    TDSPXVoice* V = FVoices[I];
    if (V && V->FState == kVoiceHeld && V->FNote == Event.Number) {
      V->Release();
      return;
    }
  }
}

bool TToneCellSynthBase::ProcessBlock() {
  bool R = false;
  if (FCycleCounter == 0) {
    FlushEvents();
    StartTiming();
    if (FEnabled) {
      RenderBlock();
      if (FSignal) {
        ApplyVolumePan();
        R = true;
      }
    }
    FOutputPresent = R ? 1 : 0;
    StopTiming();
  } else {
    if (FEnabled)
      R = FOutputPresent != 0;
    else
      FOutputPresent = 0;
  }
  AdvanceCycle();
  return R;
}

Integer TToneCellSynthBase::Reset() {
  TToneCellBase::Reset();
  StopAllVoices();
  return 1;
}

Integer TToneCellSynthBase::HandleMessage(Integer Code, intptr_t P1, intptr_t P2, intptr_t P3,
                                          intptr_t P4) {
  if (Code == kCardMsgKeyChanged) {
    KeyChanged();
    return 1;
  }
  return TToneCellBase::HandleMessage(Code, P1, P2, P3, P4);
}

void TToneCellSynthBase::SetupParameters() {
  TToneCellBase::SetupParameters();
  if (!FInputs.empty()) FInputs[0].InUse = 0;
}

void TToneCellSynthBase::SetSampleRate(Integer SampleRate, Byte BlockMs) {
  TToneCellBase::SetSampleRate(SampleRate, BlockMs);
  SetVoicesRate();
}

void TToneCellSynthBase::ParameterChanged(Integer Index) { TToneCellBase::ParameterChanged(Index); }

// ---- Sampler card base -------------------------------------------------------

TDSPSamplerControl* TTCSamplerBase::VoiceEngine(Integer I) const {
  if (I < 0 || I >= static_cast<Integer>(FVoices.size())) return nullptr;
  auto* V = dynamic_cast<TDSPSamplerVoice1*>(FVoices[I]);
  return V ? V->Engine() : nullptr;
}

void TTCSamplerBase::ZoneParameterChanged(Integer Bank, Integer Instrument, Integer Code) {
  if (Bank != FBank || Instrument != FInstrument) return;
  for (Integer I = 0; I < static_cast<Integer>(FVoices.size()); ++I)
    if (TDSPSamplerControl* E = VoiceEngine(I)) E->ParameterChanged(Code);
}

void TTCSamplerBase::ApplyBankChange() {
  if (!FBankPending) return;
  FBankPending = 0;
  for (Integer I = 0; I < static_cast<Integer>(FVoices.size()); ++I)
    if (TDSPSamplerControl* E = VoiceEngine(I)) E->RequestSelect(FBank, FInstrument);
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
