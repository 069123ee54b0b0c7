// The numbered operations of the range engine (ProcessEventsInRange).
#pragma once

#include "foundation/base/qntypes.h"

enum TEditOperation : Integer {
  eoScaleVelocity = 0,
  eoFixedLength = 1,
  eoLengthPercent = 2,
  eoTimeShift = 3,
  eoTranspose = 4,
  eoRandomPitch = 5,
  eoRandomLength = 6,
  eoRandomize = 7,
  eoQuantize = 8,
  eoRhythmQuantize = 9,
  eoCut = 10,
  eoInterpolate = 11,
  eoForceToKey = 12,
};
