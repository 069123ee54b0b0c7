/*
 * Computes the oscillator waveforms directly from a formula of the phase, without tables. For the
 * plain waves, Wave turns the current phase into FOut, Process wraps it, and the TDSPWaveKernel
 * instantiations at the end build their block routines around it. Constructors that call
 * SetPhaseRange give the phase the span their formula needs, since many formulas use the raw phase
 * as an argument while Cycle() picks the branch. The block loops compute a sample first and step
 * the phase after it. The recursive sines and the noises keep state of their own besides the
 * phase.
 */
#include "dsp/oscillators/waveoscillators.h"

#include <cmath>

#include "dsp/oscillators/cyclesine.h"
#include "foundation/base/qnmath.h"

namespace {
constexpr Single Pi = 3.14159265358979f;
constexpr Single TwoPi = 6.28318530717959f;
}  // namespace

// ---- Saw, sine and parabola, with their own block loops --------------------

inline void TSawOsc1::Wave() { FOut = 2.0f * DSPFrac(FPhase) - 1.0f; }

// Maps the fraction of the phase to -1 .. 1, so a phase of 0.25 gives -0.5. FBlockLast is the
// index of the last sample, hence the inclusive bound.
void TSawOsc1::ProcessBuffer() {
  for (Integer I = 0; I <= FBlockLast; ++I) {
    FOutBuf[I] = (2.0f * DSPFrac(FPhase) - 1.0f) * FAmpBuf[I];
    StepPhase(FStepBuf[I]);
  }
}

// The sine of the Single angle 2 pi x, as the library's Single sine gives
// it (but for the last bit of rare roundings), by the inline cycle sine:
// the oscillators' most used wave runs without a call per sample.
static inline Single SineOfPhase(Single Phase) {
  constexpr double kCyclesPerRadian = 0.15915494309189533576888376337251;
  // The angle is rounded to Single before it goes back to cycles in double. Passing Phase straight
  // to SinCycles would skip that rounding and change the low bits of the result.
  const Single Angle = TwoPi * Phase;
  return static_cast<Single>(SinCycles(Angle * kCyclesPerRadian));
}

inline void TSineOsc1::Wave() { FOut = SineOfPhase(FPhase); }

// X[i] := the sine of phase X[i], times Amp: SineOfPhase two samples at a
// time in the two lanes of a vector register, the same operations in the
// same order. Local, so that it inlines into its callers.
static inline void SinesOfPhases(Single* X, Integer Count, Single Amp) {
  constexpr double kCyclesPerRadian = 0.15915494309189533576888376337251;
  Integer I = 0;
  // The bound I + 1 < Count keeps the second lane inside the array. With Count = 5 the pairs are
  // 0-1 and 2-3, and the loop below finishes entry 4.
  for (; I + 1 < Count; I += 2) {
    const Single A0 = TwoPi * X[I], A1 = TwoPi * X[I + 1];
    const TDouble2 S = SinCycles(TDouble2{A0 * kCyclesPerRadian, A1 * kCyclesPerRadian});
    X[I] = static_cast<Single>(S[0]) * Amp;
    X[I + 1] = static_cast<Single>(S[1]) * Amp;
  }
  for (; I < Count; ++I) X[I] = SineOfPhase(X[I]) * Amp;
}

// The output is taken at the given phases, not at the running ones, yet each running phase still
// advances by one step. Out first serves as working space for the phases.
void TSineOsc1::SamplesAtPhases(TSineOsc1* const* Sines, const Single* Phases, Single* Out, Integer Count) {
  for (Integer K = 0; K < Count; ++K) {
    Out[K] = Phases[K];
    // The qualified name bypasses virtual dispatch and always runs the base class's step.
    Sines[K]->TDSPBaseOscillator::StepPhase(Sines[K]->FPhaseStep);
  }
  // Amplitude 1 here because each oscillator has its own, applied in the loop below.
  SinesOfPhases(Out, Count, 1.0f);
  for (Integer K = 0; K < Count; ++K) {
    Sines[K]->FOut = Out[K] * Sines[K]->FAmplitude;
    Out[K] = Sines[K]->FOut;
  }
}

