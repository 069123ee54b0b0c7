/*
 * Filters one sample at a time through a second-order section whose coefficients follow from three
 * gains, a centre frequency and a width. Each setter stores its value and recomputes the
 * coefficients; Process combines them with the last two inputs and outputs, so a changed setting
 * carries on from the same history.
 */
#include "dsp/eq/threebandeq.h"

#include <algorithm>
#include <cmath>

namespace {
// ln(10) / 20: 10^(dB/20) = exp(dB x this).
constexpr Double kDbToExp = 0.115524530093324;
constexpr Double kPi = 3.14159265358979323846;
}  // namespace

void TDSP3BandEQ::SetFrequency(Single Hz) {
  FFrequency = std::clamp(Hz, 1.0f, 32767.0f);
  UpdateCoefficients();
}

void TDSP3BandEQ::SetWidth(Single X) {
  FWidth = std::clamp(X, 0.01f, 0.99f);
  UpdateCoefficients();
}

void TDSP3BandEQ::SetLowGain(Single dB) {
  FLowGain = dB;
  UpdateCoefficients();
}

void TDSP3BandEQ::SetMidGain(Single dB) {
  FMidGain = dB;
  UpdateCoefficients();
}

void TDSP3BandEQ::SetHighGain(Single dB) {
  FHighGain = dB;
  UpdateCoefficients();
}

void TDSP3BandEQ::UpdateCoefficients() {
  // Without a valid rate the old coefficients stay; values already stored by the setters count at
  // the next update.
  if (FSampleRate <= 0) return;
  const Double Low = std::exp(FLowGain * kDbToExp);
  const Double Mid = std::exp(FMidGain * kDbToExp);
  const Double High = std::exp(FHighGain * kDbToExp);
  // Keep the centre below Nyquist, where tan() would blow up.
  const Double F = std::min<Double>(FFrequency, FSampleRate / 2.01);
  const Double K = 1.0 / std::tan(kPi * F / FSampleRate);
  const Double O = K * K;
  const Double M = K / FWidth;
  // Scales the leading denominator coefficient to 1. With all gains at 0 dB the numerator equals
  // the denominator, which is unity gain.
  const Double R = 1.0 / (O + M + 1.0);
  FA1 = static_cast<Single>((2.0 - 2.0 * O) * R);
  FA2 = static_cast<Single>((O + 1.0 - M) * R);
  FB0 = static_cast<Single>((M * Mid + Low + O * High) * R);
  FB1 = static_cast<Single>((2.0 * Low - 2.0 * O * High) * R);
  FB2 = static_cast<Single>((O * High + Low - M * Mid) * R);
}

void TDSP3BandEQ::Process() {
  const Single X = FIn;
  FInput = X;
  Single Y = FB0 * X + FB1 * FX1 + FB2 * FX2 - FA1 * FY1 - FA2 * FY2;
  // Flushed before Y enters the history, so a fading tail does not feed denormals back.
  FlushDenormal(Y);
  FX2 = FX1;
  FX1 = X;
  FY2 = FY1;
  FY1 = Y;
  FOut = Y;
}

void TDSP3BandEQ::Reset() {
  FX1 = FX2 = FY1 = FY2 = 0;
  FInput = 0;
  FOut = 0;
}
