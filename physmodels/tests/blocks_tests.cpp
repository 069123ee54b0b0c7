// The filters, envelopes, noise kinds and excitation tables of the physical
// models against their difference equations and formulas, worked out here
// independently in double precision.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "physmodels/blocks/stkenvelopes.h"
#include "physmodels/blocks/stkfilters.h"
#include "physmodels/blocks/stknoise.h"

namespace {

// Apart from the one test that sets 48000, the blocks here are used at the rate they are created
// with, and the expected values count on that being 44100.
constexpr double kRate = 44100;
constexpr double kPi = 3.14159265358979323846;

// A short signal with both signs, a step and silence.
const std::vector<double> kSignal = {1, 0.5, -0.25, 0, 0.75, -1, 0, 0, 0.3, 0.1, 1, 1, 1, 1};

// y[n] = gain (b0 x[n] + b1 x[n-1] + b2 x[n-2]) - a1 y[n-1] - a2 y[n-2].
std::vector<double> DirectForm(const std::vector<double>& B, const std::vector<double>& A, double Gain,
                               const std::vector<double>& X) {
  // A[0] is taken as 1 and not read, and Gain scales the input side alone. With B {0.1} and A {1,
  // -0.9}, the inputs 1 and 0.5 give 0.1 and then 0.05 + 0.09 = 0.14.
  std::vector<double> Y(X.size());
  for (size_t N = 0; N < X.size(); ++N) {
    double S = 0;
    // The test N >= K treats samples before the start as 0, which matches a filter with empty
    // histories.
    for (size_t K = 0; K < B.size(); ++K)
      if (N >= K) S += B[K] * Gain * X[N - K];
    for (size_t K = 1; K < A.size(); ++K)
      if (N >= K) S -= A[K] * Y[N - K];
    Y[N] = S;
  }
  return Y;
}

// Feeds the signal one sample at a time through the base class. The filter keeps its histories
// afterwards, so a second run needs Clear first to give the same answer.
std::vector<double> Filtered(TDSPSTK_Filter& F, const std::vector<double>& X) {
  std::vector<double> Y;
  for (double V : X) {
    F.FIn = static_cast<Single>(V);
    F.Process();
    Y.push_back(F.FOut);
  }
  return Y;
}

}  // namespace

