// The reverb cards: what can be worked out by hand (single combs, mixes,
// limits), and for the rest the shape a reverb must have: a tail that
// starts after the impulse and dies away.
#include <gtest/gtest.h>

#include <cmath>

#include "effects/reverbs/blockreverbs.h"
#include "effects/reverbs/tapreverbs.h"
#include "effects/tests/fxharness.h"

namespace {
constexpr Single kReverbStep = 0.007874016f;
constexpr Integer kSecond = 44100;
}  // namespace

TEST(ReverbCards, EveryReverbTailDecays) {
  const char* Cards[] = {"NewCardForReverb",   "NewCardForReverb2", "NewCardForXVerb",
                         "NewCardForModVerb",  "NewCardForFreeVerb", "NewCardForQNReverb",
                         "NewCardForPRCRev",   "NewCardForNRev"};
  for (const char* C : Cards) {
    SCOPED_TRACE(C);
    TFXHarness H(C);
    H.Impulse(3 * kSecond);
    for (size_t n = 0; n < H.Left.size(); ++n) ASSERT_TRUE(std::isfinite(H.Left[n]) && std::isfinite(H.Right[n]));
    // The first quarter second holds the impulse's own echoes; the tail
    // after it must carry sound and die away.
    const double Early = H.Energy(kSecond / 4, 3 * kSecond / 4);
    const double Late = H.Energy(5 * kSecond / 2, 3 * kSecond);
    EXPECT_GT(Early, 1e-6) << "a tail follows the impulse";
    EXPECT_LT(Late, Early * 0.2) << "and dies away";
  }
}

// With no taps the Reverb card is one feedback comb of its length fed with
// half the input.
TEST(ReverbCards, ReverbWithoutTapsIsAFeedbackComb) {
  TFXHarness H("NewCardForReverb");
  H.Set(5, 10);   // 440 samples
  H.Set(6, 127);  // feedback 1
  H.Set(7, 0);
  H.Set(8, 100);
  H.Set(9, 0);    // filter off
  H.Set(14, 0);
  H.Impulse(1400);
  for (Integer n = 0; n < 1400; ++n) {
    const Single Expected = n > 0 && n % 440 == 0 ? 0.5f : 0.0f;
    ASSERT_NEAR(H.Left[n], Expected, 1e-6f) << n;
  }
}

// Seven taps: each recirculated sample adds its echoes at the offsets,
// weighted by 1/92 (0.0108695...).
TEST(ReverbCards, ReverbTapsAddTheRecentSamples) {
  TFXHarness H("NewCardForReverb");
  H.Set(5, 10);
  H.Set(6, 127);
  H.Set(7, 0);
  H.Set(8, 100);
  H.Set(9, 0);
  H.Set(14, 1);
  H.Set(15, 3);  // tap 1 reads the sample 3 behind
  H.Impulse(900);
  // Frame 0 writes 0.5. Frame 3 reads it through the tap: 0.5 / 92 enters
  // cell 3. Both come back one length later.
  EXPECT_NEAR(H.Left[440], 0.5f, 1e-6f);
  EXPECT_NEAR(H.Left[443], 0.5f * 0.01086956521739f, 1e-7f);
}

TEST(ReverbCards, Reverb2TapsSitAtTheirFractionsOfTheLine) {
  TFXHarness H("NewCardForReverb2");
  H.Set(4, 0);
  H.Set(5, 100);
  H.Set(7, 100);  // 4400 samples
  H.Set(8, 0);    // no recirculation: every cell holds only what entered it
  H.Set(9, 0);
  for (Integer k = 0; k < 6; ++k) H.Set(14 + k, 100 * (k + 1));  // 440, 880, ... 2640
  H.Impulse(4400);
  // The cell written at frame 0 is cleared by feedback 0 at once: nothing
  // but the direct tap read of the written cell comes back.
  for (Integer n = 1; n < 4400; ++n) ASSERT_EQ(H.Left[n], 0.0f) << n;
  // With feedback 1 the impulse stays in cell 0 and the taps, sitting at
  // fractions of the line behind the write position, pass it one after
  // another.
  TFXHarness G("NewCardForReverb2");
  G.Set(4, 0);
  G.Set(5, 100);
  G.Set(7, 100);
  G.Set(8, 127);
  G.Set(9, 0);
  for (Integer k = 0; k < 6; ++k) G.Set(14 + k, 100 * (k + 1));
  G.Impulse(4400);
  for (Integer k = 0; k < 6; ++k) {
    // Tap k starts at index 440 (k + 1) and reaches index 0 after
    // 4400 - 440 (k + 1) frames.
    EXPECT_NEAR(G.Left[4400 - 440 * (k + 1)], 1.0f, 1e-6f) << k;
  }
}

