/*
 * Designs second-order filter coefficients and runs them sample by sample. Some designs describe
 * an analog prototype and let SetAnalog convert it; the shelves and the peak compute the digital
 * coefficients directly. The subclasses derive their settings from cutoff and mapped resonance in
 * UpdateCoefficients, mostly through DesignPeak. Process reads whichever coefficients were written
 * last, and the history survives a redesign until Reset.
 */
#include "dsp/filters/biquadfilters.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr Double Pi = 3.14159265358979323846;
// A rate of 0 or less becomes 1, so the divisions by it stay defined.
Double RateOf(Integer SampleRate) { return SampleRate > 0 ? SampleRate : 1; }
}  // namespace

TBiquadFilter1Base::TBiquadFilter1Base() { SetRanges(0.01f, 256, 0.01, 265); }

void TBiquadFilter1Base::SetSampleRate(Integer SampleRate, Byte BlockMs) {
  // The limits are stored before the base call, so any update made during that call would already
  // see them.
  FPrewarpLimit = 0.4f * SampleRate;
  FFormantScale = 0.2f * SampleRate;
  TDSPFilter::SetSampleRate(SampleRate, BlockMs);
}

// The limit caps the angle at 0.4 pi, where the tangent is about 3.08, well short of its pole at
// Nyquist.
Single TBiquadFilter1Base::PrewarpTan(Single Hz) {
  return static_cast<Single>(std::tan(std::min(Hz, FPrewarpLimit) * Pi / RateOf(FSampleRate)));
}

Single TBiquadFilter1Base::PrewarpCotan(Single Hz) {
  // The tangent of pi / 2 minus the angle is its cotangent; both prewarp functions give 1 at a
  // quarter of the rate.
  return static_cast<Single>(
      std::tan(Pi / 2 - std::min(Hz, FPrewarpLimit) * Pi / RateOf(FSampleRate)));
}

void TBiquadFilter1Base::SetAnalog(Double B0, Double B1, Double B2, Double A0, Double A1,
                                   Double A2) {
  const Double D = A0 + A1 + A2;
  // A zero denominator sum cannot be normalised, so the filter is set to output 0 instead.
  if (D == 0) {
    b0 = b1 = b2 = a1 = a2 = 0;
    return;
  }
  b0 = static_cast<Single>((B0 + B1 + B2) / D);
  b1 = static_cast<Single>(2 * (B0 - B2) / D);
  b2 = static_cast<Single>((B0 - B1 + B2) / D);
  a1 = static_cast<Single>(2 * (A0 - A2) / D);
  a2 = static_cast<Single>((A0 - A1 + A2) / D);
}

// V is a linear gain, not dB: the response is V at 0 Hz and 1 at Nyquist. V must not be negative
// and Q must not be 0.
void TBiquadFilter1Base::DesignLowShelf(Single Hz, Single Q, Single V, Single Rate) {
  const Double K = std::tan(Pi * Hz / Rate);
  const Double N = 1 / (1 + K / Q + K * K);
  const Double S = std::sqrt(2.0 * V);
  b0 = static_cast<Single>((1 + S * K + V * K * K) * N);
  b1 = static_cast<Single>(2 * (V * K * K - 1) * N);
  b2 = static_cast<Single>((1 - S * K + V * K * K) * N);
  a1 = static_cast<Single>(2 * (K * K - 1) * N);
  a2 = static_cast<Single>((1 - K / Q + K * K) * N);
}

// The low shelf mirrored in frequency: the complementary angle and the negated b1 and a1 put gain
// V at Nyquist and 1 at 0 Hz.
void TBiquadFilter1Base::DesignHighShelf(Single Hz, Single Q, Single V, Single Rate) {
  const Double K = std::tan(Pi / 2 - Pi * Hz / Rate);
  const Double N = 1 / (1 + K / Q + K * K);
  const Double S = std::sqrt(2.0 * V);
  b0 = static_cast<Single>((1 + S * K + V * K * K) * N);
  b1 = static_cast<Single>(-2 * (V * K * K - 1) * N);
  b2 = static_cast<Single>((1 - S * K + V * K * K) * N);
  a1 = static_cast<Single>(-2 * (K * K - 1) * N);
  a2 = static_cast<Single>((1 - K / Q + K * K) * N);
}