TEST(PhysBlocks, FiltersFollowTheirDifferenceEquations) {
  // The middle coefficient of a pole pair at radius 0.99 and 1000 Hz, about -1.95994; the last one
  // is 0.99 squared, 0.9801.
  const double A1Of1k = -2 * 0.99 * std::cos(2 * kPi * 1000 / kRate);
  // Make builds a fresh filter per case, so no state passes between cases. B and A are the
  // expected coefficients before Gain is applied.
  struct TCase {
    const char* What;
    std::function<std::unique_ptr<TDSPSTK_Filter>()> Make;
    std::vector<double> B, A;
    double Gain;
  };
  const std::vector<TCase> Cases = {
      {"biquad as created passes the input",
       [] { return std::make_unique<TDSPSTK_BiQuad>(); },
       {1, 0, 0},
       {1, 0, 0},
       1},
      {"biquad resonance, b untouched, gain 0.5",
       [] {
         auto F = std::make_unique<TDSPSTK_BiQuad>();
         F->SetResonance(1000, 0.99f, false);
         F->SetGain(0.5f);
         return F;
       },
       {1, 0, 0},
       {1, A1Of1k, 0.9801},
       0.5},
      {"biquad resonance normalised: zeros at DC and Nyquist",
       [] {
         auto F = std::make_unique<TDSPSTK_BiQuad>();
         // Normalising sets b0 to (1 - 0.9801) / 2 = 0.00995 and b2 to its negative. Equal inputs
         // two samples apart then cancel, as they do for a constant or an alternating signal.
         F->SetResonance(1000, 0.99f, true);
         return F;
       },
       {0.5 - 0.5 * 0.9801, 0, -(0.5 - 0.5 * 0.9801)},
       {1, A1Of1k, 0.9801},
       1},
      {"pole-zero as created passes the input",
       [] { return std::make_unique<TDSPSTK_PoleZero>(); },
       {1, 0},
       {1, 0},
       1},
      {"pole-zero DC blocker",
       [] {
         auto F = std::make_unique<TDSPSTK_PoleZero>();
         // A constant input gives a difference of 0, and the pole at 0.99 lets what is left die
         // away slowly.
         F->SetBlockZero(0.99f);
         return F;
       },
       {1, -1},
       {1, -0.99},
       1},
      {"one-pole as created: pole 0.9, unity at DC",
       [] { return std::make_unique<TDSPSTK_OnePole>(); },
       {0.1},
       {1, -0.9},
       1},
      {"one-pole with a negative pole",
       [] {
         auto F = std::make_unique<TDSPSTK_OnePole>();
         // The input coefficient is 1 less the pole's size, here 0.5, which gives a peak gain of
         // 1. For a negative pole that peak lies at Nyquist, not at DC.
         F->SetPole(-0.5f);
         return F;
       },
       {0.5},
       {1, 0.5},
       1},
      {"one-pole re-initialised with a pole",
       [] {
         auto F = std::make_unique<TDSPSTK_OnePole>();
         F->InitWithPole(0.7f);
         return F;
       },
       {0.3},
       {1, -0.7},
       1},
      {"one-zero as created: average of two samples",
       [] { return std::make_unique<TDSPSTK_OneZero>(); },
       {0.5, 0.5},
       {1},
       1},
      {"one-zero with a positive zero",
       [] {
         auto F = std::make_unique<TDSPSTK_OneZero>();
         // A positive zero divides by 1 + 0.5, giving 0.667 and -0.333, so the gain at Nyquist is
         // 1.
         F->SetZero(0.5f);
         return F;
       },
       {1 / 1.5, -0.5 / 1.5},
       {1},
       1},
      {"one-zero with a negative zero",
       [] {
         auto F = std::make_unique<TDSPSTK_OneZero>();
         // A negative zero divides by 1 + 0.25, giving 0.8 and 0.2, which add up to 1 at DC.
         F->SetZero(-0.25f);
         return F;
       },
       {1 / 1.25, 0.25 / 1.25},
       {1},
       1},
      {"two-zero as created passes the input",
       [] { return std::make_unique<TDSPSTK_TwoZero>(); },
       {1, 0, 0},
       {1},
       1},
      {"two-zero with its b set",
       [] {
         auto F = std::make_unique<TDSPSTK_TwoZero>();
         F->SetB0(1);
         F->SetB1(-2);
         F->SetB2(1);
         // The gain multiplies all three coefficients: the first two outputs are 2 x 1 = 2 and 2 x
         // (0.5 - 2) = -3.
         F->SetGain(2);
         return F;
       },
       {1, -2, 1},
       {1},
       2},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    auto F = C.Make();
    const std::vector<double> Want = DirectForm(C.B, C.A, C.Gain, kSignal);
    const std::vector<double> Got = Filtered(*F, kSignal);
    // The tolerance is absolute up to a size of 1 and relative above it, since the filters work in
    // single precision.
    for (size_t N = 0; N < Want.size(); ++N)
      EXPECT_NEAR(Got[N], Want[N], 1e-5 * std::max(1.0, std::fabs(Want[N]))) << "sample " << N;
    // Clear forgets the histories: the same signal gives the same answer.
    F->Clear();
    // The output is 0 before another sample goes in, so Clear resets it as well as the histories.
    EXPECT_EQ(F->FOut, 0.0f);
    const std::vector<double> Again = Filtered(*F, kSignal);
    for (size_t N = 0; N < Want.size(); ++N)
      EXPECT_NEAR(Again[N], Want[N], 1e-5 * std::max(1.0, std::fabs(Want[N]))) << "after Clear, " << N;
  }
}

