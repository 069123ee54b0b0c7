// The FM envelope's stages and the FM wave shapes.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "dsp/fm/fmenvelope.h"
#include "dsp/fm/fmwave.h"

namespace {

constexpr double kPiFm = 3.14159265358979323846;

// Each setter takes n and the stage lasts n + 1 steps, so the attack rises by 1 / 4, the decay
// falls by (1 - 0.5) / 2 and the release falls by 0.5 / 4. These values are exact in binary
// floating point. The expected sequence depends on that, because a stage ends on a strict
// comparison with its limit and a rounding error would move a change of stage by one call.
TEST(FMEnvelope, RunsAttackDecayHoldReleaseByCalls) {
  TEnvelope E;
  EXPECT_EQ(E.FState, TEnvelope::esIdle);
  EXPECT_EQ(E.NextLevel(), 0.0f);
  E.SetAttackSteps(3);   // 4 steps
  E.SetDecaySteps(1);    // 2 steps
  E.SetHoldSteps(2);     // 3 steps
  E.SetReleaseSteps(3);  // 4 steps
  E.SetSustainLevel(0.5f);
  E.Trigger();
  const float Want[] = {
      0.25f, 0.5f, 0.75f, 1.0f,  // exactly 1 is not above 1: still attacking
      0.75f,                     // above 1: clamped, decay step of 0.25 in the same call
      0.5f,                      // at the sustain level but not below it
      0.5f,                      // below it: clamped, hold step 1 counted at once
      0.5f, 0.5f,                // hold steps 2 and 3
      0.375f,                    // step 4 passes the 3 hold steps: release by 0.125
      0.25f, 0.125f, 0.0f};
  for (int n = 0; n < 13; ++n) EXPECT_FLOAT_EQ(E.NextLevel(), Want[n]) << n;
  // The 13th call lands on 0 and already leaves the envelope idle. The release therefore needs no
  // extra call to finish, unlike the attack, which has to pass its limit first.
  EXPECT_EQ(E.FState, TEnvelope::esIdle);
  EXPECT_EQ(E.NextLevel(), 0.0f);
}

TEST(FMEnvelope, ZeroAttackReachesTheTopAndDecaysInOneCall) {
  TEnvelope E;
  E.SetAttackSteps(0);  // 1 step
  E.SetDecaySteps(3);   // 4 steps
  E.SetSustainLevel(0.2f);
  E.Trigger();
  // 0 + 1 is not above 1: the first call stays at 1.
  EXPECT_FLOAT_EQ(E.NextLevel(), 1.0f);
  EXPECT_EQ(E.FState, TEnvelope::esAttack);
  // The next call passes 1: clamp, switch to decay, decay by 0.8 / 4.
  EXPECT_FLOAT_EQ(E.NextLevel(), 0.8f);
  EXPECT_EQ(E.FState, TEnvelope::esDecay);
}

TEST(FMEnvelope, HoldOfOneStepThenRelease) {
  TEnvelope E;
  E.SetAttackSteps(0);
  E.SetDecaySteps(0);   // 1 step
  E.SetHoldSteps(0);    // 1 step
  E.SetReleaseSteps(1); // 2 steps
  E.SetSustainLevel(0.6f);
  E.FState = TEnvelope::esDecay;
  E.FLevel = 0.8f;
  E.FStep = 0.4f;
  // The call that reaches the sustain level counts the first hold step.
  EXPECT_FLOAT_EQ(E.NextLevel(), 0.6f);
  EXPECT_EQ(E.FState, TEnvelope::esHold);
  // A count of 1 uses up the whole one-step hold, which is why the following call must already
  // release. That call drops by 0.6 / 2 = 0.3 and not by the 0.4 written above, so the release has
  // to set its own step.
  EXPECT_EQ(E.FCounter, 1);
  // The next call starts the release and applies its first step.
  EXPECT_FLOAT_EQ(E.NextLevel(), 0.3f);
  EXPECT_EQ(E.FState, TEnvelope::esRelease);
  EXPECT_NEAR(E.NextLevel(), 0.0f, 1e-7);
  EXPECT_EQ(E.FState, TEnvelope::esIdle);
}

TEST(FMEnvelope, RetriggerFadesOutThenRestartsTheAttack) {
  TEnvelope E;
  E.SetAttackSteps(1);  // 2 steps
  E.FState = TEnvelope::esDecay;
  // Only state and level are written here, with no step, so the fade must supply its own decrement
  // when the trigger arrives.
  E.FLevel = 0.64f;
  E.SetSustainLevel(0.1f);
  E.Trigger();
  EXPECT_EQ(E.FState, TEnvelope::esQuickFade);
  float Level = 0.64f;
  int Calls = 0;
  // The limit of 40 calls turns a fade that does not end into a failed state check instead of a
  // hang.
  while (E.FState == TEnvelope::esQuickFade && Calls < 40) {
    const float L = E.NextLevel();
    ++Calls;
    // The call that leaves the fade returns 0 whatever remainder was left, so only calls that stay
    // in the fade are checked for the 0.02 drop.
    if (E.FState == TEnvelope::esQuickFade) {
      EXPECT_NEAR(Level - L, 0.02f, 1e-5);
      Level = L;
    } else {
      EXPECT_EQ(L, 0.0f);
    }
  }
  EXPECT_EQ(E.FState, TEnvelope::esAttack);
  // 0.64 / 0.02 is 32 steps, but repeated float subtraction can leave a tiny positive remainder
  // that costs one more call.
  EXPECT_GE(Calls, 32);
  EXPECT_LE(Calls, 33);
  EXPECT_FLOAT_EQ(E.NextLevel(), 0.5f);
}

TEST(FMEnvelope, ReleaseWhileIdleDoesNothing) {
  TEnvelope E;
  E.Release();
  EXPECT_EQ(E.FState, TEnvelope::esIdle);
  EXPECT_EQ(E.NextLevel(), 0.0f);
  // Release from the attack drops in the release steps.
  E.SetAttackSteps(3);
  // The release step comes from the level at the moment of release: two attack calls reach 0.5,
  // and two release steps then take 0.25 each.
  E.SetReleaseSteps(1);
  E.Trigger();
  E.NextLevel();
  E.NextLevel();  // 0.5
  E.Release();
  EXPECT_FLOAT_EQ(E.NextLevel(), 0.25f);
  EXPECT_FLOAT_EQ(E.NextLevel(), 0.0f);
  EXPECT_EQ(E.FState, TEnvelope::esIdle);
}

struct TWaveCase {
  int Type;
  float Phase;
  double Value;
};

TEST(FMWave, EveryDeterministicTypeFollowsItsFormula) {
  // Types 16 and 21 are built on the exponential of phase 0.7, and types 23, 25, 26 and 27 on that
  // of 0.3.
  const double E07 = std::exp(0.7), E03 = std::exp(0.3);
  const std::vector<TWaveCase> Cases = {
      {0, 0.25f, -0.5},
      {1, 0.05f, 0.9},
      {1, 0.95f, -0.9},
      {1, 0.25f, std::cos(2 * kPiFm * 0.25)},
      {2, 0.25f, 0.5},
      {2, 0.75f, -0.5},
      {3, 0.25f, 0.0},
      {3, 0.75f, 0.0},
      {3, 0.6f, 3 - 2.4},
      {4, 0.8f, 0.6},
      {5, 0.25f, 1},
      {5, 0.75f, -1},
      {6, 0.1f, std::sin(2 * kPiFm * 0.1)},
      {7, 0.1f, 0.8},
      {7, 0.3f, 1},
      {7, 0.5f, 0},
      {7, 0.7f, -1},
      {7, 0.9f, 8 * 0.9 - 8},
      {8, 0.2f, (1 - std::cos(4 * kPiFm * 0.2)) / 2},
      {8, 0.7f, (std::cos(4 * kPiFm * 0.7) - 1) / 2},
      {9, 0.2f, (1 - std::cos(8 * kPiFm * 0.2)) / 2},
      {9, 0.7f, (std::cos(8 * kPiFm * 0.7) - 1) / 2},
      {10, 0.1f, (1 - std::cos(kPiFm * 0.6)) / 4},
      {10, 0.25f, (std::cos(kPiFm * 1.5) + 3) / 4},
      {10, 0.4f, (std::cos(kPiFm * 2.4) + 1) / 2},
      {10, 0.6f, (-std::cos(kPiFm * 3.6) - 1) / 4},
      {10, 0.75f, (std::cos(kPiFm * 4.5) - 3) / 4},
      {10, 0.9f, (std::cos(kPiFm * 5.4) - 1) / 2},
      {11, 0.6f, (-std::cos(kPiFm * 3.6) - 1) / 2},
      {11, 0.75f, (-std::cos(kPiFm * 4.5) - 3) / 4},
      {11, 0.9f, (std::cos(kPiFm * 5.4) - 1) / 4},
      {12, 0.1f, (1 - std::cos(kPiFm * 0.6)) / 2},
      {12, 0.25f, 1},
      {12, 0.75f, -1},
      {12, 0.9f, (std::cos(kPiFm * 5.4) - 1) / 2},
      {13, 0.7f, -0.02},
      {13, 0.1f, 0.08},
      {13, 0.3f, (2.4 - 2) / 2 * 0.1},
      {13, 0.8f, (6 - 6.4) * 0.1},
      {13, 0.95f, (7.6 - 8) * 0.1},
      {14, 0.7f, 5.6 - 6},
      {14, 0.55f, 4 - 4.4},
      {15, 0.95f, 0.25 * std::cos(0.95)},
      {15, 0.25f, 0.25 * std::tan(0.25)},
      {15, 0.05f, 0.25 * std::tan(0.05)},
      {15, 0.15f, 0.25 * std::sin(0.15)},
      {15, 0.45f, 0.25 * std::cos(0.45)},
      {16, 0.7f, 1.2 * std::sin(E07 + 0.1)},
      {17, 0.7f, std::sin(kPiFm * 0.7) - std::cos(kPiFm * 0.7)},
      {17, 0.3f, std::sin(kPiFm * 0.3)},
      {20, 0.9f, 0.25 * std::sin(0.9)},
      {20, 0.5f, 0.25 * std::cos(0.5)},
      {20, 0.16f, 0.25 * 0.4},
      {21, 0.7f, std::cos(E07 - 9)},
      {22, 0.9f, 0.25 * std::cos(0.9)},
      {22, 0.49f, 0.25 * 0.7},
      {22, 0.2f, 0.25 * std::tan(0.2)},
      {23, 0.3f, (std::sqrt(E03) - 4) * 0.2},
      {25, 0.3f, (E03 - 9) * 0.2 * 0.02},
      {26, 0.3f, std::max(-2.0, std::min(2.0, std::tan(E03 - 0.26) * 0.5)) * 0.25},
      {27, 0.3f, 1.2 / std::tan(E03 - 0.26)},
      {30, 0.1f, std::sin(2 * kPiFm * 0.1)},
      {200, 0.1f, std::sin(2 * kPiFm * 0.1)},  // -56 as a signed byte
      {32, 0.3f, std::sin(2 * kPiFm * 0.3)},
  };
  for (const TWaveCase& C : Cases) {
    EXPECT_NEAR(FMWaveValue(static_cast<Byte>(C.Type), C.Phase), C.Value, 1e-5) << "type " << C.Type << " at "
                                                                               << C.Phase;
  }
}

TEST(FMWave, TheTanOfPiTypesPickBySinTan) {
  for (int Type : {18, 19}) {
    for (float X : {0.2f, 1.0f, 1.3f}) {
      const double T = std::tan(std::sin(static_cast<double>(X)));
      const double Frac = T - std::trunc(T);
      // Pi rounded to float has a tangent of about 8.7e-8 instead of 0, so the sine branch yields
      // a value close to zero for these phases.
      const float TanPi = std::tan(3.14159265f);
      // For X = 0.2, tan(sin 0.2) is about 0.201, so the cosine branch gives 0.5 cos(0.2 pi),
      // about 0.405. X enters the formula whole: reducing 1.3 to 0.3 would flip the sign of the
      // cosine.
      const double Want = Frac > 0.5 ? 0.5 * std::sin(X * TanPi) : 0.5 * std::cos(kPiFm * X);
      EXPECT_NEAR(FMWaveValue(static_cast<Byte>(Type), X), Want, 1e-5) << Type << " " << X;
    }
  }
  // 24: sqrt(pi x) when the fraction of tan x passes 0.5, else tan(pi x).
  for (float X : {0.2f, 0.5f, 1.1f}) {
    const double T = std::tan(static_cast<double>(X));
    // For X = 0.5, tan 0.5 is about 0.546, so the square root is taken and the result is 0.25 x
    // 1.253. The tangent branch would be close to its pole there.
    const double Want = (T - std::trunc(T)) > 0.5 ? std::sqrt(kPiFm * X) : std::tan(kPiFm * X);
    EXPECT_NEAR(FMWaveValue(24, X), 0.25 * Want, 1e-4) << X;
  }
}

TEST(FMWave, NoiseTypesStayInRange) {
  for (int Type : {28, 29, 31}) {
    double Sum = 0;
    for (int n = 0; n < 4000; ++n) {
      // The phase stays fixed, so any spread in the values comes from the noise source alone. For
      // uniform noise the mean of 4000 values has a standard deviation of about 0.009, which the
      // 0.05 limit below leaves ample room for.
      const float V = FMWaveValue(static_cast<Byte>(Type), 0.1f);
      ASSERT_GE(V, -1.0f);
      ASSERT_LT(V, 1.0f);
      Sum += V;
    }
    EXPECT_NEAR(Sum / 4000, 0.0, 0.05) << Type;
  }
}

// The fraction is taken by truncation toward zero, so outputs can leave the range -1 to 1.
// Rounding down instead would give p = 0.75, and with it 0.5 for type 0 and -1 for type 5.
TEST(FMWave, FractionKeepsTheSignOfNegativePhases) {
  // p = -0.25 for a phase of -1.25: type 0 gives 2p - 1.
  EXPECT_NEAR(FMWaveValue(0, -1.25f), -1.5, 1e-6);
  EXPECT_NEAR(FMWaveValue(5, -1.25f), 1.0, 1e-6);  // p < 0.5
}

}  // namespace
