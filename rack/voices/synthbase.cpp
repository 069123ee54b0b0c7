/*
 * Gives notes to a card's voices and replaces the voice set when the polyphony changes. NoteOn
 * chooses a voice, prepares its envelopes by retrigger or legato, fills in the note state and
 * starts it; NoteOff releases it, and it stays in use until its state is idle again.
 * ApplyPolyphony builds a new set, swaps it in under the card's lock and reapplies the parameters.
 * FLastVoice carries the glide's start pitch from note to note, so it has to change along with the
 * voice set.
 */
#include "rack/voices/synthbase.h"

#include <algorithm>

namespace {

// Holds a card's lock for a scope.
class TCardLock {
 public:
  explicit TCardLock(TToneCell& Card) : FCard(Card) { FCard.Lock(); }
  ~TCardLock() { FCard.Unlock(); }
  TCardLock(const TCardLock&) = delete;
  TCardLock& operator=(const TCardLock&) = delete;

 private:
  TToneCell& FCard;
};

}  // namespace

TToneCellSynthBase::TToneCellSynthBase() {
  FKind = kCardKindInstrument;
  FLegato = 0;
  // No request can equal -1, since SetPolyphony clamps to 0..255, so the first ApplyPolyphony with
  // a request pending never takes the equal-count exit.
  FVoiceCount = -1;
}

TToneCellSynthBase::~TToneCellSynthBase() {
  Lock();
  FreeVoices();
  Unlock();
}

// ---- Voice set -------------------------------------------------------------------

void TToneCellSynthBase::KeyChanged() {}

void TToneCellSynthBase::StopAllVoices() {
  TCardLock Guard(*this);
  for (TDSPXVoice* V : FVoices)
    if (V) V->Reset();
  // Reset leaves the pitch at 48, a real note. The mark keeps the next note from gliding up or
  // down from there.
  if (FLastVoice) FLastVoice->FCurrentPitch = kNoPreviousPitch;
}

void TToneCellSynthBase::ApplyPolyphony() {
  if (!FPolyphonyPending) return;
  FPolyphonyPending = 0;
  if (FPendingVoices == FVoiceCount) return;
  // The new voices are made before the lock and the old ones freed after
  // it: a render of the other cards waits only for the swap, not for a
  // card's worth of voices to be built and torn down.
  std::vector<TDSPXVoice*> Made;
  try {
    Made = MakeVoices(FPendingVoices);
  } catch (...) {
    // The pending flag is already cleared, so a failed build is not tried again until SetPolyphony
    // is called once more.
    return;  // the voices playing stay
  }
  std::vector<TDSPXVoice*> Old;
  Lock();
  FChangingVoices = 1;
  Old.swap(FVoices);
  FLastVoice = nullptr;
  FVoiceCount = FPendingVoices;
  FPreparedVoices = std::move(Made);
  FVoicesPrepared = true;
  try {
    CreateVoices();
  } catch (...) {
  }
  FVoicesPrepared = false;
  FChangingVoices = 0;
  Unlock();
  for (TDSPXVoice* V : Old) delete V;
  ReapplyParameters();
}

std::vector<TDSPXVoice*> TToneCellSynthBase::MakeVoices(Integer Count) {
  std::vector<TDSPXVoice*> Made(static_cast<size_t>(std::max<Integer>(0, Count)), nullptr);
  try {
    for (size_t i = 0; i < Made.size(); ++i) {
      TDSPXVoice* V = CreateVoice(static_cast<Integer>(i));
      // Stored before it is set up, so that the catch below also frees this voice if SetSampleRate
      // throws. A null from CreateVoice keeps its slot, which is why loops over FVoices test for
      // null.
      Made[i] = V;
      if (!V) continue;
      V->FIndex = static_cast<SmallInt>(i);
      V->FVoiceCount = Count;
      V->FOwner = this;
      V->SetSampleRate(FSampleRate, FBlockMs);
    }
  } catch (...) {
    for (TDSPXVoice* V : Made) delete V;
    throw;
  }
  return Made;
}

