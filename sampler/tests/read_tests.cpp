/*
 * Checks the sample read routines on small integer buffers at fractional frame positions, against
 * values worked out by hand or by a separate cubic formula. Routines are called directly or picked
 * by mode and channel count, and each writes a left and a right value through references.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "sampler/voices/sampleread.h"

namespace {

// The 96 zeros count values, not frames (48 stereo frames), and leave room for reads past the last
// given value.
std::vector<SmallInt> Padded(std::vector<SmallInt> V) {
  V.resize(V.size() + 96, 0);
  return V;
}

// Catmull-Rom through four points at fraction f, written out directly.
Single CatmullRom(Single Xm, Single X0, Single X1, Single X2, Single F) {
  // F = 0 gives X0 and F = 1 gives X1; Xm and X2 only shape the curve between.
  return 0.5f * ((2 * X0) + (-Xm + X1) * F + (2 * Xm - 5 * X0 + 4 * X1 - X2) * F * F +
                 (-Xm + 3 * X0 - 3 * X1 + X2) * F * F * F);
}

struct TReadCase {
  const char* Name;
  Integer Mode;
  Single Position;
  Single Expected;
};

}  // namespace

TEST(SampleRead, MonoModesAtKnownPositions) {
  const auto D = Padded({100, 200, 300, 400, 500, 600, 700, 800, 900, 1000, 1100, 1200, 1300});
  const TReadCase Cases[] = {
      {"nearest rounds half to even down", 0, 2.5f, 300},
      {"nearest rounds half to even up", 0, 3.5f, 500},
      {"two-point", 1, 10.25f, 0.75f * 1100 + 0.25f * 1200},
      {"linear equals two-point", 3, 10.25f, 0.75f * 1100 + 0.25f * 1200},
      // i = 0, f = 0.5: d[-1] is taken as d[0].
      {"four-point at the start", 2, 0.5f, 0.25f * 0.5f * 100 + 0.75f * 0.5f * 100 + 0.75f * 0.5f * 200 +
                                               0.25f * 0.5f * 300},
      {"cubic", 4, 4.3f, CatmullRom(400, 500, 600, 700, 0.3f)},
  };
  for (const auto& C : Cases) {
    // No case expects -1, so an output left unwritten fails a check below.
    Single L = -1, R = -1;
    SampleReadRoutine(C.Mode, 1)(C.Position, D.data(), L, R);
    EXPECT_NEAR(L, C.Expected, 1e-2) << C.Name;
    EXPECT_EQ(L, R) << C.Name;
  }
}

TEST(SampleRead, CubicThroughStepGivesHalfWay) {
  const auto D = Padded({0, 0, 1000, 1000});
  Single L, R;
  ReadMonoCubic(1.5f, D.data(), L, R);
  EXPECT_NEAR(L, 500.0f, 1e-3);
}

TEST(SampleRead, StereoCubicTakesEachChannelsFrames) {
  // Left values 0, 10, 40, 90; right values 5, -5, 20, 7 (frames 0..3).
  const auto D = Padded({0, 5, 10, -5, 40, 20, 90, 7});
  Single L, R;
  ReadStereoCubic(1.5f, D.data(), L, R);
  // Left comes to 22.5 and right to 7.6875, so swapped or mixed channels fail.
  EXPECT_NEAR(L, CatmullRom(0, 10, 40, 90, 0.5f), 1e-3);
  EXPECT_NEAR(R, CatmullRom(5, -5, 20, 7, 0.5f), 1e-3);
}

TEST(SampleRead, StereoNearestUsesTheFloorFrame) {
  const auto D = Padded({1, -1, 2, -2, 3, -3});
  Single L, R;
  // Rounding 1.75 would pick frame 2 and give 3 and -3.
  ReadStereoNone(1.75f, D.data(), L, R);
  EXPECT_EQ(L, 2);
  EXPECT_EQ(R, -2);
}

TEST(SampleRead, SelectorKeepsTheRoutineForUnknownModes) {
  TSampleReadRoutine R = ReadMonoLinear;
  SelectReadRoutine(7, 1, R);
  EXPECT_EQ(R, ReadMonoLinear);
  // Mode 2 is known, but three channels are not, so R stays.
  SelectReadRoutine(2, 3, R);
  EXPECT_EQ(R, ReadMonoLinear);
  SelectReadRoutine(4, 2, R);
  EXPECT_EQ(R, ReadStereoCubic);
}
