/*
 * Maps each input sample to an output through one of many shaping curves, selected by number and
 * bent by a single amount. Setting the amount derives the shared edge constants and then calls
 * UpdateCoefficients, where a curve prepares its own factors so that Process stays short. Most
 * curves work on magnitude and put the sign back afterwards; a few also keep a phase, a counter or
 * a previous output. The multi shaper owns one curve at a time, made by the factory function, and
 * forwards amount, sample rate and samples to it.
 */
#include "dsp/shapers/dspshapers.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr Single Pi = 3.14159265358979f;
}

void TDSPShaper::SetShapeType(Single Value) {
  FTypeValue = Value;
  // Rounds before limiting, so 3.6 selects 4 and 70 selects 50. FTypeValue keeps the unrounded
  // request.
  FType = static_cast<SmallInt>(std::clamp<Integer>(Round(Value), 0, 50));
  UpdateCoefficients();
}

void TDSPShaper::SetShapeAmount(Single Amount) {
  FAmount = Amount;
  ClipSingle(FAmount, 0.001f, 0.999f);
  // The edge is the distance of the amount from 0.5, doubled: 0.25 and 0.75 both give 0.5, hence
  // FScale 200. The curves test FAmount >= 0.5 to tell the halves apart. The second clip keeps the
  // divisions below finite when the amount is exactly 0.5.
  FEdge = FAmount >= 0.5f ? (FAmount - 0.5f) * 2.0f : 1.0f - 2.0f * FAmount;
  ClipSingle(FEdge, 0.001f, 0.999f);
  FScale = 100.0f / FEdge;
  FInvEdge = FEdge != 0 ? 1.0f / FEdge : 0.0f;
  FSmallStep = FEdge * 0.25f * 0.01f;
  // Must come last, since overrides read FEdge and FAmount.
  UpdateCoefficients();
}

void TDSPShaper::Measure(Single X, Single& S, Single& E) {
  S = Sign(X);
  E = std::fabs(X);
  // FSign and FMagnitude therefore hold the last sample that was not zero.
  if (X != 0) {
    FSign = static_cast<ShortInt>(S);
    FMagnitude = E;
  }
}

void TDSPNullShaper::Process() { FOut = FIn; }

void TDSPPulseWidthShaper1::Process() {
  const Single X = FIn;
  Single S, E;
  Measure(X, S, E);
  FOut = X;
  if (X == 0) return;
  if (E >= FEdge) return;
  // With amount 0.75 and x = 0.125, the root is sqrt(25) = 5 and the output 0.00625. In the lower
  // half the edge cancels out, leaving a quarter of the magnitude plus FC.
  if (FAmount >= 0.5f)
    FOut = E * std::sqrt(E * FScale) * 0.01f * S;
  else
    FOut = (E * FScale * FSmallStep + FC) * S;
}

void TDSPEdgeCrushShaper1::Process() {
  const Single X = FIn;
  // Returns before FOut is written, so a zero sample holds the previous output. Several curves
  // below do the same.
  if (X == 0) return;
  Single S, E;
  Measure(X, S, E);
  FOut = X;
  if (E >= FEdge) return;
  // Works out as 2 x E^2 / edge: at half the edge the output equals the input, and below that it
  // is smaller.
  if (FAmount >= 0.5f)
    FOut = E * (E * FScale * 2.0f) * 0.01f * S;
  else
    FOut = (E * FScale * 2.0f * FSmallStep + FC) * S;
}

void TDSPEdgeCrushShaper2::UpdateCoefficients() {
  const Single K = FEdge;
  FC = 0.75f * K;
  FP = 0.4f * K;
  FQ = 0.6f * K / 76.0f;
  // FT and FQ contain the edge so that it cancels against FScale in Process. For edge 0.5 and E =
  // 0.1 the upper half gives 0.075 + 0.375 = 0.45.
  FT = 0.75f * K / 100.0f;
}

void TDSPEdgeCrushShaper2::Process() {
  const Single X = FIn;
  Single S, E;
  Measure(X, S, E);
  FOut = X;
  if (X == 0 || E >= FEdge) return;
  if (FAmount >= 0.5f)
    FOut = (E * FScale * FT + FC) * S;
  else
    FOut = (E * FScale * 4.3f * FQ + FP) * S * 0.2f;
}

void TDSPSquareShaper1::Process() {
  Single S, E;
  Measure(FIn, S, E);
  // FCount restarts whenever the magnitude crosses the amount, so the ripple quickens the longer
  // the signal stays on one side. The output sign tells the side, not the input's polarity, and
  // its size stays within 0.7..1.
  FPhase += 0.01f * FCount;
  const Single Ripple = std::fabs(0.3f * std::sin(FPhase));
  if (E >= FAmount) {
    FOut = 1.0f - Ripple;
    if (FFlag) FCount = 0;
    FFlag = 0;
  } else {
    FOut = Ripple - 1.0f;
    if (!FFlag) FCount = 0;
    FFlag = 1;
  }
  FCount = static_cast<SmallInt>(FCount + 1);
}