void TToneCellSynthBase::CreateVoices() {
  // The voices ApplyPolyphony made before the lock, or made here.
  FVoices = FVoicesPrepared ? std::move(FPreparedVoices) : MakeVoices(FVoiceCount);
  FPreparedVoices.clear();
  FVoicesPrepared = false;
  FLastVoice = FVoices.empty() ? nullptr : FVoices[0];
  if (FLastVoice) FLastVoice->FCurrentPitch = kNoPreviousPitch;
}

void TToneCellSynthBase::FreeVoices() {
  std::vector<TDSPXVoice*> Old;
  // The members are emptied before the deletes, so neither FVoices nor FLastVoice points at a
  // voice that is being destroyed.
  Old.swap(FVoices);
  FLastVoice = nullptr;
  FVoiceCount = -1;
  for (TDSPXVoice* V : Old) delete V;
}

void TToneCellSynthBase::SetVoicesRate() {
  for (TDSPXVoice* V : FVoices)
    if (V) V->SetSampleRate(FSampleRate, FBlockMs);
}

TDSPXVoice* TToneCellSynthBase::CreateVoice(Integer) { return nullptr; }

void TToneCellSynthBase::StartVoice(Integer Index) {
  if (TDSPXVoice* V = Voice(Index)) V->StartNote();
}

void TToneCellSynthBase::RetriggerVoice(Integer Index) {
  // NoteOn calls this with the lock already held, so the lock has to let the same thread in again.
  TCardLock Guard(*this);
  if (TDSPXVoice* V = Voice(Index)) V->Retrigger();
}

// ---- Notes -----------------------------------------------------------------------

void TToneCellSynthBase::NoteOn(const TToneCellEvent& Event) {
  TCardLock Guard(*this);
  // FChangingVoices: re-entered from inside a change of the voice set on
  // this thread.
  if (FVoiceCount <= 0 || FChangingVoices || FVoices.empty()) return;
  const Integer Count = static_cast<Integer>(FVoices.size());

  // Finds the voice to take when none is idle. Age picks the candidate, the later slot winning a
  // tie, and a released voice is noted only if it is at least as old as those before it. With slot
  // 0 released at age 5 and slot 1 held at age 9, Candidate ends at 1 and Released at 0, and slot
  // 0 is taken.
  Integer Candidate = 0, CandidateAge = 0, Released = -1;
  bool FoundIdle = false, NoneHeld = true;
  for (Integer i = 0; i < Count; ++i) {
    TDSPXVoice* V = FVoices[i];
    if (!V) continue;
    if (V->FState == kVoiceIdle) {
      Candidate = -1;
      FoundIdle = true;
    } else if (!FoundIdle && V->FAge >= CandidateAge) {
      CandidateAge = V->FAge;
      Candidate = i;
      if (V->FState == kVoiceReleased) Released = i;
    }
    if (V->FState == kVoiceHeld) NoneHeld = false;
  }

  bool Stolen = false, RetriggerFlag = true;
  if (Candidate >= 0) {
    if (Released >= 0) {
      // Marking the voice idle is what lets the slot search below find it.
      FVoices[Released]->FState = kVoiceIdle;
      RetriggerFlag = false;
    } else if (FVoices[Candidate]) {
      Stolen = true;
      FVoices[Candidate]->FState = kVoiceIdle;
    }
  }

  Integer Index = -1;
  for (Integer i = 0; i < Count && Index < 0; ++i)
    if (FVoices[i] && FVoices[i]->FState == kVoiceIdle) Index = i;
  if (Index < 0) return;
  TDSPXVoice* V = FVoices[Index];
  const Integer Note = Event.Number;

  // Set before the legato and retrigger calls, because both gate the envelopes with FVelocity. A
  // velocity of 127 gives 1.0.
  V->FVelocity = EventVelocity(Event) / 127.0f;
  V->FChannel = EventChannel(Event);
  if (FLegato && !NoneHeld) {
    // A stolen voice in legato gets neither legato nor retrigger.
    if (!Stolen) {
      TDSPXVoice* Reference = nullptr;
      if (FVoiceCount == 1) {
        Reference = FLastVoice;
      } else {
        for (TDSPXVoice* W : FVoices)
          if (W && W->FState == kVoiceHeld) {
            Reference = W;
            break;
          }
      }
      if (Reference) V->LegatoFrom(Reference, RetriggerFlag);
    }
  } else {
    RetriggerVoice(Index);
  }

  V->FState = kVoiceHeld;
  TDSPXVoice* Last = FLastVoice ? FLastVoice : V;
  // Read before FLastVoice moves on to V; both can be the same voice. If the last pitch is 60 and
  // the new note 67, the glide starts at 60. After a stop-all the mark is found instead, and both
  // the start and the last pitch become 67.
  V->FGlideFrom = Last->FCurrentPitch;
  V->FNote = Note;
  if (V->FGlideFrom == kNoPreviousPitch) {
    V->FGlideFrom = static_cast<Single>(Note);
    Last->FCurrentPitch = static_cast<Single>(Note);
  }
  V->FAge = 0;
  // StartNote reads FNote, so the note state has to be complete by now.
  StartVoice(Index);
  FLastVoice = V;
  ++FNotesStarted;
}