// The running phases first, then their sines together.
void TSineOsc1::RenderSamples(Single* Out, Integer Frames) {
  // Without frames there is no last sample, and the final line would read before the start of Out.
  if (Frames <= 0) return;
  // The shared phase step, with the phase kept in a register: Out might
  // otherwise alias it.
  Single Phase = FPhase;
  const Single Step = FPhaseStep, Max = FPhaseMax, Period = FPhasePeriod;
  for (Integer I = 0; I < Frames; ++I) {
    Out[I] = Phase;
    Phase += Step;
    // One subtraction is enough only while a step is no longer than a period.
    if (Phase >= Max) Phase -= Period;
  }
  FPhase = Phase;
  // Out holds phases up to here and samples afterwards, converted in place.
  SinesOfPhases(Out, Frames, FAmplitude);
  FOut = Out[Frames - 1];
}

void TSineOsc1::ProcessBuffer() {
  for (Integer I = 0; I <= FBlockLast; ++I) {
    FOutBuf[I] = SineOfPhase(FPhase) * FAmpBuf[I];
    StepPhase(FStepBuf[I]);
  }
}

// The curve x * (2 - |x|) is zero at -2, 0 and 2 and reaches -1 at x = -1 and 1 at x = 1, so this
// range holds exactly one sine-like cycle.
TParabolaOsc1::TParabolaOsc1() { SetPhaseRange(-2, 2, 4, 24); }

void TParabolaOsc1::Process() { FOut = FPhase * (2.0f - std::fabs(FPhase)); }

void TParabolaOsc1::ProcessBuffer() {
  for (Integer I = 0; I <= FBlockLast; ++I) {
    FOutBuf[I] = FPhase * (2.0f - std::fabs(FPhase)) * FAmpBuf[I];
    FPhase += FStepBuf[I];
    // A phase of exactly 2 is left alone; the curve is zero there, just as at -2.
    if (FPhase > FPhaseMax) FPhase -= FPhasePeriod;
  }
}

// ---- Shapes of one phase unit -----------------------------------------------

TSoftsawOsc1::TSoftsawOsc1() = default;
inline void TSoftsawOsc1::Wave() {
  const Single F = Cycle();
  // A cosine between 0.1 and 0.9, a falling line near the ends of the cycle. At 0.1 the two nearly
  // meet (0.80 and 0.81); just past 0.9 the value drops from about 0.81 to -0.8, which is the
  // saw's edge.
  FOut = (F < 0.1f || F > 0.9f) ? 1.0f - 2.0f * F : std::cos(TwoPi * F);
}

TAltSawOsc1::TAltSawOsc1() = default;
inline void TAltSawOsc1::Wave() {
  const Single F = Cycle();
  // With FShape at 0.5 the wave rises from 0 to 1, jumps back to 0 and falls to -1. Moving FShape
  // changes the place and size of the jump.
  FOut = F >= FShape ? 1.0f - 2.0f * F : 2.0f * F;
}

TSawSinOsc1::TSawSinOsc1() = default;
inline void TSawSinOsc1::Wave() {
  const Single X = FPhase * 0.15915494f;
  const Single B = X - std::floor(X);
  FOut = B > FShape ? -std::sin(FPhase) : 2.0f * B - 1.0f;
}

TSquareOsc1::TSquareOsc1() = default;
// FShape is the high share of the cycle: at 0.25 the output is 1 for the first quarter and -1 for
// the rest.
inline void TSquareOsc1::Wave() { FOut = Cycle() >= FShape ? -1.0f : 1.0f; }

TTriangleOsc1::TTriangleOsc1() = default;
inline void TTriangleOsc1::Wave() {
  const Single A = DSPFrac(FPhase);
  // The two lines meet at 1 only when FShape is 0.5. At 0.25 the wave jumps from 0 to 2 there, so
  // other shapes also exceed the usual range.
  FOut = A >= FShape ? 3.0f - 4.0f * A : 4.0f * A - 1.0f;
}

