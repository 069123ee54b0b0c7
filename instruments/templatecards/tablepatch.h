// Parameter-table edits of the cards built on the subtractive templates:
// the template's records with a few texts, kinds or ranges changed, and the
// card's own records after them.
#pragma once

#include <algorithm>
#include <span>

#include "dsp/cardparams/cardcontroller.h"
#include "rack/tonecell.h"

// A change of one template record; nullptr and -1 keep what the template set.
struct TRecordPatch {
  Integer Index;
  const char* Name = nullptr;
  const char* Description = nullptr;
  SmallInt Kind = -1;
  Integer Min = 0, Max = 0;  // kept when equal
  Integer Flag = -1;         // the random flag
};

struct TAddedRecord {
  const char* Name;
  SmallInt Kind;
  Integer Min, Max, Default;
  Byte Flag;
  const char* Description;
};

inline void ApplyRecordPatches(TToneCell& Card, std::span<const TRecordPatch> Patches) {
  for (const TRecordPatch& P : Patches) {
    if (P.Index < 0 || P.Index >= static_cast<Integer>(Card.FControllers.size())) continue;
    TToneCellController& C = Card.FControllers[P.Index];
    if (P.Name) C.Name.Assign(P.Name);
    if (P.Description) C.Description.Assign(P.Description);
    if (P.Kind >= 0) C.DisplayKind = P.Kind;
    if (P.Min != P.Max) {
      C.Min = P.Min;
      C.Max = P.Max;
      C.Default = std::clamp(C.Default, P.Min, P.Max);
      C.Value = std::clamp(C.Value, P.Min, P.Max);
    }
    if (P.Flag >= 0) C.Flag = static_cast<Byte>(P.Flag);
  }
}

// Records From, From + 1, ... from Records.
inline void AddRecords(TToneCell& Card, Integer From, std::span<const TAddedRecord> Records) {
  for (const TAddedRecord& R : Records) {
    if (From >= static_cast<Integer>(Card.FControllers.size())) return;
    SetControllerInfo(R.Kind, Card.FControllers[From++], R.Name, R.Flag, R.Default, R.Min, R.Max,
                      R.Description);
  }
}

// Count records "Reserved" from From on, which change nothing.
inline void AddReservedRecords(TToneCell& Card, Integer From, Integer Count) {
  static const TAddedRecord kReserved = {"Reserved", 54, 0, 1, 0, 0, "Do not use"};
  for (Integer I = 0; I < Count; ++I) AddRecords(Card, From + I, std::span(&kReserved, 1));
}