// The response is Gain at 0 Hz and at Nyquist and Gain x V at Hz, so V is the height of the peak
// over its surroundings.
void TBiquadFilter1Base::DesignPeak(Single Hz, Single Q, Single V, Single Rate, Single Gain) {
  const Double K = std::tan(Pi * Hz / Rate);
  const Double N = 1 / (1 + K / Q + K * K);
  b0 = static_cast<Single>(Gain * (1 + V * K / Q + K * K) * N);
  b1 = static_cast<Single>(Gain * 2 * (K * K - 1) * N);
  b2 = static_cast<Single>(Gain * (1 - V * K / Q + K * K) * N);
  a1 = static_cast<Single>(2 * (K * K - 1) * N);
  a2 = static_cast<Single>((1 - K / Q + K * K) * N);
}

void TBiquadFilter1Base::DesignLowPass1(Single Hz) {
  const Double W = PrewarpTan(Hz);
  SetAnalog(W, 0, 0, W, 1, 0);
}

void TBiquadFilter1Base::DesignHighPass1(Single Hz) {
  const Double W = PrewarpTan(Hz);
  SetAnalog(0, 1, 0, W, 1, 0);
}

void TBiquadFilter1Base::DesignShelf1(Single Hz) {
  const Double W = PrewarpTan(Hz);
  // The common factor s cancels, leaving (1 + s) / (2 (s + W)), whose gain at Nyquist is 1/2.
  SetAnalog(0, 1, 1, 0, 2 * W, 2);
}

void TBiquadFilter1Base::DesignAllPass1(Single Hz) {
  const Double W = PrewarpTan(Hz);
  SetAnalog(1, -W, 0, 1, W, 0);
}

void TBiquadFilter1Base::DesignAllPass2(Single Hz, Single Q) {
  const Double W = PrewarpTan(Hz);
  // With this V the analog poles lie at -W +- jQ, and the zeros mirror them, so only the phase
  // changes.
  const Double V = W * W + static_cast<Double>(Q) * Q;
  SetAnalog(V, -2 * W, 1, V, 2 * W, 1);
}

void TBiquadFilter1Base::DesignBandPass(Single Width, Single Hz, Single Rate) {
  const Double E = PrewarpCotan(Width);
  const Double D = E * 2 * Pi * Hz / Rate;
  // The response peaks with gain 1 at Width, within the prewarp limit, while Hz scales the damping
  // term D.
  SetAnalog(0, D, 0, 1, D, E * E);
}

void TBiquadFilter1Base::DesignNotch(Single Hz) {
  const Double W = PrewarpTan(Hz);
  SetAnalog(1, 0, 1, 1, W, 1);
}

// Gives y[n] = x[n] + y[n-1]; a steady input climbs until Process clamps it.
void TBiquadFilter1Base::DesignIntegrator() {
  b0 = 1;
  b1 = b2 = 0;
  a1 = -1;
  a2 = 0;
}

void TBiquadFilter1Base::DesignResonantLowPass(Single Hz, Single R) {
  const Double C = PrewarpCotan(Hz);
  // F grows from 0 towards 1 with R: 1.25 gives 0.6. For R from above 0 up to 1 the max() keeps
  // the root real and F is 0.
  const Double F = std::sqrt(std::max(0.0, static_cast<Double>(R) * R - 1)) / R;
  SetAnalog(1, 0, 0, 1, 2 * C * F * (1 - F), C * C * F);
}

void TBiquadFilter1Base::DesignResonantHighPass(Single X, Single R) {
  // X divides the frequency before the cotangent is taken, so a larger X raises C and with it the
  // corner.
  const Double C = PrewarpCotan(static_cast<Single>(FNyquist / static_cast<Double>(X)));
  const Double F = std::sqrt(std::max(0.0, static_cast<Double>(R) * R - 1)) / R;
  SetAnalog(0, 0, 1, C * C * F, 2 * C * F * (1 - F), 1);
}

void TBiquadFilter1Base::Process() {
  Single Y = b0 * FIn + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
  if (Y >= -1e-5f && Y <= 1e-5f) Y = 0;
  // Clamped before it is stored, so a runaway feedback loop stays bounded.
  Y = std::clamp(Y, -900000.0f, 900000.0f);
  x2 = x1;
  x1 = FIn;
  y2 = y1;
  y1 = Y;
  FOut = Y;
}

