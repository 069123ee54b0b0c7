/*
 * Limits a signal by its level, either by swapping samples beyond two thresholds for set values or
 * by bending them along a parabola into a ceiling. The parabolic version runs two saturators in
 * series, one for each polarity, and derives their levels from one level and an asymmetry.
 */
#include "dsp/shapers/distortion.h"

#include <algorithm>

void TDSPDistortion1::Process() {
  // X keeps the dry sample, since FIn is overwritten. With an upper threshold of 0.5, an upper
  // value of 0.2 and a mix of 0.5, an input of 0.8 gives 0.4 + 0.1 = 0.5. If the thresholds cross,
  // the lower test wins.
  const Single X = FIn;
  if (X < FLowerThreshold)
    FIn = FLowerValue;
  else if (X > FUpperThreshold)
    FIn = FUpperValue;
  FOut = X * (1.0f - FMix) + FMix * FIn;
}

void TDSPDistortion1::ProcessAt(Integer I) {
  const Single X = FInputs[0][I];
  Single R = X;
  if (X < FInputs[2][I])
    R = FInputs[4][I];
  else if (X > FInputs[1][I])
    R = FInputs[3][I];
  const Single M = FInputs[5][I];
  FOutBuf[I] = X * (1.0f - M) + M * R;
}

void TDSPDistortion1::ProcessInputBlock() {
  for (Integer I = 0; I <= FBlockLast; ++I) ProcessAt(I);
}

void TDSPDistortion1::ProcessInputSample() { ProcessAt(CurrentSampleIndex); }

void TDSPSaturator::UpdateCoefficients() {
  FHighKnee = 2.0f - FKnee;
  FLowKnee = FKnee * FLevel;
}

Single TDSPSaturator::Parabola(Single X) const {
  // Meets the straight part with slope 1 and the level with slope 0. For level 1 and knee 0.5, x =
  // 1 gives (0.25 - 2) / -2 = 0.875. At knee 1 the divisor is 0, but both knees then coincide and
  // the callers never get here.
  const Single T = FLowKnee;
  const Single L = FLevel;
  return (T * T + X * (X - 2.0f * L * FHighKnee)) / (4.0f * L * (FKnee - 1.0f));
}

void TDSPSaturator::Process() {
  const Single X = FIn;
  const Single H = FLevel * FHighKnee;
  if (X <= FLowKnee)
    FOut = X;
  else if (X <= H)
    FOut = Parabola(X);
  else
    FOut = FLevel;
}

void TDSPNegativeSaturator::Process() {
  const Single X = FIn;
  const Single H = FLevel * FHighKnee;
  // The level is negative, so the comparisons turn round; the parabola needs no change because its
  // signs cancel.
  if (X > FLowKnee)
    FOut = X;
  else if (X > H)
    FOut = Parabola(X);
  else
    FOut = FLevel;
}

TDSPParabolicSaturator::TDSPParabolicSaturator()
    : FPositive(std::make_unique<TDSPPositiveSaturator>()),
      FNegative(std::make_unique<TDSPNegativeSaturator>()) {
  UpdateCoefficients();
}

void TDSPParabolicSaturator::SetAsymmetry(Single V) {
  FAsymmetry = std::clamp(V, -1.0f, 1.0f);
  UpdateCoefficients();
}

void TDSPParabolicSaturator::SetKnee(Single V) {
  FKnee = std::clamp(V, 0.0f, 1.0f);
  UpdateCoefficients();
}

void TDSPParabolicSaturator::SetLevel(Single V) {
  FLevel = std::clamp(V, 0.1f, 4.0f);
  UpdateCoefficients();
}

void TDSPParabolicSaturator::UpdateCoefficients() {
  // FLevel is written directly because the SetKnee after it recomputes from both values. Level 1
  // with asymmetry 0.5 gives ceilings of 1.5 and -0.5.
  FPositive->FLevel = (FAsymmetry + 1.0f) * FLevel;
  FPositive->SetKnee(FKnee);
  FNegative->FLevel = -(1.0f - FAsymmetry) * FLevel;
  FNegative->SetKnee(FKnee);
}

void TDSPParabolicSaturator::Process() {
  FPositive->FIn = FIn;
  FPositive->Process();
  // The halves can be chained because each leaves the other polarity unchanged.
  FNegative->FIn = FPositive->FOut;
  FNegative->Process();
  FOut = FNegative->FOut;
}

void TDSPParabolicSaturator::SetSampleRate(Integer SampleRate, Byte BlockMs) {
  TDSPControl::SetSampleRate(SampleRate, BlockMs);
  FPositive->SetSampleRate(SampleRate, BlockMs);
  FNegative->SetSampleRate(SampleRate, BlockMs);
}