TEST(PhysBlocks, ResonanceFollowsTheSampleRate) {
  TDSPSTK_BiQuad F;
  // The rate is set first so that the coefficients are worked out for it. At 48000 the middle one
  // is about -1.66298 and at 44100 it would be -1.63806, far outside the tolerance.
  F.SetSampleRate(48000, 1);
  F.SetResonance(3000, 0.9f, false);
  EXPECT_NEAR(F.FA[1], -2 * 0.9 * std::cos(2 * kPi * 3000 / 48000), 1e-6);
  EXPECT_NEAR(F.FA[2], 0.81, 1e-6);
  EXPECT_EQ(F.FB[0], 1.0f);
}

TEST(PhysBlocks, EnvelopeRampsToItsTarget) {
  TDSPSTK_Envelope E;
  EXPECT_FLOAT_EQ(E.FRate, 0.001f);
  E.SetRate(-0.25f);  // the rate's size counts
  E.KeyOn();
  EXPECT_EQ(E.GetState(), 1);
  std::vector<float> Got;
  // Steps of 0.25 are exact in binary, so the values can be compared for equality. The fifth tick
  // shows that the ramp stops at 1 without passing it.
  for (int I = 0; I < 5; ++I) {
    E.Process();
    Got.push_back(E.FOut);
  }
  EXPECT_EQ(Got, (std::vector<float>{0.25f, 0.5f, 0.75f, 1, 1}));
  EXPECT_EQ(E.GetState(), 0);
  E.KeyOn();  // already there: stays at rest
  EXPECT_EQ(E.GetState(), 0);
  // Lowering the target from 1 to 0.5 takes two steps of 0.25 at the same rate, with no sign to
  // set.
  E.SetTarget(0.5f);
  E.Process();
  E.Process();
  EXPECT_FLOAT_EQ(E.FOut, 0.5f);
  EXPECT_EQ(E.GetState(), 0);
  E.KeyOff();
  for (int I = 0; I < 2; ++I) E.Process();
  EXPECT_FLOAT_EQ(E.FOut, 0.0f);
  // SetValue jumps there and ends any ramp, so the next tick holds 0.3.
  E.SetValue(0.3f);
  EXPECT_EQ(E.GetState(), 0);
  E.Process();
  EXPECT_FLOAT_EQ(E.FOut, 0.3f);
  // The time is that of a full sweep from 0 to 1: half a second is 22050 samples, a rate of about
  // 0.0000454.
  E.SetTime(0.5f);
  EXPECT_NEAR(E.FRate, 1.0 / (0.5 * kRate), 1e-9);
  // As with SetRate, the sign is dropped: -2 counts as two seconds.
  E.SetTime(-2.0f);
  EXPECT_NEAR(E.FRate, 1.0 / (2 * kRate), 1e-10);
}