TTriangleOsc2::TTriangleOsc2() = default;
// Starts at its peak of 0.625, reaches -0.625 in the middle of the cycle and climbs back.
inline void TTriangleOsc2::Wave() { FOut = (std::fabs(Cycle() - 0.5f) - 0.25f) * 2.5f; }

TCosineOsc1::TCosineOsc1() = default;
inline void TCosineOsc1::Wave() { FOut = std::cos(TwoPi * FPhase); }

THexOsc1::THexOsc1() = default;
// A trapezoid without jumps: up to 1 by 0.125, flat to 0.375, down through 0 at 0.5 to -1 at
// 0.625, flat to 0.875, then back to 0. Neighbouring pieces agree at each limit.
inline void THexOsc1::Wave() {
  const Single F = Cycle();
  if (F < 0.125f)
    FOut = 8.0f * F;
  else if (F < 0.375f)
    FOut = 1.0f;
  else if (F < 0.625f)
    FOut = 4.0f - 8.0f * F;
  else if (F < 0.875f)
    FOut = -1.0f;
  else
    FOut = 8.0f * F - 8.0f;
}

TBumpsOsc1::TBumpsOsc1() = default;
inline void TBumpsOsc1::Wave() {
  const Single F = Cycle();
  const Single C = std::cos(2.0f * TwoPi * F);
  // With FShape at 0.5 this is one hump up, peaking at 0.25, and one down, at 0.75. C is 1 at the
  // middle, where both formulas give 0; a split elsewhere in a hump flips its sign with a jump.
  FOut = F >= FShape ? (C - 1.0f) * 0.5f : 0.5f * (1.0f - C);
}

TDblBumpsOsc1::TDblBumpsOsc1() = default;
inline void TDblBumpsOsc1::Wave() {
  const Single F = Cycle();
  const Single C = std::cos(4.0f * TwoPi * F);
  // The cosine runs twice as fast as in TBumpsOsc1, so the humps are a quarter cycle wide and the
  // sign change is smooth at multiples of 0.25.
  FOut = F >= FShape ? (C - 1.0f) * 0.5f : 0.5f * (1.0f - C);
}

TAltBumpsOsc1::TAltBumpsOsc1() = default;
inline void TAltBumpsOsc1::Wave() {
  // Six equal segments joined by half cosines, each starting where the last one ended. The levels
  // at their borders are 0, 0.5, 1, 0, -0.5, -1 and 0: two steps out and one sweep back, in both
  // halves.
  const Single D = 6.0f * Cycle();
  const Single C = std::cos(Pi * D);
  if (D < 1)
    FOut = 0.25f * (1 - C);
  else if (D < 2)
    FOut = 0.25f * (C + 3);
  else if (D < 3)
    FOut = 0.5f * (C + 1);
  else if (D < 4)
    FOut = 0.25f * (-C - 1);
  else if (D < 5)
    FOut = 0.25f * (C - 3);
  else
    FOut = 0.5f * (C - 1);
}

TAltBumpsOsc2::TAltBumpsOsc2() = default;
inline void TAltBumpsOsc2::Wave() {
  // The first half matches TAltBumpsOsc1. The second is reversed in time: it sweeps straight to -1
  // and returns by way of -0.5.
  const Single D = 6.0f * Cycle();
  const Single C = std::cos(Pi * D);
  if (D < 1)
    FOut = 0.25f * (1 - C);
  else if (D < 2)
    FOut = 0.25f * (C + 3);
  else if (D < 3)
    FOut = 0.5f * (C + 1);
  else if (D < 4)
    FOut = 0.5f * (-C - 1);
  else if (D < 5)
    FOut = 0.25f * (-C - 3);
  else
    FOut = 0.25f * (C - 1);
}

TSquareBumpsOsc1::TSquareBumpsOsc1() = default;
inline void TSquareBumpsOsc1::Wave() {
  // Levels at the segment borders are 0, 1, 1, 0, -1, -1 and 0: a square wave whose edges are half
  // cosines.
  const Single D = 6.0f * Cycle();
  const Single C = std::cos(Pi * D);
  if (D < 1)
    FOut = 0.5f * (1 - C);
  else if (D < 2)
    FOut = 1;
  else if (D < 3)
    FOut = 0.5f * (C + 1);
  else if (D < 4)
    FOut = 0.5f * (-C - 1);
  else if (D < 5)
    FOut = -1;
  else
    FOut = 0.5f * (C - 1);
}

