// The step-counted envelope of the FM instrument cards: attack, decay, a
// counted hold at the sustain level and release, with one step per call.
#pragma once

#include "foundation/base/qntypes.h"

class TEnvelope {
 public:
  enum : SmallInt { esAttack = 1, esDecay = 2, esHold = 3, esRelease = 4, esQuickFade = 5, esIdle = 99 };

  SmallInt FAttackSteps = 1;
  SmallInt FDecaySteps = 1;
  SmallInt FHoldSteps = 1;
  SmallInt FReleaseSteps = 1;
  SmallInt FState = esIdle;
  SmallInt FCounter = 0;
  Single FLevel = 0;
  Single FSustainLevel = 0;
  Single FStep = 0;

  // Advances one step and returns the level (0 while idle).
  Single NextLevel();
  // Starts the attack; an active envelope first fades out in 32 steps.
  void Trigger();
  void Release();
  // Each stores n + 1 steps.
  void SetAttackSteps(SmallInt N) { FAttackSteps = static_cast<SmallInt>(N + 1); }
  void SetDecaySteps(SmallInt N) { FDecaySteps = static_cast<SmallInt>(N + 1); }
  void SetHoldSteps(SmallInt N) { FHoldSteps = static_cast<SmallInt>(N + 1); }
  void SetReleaseSteps(SmallInt N) { FReleaseSteps = static_cast<SmallInt>(N + 1); }
  void SetSustainLevel(Single X) { FSustainLevel = X; }
};
