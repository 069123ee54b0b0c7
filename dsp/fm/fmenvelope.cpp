#include "dsp/fm/fmenvelope.h"

namespace {

// A step count stored as n + 1 is 0 only when n was -1; count it as one step
// rather than divide by zero.
inline Single Steps(SmallInt N) { return N != 0 ? static_cast<Single>(N) : 1.0f; }

}  // namespace

Single TEnvelope::NextLevel() {
  // The states run in order within one call, so a transition takes effect
  // in the same call.
  if (FState == esIdle) return 0;
  if (FState == esAttack) {
    FLevel += FStep;
    if (FLevel > 1) {
      FLevel = 1;
      FState = esDecay;
      FStep = (1.0f - FSustainLevel) / Steps(FDecaySteps);
    }
  }
  if (FState == esDecay) {
    FLevel -= FStep;
    if (FLevel < FSustainLevel) {
      FLevel = FSustainLevel;
      FState = esHold;
      FCounter = 0;
    }
  }
  if (FState == esHold) {
    ++FCounter;
    if (FHoldSteps < FCounter) {
      FState = esRelease;
      FStep = FLevel / Steps(FReleaseSteps);
    }
  }
  if (FState == esRelease) {
    FLevel -= FStep;
    if (FLevel <= 0) {
      FLevel = 0;
      FState = esIdle;
    }
  }
  if (FState != esQuickFade) return FLevel;
  FLevel -= FStep;
  if (FLevel >= 0) return FLevel;
  FLevel = 0;
  FState = esAttack;
  FStep = 1.0f / Steps(FAttackSteps);
  return 0;
}

void TEnvelope::Trigger() {
  if (FState == esIdle) {
    FState = esAttack;
    FStep = 1.0f / Steps(FAttackSteps);
  } else {
    FState = esQuickFade;
    FStep = FLevel / 32.0f;
  }
}

void TEnvelope::Release() {
  if (FState == esIdle) return;
  FState = esRelease;
  FStep = FLevel / Steps(FReleaseSteps);
}
