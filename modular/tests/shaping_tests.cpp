// The reed and jet tables and the multi shaper: lookups against the
// tables' formulas, static and rendered, the cleared inputs, block against
// sample runs, round trips and allocations.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <functional>
#include <optional>

#include "dsp/shapers/dspshapers.h"
#include "dsp/stk/stktables.h"
#include "modular/shaping/kqshaping.h"
#include "modular/tests/designfixture.h"
#include "modular/tests/familyfixture.h"

namespace {

struct TLookup {
  Integer Type;
  Single In;
  std::vector<std::optional<Single>> Controls;  // inputs 1.. ; nullopt: free
  Single Want;
};

void ExpectLookup(const TLookup& C) {
  std::vector<std::optional<Single>> In = {C.In};
  In.insert(In.end(), C.Controls.begin(), C.Controls.end());
  ExpectValueForInputs(C.Type, In, C.Want, 1e-5f);
}

Single Reed(Single Offset, Single Slope, Single X) { return std::clamp(Offset + Slope * X, -1.0f, 1.0f); }
Single Jet(Single Limit, Single X) { return std::clamp(X * (X * X - 1), -Limit, Limit); }

TEST(TableModules, LookupsFollowTheTablesFormulas) {
  const auto N = std::nullopt;
  const TLookup Cases[] = {
      // Free inputs keep the kernel's own reed: offset 0.6, slope -0.8.
      {156, 0.5f, {N, N}, Reed(0.6f, -0.8f, 0.5f)},
      {156, -1, {N, N}, 1},
      {156, 0.25f, {0.2f, 0.4f}, Reed(0.2f, 0.4f, 0.25f)},
      {156, 3, {0.2f, 0.4f}, 1},
      {156, -3, {0.2f, 0.4f}, -1},
      // A jet whose saturation stays 0 is silent; with a limit it follows
      // x (x^2 - 1) inside +-limit.
      {157, 0.5f, {N}, 0},
      {157, 0.5f, {0.0f}, 0},
      {157, 0.5f, {1.0f}, Jet(1, 0.5f)},
      {157, 2, {1.0f}, 1},
      {157, -2, {1.0f}, -1},
      {157, 1.2f, {2.0f}, Jet(2, 1.2f)},
  };
  for (const TLookup& C : Cases) ExpectLookup(C);
}

TEST(TableModules, ClearedInputsTakeTheirFixedValues) {
  TDesign D;
  auto* R = static_cast<TKQReedTable*>(D.Add(156));
  auto* J = static_cast<TKQJetTable*>(D.Add(157));
  D.Out->ConnectInput(0, 0, R);
  D.Out->ConnectInput(1, 0, J);
  D.Master.Recompile();
  R->ClearInputValue(1);
  R->ClearInputValue(2);
  EXPECT_FLOAT_EQ(R->TableKernel(0)->FOffset, 0.5f);
  EXPECT_FLOAT_EQ(R->TableKernel(0)->FSlope, 0.5f);
  J->ClearInputValue(1);
  EXPECT_FLOAT_EQ(J->TableKernel(0)->FLimit, 1.0f);
}

TEST(ShapingModules, ShapesFollowTheirFormulas) {
  auto Sin25 = [](Single A, Single X) { return (X - A * std::sin(X)) * (A + 1); };
  const TLookup Cases[] = {
      // Type 0 passes the input; a free type and factor are type 0.
      {86, 0.7f, {0.3f, 0.0f}, 0.7f},
      {86, -2.5f, {}, -2.5f},
      // Type 8 limits the magnitude to the factor.
      {86, 0.7f, {0.3f, 8.0f}, 0.3f},
      {86, -0.7f, {0.3f, 8.0f}, -0.3f},
      {86, 0.2f, {0.3f, 8.0f}, 0.2f},
      // The type is rounded: 8.4 is 8.
      {86, 0.7f, {0.4f, 8.4f}, 0.4f},
      {86, 0.6f, {0.25f, 25.0f}, Sin25(0.25f, 0.6f)},
  };
  for (const TLookup& C : Cases) ExpectLookup(C);
}

TEST(ShapingModules, ATypeChangeRebuildsTheShaperAndClearingRestoresType0) {
  TDesign D;
  auto* S = static_cast<TKQMultiShaper1*>(D.Add(86));
  S->ConnectInput(0, 0, D.Constant(0.7f));
  D.Out->ConnectInput(0, 0, S);
  D.Master.Recompile();
  TKQValueRequest Q;
  Q.Index = 2;
  Q.Value = 8;
  S->InputChanged(Q);
  EXPECT_NE(dynamic_cast<TDSPMinimumShaper1*>(S->ShaperKernel(0)->Shaper()), nullptr);
  // Rounding to the same type keeps the shaper it has.
  const TDSPShaper* Before = S->ShaperKernel(0)->Shaper();
  Q.Value = 7.8f;
  S->InputChanged(Q);
  EXPECT_EQ(S->ShaperKernel(0)->Shaper(), Before);
  S->ClearInputValue(2);
  EXPECT_NE(dynamic_cast<TDSPNullShaper*>(S->ShaperKernel(0)->Shaper()), nullptr);
  S->ClearInputValue(1);
  EXPECT_FLOAT_EQ(S->ShaperKernel(0)->Amount(), 0.5f);
}

// The first channel of a recording nobody here made, scaled to Gain.
std::vector<Single> Recording(const char* Path, Single Gain, size_t Frames) {
  SF_INFO Info{};
  SNDFILE* F = sf_open(Path, SFM_READ, &Info);
  if (!F) return {};
  std::vector<float> All(static_cast<size_t>(Info.frames * Info.channels));
  sf_readf_float(F, All.data(), Info.frames);
  sf_close(F);
  std::vector<Single> S;
  for (sf_count_t i = 0; i < Info.frames && S.size() < Frames; ++i)
    S.push_back(Gain * All[static_cast<size_t>(i * Info.channels)]);
  return S;
}

TEST(ShapingModules, ARecordingThroughEveryCurveFollowsTheFormulas) {
  // A spoken word driven well past the curves' knees.
  const auto Voice = Recording("/usr/share/sounds/alsa/Front_Center.wav", 4, 44 * 300);
  if (Voice.empty()) GTEST_SKIP() << "alsa-utils' sounds are not installed";
  struct TCurve {
    Integer Type;
    std::vector<std::pair<Integer, Single>> Controls;
    std::function<Single(Single)> Want;
  } Curves[] = {
      {156, {{1, 0.2f}, {2, 2}}, [](Single X) { return Reed(0.2f, 2, X); }},
      {157, {{1, 0.3f}}, [](Single X) { return Jet(0.3f, X); }},
      {86, {{1, 0.3f}, {2, 8}}, [](Single X) { return std::fabs(X) > 0.3f ? std::copysign(0.3f, X) : X; }},
  };
  for (const TCurve& C : Curves) {
    TDesign D;
    TKQBAse* M = D.Add(C.Type);
    M->ConnectInput(0, 0, D.Adopt(new TSignalSource(Voice)));
    for (auto [i, v] : C.Controls) M->ConnectInput(i, 0, D.Constant(v));
    D.Out->ConnectInput(0, 0, M);
    D.Master.Recompile();
    const auto Y = D.Render(300);
    size_t Clipped = 0;
    for (size_t n = 0; n < Voice.size(); ++n) {
      ASSERT_NEAR(Y[n], C.Want(Voice[n]), 1e-5f) << C.Type << " at " << n;
      Clipped += std::fabs(Y[n] - Voice[n]) > 1e-3f;
    }
    EXPECT_GT(Clipped, Voice.size() / 100) << C.Type;  // the curve did bend the word
  }
}

const Integer kShapingTypes[] = {86, 156, 157};

TEST(ShapingModules, BlockEqualsSampleBySample) {
  const auto Noise = Ramp(300, -1.5f, 0.03f);
  for (Integer Type : kShapingTypes) ExpectBlockEqualsSamples(Type, {Noise, Noise, Noise});
}

TEST(ShapingModuleFiles, EveryModuleSavesAndLoadsByteIdentically) {
  ExpectChainRoundTrips(kShapingTypes, nullptr);
}

TEST(ShapingModulesRealTime, RenderingEveryModuleAllocatesNothing) {
  for (Integer Type : kShapingTypes) ExpectRenderAllocatesNothing(Type);
}

}  // namespace
