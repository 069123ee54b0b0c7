#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "dsp/oscillators/cyclesine.h"

// The cycle sine against the extended-precision library sine, over the
// phases the oscillators and phase-feedback stages meet: within a cycle,
// at the quarter-cycle seams, far out in whole cycles and negative.
TEST(CycleSine, MatchesTheLibrarySine) {
  std::mt19937 Rng(7);
  const struct {
    double Lo, Hi;
  } kRanges[] = {{-0.5, 0.5}, {0.2, 0.3}, {-0.3, -0.2}, {0, 96}, {-100, 0}, {-1e6, 1e6}};
  for (const auto& R : kRanges) {
    std::uniform_real_distribution<double> Pick(R.Lo, R.Hi);
    for (int I = 0; I < 20000; ++I) {
      const double X = static_cast<float>(Pick(Rng));  // phases are Singles
      const long double Ref = std::sin(2.0L * 3.14159265358979323846264338327950288L * X);
      // The reference's own error grows with the phase: its 2 pi and the product are rounded.
      ASSERT_NEAR(SinCycles(X), static_cast<double>(Ref), 1e-15 + 1e-18 * std::fabs(X)) << X;
    }
  }
}

TEST(CycleSine, QuarterCyclesAndTheEndsOfTheRange) {
  const struct {
    double X, Sin;
  } kCases[] = {{0, 0}, {0.25, 1}, {-0.25, -1}, {0.5, 0}, {0.75, -1}, {1, 0}, {12345, 0},
                {0x1p51, 0}, {-0x1p60, 0}, {std::numeric_limits<double>::infinity(), 0}};
  for (const auto& C : kCases) EXPECT_NEAR(SinCycles(C.X), C.Sin, 1e-15) << C.X;
  EXPECT_EQ(SinCycles(std::numeric_limits<double>::quiet_NaN()), 0.0);
}

// The two-lane form gives each lane exactly what the one-lane form gives.
TEST(CycleSine, BothLanesAsOne) {
  std::mt19937 Rng(11);
  std::uniform_real_distribution<double> Pick(-200, 200);
  for (int I = 0; I < 20000; ++I) {
    const double A = Pick(Rng), B = I % 7 == 0 ? std::ldexp(A, 60) : Pick(Rng) * 1e-3;
    const TDouble2 S = SinCycles(TDouble2{A, B});
    ASSERT_EQ(S[0], SinCycles(A)) << A;
    ASSERT_EQ(S[1], SinCycles(B)) << B;
  }
}