TEST(ReverbCards, ModVerbWithoutPositionSweepsSoundsLikeXVerb) {
  TFXHarness X("NewCardForXVerb"), M("NewCardForModVerb");
  for (Integer k = 0; k < 4; ++k) M.Set(22 + k, 0);
  X.Impulse(kSecond / 2);
  M.Impulse(kSecond / 2);
  ASSERT_EQ(X.Left.size(), M.Left.size());
  for (size_t n = 0; n < X.Left.size(); ++n) {
    ASSERT_NEAR(X.Left[n], M.Left[n], 1e-5f) << n;
    ASSERT_NEAR(X.Right[n], M.Right[n], 1e-5f) << n;
  }
  // The sweeps move the taps.
  TFXHarness S("NewCardForModVerb");
  S.Impulse(kSecond / 2);
  double Diff = 0;
  for (size_t n = 0; n < S.Left.size(); ++n) Diff += std::fabs(S.Left[n] - X.Left[n]);
  EXPECT_GT(Diff, 1e-3);
}

TEST(ReverbCards, XVerbFilterLimitsAndDamping) {
  TFXHarness H("NewCardForXVerb");
  auto* C = dynamic_cast<FXReverb3::TTCReverb3*>(H.Card.get());
  ASSERT_NE(C, nullptr);
  H.Silence(1);
  // Low-pass at the default cutoff 522: the mirrored cutoff is held at
  // Nyquist - 20 x 44, so the filter acts at 880 Hz.
  const double c = std::tan(M_PI * (22050 - 880) / 44100.0);
  const double r = 1.3 - 0.1;
  EXPECT_NEAR(C->FFilter.A0, 1 / (1 + r * c + c * c), 1e-6);
  EXPECT_NEAR(C->FFilter.B1, 2 * (1 - c * c) / (1 + r * c + c * c), 1e-5);
  H.Set(11, 1300);
  EXPECT_NEAR(C->FDamping, 0.0f, 1e-6f);
  H.Set(11, 1);
  EXPECT_NEAR(C->FDamping, 1.299f, 1e-6f);
  // High-pass below 25 Hz is held at 25 Hz.
  H.Set(9, 1);
  H.Set(10, 10);
  H.Set(11, 100);
  H.Silence(1);
  const double c2 = std::tan(M_PI * 25 / 44100.0);
  EXPECT_NEAR(C->FFilter.A0, 1 / (1 + r * c2 + c2 * c2), 1e-6);
  EXPECT_NEAR(C->FFilter.A1, -2 / (1 + r * c2 + c2 * c2), 1e-6);
}

TEST(ReverbCards, FreeVerbFreezeHoldsTheTailAndSpreadSplitsTheChannels) {
  TFXHarness Frozen("NewCardForFreeVerb"), Free("NewCardForFreeVerb");
  Frozen.Set(8, 1);
  for (TFXHarness* H : {&Frozen, &Free}) {
    H->Set(4, 0);
    H->Set(5, 100);
    H->Impulse(2 * kSecond);
  }
  const double FrozenEarly = Frozen.Energy(kSecond / 4, kSecond / 2);
  const double FrozenLate = Frozen.Energy(7 * kSecond / 4, 2 * kSecond);
  EXPECT_GT(FrozenLate, 0.5 * FrozenEarly);
  EXPECT_LT(Free.Energy(7 * kSecond / 4, 2 * kSecond), 0.05 * Free.Energy(kSecond / 4, kSecond / 2));

  TFXHarness Mono("NewCardForFreeVerb"), Wide("NewCardForFreeVerb");
  Mono.Set(9, 0);
  Mono.Impulse(kSecond / 4);
  Wide.Impulse(kSecond / 4);
  EXPECT_EQ(Mono.Left, Mono.Right);
  EXPECT_NE(Wide.Left, Wide.Right);
  auto* W = dynamic_cast<FXFreeverb1::TTCReverb3*>(Wide.Card.get());
  ASSERT_NE(W, nullptr);
  Wide.Set(9, 512);
  EXPECT_EQ(W->FReverbR.FCombs[0].FSize, 1116 + 512);
  EXPECT_EQ(W->FReverbL.FCombs[0].FSize, 1116);
}

