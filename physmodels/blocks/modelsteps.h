// Steps the models share: one tick of a table oscillator, an operator
// frequency set every sample, a step kept true to a new sample rate, and a
// card control value as 0..1.
#pragma once

#include <cstdint>

#include "dsp/oscillators/tableoscillators.h"
#include "dsp/stk/stktables.h"
#include "physmodels/blocks/cardvalues.h"

// floor(X) without a library call: floats of 2^23 and more (and the
// infinities and NaN) are whole already.
inline Single FloorOf(Single X) {
  if (!(X < 8388608.0f && X > -8388608.0f)) return X;
  const Single T = static_cast<Single>(static_cast<int32_t>(X));
  return T > X ? T - 1.0f : T;
}

// The table oscillator's wrap of a phase into [0, N), inline: P less the
// whole cycles it holds, 0 where that is no phase (infinity); a phase in
// range (and NaN) as it is.
inline Single WrapTablePhase(Single P, Single N) {
  if (P >= N || P < 0) {
    P -= FloorOf(P / N) * N;
    if (!(P >= 0 && P < N)) P = 0;
  }
  return P;
}

// The value at the phase, then one step (with the step offset): Process
// and AdvancePhase of the table oscillator without their virtual calls, for
// the models that tick four operators a sample. The phase stays in [0,
// size), where truncation is its floor.
inline Single TickOscillator(TDSPTableOscillator& O) {
  const Integer N = O.FTableSize;
  const Single Phase = O.FPhase;
  Integer I = static_cast<Integer>(Phase);
  if (I < 0) I = 0;
  if (I > N - 1) I = N - 1;
  const Single D = Phase - static_cast<Single>(I);
  const Single* T = O.FTable.data();
  O.FOut = ((1.0f - D) * T[I] + D * T[I + 1]) * O.FAmplitude;
  const Single P = Phase + O.FPhaseStep + O.FStepOffset;
  O.FPhase = P >= static_cast<Single>(N) || P < 0 ? WrapTablePhase(P, static_cast<Single>(N)) : P;
  return O.FOut;
}

// SetFrequency without the note conversion, for the models that move their
// operators every sample: the same range and step, no logarithm.
inline void SetOscillatorHz(TDSPTableOscillator& O, Single Hz) {
  if (Hz == O.FFrequency) return;
  O.FFrequency = Hz < 1e-7f ? 1e-7f : Hz > 600000.0f ? 600000.0f : Hz;
  O.FPhaseStep = O.FFrequency * O.FTableSize / static_cast<Single>(O.FSampleRate);
}

// The oscillator skips a frequency it already has and keeps the step of
// the rate it had then; a model that changes rate takes its step anew.
inline void RestepAtRate(TDSPTableOscillator& O) {
  O.FPhaseStep = O.FFrequency * O.FTableSize / static_cast<Single>(O.FSampleRate);
}

// Hands a model's rate to the blocks it owns.
template <class... TBlocks>
void RateAll(Integer SampleRate, Byte BlockMs, TBlocks&... Blocks) {
  (Blocks.SetSampleRate(SampleRate, BlockMs), ...);
}

// A delay line skips a length it already has; after a rate change the
// next SetDelay must apply even for the length last set.
template <class... TDelays>
void ForgetLastDelays(TDelays&... Delays) {
  ((Delays.FLastSetDelay = -1000), ...);
}

// X kept in -Limit..Limit. The wind loops whose card rows can drive the
// breath noise far past the reed's range keep what they feed back within a
// bound, so a loud setting saturates instead of running off to infinity.
inline Single Bounded(Single X, Single Limit) { return StkBound(X, Limit); }
// The bound on the pressure a wind loop feeds back: far above what it
// plays at sane settings.
constexpr Single kWindLoopBound = 4.0f;

// The winds' breath: a ramp at Rate towards Target.
template <class TEnvelope>
void RampTo(TEnvelope& E, Single Target, Single Rate) {
  E.SetRate(Rate);
  E.SetTarget(Target);
}

// Value / 127 kept in 0..1.
inline Single CardNorm(Single Value) {
  const Single N = Value * CardValueScale;
  return N < 0 ? 0.0f : N > 1 ? 1.0f : N;
}