TMultiOsc1::TMultiOsc1() = default;
inline void TMultiOsc1::Wave() {
  const Single D = 8.0f * Cycle();
  Single V;
  if (D < 1)
    V = D;
  else if (D < 2)
    V = 2 - D;
  else if (D < 3)
    V = 0.5f * (D - 2);
  else if (D < 5)
    V = 0.5f * (4 - D);
  else if (D < 6)
    V = 3 * D;
  else if (D < 7)
    V = 6 - D;
  else
    V = D - 8;
  FOut = V * 0.1f;
}

TMultiOsc2::TMultiOsc2() = default;
inline void TMultiOsc2::Wave() {
  // Straight lines through 0, 1, 0, 1, then down over two segments to -1 at D = 5, and 0, -1, 0:
  // two peaks up, two down, with no jumps.
  const Single D = 8.0f * Cycle();
  if (D < 1)
    FOut = D;
  else if (D < 2)
    FOut = 2 - D;
  else if (D < 3)
    FOut = D - 2;
  else if (D < 5)
    FOut = 4 - D;
  else if (D < 6)
    FOut = D - 6;
  else if (D < 7)
    FOut = 6 - D;
  else
    FOut = D - 8;
}

// ---- Shapes with their own phase range ----------------------------------------

TMultiOsc3::TMultiOsc3() { SetPhaseRange(0.001f, 4, 4, 24); }
inline void TMultiOsc3::Wave() {
  // F only selects the function, and FPhase itself is the angle in radians. The tests go
  // downwards, so each branch needs just its lower limit; F up to 0.1 and from 0.2 to 0.3 falls
  // through to Tan.
  const Single F = Cycle();
  const Single X = FPhase;
  Single V;
  if (F > 0.9f)
    V = std::cos(X);
  else if (F > 0.8f)
    V = std::sin(X);
  else if (F > 0.7f)
    V = std::cos(X);
  else if (F > 0.5f)
    V = std::sin(X);
  else if (F > 0.4f)
    V = std::cos(X);
  else if (F > 0.3f)
    V = std::sin(X);
  else if (F > 0.1f && F <= 0.2f)
    V = std::sin(X);
  else
    V = Tan(X);
  FOut = V * 0.25f;
}

TSinCosOsc1::TSinCosOsc1() { SetPhaseRange(0.001f, 4, 4, 12); }
inline void TSinCosOsc1::Wave() {
  const Single S = std::sin(Pi * FPhase);
  // Past FShape the cosine is subtracted, which raises the possible peak from 1 to about 1.41 and
  // makes the wave jump at the switch.
  FOut = Cycle() > FShape ? S - std::cos(Pi * FPhase) : S;
}

TSinCosSqrtOsc1::TSinCosSqrtOsc1() { SetPhaseRange(0.001f, 4, 4, 24); }
inline void TSinCosSqrtOsc1::Wave() {
  const Single F = Cycle();
  const Single X = FPhase;
  // The square root needs a phase that is not negative, which the range starting at 0.001
  // provides.
  const Single V = F > 0.75f ? std::sin(X) : F > 0.25f ? std::cos(X) : std::sqrt(X);
  FOut = V * 0.25f;
}

TCosSqrtTanOsc1::TCosSqrtTanOsc1() { SetPhaseRange(0.001f, 4, 4, 24); }
inline void TCosSqrtTanOsc1::Wave() {
  const Single F = Cycle();
  const Single X = FPhase;
  const Single V = F > 0.75f ? std::cos(X) : F > 0.25f ? std::sqrt(X) : Tan(X);
  FOut = V * 0.25f;
}

namespace {
// The distance of X above R, or above R - 1 when X lies below R.
Single AboveRounded(Single X, Integer R) {
  return X >= static_cast<Single>(R) ? X - R : X - (R - 1);
}
}  // namespace

