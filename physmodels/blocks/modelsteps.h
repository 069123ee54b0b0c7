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

// One step of a table oscillator on its values: the value at Phase, read
// with linear interpolation and scaled by Amplitude, then Phase moved by
// Step and Offset and wrapped into [0, N), where truncation is its floor.
inline Single TableOscillatorStep(const Single* T, Integer N, Single Amplitude, Single Step, Single Offset,
                                  Single& Phase) {
  Integer I = static_cast<Integer>(Phase);
  if (I < 0) I = 0;
  if (I > N - 1) I = N - 1;
  const Single D = Phase - static_cast<Single>(I);
  const Single Out = ((1.0f - D) * T[I] + D * T[I + 1]) * Amplitude;
  const Single P = Phase + Step + Offset;
  Phase = P >= static_cast<Single>(N) || P < 0 ? WrapTablePhase(P, static_cast<Single>(N)) : P;
  return Out;
}

// The value at the phase, then one step (with the step offset): Process
// and AdvancePhase of the table oscillator without their virtual calls, for
// the models that tick four operators a sample.
inline Single TickOscillator(TDSPTableOscillator& O) {
  O.FOut = TableOscillatorStep(O.FTable.data(), O.FTableSize, O.FAmplitude, O.FPhaseStep, O.FStepOffset, O.FPhase);
  return O.FOut;
}

// A table oscillator's values in locals for a block loop (see
// blocklocals.h): Store puts the phase and the last value back.
struct TTableOscillatorLocal {
  TDSPTableOscillator& Osc;
  const Single* const Table;
  const Integer N;
  const Single Amplitude, Step, Offset;
  Single Phase, Out;

  explicit TTableOscillatorLocal(TDSPTableOscillator& O)
      : Osc(O), Table(O.FTable.data()), N(O.FTableSize), Amplitude(O.FAmplitude), Step(O.FPhaseStep),
        Offset(O.FStepOffset), Phase(O.FPhase), Out(O.FOut) {}
  Single Tick() {
    Out = TableOscillatorStep(Table, N, Amplitude, Step, Offset, Phase);
    return Out;
  }
  void Store() const {
    Osc.FPhase = Phase;
    Osc.FOut = Out;
  }
};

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
