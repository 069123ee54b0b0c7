// The voice choice of the cards that keep their own voice records with an
// age and a state byte (0 held, 1 released, 2 idle): an idle voice if there
// is one, else the oldest released voice, else the oldest held voice is
// stolen. Only the first Count records take part.
#pragma once

#include <iterator>

#include "foundation/base/qntypes.h"
#include "rack/voices/synthvoices.h"

struct TOwnVoicePick {
  Integer Index = -1;          // the voice that takes the note; -1: none
  bool NoneHeld = true;        // no voice was held before the note
  bool StolenHeld = false;     // a held voice was taken
  bool StolenReleased = false; // a released voice was taken
};

// Records is any indexable array of records with State and Age; the taken
// voice is left idle for the caller to start.
template <class TRecords>
TOwnVoicePick PickOwnVoice(TRecords& Records, Integer Count) {
  TOwnVoicePick Pick;
  bool IdleSeen = false;
  Integer Candidate = 0, Released = -1, Oldest = 0;
  for (Integer K = 0; K < Count; ++K) {
    auto& V = Records[K];
    if (V.State == 2) {
      IdleSeen = true;
      Candidate = -1;
    } else if (!IdleSeen && V.Age >= Oldest) {
      // Ties go to the later slot.
      Oldest = V.Age;
      Candidate = K;
      if (V.State == 1) Released = K;
    }
    if (V.State == 0) Pick.NoneHeld = false;
  }
  if (Candidate >= 0) {
    if (Released >= 0) {
      Records[Released].State = 2;
      Pick.StolenReleased = true;
    } else {
      Records[Candidate].State = 2;
      Pick.StolenHeld = true;
    }
  }
  for (Integer K = 0; K < Count && Pick.Index < 0; ++K)
    if (Records[K].State == 2) Pick.Index = K;
  return Pick;
}

// What the cards whose records carry an envelope (Envelope, a TDSPEnvelope)
// besides State, Age, Velocity, Note, GlideStart and CurrentPitch do alike.

// Starts the picked voice: a fresh envelope, or under legato (some voice
// held) the envelope of the first held voice taken over; a held voice
// stolen under legato keeps its own. Then the voice is held with its note,
// gliding from the last started voice's pitch (its own note when there was
// none). Gives the voice taken over, or -1; Fresh tells whether the voice
// started anew.
template <class TRecords>
Integer StartEnvelopeVoice(TRecords& Records, Integer Count, const TOwnVoicePick& Pick, Single Velocity,
                           bool Legato, Integer& LastVoice, Integer Note, bool& Fresh) {
  auto& V = Records[Pick.Index];
  V.Velocity = Velocity;
  Integer Source = -1;
  Fresh = !Legato || Pick.NoneHeld;
  if (Fresh) {
    V.Envelope.FRising = 0;
    V.Envelope.SetGate(Velocity);
    V.Envelope.SetRetrigger(0);
  } else if (!Pick.StolenHeld) {
    for (Integer K = 0; K < Count && Source < 0; ++K)
      if (Records[K].State == 0 && K != Pick.Index) Source = K;
    if (Source >= 0) {
      const auto& S = Records[Source].Envelope;
      TakeOverEnvelope(V.Envelope, S, Velocity, static_cast<Integer>(std::size(Records)), !Pick.StolenReleased,
                       S.FLevel);
    }
  }
  V.State = 0;
  auto& Last = Records[LastVoice];
  if (Last.CurrentPitch == kNoPreviousPitch) Last.CurrentPitch = static_cast<Single>(Note);
  V.GlideStart = Last.CurrentPitch;
  V.Note = Note;
  V.Age = 0;
  LastVoice = Pick.Index;
  return Source;
}

// Releases the first held voice of Note among the first Count; the
// release runs from its beginning. Gives the voice, or nullptr.
template <class TRecords>
auto* ReleaseEnvelopeVoice(TRecords& Records, Integer Count, Integer Note) {
  for (Integer K = 0; K < Count; ++K) {
    auto& V = Records[K];
    if (V.State != 0 || V.Note != Note) continue;
    V.Envelope.SetGate(0);
    V.Envelope.SetRetrigger(0);
    V.State = 1;
    return &V;
  }
  return static_cast<decltype(&Records[0])>(nullptr);
}

// Every voice idle at once at note 48; the next note starts at its own
// pitch.
template <class TRecords>
void StopEnvelopeVoices(TRecords& Records, Integer LastVoice) {
  for (auto& V : Records) {
    V.State = 2;
    V.Age = 0;
    V.Envelope.SetRetrigger(0);
    V.Envelope.SetGate(0);
    V.Note = 48;
    V.GlideStart = 48;
    V.CurrentPitch = 48;
  }
  Records[LastVoice].CurrentPitch = kNoPreviousPitch;
}

struct TEnvelopeVoiceStart {
  Integer Index = -1;   // the voice that took the note; -1: none
  Integer Source = -1;  // the held voice a legato note took over, or -1
  bool Fresh = false;   // started anew (a new attack)
};

// The whole note-on of such a card: the voice choice among the first
// Count, the start, and the count of started voices (Started), which a
// stolen voice leaves.
template <class TRecords>
TEnvelopeVoiceStart NoteOnEnvelopeVoice(TRecords& Records, Integer Count, Integer Note, Integer Velocity,
                                        bool Legato, Integer& LastVoice, Integer& Started) {
  TEnvelopeVoiceStart Start;
  if (Count <= 0) return Start;
  const TOwnVoicePick Pick = PickOwnVoice(Records, Count);
  if ((Pick.StolenHeld || Pick.StolenReleased) && Started > 0) --Started;
  if (Pick.Index < 0) return Start;
  Start.Index = Pick.Index;
  Start.Source = StartEnvelopeVoice(Records, Count, Pick, static_cast<Single>(Velocity) / 127.0f, Legato, LastVoice,
                                    Note, Start.Fresh);
  ++Started;
  return Start;
}