TSqrtTanOsc1::TSqrtTanOsc1() { SetPhaseRange(0.001f, 1, 1, 0); }
inline void TSqrtTanOsc1::Wave() {
  const Single X = FPhase;
  // The rounded value comes from the tangent, not from X, so G is not simply the fraction of X. At
  // X = 0.5 it is 0.5, but at X = 0.99 the tangent rounds to 2 and G becomes -0.01, back on the
  // tangent side for a positive FShape.
  const Single G = AboveRounded(X, RoundToInt(std::tan(X)));
  FOut = (G > FShape ? std::sqrt(Pi * X) : std::tan(Pi * X)) * 0.25f;
}

TSinCosTanOsc1::TSinCosTanOsc1() { SetPhaseRange(0.001f, 4, 4, 30.96f); }
inline void TSinCosTanOsc1::Wave() {
  const Single X = FPhase;
  // G is not confined to 0 .. 1 here: X = 2 rounds to 1 and gives 1, while X = 4 rounds to -1 and
  // gives 5.
  const Single G = AboveRounded(X, RoundToInt(std::tan(std::sin(X))));
  FOut = G > FShape ? 0.5f * std::sin(0.054886151f * X) : 0.5f * std::cos(Pi * X);
}

TSinCosTanOsc2::TSinCosTanOsc2() { SetPhaseRange(0.001f, TwoPi, TwoPi, 31.73f); }
inline void TSinCosTanOsc2::Wave() {
  const Single X = FPhase;
  const Single G = AboveRounded(X, RoundToInt(std::tan(std::sin(X))));
  // The same choice as in TSinCosTanOsc1, but at full level and over a longer phase range.
  FOut = G > FShape ? std::sin(0.054886151f * X) : std::cos(Pi * X);
}

TExpOsc1::TExpOsc1() { SetPhaseRange(0.001f, TwoPi, TwoPi, 31.82f); }
// Lopsided by nature: about -0.03 at the start of the range and about 2.1 at its end, where the
// exponential reaches 535.
inline void TExpOsc1::Wave() { FOut = (std::exp(FPhase) - 9.0f) * 0.2f * 0.02f; }

TCosExpOsc1::TCosExpOsc1() { SetPhaseRange(0.001f, TwoPi, TwoPi, 31.82f); }
// The angle runs from about -8 to 526 radians within one period, so the cosine speeds up through
// some 85 turns.
inline void TCosExpOsc1::Wave() { FOut = std::cos(std::exp(FPhase) - 9.0f); }

TTanExpOsc1::TTanExpOsc1() { SetPhaseRange(0.001f, 1, 1, 0); }
inline void TTanExpOsc1::Wave() {
  Single V = Tan(std::exp(FPhase) - 0.26f) * 0.5f;
  // The tangent has a pole inside the range, near phase 0.6. The clip turns it into a finite peak,
  // so the output stays within -0.5 .. 0.5.
  ClipSingle(V, -2.0f, 2.0f);
  FOut = V * 0.25f;
}

TCoTanExpOsc1::TCoTanExpOsc1() { SetPhaseRange(0.001f, 1, 1, 0); }
// Over the range the angle goes from about 1.26 to 2.98, short of the pole at pi, yet the output
// still falls from about 0.38 to -7.3.
inline void TCoTanExpOsc1::Wave() { FOut = 1.2f / std::tan(std::exp(FPhase) + 0.26f); }

TSinExpOsc1::TSinExpOsc1() { SetPhaseRange(0.001f, 1.5f, 1.5f, 7); }
inline void TSinExpOsc1::Wave() { FOut = 1.2f * std::sin(std::exp(FPhase) + 0.1f); }

TSqrtExpOsc1::TSqrtExpOsc1() { SetPhaseRange(0.001f, 4, 4, 24); }
// Climbs from about -0.6 to 0.68 over the range, since the square root of exp(4) is 7.39.
inline void TSqrtExpOsc1::Wave() { FOut = (std::sqrt(std::exp(FPhase)) - 4.0f) * 0.2f; }