void TToneCellSynthBase::NoteOff(const TToneCellEvent& Event) {
  TCardLock Guard(*this);
  if (FChangingVoices) return;
  // Only the first match is released: a note held in two voices needs two note-offs, the lower
  // slot going first. The channel is not compared.
  for (TDSPXVoice* V : FVoices)
    if (V && V->FState == kVoiceHeld && V->FNote == Event.Number) {
      V->Release();
      return;
    }
}

// ---- Card operations -------------------------------------------------------------

bool TToneCellSynthBase::ProcessBlock() {
  bool R;
  // The card renders once per cycle, when the counter is 0. Later calls in the cycle return the
  // stored result, and events are flushed even while the card is disabled.
  if (FCycleCounter == 0) {
    FlushEvents();
    StartTiming();
    R = false;
    if (FEnabled) {
      RenderBlock();
      if (FSignal) {
        ApplyVolumePan();
        R = FSignal != 0;
      }
    }
    FOutputPresent = R;
    StopTiming();
  } else if (FEnabled) {
    R = FOutputPresent != 0;
  } else {
    // Cleared so that a card enabled again in mid-cycle does not report the block from before it
    // was disabled.
    FOutputPresent = 0;
    R = false;
  }
  AdvanceCycle();
  return R;
}

Integer TToneCellSynthBase::Reset() {
  TToneCellBase::Reset();
  StopAllVoices();
  return 1;
}

Integer TToneCellSynthBase::HandleMessage(Integer Code, intptr_t P1, intptr_t P2,
                                          intptr_t P3, intptr_t P4) {
  TToneCellBase::HandleMessage(Code, P1, P2, P3, P4);
  if (Code == kCardMsgKeyChanged) KeyChanged();
  return 1;
}

void TToneCellSynthBase::SetupParameters() {
  TToneCellBase::SetupParameters();
  // Instruments make their sound from notes, not from input.
  if (!FInputs.empty()) FInputs[0].InUse = 0;
}

void TToneCellSynthBase::SetSampleRate(Integer SampleRate, Byte BlockMs) {
  // A rate change reallocates the card's blocks and rebuilds the voices'
  // oscillators: not while a render runs through them.
  TCardLock Guard(*this);
  TToneCellBase::SetSampleRate(SampleRate, BlockMs);
  // The voices take their rate from the card's own fields, so this follows the base call.
  SetVoicesRate();
}

void TToneCellSynthBase::ParameterChanged(Integer Index) {
  TToneCellBase::ParameterChanged(Index);
}

void TTonecellSynth::DispatchParameter(Integer) {}

void TTonecellSynth::DefineSynthParameters() {}
