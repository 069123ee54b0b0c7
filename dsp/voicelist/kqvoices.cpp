/*
 * Hands note events to a pool of voice objects that is created once and reused until the list is
 * destroyed. A note-on overwrites a slot picked by state and age; a note-off finds its slot by
 * note number and changes its state but not its note. Both restart the slot's age, so AddAge has
 * to run between events for the ages to rank the slots. Rate changes and AllNotesOff reach all
 * nine slots, while allocation, release and ageing stop at the active count.
 */
#include "dsp/voicelist/kqvoices.h"

TKQVoice::TKQVoice() {
  FNoteDelay = static_cast<SmallInt>(FSamplesPerMs);
  FNoteAge = 0;
  FSoundingNote = 48;
}

void TKQVoice::SetSampleRate(Integer SampleRate, Byte BlockMs) {
  TDSPBaseControl::SetSampleRate(SampleRate, BlockMs);
  FNoteDelay = static_cast<SmallInt>(FSamplesPerMs);
}

void TKQVoice::SetNote(SmallInt Note) {
  // Repeating the current note leaves FNoteAge running, so the change delay does not start again.
  if (Note == FNote) return;
  FNoteAge = 0;
  FNote = Note;
}

SmallInt TKQVoice::GetDelayedNote(SmallInt Note) {
  // With a delay of 48, the 49 calls at ages 0 to 48 return the old note and the 50th takes the
  // new one.
  if (FNoteDelay < FNoteAge) FSoundingNote = Note;
  const SmallInt Result = static_cast<SmallInt>(FSoundingNote);
  ++FNoteAge;
  return Result;
}

void TKQVoice::TickRelease() {
  ++FReleaseTicks;
  if (FReleaseTicks >= FReleaseModules) FFinished = 1;
}

TKQNoteEvent TKQNoteEvent::Make(Word Note, Word Velocity, Byte Channel) {
  TKQNoteEvent E;
  // Low byte first, as Note() and Velocity() reassemble them: 0x0130 is stored as 0x30, 0x01.
  E.Bytes[2] = static_cast<Byte>(Note & 0xFF);
  E.Bytes[3] = static_cast<Byte>(Note >> 8);
  E.Bytes[4] = static_cast<Byte>(Velocity & 0xFF);
  E.Bytes[5] = static_cast<Byte>(Velocity >> 8);
  E.Bytes[6] = Channel;
  return E;
}

TKQVoices::TKQVoices() {
  FActiveCount = 1;
  CreateVoices();
}

TKQVoices::~TKQVoices() {
  for (auto*& V : FVoices) {
    delete V;
    V = nullptr;
  }
}

void TKQVoices::CreateVoices() {
  for (Integer i = 0; i < KQMaxVoices; ++i) {
    auto* V = new TKQVoice();
    V->FAge = 0;
    V->SetNote(48);
    V->FState = KQVoiceNoteOff;
    V->FVelocity = 0;
    V->FNoteOnVelocity = 0;
    V->FChannel = 0;
    V->FReleaseModules = 0;
    V->FFinished = 1;
    FVoices[i] = V;
  }
}

void TKQVoices::SetActiveCount(Integer N) {
  if (N != FActiveCount) FActiveCount = N;
}

SmallInt TKQVoices::NoteOn(const TKQNoteEvent& Event) {
  // Prefer the voice released longest ago; a released voice of age 0 is
  // never taken here, and the first of equal ages wins.
  TKQVoice* Chosen = nullptr;
  Integer Oldest = 0;
  for (Integer i = 0; i < ActiveLimit(); ++i) {
    TKQVoice* V = FVoices[i];
    if (V->FState == KQVoiceNoteOff && V->FAge > Oldest) {
      Oldest = V->FAge;
      Chosen = V;
    }
  }
  if (Chosen == nullptr) {
    // Every active voice is held (or just released): steal the oldest. Its
    // note simply changes; there is no release phase.
    Chosen = FVoices[0];
    // The strict comparison leaves slot 0 chosen when all ages are 0, as for a first note before
    // any AddAge.
    Oldest = 0;
    for (Integer i = 0; i < ActiveLimit(); ++i) {
      if (FVoices[i]->FAge > Oldest) {
        Oldest = FVoices[i]->FAge;
        Chosen = FVoices[i];
      }
    }
  }
  Chosen->SetNote(static_cast<SmallInt>(Event.Note()));
  Chosen->FVelocity = static_cast<Single>(Event.Velocity()) / 127.0f;
  Chosen->FNoteOnVelocity = Chosen->FVelocity;
  Chosen->FChannel = Event.Channel();
  Chosen->FAge = 0;
  Chosen->FState = KQVoiceNoteOn;
  Chosen->FFinished = 0;
  return 1;
}

SmallInt TKQVoices::NoteOff(const TKQNoteEvent& Event) {
  const SmallInt Note = static_cast<SmallInt>(Event.Note());
  for (Integer i = 0; i < ActiveLimit(); ++i) {
    TKQVoice* V = FVoices[i];
    // The state test passes over slots already released. If a note is held twice, the lower slot
    // goes first and a second note-off reaches the other.
    if (V->FNote == Note && V->FState == KQVoiceNoteOn) {
      V->FVelocity = static_cast<Single>(Event.Velocity()) / 127.0f;
      V->FAge = 0;
      V->FState = KQVoiceNoteOff;
      break;
    }
  }
  return 1;
}

void TKQVoices::AddAge(SmallInt Elapsed) {
  for (Integer i = 0; i < ActiveLimit(); ++i) FVoices[i]->FAge += Elapsed;
}

void TKQVoices::SetVoicesSampleRate(Integer SampleRate, Byte BlockMs) {
  // Inactive slots are included, so raising the active count later needs no rate update.
  for (Integer i = 0; i < KQMaxVoices; ++i) FVoices[i]->SetSampleRate(SampleRate, BlockMs);
}

void TKQVoices::AllNotesOff() {
  for (Integer i = 0; i < KQMaxVoices; ++i) {
    TKQVoice* V = FVoices[i];
    V->FVelocity = 0;
    V->FNoteOnVelocity = 0;
    V->FState = KQVoiceNoteOff;
    V->FAge = 0;
  }
}

void TKQVoices::SetSampleRate(Integer SampleRate, Byte BlockMs) {
  TDSPBaseControl::SetSampleRate(SampleRate, BlockMs);
  SetVoicesSampleRate(FSampleRate, FBlockMs);
}
