#include "dsp/oscillators/waveoscillators.h"

#include <cmath>

#include "foundation/base/qnmath.h"

namespace {
constexpr Single Pi = 3.14159265358979f;
constexpr Single TwoPi = 6.28318530717959f;
}  // namespace

// ---- Saw, sine and parabola, with their own block loops --------------------

void TSawOsc1::Process() { FOut = 2.0f * DSPFrac(FPhase) - 1.0f; }

void TSawOsc1::ProcessBuffer() {
  for (Integer I = 0; I <= FBlockLast; ++I) {
    FOutBuf[I] = (2.0f * DSPFrac(FPhase) - 1.0f) * FAmpBuf[I];
    StepPhase(FStepBuf[I]);
  }
}

void TSineOsc1::Process() { FOut = std::sin(TwoPi * FPhase); }

void TSineOsc1::ProcessBuffer() {
  for (Integer I = 0; I <= FBlockLast; ++I) {
    FOutBuf[I] = std::sin(TwoPi * FPhase) * FAmpBuf[I];
    StepPhase(FStepBuf[I]);
  }
}

TParabolaOsc1::TParabolaOsc1() { SetPhaseRange(-2, 2, 4, 24); }

void TParabolaOsc1::Process() { FOut = FPhase * (2.0f - std::fabs(FPhase)); }

void TParabolaOsc1::ProcessBuffer() {
  for (Integer I = 0; I <= FBlockLast; ++I) {
    FOutBuf[I] = FPhase * (2.0f - std::fabs(FPhase)) * FAmpBuf[I];
    FPhase += FStepBuf[I];
    if (FPhase > FPhaseMax) FPhase -= FPhasePeriod;
  }
}

// ---- Shapes of one phase unit -----------------------------------------------

TSoftsawOsc1::TSoftsawOsc1() = default;
void TSoftsawOsc1::Process() {
  const Single F = Cycle();
  FOut = (F < 0.1f || F > 0.9f) ? 1.0f - 2.0f * F : std::cos(TwoPi * F);
}

TAltSawOsc1::TAltSawOsc1() = default;
void TAltSawOsc1::Process() {
  const Single F = Cycle();
  FOut = F >= FShape ? 1.0f - 2.0f * F : 2.0f * F;
}

TSawSinOsc1::TSawSinOsc1() = default;
void TSawSinOsc1::Process() {
  const Single X = FPhase * 0.15915494f;
  const Single B = X - std::floor(X);
  FOut = B > FShape ? -std::sin(FPhase) : 2.0f * B - 1.0f;
}

TSquareOsc1::TSquareOsc1() = default;
void TSquareOsc1::Process() { FOut = Cycle() >= FShape ? -1.0f : 1.0f; }

TTriangleOsc1::TTriangleOsc1() = default;
void TTriangleOsc1::Process() {
  const Single A = DSPFrac(FPhase);
  FOut = A >= FShape ? 3.0f - 4.0f * A : 4.0f * A - 1.0f;
}

TTriangleOsc2::TTriangleOsc2() = default;
void TTriangleOsc2::Process() { FOut = (std::fabs(Cycle() - 0.5f) - 0.25f) * 2.5f; }

TCosineOsc1::TCosineOsc1() = default;
void TCosineOsc1::Process() { FOut = std::cos(TwoPi * FPhase); }

