/*
 * Feeds constant stereo levels through the master card and checks what each of its stages does to
 * a rendered slice. A rig links one source to a master and renders until the gain ramps have
 * ended, so expected values can be computed from the source level and the fixed pan gains.
 * Parameters are changed through Set and the result is read through Slice, which renders anew on
 * each call.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "rack/channelsums.h"
#include "rack/rack/mastercard.h"
#include "rack/tests/testcards.h"

namespace {

// A master fed by one test source, ramps run out.
struct MasterRig {
  TTestSource Src{2, 0.0f, 0.0f};
  TToneCellMaster Master;
  MasterRig(Single L, Single R) {
    Src.Left = L;
    Src.Right = R;
    Master.FCardID = 1;
    Prepare(Master);
    Prepare(Src);
    EXPECT_EQ(Link(Src, 0, Master, 0), 0);
    for (int i = 0; i < 6; ++i) Master.RenderMasterSlice();
  }
  // Writing the value alone is not enough: ParameterChanged lets the master update what it derives
  // from it.
  void Set(Integer Index, Integer Value) {
    Master.FControllers[Index].Value = Value;
    Master.ParameterChanged(Index);
  }
  // The reference points at the master's own buffer, so the next render overwrites it. Copy the
  // vector if values must outlive another call.
  const std::vector<Single>& Slice() {
    Master.RenderMasterSlice();
    return Master.FSliceBuffer;
  }
};

// Pan 64 lies just right of the middle of 0..127, so the sides differ a little: left 2 x 63/127 =
// 0.992, right 2 x 64/127 = 1.008.
constexpr Single kGL = 2 * (1 - 64.0f / 127.0f);
constexpr Single kGR = 2 * (64.0f / 127.0f);

TEST(MasterCard, ParametersAsDefined) {
  TToneCellMaster M;
  Prepare(M);
  ASSERT_EQ(M.FControllers.size(), 15u);
  struct Row {
    int Index;
    const char* Name;
    SmallInt Kind;
    Integer Min, Max, Default;
  } Rows[] = {{4, "FX-On", 11, 0, 1, 0},       {6, "Low", 27, -1024, 1024, 0},
              {9, "Frequency", 49, 1, 32767, 1000}, {10, "Q", 34, 1, 1000, 100},
              {13, "Mono", 11, 0, 1, 0},        {14, "Reserved", 8, 0, 127, 0}};
  for (const Row& R : Rows) {
    const TToneCellController& C = M.FControllers[R.Index];
    EXPECT_EQ(C.Name.Str(), R.Name);
    EXPECT_EQ(C.DisplayKind, R.Kind) << R.Name;
    EXPECT_EQ(C.Min, R.Min) << R.Name;
    EXPECT_EQ(C.Max, R.Max) << R.Name;
    EXPECT_EQ(C.Default, R.Default) << R.Name;
  }
  EXPECT_EQ(M.FKind, 0);
  EXPECT_EQ(M.FHelpContext, 1264);
  EXPECT_EQ(M.FPresetFile, "TCSynthMaster1.pch");
  // Defaults reach the equalisers: centre 1000 Hz, width 1 - 100 x 0.001.
  EXPECT_EQ(M.FEQLeft.FFrequency, 1000.0f);
  EXPECT_FLOAT_EQ(M.FEQRight.FWidth, 0.9f);
  EXPECT_EQ(M.FOutputs[0].InUse, 0);
}

TEST(MasterCard, FxOffPassesTheBlockUnchanged) {
  MasterRig Rig(0.3f, -0.7f);
  // Quantizing, noise, mono and the equaliser are all turned up while controller 4, FX-On, stays
  // at 0, so a stage that ignored the switch would show.
  Rig.Set(11, 100);
  Rig.Set(12, 50);
  Rig.Set(13, 1);
  Rig.Set(5, 1);
  Rig.Set(6, 1024);
  const auto& S = Rig.Slice();
  ASSERT_EQ(S.size(), 88u);
  for (size_t i = 0; i < S.size(); i += 2) {
    EXPECT_NEAR(S[i], 0.3f * kGL, 1e-6);
    EXPECT_NEAR(S[i + 1], -0.7f * kGR, 1e-6);
  }
}

TEST(MasterCard, QuantizeNoiseAndMono) {
  MasterRig Rig(1.3f, -2.6f);
  Rig.Set(4, 1);
  Rig.Set(11, 100);  // step 1.0: whole numbers, halves to even
  for (Single V : Rig.Slice()) EXPECT_EQ(V, std::nearbyint(V));
  const auto& Q = Rig.Slice();
  // 1.3 x 0.992 = 1.29 becomes 1, and -2.6 x 1.008 = -2.62 becomes -3.
  EXPECT_EQ(Q[0], std::nearbyint(1.3f * kGL));
  EXPECT_EQ(Q[1], std::nearbyint(-2.6f * kGR));
  Rig.Set(11, 0);
  Rig.Set(12, 10);  // noise within +-0.1
  double Dev = 0;
  for (int k = 0; k < 20; ++k)
    for (size_t i = 0; i < 88; i += 2) {
      // Each pass renders a fresh slice and reads one value from it, so the average below covers
      // 880 separate renders.
      const Single V = Rig.Slice()[i];
      EXPECT_LE(std::fabs(V - 1.3f * kGL), 0.1f + 1e-6);
      Dev += std::fabs(V - 1.3f * kGL);
    }
  EXPECT_GT(Dev / (20 * 44), 0.02);  // the noise is there
  Rig.Set(12, 0);
  Rig.Set(13, 1);
  const auto& M = Rig.Slice();
  for (size_t i = 0; i < 88; i += 2) {
    EXPECT_EQ(M[i], M[i + 1]);
    // Both sides carry the mean of the two channels: (1.290 - 2.620) / 2 = -0.665.
    EXPECT_NEAR(M[i], (1.3f * kGL - 2.6f * kGR) * 0.5f, 1e-6);
  }
}

TEST(MasterCard, EqualiserGainsActOnTheSignal) {
  MasterRig Rig(0.5f, 0.5f);
  Rig.Set(4, 1);
  Rig.Set(5, 1);
  Rig.Set(6, 408);  // low gain 408 / 68 = 6 dB: DC doubles (6 dB per doubling)
  Rig.Set(7, 0);
  Rig.Set(8, 0);
  std::vector<Single> S;
  // The filter needs time to settle on a constant input: 400 slices of 44 frames are 17600 frames.
  for (int i = 0; i < 400; ++i) S = Rig.Slice();
  EXPECT_NEAR(S[0], 0.5f * kGL * 2.0f, 1e-3);
  EXPECT_NEAR(S[1], 0.5f * kGR * 2.0f, 1e-3);
}

TEST(MasterCard, SilentRackGivesZeroSlices) {
  TToneCellMaster M;
  Prepare(M);
  for (int i = 0; i < 3; ++i) {
    M.RenderMasterSlice();
    for (Single V : M.FSliceBuffer) EXPECT_EQ(V, 0.0f);
  }
}

}  // namespace