TEST(ReverbCards, FreeVerbFeedbackIsAtMostOnePercent) {
  TFXHarness H("NewCardForFreeVerb");
  H.Set(10, 1000);
  EXPECT_NEAR(H.Card->FFeedbackGain, 0.01f, 1e-7f);
  H.Set(10, -1000);
  EXPECT_NEAR(H.Card->FFeedbackGain, -0.01f, 1e-7f);
}

TEST(ReverbCards, QNReverbSizeReachesTheDecayLimits) {
  TFXHarness H("NewCardForQNReverb");
  auto* C = dynamic_cast<FXQNReverb1::TToneCellEffect*>(H.Card.get());
  ASSERT_NE(C, nullptr);
  H.Set(6, 127);
  EXPECT_FLOAT_EQ(C->FReverbL.FDecay, 0.999f);
  H.Set(6, -127);
  EXPECT_FLOAT_EQ(C->FReverbR.FDecay, -0.999f);
  // Dry only: the input as it came.
  H.Set(4, 100);
  H.Set(5, 0);
  H.Run(200, [](Integer n) { return std::pair<Single, Single>(std::sin(n * 0.1f), 0.25f); });
  EXPECT_NEAR(H.Left[150], std::sin(150 * 0.1f), 1e-6f);
  EXPECT_NEAR(H.Right[150], 0.25f, 1e-6f);
}

// The STK reverbs mix inside their blocks: mix 0 passes the input, and a
// new reverb time is taken at the next block.
TEST(ReverbCards, StkReverbsMixAndTakeTheirTimeAtTheNextBlock) {
  for (const char* Name : {"NewCardForPRCRev", "NewCardForNRev"}) {
    SCOPED_TRACE(Name);
    TFXHarness H(Name);
    H.Set(4, 0);
    H.Run(300, [](Integer n) { return std::pair<Single, Single>(std::sin(n * 0.05f), -0.5f); });
    for (Integer n = 0; n < 300; ++n) ASSERT_NEAR(H.Left[n], std::sin(n * 0.05f), 1e-6f) << n;
    Single* Decay = nullptr;
    Single* Applied = nullptr;
    if (auto* P = dynamic_cast<FXSTKPRCRev::TToneCellEffect*>(H.Card.get())) {
      Decay = &P->FDecay;
      Applied = &P->FAppliedDecay;
      EXPECT_FLOAT_EQ(P->FReverbL.FEffectMix, 0.0f);
    } else if (auto* N = dynamic_cast<FXSTKNrev::TToneCellEffect*>(H.Card.get())) {
      Decay = &N->FDecay;
      Applied = &N->FAppliedDecay;
    }
    ASSERT_TRUE(Decay && Applied);
    EXPECT_FLOAT_EQ(*Applied, 0.512f);
    H.Set(5, 5124);
    EXPECT_FLOAT_EQ(*Decay, 5.124f);
    EXPECT_FLOAT_EQ(*Applied, 0.512f) << "not yet";
    H.Silence(1);
    EXPECT_FLOAT_EQ(*Applied, 5.124f);
    H.Set(5, 5);
    H.Silence(1);
    EXPECT_FLOAT_EQ(*Applied, 0.005f);
    // The mix survives the new time.
    H.Set(4, 127);
    H.Set(5, 700);
    H.Impulse(100);
    if (auto* P = dynamic_cast<FXSTKPRCRev::TToneCellEffect*>(H.Card.get())) {
      EXPECT_FLOAT_EQ(P->FReverbL.FEffectMix, 127 * kReverbStep);
    }
  }
}