TRoseCurveOsc1::TRoseCurveOsc1() { SetPhaseRange(0, TwoPi, TwoPi, 0); }
inline void TRoseCurveOsc1::Wave() {
  const Single A = std::sin(5.0f * FPhase);
  const Single C = std::sin(A);
  const Single Ca = std::cos(A);
  const Single D = Ca + 2.0f;
  // The denominator is at least 2, because D is never below 1. At phase 0 the terms are 0.1 + 1 -
  // 1.03, so the output is 0.42.
  FOut = (1.0f / (C * C + D * D + 1.0f) + std::cos(C * Ca) - 1.03f) * 6.0f;
}

// ---- Recursive sine pair ----------------------------------------------------

TSineCososc1::TSineCososc1() { FK = 2.0f * std::sin(Pi * FPhaseStep); }

// Puts the recursive pair back to its starting point along with the base phase; FSn and FCs carry
// the wave, so resetting the phase alone would not restart it.
void TSineCososc1::ResetPhase() {
  TDSPBaseOscillator::ResetPhase();
  FSn = 0.5f;
  FCs = 0;
}

void TSineCososc1::SetPitch(Single Note) {
  TDSPBaseOscillator::SetPitch(Note);
  // Has to follow the base call, which sets the step FK is derived from. A step of 0.01 gives
  // about 0.063.
  FK = 2.0f * std::sin(Pi * FPhaseStep);
}

void TSineCososc1::Process() {
  Rotate();
  FOut = FSn;
}

void TSineOsc3::Process() {
  Rotate();
  FOut = FSn * FAmplitude;
}

void TCosineOsc2::Process() {
  Rotate();
  FOut = FCs * FAmplitude;
}

// ---- Noise --------------------------------------------------------------------

void TNoiseOsc1::Process() { FOut = 2.0f * FRandom.Next() - 1.0f; }

void TNoiseOsc1::ProcessBuffer() {
  // The level is the one FAmplitude for the whole block. The input routines below write the noise
  // without it.
  for (Integer I = 0; I <= FBlockLast; ++I) FOutBuf[I] = (2.0f * FRandom.Next() - 1.0f) * FAmplitude;
}

void TNoiseOsc1::ProcessInputBlock() {
  for (Integer I = 0; I <= FBlockLast; ++I) {
    Process();
    FOutBuf[I] = FOut;
  }
}

void TNoiseOsc1::ProcessInputSample() {
  Process();
  FOutBuf[CurrentSampleIndex] = FOut;
}

void TNoiseOsc2::Process() {
  // Draws a new value only when the phase changes sides of FShape, which makes a stepped noise
  // with two values per cycle. FShape at 0.25 holds one for a quarter of the cycle and the other
  // for three quarters.
  const Single Side = Cycle() > FShape ? 1.0f : -1.0f;
  if (Side != FSide) {
    FSide = Side;
    FHeld = 2.0f * FRandom.Next() - 1.0f;
  }
  FOut = FHeld;
}

void TNoiseOsc4::Process() {
  // Two separate statements fix the order of the draws; inside one expression the compiler could
  // take them either way round.
  const Single R1 = FRandom.Next();
  const Single R2 = FRandom.Next();
  // A random walk: the product moves the phase by at most 0.1 of a cycle per sample, and small
  // moves are the most frequent, so the sine wanders instead of keeping a pitch.
  FPhase += (2.0f * R1 - 1.0f) * (R2 - 0.5f) * 0.2f;
  FOut = std::sin(TwoPi * FPhase);
}

void TNoiseOsc5::SetPitch(Single Note) {
  TDSPBaseOscillator::SetPitch(Note);
  FPitchTenths = Round(FPitch * 10.0f);
}

void TNoiseOsc5::Process() {
  const Single R = FRandom.Next();
  // Bends the even distribution towards 1: a draw of 0.5 becomes 0.75.
  FOut = R * (2.0f - std::fabs(R));
}

void TGaussianNoiseOsc1::Process() {
  Single Sum = 0;
  for (int K = 0; K < 8; ++K) Sum += FRandom.Next();
  // The mean of eight even draws is close to a bell curve: values gather around 0 with a spread of
  // about 0.2 and still cannot leave -1 .. 1.
  FOut = Sum / 8.0f * 2.0f - 1.0f;
}