void TDSPSquareShaper2::Process() {
  Single S, E;
  Measure(FIn, S, E);
  FPhase += 0.03f * FCount;
  const Single Ripple = std::fabs(0.3f * std::sin(FPhase));
  FOut = E > FAmount ? 1.0f - Ripple : Ripple - 1.0f;
  // Holding the count at 1 makes the phase step a constant 0.03 from the second call on.
  FCount = 1;
}

void TDSPSquareShaper3::Process() {
  Single S, E;
  Measure(FIn, S, E);
  // Replaces the loud samples, where the next curve replaces the quiet ones; at exactly the amount
  // both pass the input.
  FOut = E > FAmount ? S * FC : FIn;
}

void TDSPSquareShaper4::Process() {
  Single S, E;
  Measure(FIn, S, E);
  FOut = E < FAmount ? S * FC : FIn;
}

void TDSPSquareShaper5::UpdateCoefficients() {
  // A rate not yet set counts as 1, which keeps the division and the logarithm defined.
  const Single Spms = static_cast<Single>(FSamplesPerMs > 0 ? FSamplesPerMs : 1);
  FW = Pi / Spms + 0.01f;
  FV = 2.0f * Log2(Spms * FAmount);
  // FV is 0 when Spms x FAmount is 1, for instance 2 x 0.5.
  FG = FV != 0 ? 1.0f / FV : 0.0f;
  FP = 0.25f * FW;
  FQ = 0.1f * FV;
}

void TDSPSquareShaper5::Process() {
  const Single X = FIn;
  Single S, E;
  Measure(X, S, E);
  FOut = X;
  if (X == 0) return;
  // Averaging with the previous output smooths the curve. A zero sample outputs 0 but leaves
  // FPrevY for the next one.
  const Single Y = (X * FP * FG - S * FQ + FPrevY) * 0.5f;
  FPrevY = Y;
  FOut = Y;
}

void TDSPQuantizeShaper1::UpdateCoefficients() { FG = FAmount != 0 ? 1.0f / FAmount : 0.0f; }

// FAmount is the step size: with 0.25, an input of 0.37 becomes 1.48 steps, rounds to 1 and gives
// 0.25.
void TDSPQuantizeShaper1::Process() { FOut = Round(FIn * FG) * FAmount; }

void TDSPMinimumShaper1::Process() {
  Single S, E;
  Measure(FIn, S, E);
  FOut = E > FAmount ? S * FAmount : FIn;
}

void TDSPMaximumShaper1::Process() {
  Single S, E;
  Measure(FIn, S, E);
  FOut = E < FAmount ? S * FAmount : FIn;
}

void TDSPRandomShaper1::Process() { FOut = (2.0f * FRandom.Next() - 1.0f) * FAmount + FIn; }

void TDSPRandomShaper2::Process() {
  Single S, E;
  Measure(FIn, S, E);
  FOut = E > FAmount ? S * FAmount + (2.0f * FRandom.Next() - 1.0f) * 0.1f : FIn;
}

void TDSPPeakInvertShaper1::UpdateCoefficients() {
  // FT and FQ differ by 100, as do the final factors in Process, so both halves have a slope of
  // -1.2. The upper half inverts below the edge, the lower half above it. Edge 0.5 and E = 0.25 in
  // the upper half give (-0.1 - 3) x 0.1 = -0.31.
  FP = -0.2f * FEdge;
  FQ = 0.4f * FEdge;
  FT = 0.004f * FEdge;
}

void TDSPPeakInvertShaper1::Process() {
  const Single X = FIn;
  Single S, E;
  Measure(X, S, E);
  FOut = X;
  if (X == 0) return;
  if (FAmount >= 0.5f) {
    if (E < FEdge) FOut = (FP - 30.0f * E * FScale * FT) * S * 0.1f;
  } else if (E > FEdge) {
    FOut = (FP - 30.0f * E * FScale * FQ) * S * 0.001f;
  }
}

void TDSPPeakInvertShaper2::Process() {
  Single S, E;
  Measure(FIn, S, E);
  FOut = E >= FAmount ? FIn * (1.0f - FP) : FIn * (1.0f + FP);
}

void TDSPSqrtShaper1::UpdateCoefficients() { FG = std::sqrt(FAmount); }

void TDSPSqrtShaper1::Process() {
  Single S, E;
  Measure(FIn, S, E);
  FOut = FIn;
  // The curve jumps at the threshold: with amount 0.25, an input of 0.25 passes, while 0.5 becomes
  // 0.25 + 0.5 = 0.75.
  if (E > FAmount) FOut = 0.5f * FIn + S * FG;
}