THexOsc1::THexOsc1() = default;
void THexOsc1::Process() {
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
void TBumpsOsc1::Process() {
  const Single F = Cycle();
  const Single C = std::cos(2.0f * TwoPi * F);
  FOut = F >= FShape ? (C - 1.0f) * 0.5f : 0.5f * (1.0f - C);
}

TDblBumpsOsc1::TDblBumpsOsc1() = default;
void TDblBumpsOsc1::Process() {
  const Single F = Cycle();
  const Single C = std::cos(4.0f * TwoPi * F);
  FOut = F >= FShape ? (C - 1.0f) * 0.5f : 0.5f * (1.0f - C);
}

TAltBumpsOsc1::TAltBumpsOsc1() = default;
void TAltBumpsOsc1::Process() {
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
void TAltBumpsOsc2::Process() {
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
void TSquareBumpsOsc1::Process() {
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
void TMultiOsc1::Process() {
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
void TMultiOsc2::Process() {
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
void TMultiOsc3::Process() {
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
void TSinCosOsc1::Process() {
  const Single S = std::sin(Pi * FPhase);
  FOut = Cycle() > FShape ? S - std::cos(Pi * FPhase) : S;
}

TSinCosSqrtOsc1::TSinCosSqrtOsc1() { SetPhaseRange(0.001f, 4, 4, 24); }
void TSinCosSqrtOsc1::Process() {
  const Single F = Cycle();
  const Single X = FPhase;
  const Single V = F > 0.75f ? std::sin(X) : F > 0.25f ? std::cos(X) : std::sqrt(X);
  FOut = V * 0.25f;
}

TCosSqrtTanOsc1::TCosSqrtTanOsc1() { SetPhaseRange(0.001f, 4, 4, 24); }
void TCosSqrtTanOsc1::Process() {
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
void TSqrtTanOsc1::Process() {
  const Single X = FPhase;
  const Single G = AboveRounded(X, RoundToInt(std::tan(X)));
  FOut = (G > FShape ? std::sqrt(Pi * X) : std::tan(Pi * X)) * 0.25f;
}

TSinCosTanOsc1::TSinCosTanOsc1() { SetPhaseRange(0.001f, 4, 4, 30.96f); }
void TSinCosTanOsc1::Process() {
  const Single X = FPhase;
  const Single G = AboveRounded(X, RoundToInt(std::tan(std::sin(X))));
  FOut = G > FShape ? 0.5f * std::sin(0.054886151f * X) : 0.5f * std::cos(Pi * X);
}

TSinCosTanOsc2::TSinCosTanOsc2() { SetPhaseRange(0.001f, TwoPi, TwoPi, 31.73f); }
void TSinCosTanOsc2::Process() {
  const Single X = FPhase;
  const Single G = AboveRounded(X, RoundToInt(std::tan(std::sin(X))));
  FOut = G > FShape ? std::sin(0.054886151f * X) : std::cos(Pi * X);
}

TExpOsc1::TExpOsc1() { SetPhaseRange(0.001f, TwoPi, TwoPi, 31.82f); }
void TExpOsc1::Process() { FOut = (std::exp(FPhase) - 9.0f) * 0.2f * 0.02f; }

TCosExpOsc1::TCosExpOsc1() { SetPhaseRange(0.001f, TwoPi, TwoPi, 31.82f); }
void TCosExpOsc1::Process() { FOut = std::cos(std::exp(FPhase) - 9.0f); }

TTanExpOsc1::TTanExpOsc1() { SetPhaseRange(0.001f, 1, 1, 0); }
void TTanExpOsc1::Process() {
  Single V = Tan(std::exp(FPhase) - 0.26f) * 0.5f;
  ClipSingle(V, -2.0f, 2.0f);
  FOut = V * 0.25f;
}

TCoTanExpOsc1::TCoTanExpOsc1() { SetPhaseRange(0.001f, 1, 1, 0); }
void TCoTanExpOsc1::Process() { FOut = 1.2f / std::tan(std::exp(FPhase) + 0.26f); }

TSinExpOsc1::TSinExpOsc1() { SetPhaseRange(0.001f, 1.5f, 1.5f, 7); }
void TSinExpOsc1::Process() { FOut = 1.2f * std::sin(std::exp(FPhase) + 0.1f); }

TSqrtExpOsc1::TSqrtExpOsc1() { SetPhaseRange(0.001f, 4, 4, 24); }
void TSqrtExpOsc1::Process() { FOut = (std::sqrt(std::exp(FPhase)) - 4.0f) * 0.2f; }

TRoseCurveOsc1::TRoseCurveOsc1() { SetPhaseRange(0, TwoPi, TwoPi, 0); }
void TRoseCurveOsc1::Process() {
  const Single A = std::sin(5.0f * FPhase);
  const Single C = std::sin(A);
  const Single Ca = std::cos(A);
  const Single D = Ca + 2.0f;
  FOut = (1.0f / (C * C + D * D + 1.0f) + std::cos(C * Ca) - 1.03f) * 6.0f;
}

// ---- Recursive sine pair ----------------------------------------------------

TSineCososc1::TSineCososc1() { FK = 2.0f * std::sin(Pi * FPhaseStep); }

void TSineCososc1::ResetPhase() {
  TDSPBaseOscillator::ResetPhase();
  FSn = 0.5f;
  FCs = 0;
}

void TSineCososc1::SetPitch(Single Note) {
  TDSPBaseOscillator::SetPitch(Note);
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
  const Single Side = Cycle() > FShape ? 1.0f : -1.0f;
  if (Side != FSide) {
    FSide = Side;
    FHeld = 2.0f * FRandom.Next() - 1.0f;
  }
  FOut = FHeld;
}

void TNoiseOsc4::Process() {
  const Single R1 = FRandom.Next();
  const Single R2 = FRandom.Next();
  FPhase += (2.0f * R1 - 1.0f) * (R2 - 0.5f) * 0.2f;
  FOut = std::sin(TwoPi * FPhase);
}

void TNoiseOsc5::SetPitch(Single Note) {
  TDSPBaseOscillator::SetPitch(Note);
  FPitchTenths = Round(FPitch * 10.0f);
}

void TNoiseOsc5::Process() {
  const Single R = FRandom.Next();
  FOut = R * (2.0f - std::fabs(R));
}

void TGaussianNoiseOsc1::Process() {
  Single Sum = 0;
  for (int K = 0; K < 8; ++K) Sum += FRandom.Next();
  FOut = Sum / 8.0f * 2.0f - 1.0f;
}
