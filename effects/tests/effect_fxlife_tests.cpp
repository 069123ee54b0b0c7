// What the filter, distortion and dynamics cards do between blocks: a new
// rate from the rack, the tempo message, sleeping after their timeout and
// waking with the next input.
#include <gtest/gtest.h>

#include <cmath>

#include "effects/dynamics/dynamicscards.h"
#include "effects/filters/eqcards.h"
#include "effects/tests/fxharness.h"
#include "rack/tests/testcards.h"

namespace {

const char* const kCards[] = {"NewCardForMultiFilter", "NewCardForRKFilter",    "NewCardForBWFilter",
                              "NewCardForRezFilter",   "NewCardForRezFilter2",  "NewCardForThreeBandEQ",
                              "NewCardForFiveBandEQ",  "NewCardForMultiShaper", "NewCardForDistortion",
                              "NewCardForDistortion2", "NewCardForScreamFilter", "NewCardForCompressor",
                              "NewCardForLimiter"};

bool Silent(const std::vector<Single>& B) {
  for (Single S : B)
    if (S != 0) return false;
  return true;
}

}  // namespace

// Each card sleeps after its timeout without input signal, gives silence
// while asleep, and renders again with the first block that carries
// signal. The multiplexer renders only in blocks with input at all.
TEST(EffectLife, SleepAndWake) {
  for (const char* Factory : kCards) {
    SCOPED_TRACE(Factory);
    TFXHarness H(Factory);
    ASSERT_TRUE(H.Card);
    EXPECT_FALSE(H.Card->FWantsSongInfo);
    H.Card->TimeoutProperty()->IntValue = 5;
    H.Card->HandleMessage(kCardMsgConfigApplied, 0, 0, 0, 0);
    TTestSource Source(2, 0.5f, -0.25f);
    H.Card->FCardID = 1;
    Source.SetSampleRate(44100, 1);
    Prepare(Source);
    ASSERT_EQ(Link(Source, 0, *H.Card, 0), 0);
    const std::vector<Single>& Out = H.Card->FOutputs[0].OutputSum->FBlock;
    EXPECT_TRUE(H.Card->ProcessBlock());
    EXPECT_FALSE(Silent(Out));
    Source.Silent = true;
    int Rendered = 1;
    while (H.Card->ProcessBlock() && Rendered < 100) ++Rendered;
    EXPECT_EQ(Rendered, 5);
    for (int k = 0; k < 20; ++k) {
      ASSERT_FALSE(H.Card->ProcessBlock());
      ASSERT_TRUE(Silent(Out));
    }
    Source.Silent = false;
    EXPECT_TRUE(H.Card->ProcessBlock());
    EXPECT_FALSE(Silent(Out)) << "awake with the input";
    H.Card->DisconnectAll();
  }
  TFXHarness M("NewCardForMultiPlexer");
  TTestSource Source(2, 0.5f, 0.5f);
  M.Card->FCardID = 1;
  Source.SetSampleRate(44100, 1);
  Prepare(Source);
  ASSERT_EQ(Link(Source, 0, *M.Card, 0), 0);
  EXPECT_TRUE(M.Card->ProcessBlock());
  Source.Silent = true;
  EXPECT_FALSE(M.Card->ProcessBlock()) << "no render without input";
  Source.Silent = false;
  EXPECT_TRUE(M.Card->ProcessBlock());
  M.Card->DisconnectAll();
}

// The tempo message reaches none of these cards and changes nothing.
TEST(EffectLife, TheTempoMessageChangesNothing) {
  for (const char* Factory : kCards) {
    SCOPED_TRACE(Factory);
    TFXHarness A(Factory, 44100, 1.0f), B(Factory, 44100, 1.0f);
    auto Tone = [](Integer n) { return std::pair<Single, Single>(0.3f * std::sin(0.07f * n), 0.1f); };
    A.Run(440, Tone);
    B.Run(440, Tone);
    B.Tempo(7.5f);
    A.Run(880, Tone);
    B.Run(880, Tone);
    EXPECT_EQ(A.Left, B.Left);
  }
}

// On a new rack rate the rack sets the rate and applies every parameter
// again; the equaliser rebuilds at the rate at once, the limiter keeps its
// attack in samples until its rows are applied again.
TEST(EffectLife, RateChanges) {
  TFXHarness Eq("NewCardForThreeBandEQ");
  Eq.Set(4, 0);
  Eq.Set(5, 100);
  Eq.Set(7, 612);  // mid gain 2^1.5 at 1 kHz
  Eq.Card->SetSampleRate(48000, 1);
  EXPECT_NEAR(SineGain(Eq, 1000), std::pow(2.0, 1.5), 0.02);

  TFXHarness L("NewCardForLimiter");
  auto* C = dynamic_cast<FXCompLim1::TToneCellEffect*>(L.Card.get());
  ASSERT_NE(C, nullptr);
  EXPECT_FLOAT_EQ(C->FAttackLength, 440.0f);
  L.Card->SetSampleRate(48000, 1);
  EXPECT_FLOAT_EQ(C->FAttackLength, 440.0f);
  L.Card->ApplyAllParameters(false);
  EXPECT_FLOAT_EQ(C->FAttackLength, 480.0f);

  // Every card renders at the new rate with blocks of the new length.
  for (const char* Factory : kCards) {
    SCOPED_TRACE(Factory);
    TFXHarness H(Factory);
    H.Card->SetSampleRate(48000, 1);
    H.Card->ApplyAllParameters(false);
    EXPECT_EQ(H.Frames(), 48);
    H.Run(4800, [](Integer n) { return std::pair<Single, Single>(0.4f * std::sin(0.01f * n), -0.2f); });
    for (Single S : H.Left) ASSERT_TRUE(std::isfinite(S));
  }
}
