/*
 * Turns cutoff, resonance and bandwidth into second-order sections and runs samples through them.
 * A changed parameter or rate ends in UpdateCoefficients, which scales the cutoff to the current
 * Nyquist frequency and writes the FBiquad coefficients; Process then only runs the section.
 * Family 2 leaves the formulas to each subclass's Design. New coefficients leave the section's
 * history in place, and Reset clears it.
 */
#include "dsp/filters/butterworth.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr Double Pi = 3.14159265358979323846;
constexpr Double Sqrt2 = 1.41421356237309504880;
}  // namespace

TButterworthFilter1::TButterworthFilter1() {
  SetRanges(40, 22050, 0.001, 1.3f);
  // FMode is still 0 here because derived constructors set it afterwards, so a high pass gets its
  // own coefficients at the next UpdateCoefficients.
  UpdateCoefficients();
}

void TButterworthFilter1::UpdateCoefficients() {
  MapResonance();
  FFrequency = NyquistCutoff();
  // The resonance stops at 0.999, so R stays just above zero (about 0.0013), which keeps a2 below
  // 1 and the poles inside the unit circle.
  const Double R = 1.3 - FMappedResonance;
  const Double Nyq = FNyquist;
  const Double Fs = FSampleRate > 0 ? FSampleRate : 1;
  Double F = FMode == 1 ? FFrequency : Nyq - FFrequency;
  const Double Hi = Nyq - 5.0 * FSamplesPerMs;
  // The limits apply to the mirrored frequency in the low pass, keeping tan away from its pole at
  // Nyquist. The floor is applied last, so 40 wins if Hi is lower.
  F = std::max(40.0, std::min(F, Hi));
  const Double C = std::tan(F * Pi / Fs);
  const Double A0 = 1.0 / (1.0 + R * C + C * C);
  FBiquad.b0 = static_cast<Single>(A0);
  FBiquad.b2 = static_cast<Single>(A0);
  if (FMode == 1) {
    FBiquad.b1 = static_cast<Single>(-2 * A0);
    FBiquad.a1 = static_cast<Single>(2 * A0 * (C * C - 1));
  } else {
    FBiquad.b1 = static_cast<Single>(2 * A0);
    FBiquad.a1 = static_cast<Single>(2 * A0 * (1 - C * C));
  }
  FBiquad.a2 = static_cast<Single>(A0 * (1 - R * C + C * C));
}

void TButterworthFilter1::Process() { FOut = FBiquad.Run(FIn); }

void TButterworthFilter1::Reset() {
  TDSPFilter::Reset();
  FBiquad.Clear();
}

void TButterworthFilter1::ProcessInputBlock() {
  // Only the first sample of each control input is read, so both values hold for the whole block.
  SetCutoff(FInputs[1][0]);
  SetResonance(FInputs[2][0]);
  TDSPFilter::ProcessInputBlock();
}

TButterworthFilter2::TButterworthFilter2() {
  // UpdateCoefficients is not called here, since it would reach the pure virtual Design; the
  // coefficients stay zero until a later call.
  SetRanges(0.001f, 22050, 0.001, 0.999f);
  FBandwidthLow = 0.001f;
  FBandwidthHigh = 22050;
}

void TButterworthFilter2::UpdateCoefficients() {
  TDSPFilter::UpdateCoefficients();
  // Must follow the base call, whose MapFrequency also writes FFrequency.
  FFrequency = NyquistCutoff();
  Design(FFrequency, FSampleRate > 0 ? FSampleRate : 1);
}

void TButterworthFilter2::Process() { FOut = FBiquad.Run(FIn); }

void TButterworthFilter2::Reset() {
  TDSPFilter::Reset();
  FBiquad.Clear();
}

void TButterworthFilter2LP::Design(Double F, Double Fs) {
  // With F = Fs / 4, C is 1, so b0 = 0.293, b1 = 0.586, a1 = 0 and a2 = 0.172, which gives a gain
  // of 1 at DC.
  const Double C = 1.0 / std::tan(Pi * F / Fs);
  const Double A0 = 1.0 / (1.0 + Sqrt2 * C + C * C);
  FBiquad.b0 = static_cast<Single>(A0);
  FBiquad.b1 = static_cast<Single>(2 * A0);
  FBiquad.b2 = static_cast<Single>(A0);
  FBiquad.a1 = static_cast<Single>(2 * A0 * (1 - C * C));
  FBiquad.a2 = static_cast<Single>(A0 * (1 - Sqrt2 * C + C * C));
}

void TButterworthFilter2HP::Design(Double F, Double Fs) {
  const Double C = std::tan(Pi * F / Fs);
  const Double A0 = 1.0 / (1.0 + Sqrt2 * C + C * C);
  FBiquad.b0 = static_cast<Single>(A0);
  FBiquad.b1 = static_cast<Single>(-2 * A0);
  FBiquad.b2 = static_cast<Single>(A0);
  FBiquad.a1 = static_cast<Single>(2 * A0 * (C * C - 1));
  FBiquad.a2 = static_cast<Single>(A0 * (1 - Sqrt2 * C + C * C));
}

void TButterworthFilter2BP::Design(Double F, Double Fs) {
  // Uses the raw 0..1 bandwidth, not FMappedBandwidth. At 0.5 and a Nyquist of Fs / 2, B is Fs /
  // 4, so C = 1, B0 = 0.5 and a2 = 0. The gain at F is 1.
  const Double B = FBandwidth * static_cast<Double>(FNyquist);
  const Double C = 1.0 / std::tan(Pi * B / Fs);
  const Double D = 2 * std::cos(2 * Pi * F / Fs);
  const Double B0 = 1.0 / (1.0 + C);
  FBiquad.b0 = static_cast<Single>(B0);
  FBiquad.b1 = 0;
  FBiquad.b2 = static_cast<Single>(-B0);
  FBiquad.a1 = static_cast<Single>(-C * D * B0);
  FBiquad.a2 = static_cast<Single>(B0 * (C - 1));
}

void TButterworthFilter2BR::Design(Double F, Double Fs) {
  const Double B = FBandwidth * static_cast<Double>(FNyquist);
  const Double C = std::tan(Pi * B / Fs);
  const Double D = 2 * std::cos(2 * Pi * F / Fs);
  const Double B0 = 1.0 / (1.0 + C);
  FBiquad.b0 = static_cast<Single>(B0);
  // b1 equals a1, which puts the zeros on the unit circle at F and keeps the gain at DC at 1.
  FBiquad.b1 = static_cast<Single>(-B0 * D);
  FBiquad.b2 = static_cast<Single>(B0);
  FBiquad.a1 = static_cast<Single>(-B0 * D);
  FBiquad.a2 = static_cast<Single>(B0 * (1 - C));
}