// Process of the plain waves is their wave; it inlines into the block and
// phase-offset routines below.
void TSawOsc1::Process() { Wave(); }
// A new plain wave takes a line in this list and one in the list of instantiations below.
void TSineOsc1::Process() { Wave(); }
void TSoftsawOsc1::Process() { Wave(); }
void TAltSawOsc1::Process() { Wave(); }
void TSawSinOsc1::Process() { Wave(); }
void TSquareOsc1::Process() { Wave(); }
void TTriangleOsc1::Process() { Wave(); }
void TTriangleOsc2::Process() { Wave(); }
void TCosineOsc1::Process() { Wave(); }
void THexOsc1::Process() { Wave(); }
void TBumpsOsc1::Process() { Wave(); }
void TDblBumpsOsc1::Process() { Wave(); }
void TAltBumpsOsc1::Process() { Wave(); }
void TAltBumpsOsc2::Process() { Wave(); }
void TSquareBumpsOsc1::Process() { Wave(); }
void TMultiOsc1::Process() { Wave(); }
void TMultiOsc2::Process() { Wave(); }
void TMultiOsc3::Process() { Wave(); }
void TSinCosOsc1::Process() { Wave(); }
void TSinCosSqrtOsc1::Process() { Wave(); }
void TCosSqrtTanOsc1::Process() { Wave(); }
void TSqrtTanOsc1::Process() { Wave(); }
void TSinCosTanOsc1::Process() { Wave(); }
void TSinCosTanOsc2::Process() { Wave(); }
void TExpOsc1::Process() { Wave(); }
void TCosExpOsc1::Process() { Wave(); }
void TTanExpOsc1::Process() { Wave(); }
void TCoTanExpOsc1::Process() { Wave(); }
void TSinExpOsc1::Process() { Wave(); }
void TSqrtExpOsc1::Process() { Wave(); }
void TRoseCurveOsc1::Process() { Wave(); }

// The block and phase-offset routines of the plain waves, with each wave's
// Process inlined.
template class TDSPWaveKernel<TSawOsc1>;
// The Wave bodies are inline and stand in this source, so the templates that are to inline them
// are instantiated here, after those bodies.
template class TDSPWaveKernel<TSineOsc1>;
template class TDSPWaveKernel<TSoftsawOsc1>;
template class TDSPWaveKernel<TAltSawOsc1>;
template class TDSPWaveKernel<TSawSinOsc1>;
template class TDSPWaveKernel<TSquareOsc1>;
template class TDSPWaveKernel<TTriangleOsc1>;
template class TDSPWaveKernel<TTriangleOsc2>;
template class TDSPWaveKernel<TCosineOsc1>;
template class TDSPWaveKernel<THexOsc1>;
template class TDSPWaveKernel<TBumpsOsc1>;
template class TDSPWaveKernel<TDblBumpsOsc1>;
template class TDSPWaveKernel<TAltBumpsOsc1>;
template class TDSPWaveKernel<TAltBumpsOsc2>;
template class TDSPWaveKernel<TSquareBumpsOsc1>;
template class TDSPWaveKernel<TMultiOsc1>;
template class TDSPWaveKernel<TMultiOsc2>;
template class TDSPWaveKernel<TMultiOsc3>;
template class TDSPWaveKernel<TSinCosOsc1>;
template class TDSPWaveKernel<TSinCosSqrtOsc1>;
template class TDSPWaveKernel<TCosSqrtTanOsc1>;
template class TDSPWaveKernel<TSqrtTanOsc1>;
template class TDSPWaveKernel<TSinCosTanOsc1>;
template class TDSPWaveKernel<TSinCosTanOsc2>;
template class TDSPWaveKernel<TExpOsc1>;
template class TDSPWaveKernel<TCosExpOsc1>;
template class TDSPWaveKernel<TTanExpOsc1>;
template class TDSPWaveKernel<TCoTanExpOsc1>;
template class TDSPWaveKernel<TSinExpOsc1>;
template class TDSPWaveKernel<TSqrtExpOsc1>;
template class TDSPWaveKernel<TRoseCurveOsc1>;
