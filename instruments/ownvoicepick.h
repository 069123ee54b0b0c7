// The voice choice of the cards that keep their own voice records with an
// age and a state byte (0 held, 1 released, 2 idle): an idle voice if there
// is one, else the oldest released voice, else the oldest held voice is
// stolen. Only the first Count records take part.
#pragma once

#include "foundation/base/qntypes.h"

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
