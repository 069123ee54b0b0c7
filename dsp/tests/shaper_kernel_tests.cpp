// Shapers, distortion and the parabolic saturator.
#include <gtest/gtest.h>

#include <cmath>
#include <typeindex>
#include <typeinfo>

#include "dsp/shapers/distortion.h"
#include "dsp/shapers/dspshapers.h"

namespace {

// Runs single samples through the shapers, the parabolic saturator and the threshold distortion
// and compares the results with values worked out by hand. Each unit is driven the same way: write
// FIn, call Process, read FOut. Shape does this for the shapers, and the last two tests use a
// local lambda. Shapers are declared directly, built by CreateShaperOfType, or held by a
// TDSPMultiShaper1, which is itself passed to Shape. Settings and outputs stay in the object
// between calls, so tests that reuse one depend on the order of their steps.
float Shape(TDSPShaper& S, float X) {
  S.FIn = X;
  S.Process();
  return S.FOut;
}

TEST(MultiShaper, TypeNumbersBuildTheirKinds) {
  struct Case {
    float Type;
    std::type_index Kind;
  };
  // Types are floats: 50.4 and 70 both give the test shaper. The numbers 13 and 29 are left out
  // here because they have no class; the loop further down covers them.
  const Case Cases[] = {
      {0, typeid(TDSPNullShaper)},         {1, typeid(TDSPPulseWidthShaper1)},
      {2, typeid(TDSPEdgeCrushShaper1)},   {3, typeid(TDSPSquareShaper1)},
      {4, typeid(TDSPSquareShaper2)},      {5, typeid(TDSPSquareShaper3)},
      {6, typeid(TDSPSquareShaper4)},      {7, typeid(TDSPQuantizeShaper1)},
      {8, typeid(TDSPMinimumShaper1)},     {9, typeid(TDSPMaximumShaper1)},
      {10, typeid(TDSPEdgeCrushShaper2)},  {11, typeid(TDSPRandomShaper1)},
      {12, typeid(TDSPRandomShaper2)},     {14, typeid(TDSPPeakInvertShaper1)},
      {15, typeid(TDSPSqrtShaper1)},       {16, typeid(TDSPSquareShaper5)},
      {17, typeid(TDSPExpShaper1)},        {18, typeid(TDSPLnShaper1)},
      {19, typeid(TDSPLnShaper2)},         {20, typeid(TDSPLnShaper3)},
      {21, typeid(TDSPLnShaper4)},         {22, typeid(TDSPTanShaper1)},
      {23, typeid(TDSPCoTanShaper1)},      {24, typeid(TDSPPowerShaper1)},
      {25, typeid(TDSPSinShaper1)},        {26, typeid(TDSPPeakInvertShaper2)},
      {27, typeid(TDSPExpShaper2)},        {28, typeid(TDSPSqrtShaper2)},
      {30, typeid(TDSPFuzzShaper1)},       {31, typeid(TDSPFuzzShaper2)},
      {32, typeid(TDSPFuzzShaper3)},       {33, typeid(TDSPFuzzShaper4)},
      {34, typeid(TDSPFuzzShaper5)},       {50.4f, typeid(TDSPTestShaper1)},
      {70, typeid(TDSPTestShaper1)}};
  for (const Case& C : Cases) {
    TDSPMultiShaper1 M;
    M.SetShapeType(C.Type);
    // Dereferencing inside typeid gives the class of the object actually built, not the static
    // type TDSPShaper.
    EXPECT_EQ(std::type_index(typeid(*M.Shaper())), C.Kind) << "type " << C.Type;
  }
  // Types without a class keep the shaper in place, with the current amount.
  for (float Gap : {13.0f, 29.0f, 35.0f, 49.0f}) {
    TDSPMultiShaper1 M;
    // Set before the type, so the 0.25 read at the end must have been handed to the shaper built
    // for type 7 and survived the gap number.
    M.SetShapeAmount(0.25f);
    M.SetShapeType(7);
    const TDSPShaper* Kept = M.Shaper();
    M.SetShapeType(Gap);
    EXPECT_EQ(M.Shaper(), Kept) << Gap;
    EXPECT_FLOAT_EQ(M.Shaper()->Amount(), 0.25f);
  }
}

TEST(MultiShaper, EveryCallRebuildsAndForwards) {
  TDSPMultiShaper1 M;
  M.SetShapeType(7);
  const TDSPShaper* First = M.Shaper();
  M.SetShapeType(7);
  // The addresses are sure to differ only if the new shaper is allocated before the old one is
  // freed, since an allocator may hand out a freed address again.
  EXPECT_NE(M.Shaper(), First);  // a fresh shaper, the old one freed
  M.SetShapeAmount(0.25f);
  EXPECT_FLOAT_EQ(M.Shaper()->Amount(), 0.25f);
  // 0.3 / 0.25 = 1.2, which rounds to 1 step, so 0.25 comes out.
  EXPECT_FLOAT_EQ(Shape(M, 0.3f), 0.25f);
}

TEST(MultiShaper, TestShaperNeverWritesItsOutput) {
  TDSPMultiShaper1 M;
  M.SetShapeType(50.4f);
  for (float X : {0.5f, -0.25f, 1.0f}) EXPECT_EQ(Shape(M, X), 0.0f);
  // Sign and magnitude come from the last input, 1.0. They show that the samples did reach the
  // held shaper although its output stayed 0.
  EXPECT_EQ(M.Shaper()->FSign, 1);
  EXPECT_FLOAT_EQ(M.Shaper()->FMagnitude, 1.0f);
}

TEST(Shaper, AmountDerivesTheEdge) {
  TDSPNullShaper S;
  // The expected edges fit |2a - 1|: amounts 0.8 and 0.2 both give 0.6. An amount of 0.5 would
  // give 0, and the edge is held at 0.001 instead.
  S.SetShapeAmount(0.5f);
  EXPECT_FLOAT_EQ(S.FEdge, 0.001f);
  EXPECT_NEAR(S.FScale, 100000.0f, 1.0f);
  S.SetShapeAmount(0.8f);
  EXPECT_NEAR(S.FEdge, 0.6f, 1e-6);
  S.SetShapeAmount(0.2f);
  EXPECT_NEAR(S.FEdge, 0.6f, 1e-6);
  EXPECT_NEAR(S.FSmallStep, 0.6f * 0.25f * 0.01f, 1e-8);
  S.SetShapeAmount(5);
  EXPECT_FLOAT_EQ(S.Amount(), 0.999f);
}

TEST(Shaper, FormulaCases) {
  struct Case {
    int Type;
    float Amount, In, Want;
  };
  // Type 7 rounds to the nearest multiple of the amount: 0.4 / 0.25 = 1.6 becomes 2 steps, 0.5.
  // Type 8 caps the magnitude at the amount and keeps the sign. Type 26 fits ||x| - a|: 0.1
  // against 0.25 gives 0.15.
  const Case Cases[] = {
      {7, 0.25f, 0.3f, 0.25f},   {7, 0.25f, 0.4f, 0.5f},   {7, 0.25f, -0.4f, -0.5f},
      {8, 0.5f, 0.8f, 0.5f},     {8, 0.5f, -0.8f, -0.5f},  {8, 0.5f, 0.3f, 0.3f},
      {9, 0.5f, 0.3f, 0.5f},     {9, 0.5f, 0.8f, 0.8f},    {5, 0.4f, 0.9f, 0.3f},
      {6, 0.4f, -0.1f, -0.3f},   {26, 0.25f, 0.5f, 0.25f}, {26, 0.25f, 0.1f, 0.15f},
      {28, 0.5f, -0.25f, -0.25f}, {15, 0.25f, 0.8f, 0.9f},
      // Soft clipper x(|x| + A) / (x^2 + (A - 1)|x| + 1), A = 10 a: passes 1 at 1.
      {34, 0.5f, 1.0f, 1.0f},    {34, 0.5f, 0.5f, 0.5f * 5.5f / (0.25f + 2.0f + 1.0f)},
      {34, 0.5f, -0.5f, -0.5f * 5.5f / (0.25f + 2.0f + 1.0f)},
      // Fuzz 1 is symmetric: s (2x - x^2) a + x (1 - a).
      {30, 0.5f, -0.5f, -1.0f * (-1.0f - 0.25f) * 0.5f - 0.25f},
      {32, 0.5f, 0.5f, (1 + 2.0f) * 0.5f / (0.5f * 2.0f + 1)}};
  for (const Case& C : Cases) {
    // A new shaper for each case, so no output or setting carries over from the case before.
    std::unique_ptr<TDSPShaper> S = CreateShaperOfType(C.Type);
    S->SetShapeAmount(C.Amount);
    EXPECT_NEAR(Shape(*S, C.In), C.Want, 1e-5) << "type " << C.Type << " x " << C.In;
  }
}

TEST(Shaper, LogShapersKeepTheirOutputForZero) {
  TDSPLnShaper1 S;
  S.SetShapeAmount(0.5f);
  const float First = Shape(S, 0.5f);
  EXPECT_NEAR(First, std::log(0.5f) * 0.5f, 1e-6);
  // Must run on the same object straight after the 0.5 sample. The logarithm of 0 has no finite
  // value, so the earlier output is held, and exact equality is right because nothing is
  // recomputed.
  EXPECT_EQ(Shape(S, 0.0f), First);
}

TEST(Shaper, CotangentStaysWithinThree) {
  TDSPCoTanShaper1 S;
  S.SetShapeAmount(0.999f);
  // About 20000 closely spaced inputs, to catch narrow peaks near a pole of the cotangent. A NaN
  // would fail the comparison too.
  for (float X = -1.0f; X <= 1.0f; X += 0.0001f) {
    const float Y = Shape(S, X);
    ASSERT_LE(std::fabs(Y), 3.0f) << X;
  }
}

TEST(Saturator, ParabolicKneeJoinsTheLevel) {
  TDSPParabolicSaturator S;
  S.SetLevel(1);
  S.SetKnee(0.5f);
  // Zero asymmetry is what lets the checks below expect -X to give the mirrored output.
  S.SetAsymmetry(0);
  auto Run = [&](float X) {
    S.FIn = X;
    S.Process();
    return S.FOut;
  };
  for (float X : {0.0f, 0.2f, 0.5f}) {
    EXPECT_FLOAT_EQ(Run(X), X);
    EXPECT_FLOAT_EQ(Run(-X), -X);
  }
  // 1.5 is the vertex itself, where the parabola and the flat level meet; from there on the output
  // stays at 1.
  for (float X : {1.5f, 2.0f, 10.0f}) {
    EXPECT_NEAR(Run(X), 1.0f, 1e-6);
    EXPECT_NEAR(Run(-X), -1.0f, 1e-6);
  }
  // Between the knees: the parabola through (0.5, 0.5) with slope 1 and
  // vertex (1.5, 1): y = 1 - (1.5 - x)^2 / 2.
  for (float X : {0.75f, 1.0f, 1.25f}) {
    EXPECT_NEAR(Run(X), 1.0f - (1.5f - X) * (1.5f - X) / 2, 1e-5);
    EXPECT_NEAR(Run(-X), -(1.0f - (1.5f - X) * (1.5f - X) / 2), 1e-5);
  }
  S.SetLevel(10);
  EXPECT_FLOAT_EQ(S.FLevel, 4.0f);
}

TEST(Distortion, ReplacesBeyondTheThresholdsAndMixes) {
  TDSPDistortion1 D;
  D.SetUpperThreshold(0.5f);
  D.SetLowerThreshold(-0.5f);
  D.SetUpperValue(0.9f);
  D.SetLowerValue(-0.2f);
  D.SetMix(0.25f);
  auto Run = [&](float X) {
    D.FIn = X;
    D.Process();
    return D.FOut;
  };
  // The replacement is a set value, not a clamp to the threshold: 0.6 dry + 0.225 wet = 0.825.
  EXPECT_FLOAT_EQ(Run(0.8f), 0.8f * 0.75f + 0.25f * 0.9f);
  EXPECT_FLOAT_EQ(Run(-0.8f), -0.8f * 0.75f + 0.25f * -0.2f);
  // Between the thresholds the wet part equals the input, so the mix has no effect.
  EXPECT_FLOAT_EQ(Run(0.3f), 0.3f);
}

}  // namespace