void TDSPSqrtShaper2::Process() {
  Single S, E;
  Measure(FIn, S, E);
  // The root is taken of the magnitude because a negative argument would give NaN.
  FOut = S * std::sqrt(E) * FAmount;
}

void TDSPExpShaper1::Process() { FOut = std::exp(FIn) * FAmount + 0.4f * FIn; }

void TDSPExpShaper2::Process() {
  // T is opposite in sign to the input, so the exponent is never positive and the output stays
  // within -1..1, inverted. Amount 0.8 and x = 1 give about -0.632.
  const Single T = Sign(-FIn);
  FOut = T * (1.0f - std::exp(T * (0.2f + FAmount) * FIn));
}

void TDSPLnShaper1::Process() {
  // The logarithm of 0 is minus infinity, so zero is kept out. Below magnitude 1 the logarithm is
  // negative and the output takes the opposite sign.
  if (FIn == 0) return;
  Single S, E;
  Measure(FIn, S, E);
  FOut = std::log(E) * FAmount * S;
}

void TDSPLnShaper2::Process() {
  if (FIn == 0) return;
  Single S, E;
  Measure(FIn, S, E);
  FOut = std::log(E) * FAmount * S * 0.3f + FIn;
}

void TDSPLnShaper3::Process() {
  if (FIn == 0) return;
  Single S, E;
  Measure(FIn, S, E);
  // Subtracting the logarithm pushes samples below magnitude 1 outwards, away from zero.
  FOut = FIn - std::log(E) * 0.5f * S * FAmount;
}

void TDSPLnShaper4::Process() {
  if (FIn == 0) return;
  Single S, E;
  Measure(FIn, S, E);
  FOut = std::log(E) * 0.5f * S * FAmount + FIn + FIn * S / 44.0f;
}

void TDSPTanShaper1::Process() {
  if (FIn == 0) return;
  FOut = FIn - std::tan(FIn) * FAmount;
}

void TDSPCoTanShaper1::Process() {
  if (FIn == 0) return;
  // The cotangent grows without bound near 0 and multiples of pi; the clamp holds such peaks to 3.
  FOut = std::clamp(FIn - FAmount * 0.1f / std::tan(FIn), -3.0f, 3.0f);
}

void TDSPPowerShaper1::Process() {
  if (FIn == 0) return;
  FOut = (Power(FAmount, FIn) - 1.05f) * FG;
}

void TDSPSinShaper1::Process() {
  if (FIn == 0) return;
  FOut = (FIn - FAmount * std::sin(FIn)) * (FAmount + 1.0f);
}

// The square of x is formed directly: the general power has no value for a
// negative base, and the curve is meant to be symmetric.
void TDSPFuzzShaper1::Process() {
  const Single X = FIn;
  Single S, E;
  Measure(X, S, E);
  FOut = S * (2.0f * X - X * X) * FAmount + X * (1.0f - FAmount);
}

void TDSPFuzzShaper2::UpdateCoefficients() {
  // For amounts in 0.001..0.999, B stays between about -0.061 and 0.064, so 1 - B cannot reach 0.
  const Single B = 0.064f - 0.125f * FAmount;
  FK = 2.0f * B / (1.0f - B);
  FG = 32.0f * FAmount;
}

void TDSPFuzzShaper2::Process() {
  const Single X = FIn;
  Single S, E;
  Measure(X, S, E);
  FOut = (FK + 1.0f) * X / (E * FK + 1.0f) * FG + X * (1.0f - FAmount);
}

void TDSPFuzzShaper3::UpdateCoefficients() {
  const Single A = 100.0f * FAmount;
  // Relies on the amount staying below 1, where the divisor would be 0. Amount 0.5 gives FK = 2,
  // and x = 0.5 then gives 1.5 / 2 = 0.75, while 1 stays 1.
  FK = 2.0f * A / (100.0f - A);
}

void TDSPFuzzShaper3::Process() {
  const Single X = FIn;
  Single S, E;
  Measure(X, S, E);
  FOut = (1.0f + FK) * X / (E * FK + 1.0f);
}

void TDSPFuzzShaper4::UpdateCoefficients() {
  FW = Pi * FAmount;
  const Single Sw = std::sin(FW);
  // Dividing by the sine of FW makes an input of 1 come out as 1 for any amount. FL is the input
  // at which the sine's argument reaches pi.
  FG = Sw != 0 ? 1.0f / Sw : 0.0f;
  FL = FAmount != 0 ? 1.0f / FAmount : 0.0f;
}

void TDSPFuzzShaper4::Process() { FOut = FIn > FL ? 1.0f : std::sin(FIn * FW) * FG; }

