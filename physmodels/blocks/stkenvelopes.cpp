/*
 * Chooses where an envelope is heading and how fast, while the value itself moves later, one
 * sample per Process or Tick in the header. SetValue is the exception: it places the value at once
 * and ends any movement. Ramps share FValue, FTarget, FRate and FState, and ADSR adds a stored
 * rate for each stage. Its Tick reads FRate only during the attack; decay and release read
 * FDecayRate and FReleaseRate directly, so a new release rate acts in mid-release but a new attack
 * rate waits for the next KeyOn or upward SetTarget.
 */
#include "physmodels/blocks/stkenvelopes.h"

#include <cmath>

// ---- Envelope -------------------------------------------------------------------

Single TDSPSTK_Envelope::RateForTime(Single Seconds) const {
  // At 44100 Hz, 0.01 s is 441 samples, a rate of about 0.00227. The rate is fixed at the sample
  // rate of this call.
  const Single Samples = std::fabs(Seconds) * static_cast<Single>(FSampleRate);
  return Samples > 0 ? 1.0f / Samples : 1.0f;
}

void TDSPSTK_Envelope::KeyOn() {
  FTarget = 1;
  if (FValue != 1) FState = 1;
}

void TDSPSTK_Envelope::KeyOff() {
  FTarget = 0;
  if (FValue != 0) FState = 1;
}

void TDSPSTK_Envelope::SetRate(Single Rate) { FRate = std::fabs(Rate); }

void TDSPSTK_Envelope::SetTime(Single Seconds) { FRate = RateForTime(Seconds); }

void TDSPSTK_Envelope::SetTarget(Single Target) {
  FTarget = Target;
  if (FValue != Target) FState = 1;
}

void TDSPSTK_Envelope::SetValue(Single Value) {
  FValue = Value;
  FTarget = Value;
  FState = 0;
}

// ---- ADSR -----------------------------------------------------------------------

void TDSPSTK_ADSR::KeyOn() {
  // The attack starts from the present FValue, so a retrigger during the release does not drop to
  // zero first.
  FTarget = 1;
  FRate = FAttackRate;
  FState = kAdsrAttack;
}

void TDSPSTK_ADSR::KeyOff() {
  FTarget = 0;
  // The release time is meant for a fall from 1: from a level of 0.5 the same rate reaches zero in
  // half that time.
  FRate = FReleaseRate;
  FState = kAdsrRelease;
}

void TDSPSTK_ADSR::SetTarget(Single Target) {
  FTarget = Target;
  if (FValue < Target) {
    FState = kAdsrAttack;
    // The sustain level moves too, because after the attack Tick decays to FSustainLevel; with
    // both equal, the value stays at Target.
    FSustainLevel = Target;
    FRate = FAttackRate;
  } else if (FValue > Target) {
    FSustainLevel = Target;
    FState = kAdsrDecay;
    FRate = FDecayRate;
  }
}

void TDSPSTK_ADSR::SetValue(Single Value) {
  FState = kAdsrSustain;
  FTarget = Value;
  FValue = Value;
  FSustainLevel = Value;
  FRate = 0;
}

void TDSPSTK_ADSR::SetAttackRate(Single Rate) { FAttackRate = std::fabs(Rate); }
void TDSPSTK_ADSR::SetSustainLevel(Single Level) { FSustainLevel = Level < 0 ? 0.0f : Level; }
void TDSPSTK_ADSR::SetReleaseRate(Single Rate) { FReleaseRate = std::fabs(Rate); }
void TDSPSTK_ADSR::SetAttackTime(Single Seconds) { FAttackRate = RateForTime(Seconds); }
void TDSPSTK_ADSR::SetDecayTime(Single Seconds) { FDecayRate = RateForTime(Seconds); }
void TDSPSTK_ADSR::SetReleaseTime(Single Seconds) { FReleaseRate = RateForTime(Seconds); }

void TDSPSTK_ADSR::SetAllTimes(Single Attack, Single Decay, Single Sustain, Single Release) {
  // Sustain is a level, the other three are seconds. FRate is not touched, so an attack under way
  // keeps its old speed.
  SetAttackTime(Attack);
  SetDecayTime(Decay);
  SetSustainLevel(Sustain);
  SetReleaseTime(Release);
}
