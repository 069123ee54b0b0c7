// The envelope graph's drawing geometry and its setters.
#include <gtest/gtest.h>

#include <QApplication>

#include "foundation/base/qnmath.h"
#include "sampler/ui/envgraph.h"
#include "sampler/ui/tests/samplerwindowfixture.h"

namespace {

// These tests pin the envelope graph's pixel geometry without painting it: each sets times and
// levels on a fresh graph, then asks for the curve's or sustain line's y at a given size. Level 1
// lies at y 2 and level 0 at y 102, so expected values take the form (1 - level) * 100 + 2. The
// last test covers the setters, counting repaint requests.
constexpr Integer kW = 200, kH = 103;  // H - 3 = 100 pixels of level

struct EnvGraph_ : ::testing::Test {
  // A QWidget needs the application object to exist before it is constructed.
  void SetUp() override { samplerwindowtest::App(); }
  // Every time 0, full sustain, no squaring: the case each test changes.
  static void Zero(TSamplerInstrEnvGraph& G) {
    // Clear goes first so that it cannot undo the values set after it. It leaves DbLog alone, so
    // the linear curve relies on a newly built graph.
    G.Clear();
    G.SetSustain(1);
    G.SetLogCount(0);
  }
};

}  // namespace

TEST_F(EnvGraph_, ConstructionValues) {
  TSamplerInstrEnvGraph G;
  EXPECT_EQ(G.toolTip(), "Graph of envelope levels over time");
  EXPECT_EQ(G.Attack, 100);
  EXPECT_EQ(G.Hold0, 10);
  EXPECT_EQ(G.Hold2, 0);
  EXPECT_FLOAT_EQ(G.Sustain, 0.5f);
  EXPECT_EQ(G.LogCount, 2);
  EXPECT_EQ(G.ShowSustain, 1);
  EXPECT_EQ(G.DbLog, 0);
  // A sustain of 0.5 squared twice is drawn at 0.0625 of the height range.
  EXPECT_EQ(G.SustainLineY(kH), RoundToInt((1 - 0.0625f) * 100) + 2);
}

TEST_F(EnvGraph_, AllTimesZeroLieOnTheBottomEdge) {
  TSamplerInstrEnvGraph G;
  Zero(G);
  G.SetShowSustain(1);
  for (Integer X : {0, 50, kW - 1}) EXPECT_EQ(G.CurveY(X, kW, kH), kH - 1) << X;
  // With a total time of zero there is no time scale to divide by, yet the point must still come
  // out as 0.
  EXPECT_EQ(RoundToInt(G.SustainPointX(kW)), 0);
}

TEST_F(EnvGraph_, OnlyAReleaseFallsFromTheSustainLevelToZero) {
  TSamplerInstrEnvGraph G;
  Zero(G);
  G.SetSustain(0.8f);
  G.SetRelease(100);
  EXPECT_EQ(G.CurveY(0, kW, kH), RoundToInt(0.2f * 100) + 2);
  EXPECT_EQ(G.CurveY(kW / 2, kW, kH), RoundToInt(0.6f * 100) + 2);
  // The last pixel is one step short of the end: level 0.8 / 200 = 0.004, which rounds to y 102.
  EXPECT_EQ(G.CurveY(kW - 1, kW, kH), RoundToInt((1 - 0.8f / kW) * 100) + 2);
}

TEST_F(EnvGraph_, FullSustainKeepsDecayHoldAndSecondAttackOnTheTopLine) {
  TSamplerInstrEnvGraph G;
  Zero(G);
  for (auto Set : {&TSamplerInstrEnvGraph::SetAttack, &TSamplerInstrEnvGraph::SetHold0,
                   &TSamplerInstrEnvGraph::SetDecay, &TSamplerInstrEnvGraph::SetHold,
                   &TSamplerInstrEnvGraph::SetAttack2, &TSamplerInstrEnvGraph::SetRelease})
    (G.*Set)(100);
  // 600 ms over 200 pixels: attack to x 33, release from x 167.
  EXPECT_EQ(G.CurveY(0, kW, kH), kH - 1);
  for (Integer X = 34; X < 166; X += 7) EXPECT_EQ(G.CurveY(X, kW, kH), 2) << X;
  // The release starts after 500 of 600 ms: 200 * 5 / 6 = 166.7.
  EXPECT_EQ(RoundToInt(G.SustainPointX(kW)), 167);
}

TEST_F(EnvGraph_, DbCurveMovesThePlateauButNotTheSustainLine) {
  TSamplerInstrEnvGraph G;
  Zero(G);
  G.SetSustain(0.5f);
  G.SetHold(100);
  G.SetLogCount(1);
  const Integer Line = G.SustainLineY(kH);
  EXPECT_EQ(Line, RoundToInt(0.75f * 100) + 2);
  // Hold is the only nonzero time, so the plateau fills the whole width.
  EXPECT_EQ(G.CurveY(kW / 2, kW, kH), Line);
  G.SetDbLog(1);
  // Sustain 0.5 becomes -30 dB here, and LogCount 1 then squares the gain once.
  const Single Plateau = DbToGain(-0.5f * 60);
  EXPECT_EQ(G.CurveY(kW / 2, kW, kH), RoundToInt((1 - Plateau * Plateau) * 100) + 2);
  EXPECT_EQ(G.SustainLineY(kH), Line);
}

TEST_F(EnvGraph_, SettersStoreNegativesAsZeroAndRepaintOnlyOnChange) {
  TSamplerInstrEnvGraph G;
  G.SetAttack(-5);
  EXPECT_EQ(G.Attack, 0);
  G.SetSustain(-0.5f);
  EXPECT_EQ(G.Sustain, 0.0f);
  // Taken once both fields are already zero, so the repeats below change nothing.
  const Integer Before = G.UpdateRequests();
  G.SetAttack(0);
  G.SetSustain(0);
  G.SetDbLog(0);
  EXPECT_EQ(G.UpdateRequests(), Before);
  G.SetShowSustain(G.ShowSustain);  // always repaints
  EXPECT_EQ(G.UpdateRequests(), Before + 1);
  // Clear keeps the dB flag.
  G.SetDbLog(1);
  G.Clear();
  EXPECT_EQ(G.DbLog, 1);
  EXPECT_EQ(G.LogCount, 0);
  EXPECT_EQ(G.Release, 0);
}