TEST(PhysBlocks, AdsrStagesTargetsAndTimes) {
  {
    // Processed before any key-on: 0 first (the attack meets its target 0
    // and hands over to the decay), then the sustain level.
    TDSPSTK_ADSR E;
    EXPECT_EQ(E.GetState(), kAdsrAttack);
    E.Process();
    EXPECT_EQ(E.FOut, 0.0f);
    E.Process();
    EXPECT_FLOAT_EQ(E.FOut, 0.5f);
    EXPECT_EQ(E.GetState(), kAdsrSustain);
  }
  TDSPSTK_ADSR E;
  // Attack and release move by 0.25 and the decay by 0.125, so the values show which rate is in
  // use. The negative attack rate checks that its size counts.
  E.SetAttackRate(-0.25f);
  E.FDecayRate = 0.125f;
  E.SetSustainLevel(0.5f);
  E.SetReleaseRate(0.25f);
  E.KeyOn();
  std::vector<float> Got;
  std::vector<SmallInt> States;
  // Four ticks up, four down and one held. The state is read after each tick and has already moved
  // on in the tick that reaches a level: the fourth gives 1 and reports the decay.
  for (int I = 0; I < 9; ++I) {
    E.Process();
    Got.push_back(E.FOut);
    States.push_back(E.GetState());
  }
  EXPECT_EQ(Got, (std::vector<float>{0.25f, 0.5f, 0.75f, 1, 0.875f, 0.75f, 0.625f, 0.5f, 0.5f}));
  EXPECT_EQ(States, (std::vector<SmallInt>{1, 1, 1, 2, 2, 2, 2, 3, 3}));

  // Retargeting while sustaining: up at the attack rate, down at the decay
  // rate, and the new target is the sustain level.
  E.SetTarget(0.75f);
  EXPECT_EQ(E.GetState(), kAdsrAttack);
  E.Process();
  EXPECT_FLOAT_EQ(E.FOut, 0.75f);
  E.Process();
  EXPECT_FLOAT_EQ(E.FOut, 0.75f);
  EXPECT_EQ(E.GetState(), kAdsrSustain);
  EXPECT_FLOAT_EQ(E.FSustainLevel, 0.75f);
  E.SetTarget(0.25f);
  EXPECT_EQ(E.GetState(), kAdsrDecay);
  Got.clear();
  // From 0.75 to 0.25 at 0.125 takes four ticks, and the fifth holds the new level.
  for (int I = 0; I < 5; ++I) {
    E.Process();
    Got.push_back(E.FOut);
  }
  EXPECT_EQ(Got, (std::vector<float>{0.625f, 0.5f, 0.375f, 0.25f, 0.25f}));
  EXPECT_EQ(E.GetState(), kAdsrSustain);

  E.KeyOff();
  EXPECT_EQ(E.GetState(), kAdsrRelease);
  // From 0.25 at a release rate of 0.25, two ticks are enough to reach both 0 and the done state.
  E.Process();
  E.Process();
  EXPECT_EQ(E.FOut, 0.0f);
  EXPECT_EQ(E.GetState(), kAdsrDone);
  E.Process();
  EXPECT_EQ(E.FOut, 0.0f);

  // Setting a value after the release is done puts the envelope back into sustain at that level
  // with rate 0.
  E.SetValue(0.3f);
  EXPECT_EQ(E.GetState(), kAdsrSustain);
  EXPECT_FLOAT_EQ(E.FSustainLevel, 0.3f);
  EXPECT_EQ(E.FRate, 0.0f);

  // The third argument is the sustain level, not a time. The others are seconds: 0.005 is 220.5
  // samples, a rate of about 0.00454.
  E.SetAllTimes(0.005f, 0.001f, 1.0f, 0.01f);
  EXPECT_NEAR(E.FAttackRate, 1 / (0.005 * kRate), 1e-7);
  EXPECT_NEAR(E.FDecayRate, 1 / (0.001 * kRate), 1e-6);
  EXPECT_NEAR(E.FReleaseRate, 1 / (0.01 * kRate), 1e-7);
  EXPECT_FLOAT_EQ(E.FSustainLevel, 1.0f);
  // A negative level is raised to 0.
  E.SetSustainLevel(-0.2f);
  EXPECT_EQ(E.FSustainLevel, 0.0f);
}

namespace {

// The seed arithmetic of the seeded kinds, modulo 2^32.
uint32_t NextSeed(int Kind, uint32_t S) {
  // The unsigned type wraps at 2^32 by itself. Kinds 3 and 4 share a formula because they differ
  // just in smoothing, and so do 5 and 6 here only in their use of it: 6 falls to the default.
  switch (Kind) {
    case 3:
    case 4: return S * 1234567u + 890123u;
    case 5: return (S * 1672311291u + 268528396u) * 4321u;
    // Halving and doubling clears the lowest bit. From seed 1 this gives 100000 + 2000000 =
    // 2100000.
    default: return ((S * 100000u) >> 1) * 2u + 2000000u;
  }
}

}  // namespace

