// The records of the edit tools that a sequencer keeps, each with the
// values a new sequencer starts from; the dialogs get copies and the edit
// operations read them.
#pragma once

#include <vector>

#include "sequencer/edittools/eventlimits.h"
#include "sequencer/edittools/quantize.h"
#include "sequencer/edittools/rhythm.h"
#include "sequencer/edittools/tablefiles.h"

struct TEditToolRecords {
  TQuantizeParams Quantize;
  // The dialog's pattern, and the working copy the rhythm quantizer
  // rescales to the song's ticks.
  TRhythmQuantizeParams RhythmQuantize;
  TRhythmQuantizeParams RhythmQuantizeWork;
  TRandomizerStruct Randomizer;
  TAddCtrlParams AddCtrl;
  THarmonyParams Harmony;
  // The limiter of the current edit and the second one the randomizer
  // checks its candidates against.
  TEventLimits Limits;
  TEventLimits Limits2;
  // The laid-out hits of the rhythm quantizer and the random sequence.
  std::vector<TRhythmHitItem> Patterns;
};