// x (|x| + A) / (x^2 + (A - 1) |x| + 1): a soft clipper that passes 0.
void TDSPFuzzShaper5::Process() {
  const Single X = FIn;
  if (X == 0) {
    FOut = 0;
    return;
  }
  Single S, E;
  Measure(X, S, E);
  FOut = X * (E + FA) / (X * X + E * (FA - 1.0f) + 1.0f);
}

void TDSPTestShaper1::Process() {
  // Records only sign and magnitude; FOut is not written.
  Single S, E;
  Measure(FIn, S, E);
}

std::unique_ptr<TDSPShaper> CreateShaperOfType(Integer ShaperType) {
  // The numbers do not follow the class names: 10 is the second edge crusher and 16 the fifth
  // square. 13, 29, 35 to 49 and anything outside 0..50 give nullptr, which the caller must
  // handle.
  switch (ShaperType) {
    case 0: return std::make_unique<TDSPNullShaper>();
    case 1: return std::make_unique<TDSPPulseWidthShaper1>();
    case 2: return std::make_unique<TDSPEdgeCrushShaper1>();
    case 3: return std::make_unique<TDSPSquareShaper1>();
    case 4: return std::make_unique<TDSPSquareShaper2>();
    case 5: return std::make_unique<TDSPSquareShaper3>();
    case 6: return std::make_unique<TDSPSquareShaper4>();
    case 7: return std::make_unique<TDSPQuantizeShaper1>();
    case 8: return std::make_unique<TDSPMinimumShaper1>();
    case 9: return std::make_unique<TDSPMaximumShaper1>();
    case 10: return std::make_unique<TDSPEdgeCrushShaper2>();
    case 11: return std::make_unique<TDSPRandomShaper1>();
    case 12: return std::make_unique<TDSPRandomShaper2>();
    case 14: return std::make_unique<TDSPPeakInvertShaper1>();
    case 15: return std::make_unique<TDSPSqrtShaper1>();
    case 16: return std::make_unique<TDSPSquareShaper5>();
    case 17: return std::make_unique<TDSPExpShaper1>();
    case 18: return std::make_unique<TDSPLnShaper1>();
    case 19: return std::make_unique<TDSPLnShaper2>();
    case 20: return std::make_unique<TDSPLnShaper3>();
    case 21: return std::make_unique<TDSPLnShaper4>();
    case 22: return std::make_unique<TDSPTanShaper1>();
    case 23: return std::make_unique<TDSPCoTanShaper1>();
    case 24: return std::make_unique<TDSPPowerShaper1>();
    case 25: return std::make_unique<TDSPSinShaper1>();
    case 26: return std::make_unique<TDSPPeakInvertShaper2>();
    case 27: return std::make_unique<TDSPExpShaper2>();
    case 28: return std::make_unique<TDSPSqrtShaper2>();
    case 30: return std::make_unique<TDSPFuzzShaper1>();
    case 31: return std::make_unique<TDSPFuzzShaper2>();
    case 32: return std::make_unique<TDSPFuzzShaper3>();
    case 33: return std::make_unique<TDSPFuzzShaper4>();
    case 34: return std::make_unique<TDSPFuzzShaper5>();
    case 50: return std::make_unique<TDSPTestShaper1>();
    default: return nullptr;
  }
}

// Starts with a pass-through so that Process can use FShaper without a test.
TDSPMultiShaper1::TDSPMultiShaper1() : FShaper(std::make_unique<TDSPNullShaper>()) {}

void TDSPMultiShaper1::SetShapeType(Single Value) {
  // Runs first because RebuildShaper reads FType; its UpdateCoefficients call still reaches the
  // old curve.
  TDSPShaper::SetShapeType(Value);
  RebuildShaper();
}

void TDSPMultiShaper1::RebuildShaper() {
  // A number without a curve keeps the current one. Otherwise a new object is allocated, even for
  // the same number, so phases and counters start afresh and the amount and rate must be handed
  // over again.
  if (std::unique_ptr<TDSPShaper> Fresh = CreateShaperOfType(FType)) FShaper = std::move(Fresh);
  FShaper->SetShapeAmount(FAmount);
  FShaper->SetSampleRate(FSampleRate, FBlockMs);
}

void TDSPMultiShaper1::SetSampleRate(Integer SampleRate, Byte BlockMs) {
  TDSPShaper::SetSampleRate(SampleRate, BlockMs);
  if (FShaper) FShaper->SetSampleRate(SampleRate, BlockMs);
}

void TDSPMultiShaper1::UpdateCoefficients() {
  // SetShapeAmount ends by calling this, which is how a new amount reaches the inner curve.
  if (FShaper) FShaper->SetShapeAmount(FAmount);
}

void TDSPMultiShaper1::Process() {
  TDSPShaper& S = *FShaper;
  S.FIn = FIn;
  S.Process();
  // When the inner curve returns early without writing, its held output is passed on.
  FOut = S.FOut;
}