TEST(PhysBlocks, NoiseKindsFollowTheirFormulas) {
  struct TCase {
    int Kind;
    bool Smoothed;
    bool Seeded;
    // x from a uniform draw R (and the source's range and level).
    std::function<double(double R, double Range, double Level)> X;
  };
  // The result isn't held to -1..1: a draw of 0.5 with range 1000 gives 100000 / 1001 - 1, about
  // 98.9.
  const auto Range0 = [](double R, double Range, double) {
    return std::floor(R * 100000.0) * 2 / (Range + 1) - 1;
  };
  const auto Levelled = [](double R, double, double Level) { return (2 * R - 1) * Level; };
  // Positive values are doubled and negative ones halved: before the level is applied, draws of
  // 0.75 and 0.25 give 1 and -0.25.
  const auto Tilted = [](double R, double, double Level) {
    const double Y = 2 * R - 1;
    return (Y >= 0 ? Y * 2 : Y * 0.5) * Level;
  };
  // The seeded kinds have no X function because the loop takes its seeded branch for them. Kind 9
  // ignores the level, and 17 and 32 are expected to play like kind 0.
  const std::vector<TCase> Cases = {
      {0, false, false, Range0},  {1, false, false, Levelled},
      {2, true, false, Levelled}, {3, false, true, nullptr},
      {4, true, true, nullptr},   {5, false, true, nullptr},
      {6, true, true, nullptr},   {7, false, false, Tilted},
      {8, true, false, Tilted},   {9, false, false, [](double R, double, double) { return 2 * R - 1; }},
      {17, false, false, Range0}, {32, false, false, Range0},
  };
  for (const TCase& C : Cases) {
    // The two ranges give levels of 20 and 5, so a formula that ignored the range would be caught.
    for (Integer Range : {1000, 250}) {
      SCOPED_TRACE("kind " + std::to_string(C.Kind) + ", range " + std::to_string(Range));
      TDSPSTK_Noise N;
      N.SetRange(Range);
      EXPECT_FLOAT_EQ(N.FLevel, Range * 0.02f);
      N.SetNoiseType(static_cast<Byte>(C.Kind));
      TDSPRandom Mirror;  // the same draws, taken here
      // Both generators start from the same state, so they stay in step as long as a tick of an
      // unseeded kind takes exactly one draw.
      N.FRandom.State = Mirror.State = 12345u;
      uint32_t Seed = 1;
      double Prev = 0;
      for (int I = 0; I < 50; ++I) {
        double X;
        if (C.Seeded) {
          Seed = NextSeed(C.Kind, Seed);
          X = Seed / 4294967295.0 * 0.9999999 * 2 - 1;
        } else {
          X = C.X(Mirror.Next(), Range, Range * 0.02);
        }
        // Prev holds the smoothed value and not the raw one, so each output carries three quarters
        // of the one before.
        const double Want = C.Smoothed ? 0.25 * X + 0.75 * Prev : X;
        Prev = Want;
        N.Tick();
        ASSERT_NEAR(N.FOut, Want, 1e-4 * std::max(1.0, std::fabs(Want))) << "tick " << I;
      }
      // The seed is an integer and must match exactly after 50 ticks, a stricter check than the
      // tolerance on the output.
      if (C.Seeded) {
        EXPECT_EQ(N.FSeed, Seed);
      }
    }
  }
}

TEST(PhysBlocks, NoiseEdges) {
  {
    // The first seeded value from seed 1.
    TDSPSTK_Noise N;
    N.SetNoiseType(3);
    N.Tick();
    // 1 x 1234567 + 890123 = 2124690, which is small against 2^32 and so lands close to -1.
    EXPECT_EQ(N.FSeed, 2124690u);
    EXPECT_NEAR(N.FOut, -0.99901, 1e-5);
  }
  {
    // Kinds out of range: 33 and more play as 32 (kind 0), a byte of 128
    // and more is negative and selects kind 0.
    TDSPSTK_Noise N;
    N.SetNoiseType(40);
    EXPECT_EQ(N.FKind, 32);
    // As a signed byte 200 is -56, and 128 below is -128.
    N.SetNoiseType(200);
    EXPECT_EQ(N.FKind, 0);
    N.SetNoiseType(128);
    EXPECT_EQ(N.FKind, 0);
  }
  {
    // Range 0: level 0 silences the levelled kinds; kind 0 reaches far up.
    TDSPSTK_Noise N;
    N.SetRange(0);
    EXPECT_EQ(N.FLevel, 0.0f);
    for (Byte K : {1, 2, 7, 8}) {
      N.SetNoiseType(K);
      for (int I = 0; I < 20; ++I) {
        N.Tick();
        EXPECT_EQ(N.FOut, 0.0f);
      }
    }
    N.SetNoiseType(0);
    // Both start outside the bounds they are tested against, so the checks depend on real ticks.
    Single Hi = -2, Lo = 2;
    for (int I = 0; I < 5000; ++I) {
      N.Tick();
      Hi = std::max(Hi, N.FOut);
      Lo = std::min(Lo, N.FOut);
    }
    EXPECT_GE(Lo, -1.0f);
    // With range 0 the divisor is 1, so a draw of 1 would give 200000 - 1. Passing 150000 needs
    // one draw a little above 0.75 among the 5000.
    EXPECT_LE(Hi, 199999.0f);
    EXPECT_GT(Hi, 150000.0f);
  }
  {
    // Process is kind 0 whatever kind Tick plays; the seed stays put.
    TDSPSTK_Noise N;
    N.SetNoiseType(3);
    TDSPRandom Mirror;
    N.FRandom.State = Mirror.State = 777u;
    N.Process();
    EXPECT_NEAR(N.FOut, std::floor(Mirror.Next() * 100000.0) * 2 / 1001.0 - 1, 1e-4);
    EXPECT_EQ(N.FSeed, 1u);
  }
}