void TBiquadFilter1Base::Reset() {
  TDSPFilter::Reset();
  x1 = x2 = y1 = y2 = 0;
}

void TBiquadFilter14PoleLP::UpdateCoefficients() {
  TDSPFilter::UpdateCoefficients();
  const Double Rate = RateOf(FSampleRate);
  // The 33 Hz floor keeps the tangent below away from zero.
  const Double F = std::max<Double>(NyquistCutoff(), 33);
  const Double C = 1 / std::tan(Pi * F / Rate);
  // The 1.01 keeps M * M - 1 positive even at resonance 0. After the next line M is about 0.10 at
  // resonance 0 and 0.97 at 240; the closer to 1, the weaker the damping term L.
  Double M = std::sqrt(14.0 * FMappedResonance / 240 + 1.01);
  M = std::sqrt(M * M - 1) / M;
  const Double L = 2 * M * (1 - M) * C;
  const Double K = M * C * C;
  const Double N = 1 / (1 + L + K);
  b0 = b2 = static_cast<Single>(N);
  b1 = static_cast<Single>(2 * N);
  a1 = static_cast<Single>(N * (2 - 2 * K));
  a2 = static_cast<Single>(N * (K + 1 - L));
}

void TBiquadFilter14PoleEQ1::UpdateCoefficients() {
  TDSPFilter::UpdateCoefficients();
  const Single Rate = static_cast<Single>(RateOf(FSampleRate));
  const Single F = std::max(std::min(NyquistCutoff(), static_cast<Single>(FNyquist)), 33.0f);
  const Single Q = FMappedResonance;
  // Overall gain rises with resonance from about 0.13 at 0 to 0.4 at 240, so the peak itself goes
  // from 0.8 to 5.6.
  DesignPeak(F, 1 + Q / 12, Q / 30 + 6, Rate, 0.4f / ((240 - Q) / 120 + 1));
}

void TBiquadFilter14PoleEQ2::UpdateCoefficients() {
  TDSPFilter::UpdateCoefficients();
  const Single Rate = static_cast<Single>(RateOf(FSampleRate));
  const Single F = std::max(std::min(NyquistCutoff(), static_cast<Single>(FNyquist)), 33.0f);
  // Resonance plays no part here: the peak gain is fixed at 0.5 x 9 = 4.5.
  DesignPeak(F, 8, 9, Rate, 0.5f);
}

namespace {
Single FormantFrequency(Single X, Single Top) {
  // Both pieces meet at 400 when X is 120; X = 0 gives 270, 60 gives 335 and 240 gives Top. Larger
  // X continues past Top on the same slope.
  return X >= 120 ? 400 + (Top - 400) * (X - 120) / 120 : 270 + X * (400 - 270) / 120;
}
}  // namespace

TBiquadFilter1Vocal1::TBiquadFilter1Vocal1() { SetRanges(0.01f, 6000, 0.01, 6000); }

void TBiquadFilter1Vocal1::UpdateCoefficients() {
  TDSPFilter::UpdateCoefficients();
  const Single Rate = static_cast<Single>(RateOf(FSampleRate));
  // At a rate of 44100 this is 0.4 x cutoff, so a cutoff of 300 puts the peak at 400 Hz and 600
  // puts it at 800 Hz.
  const Single X = FCutoff / 22050.0f * (0.2f * Rate);
  const Single Q = FMappedResonance;
  DesignPeak(FormantFrequency(X, 800), Q / 48 + 2, Q / 24 + 6, Rate, 0.3f);
}

TBiquadFilter1Vocal2::TBiquadFilter1Vocal2() { SetRanges(0.01f, 8192, 0.01, 5000); }

void TBiquadFilter1Vocal2::UpdateCoefficients() {
  TDSPFilter::UpdateCoefficients();
  const Single Rate = static_cast<Single>(RateOf(FSampleRate));
  const Single X = FCutoff / 22050.0f * (0.2f * Rate);
  const Single Q = FMappedResonance;
  // Resonance raises the peak more steeply than in the first vocal filter: at 240, V is 21 here
  // against 16 there.
  DesignPeak(FormantFrequency(X, 650), Q / 56 + 2, Q / 16 + 6, Rate, 0.3f);
}