TEST(PhysBlocks, ExcitationTables) {
  struct TCase {
    const char* What;
    std::function<Single(Single)> Table;
    Single In;
    double Want;
  };
  // A new reed table gives 0.6 - 0.8 x input, held to -1..1. An input of 3 would give -1.8 and -1
  // would give 1.4, so both limits are reached.
  auto Reed = [](Single X) {
    TDSPSTK_ReedTabl T;
    T.FIn = X;
    T.Process();
    return T.FOut;
  };
  auto ReedSet = [](Single X) {
    TDSPSTK_ReedTabl T;
    T.SetOffset(0.7f);
    T.SetSlope(-0.3f);
    T.FIn = X;
    T.Process();
    return T.FOut;
  };
  // The curve is (slope x size of input + 0.75) to the power -4, at most 1. At 0 it would be about
  // 3.16 and is cut to 1. The sign of the input doesn't matter.
  auto Bow = [](Single Slope) {
    return [Slope](Single X) {
      TDSPSTK_BowTabl T;
      T.SetSlope(Slope);
      T.FIn = X;
      T.Process();
      return T.FOut;
    };
  };
  // The curve is the cube of the input less the input, held to plus or minus the limit. An input
  // of 2 gives 6, which a limit of 1 cuts and a limit of 10 lets through.
  auto Jet = [](Single Limit, bool Set) {
    return [Limit, Set](Single X) {
      TDSPSTK_JetTabl T;
      if (Set) T.SetLimit(Limit);
      T.FIn = X;
      T.Process();
      return T.FOut;
    };
  };
  const std::vector<TCase> Cases = {
      {"reed at rest", Reed, 0, 0.6},
      {"reed clamped low", Reed, 3, -1},
      {"reed clamped high", Reed, -1, 1},
      {"reed inside", Reed, 0.5f, 0.6 - 0.8 * 0.5},
      {"reed with its own offset and slope", ReedSet, 1, 0.7 - 0.3},
      {"bow at 0 is limited to 1", Bow(0.1f), 0, 1},
      {"bow at 10", Bow(0.1f), 10, std::pow(1.75, -4)},
      {"bow at -10", Bow(0.1f), -10, std::pow(1.75, -4)},
      {"bow steeper", Bow(3), 0.5f, std::pow(1.5 + 0.75, -4)},
      {"new jet is silent", Jet(0, false), 0.5f, 0},
      {"jet inside its limit", Jet(1, true), 0.5f, -0.375},
      {"jet clamped high", Jet(1, true), 2, 1},
      {"jet clamped low", Jet(1, true), -2, -1},
      {"jet with a wide limit", Jet(10, true), 2, 6},
  };
  for (const TCase& C : Cases) EXPECT_NEAR(C.Table(C.In), C.Want, 1e-5) << C.What;
}
