// The delay cards against echo times and levels worked out by hand from
// their parameters.
#include <gtest/gtest.h>

#include <cmath>

#include "effects/delays/crossdelays.h"
#include "effects/tests/fxharness.h"

namespace {

constexpr Single kStep = 0.007874016f;  // 1/127 as the cards use it

// Frames of the first and only nonzero samples of a channel.
std::vector<std::pair<Integer, Single>> Peaks(const std::vector<Single>& S, Single Floor = 1e-6f) {
  std::vector<std::pair<Integer, Single>> P;
  for (size_t n = 0; n < S.size(); ++n)
    if (std::fabs(S[n]) > Floor) P.push_back({static_cast<Integer>(n), S[n]});
  return P;
}

}  // namespace

// Delay: the line is as long as the delay; the input enters it unscaled,
// so the echoes are Wet x Feedback^(k-1) at k delays.
TEST(DelayCards, DelayEchoesAtItsLengthInMsAndTicks) {
  struct Case {
    const char* What;
    Integer Rate;
    Integer Unit, Length;
    Single MsPerTick;
    Integer Delay;  // samples: Length x samples per ms, or Round(Length x ms per tick x samples per ms)
  };
  const Case Cases[] = {
      {"10 ms", 44100, 0, 10, 0, 440},
      {"25 ms at 48 kHz", 48000, 0, 25, 0, 1200},
      {"10 ticks of 1.25 ms", 44100, 1, 10, 1.25f, 550},
      {"10 ticks of 2.6 ms", 44100, 1, 10, 2.6f, 1144},
      {"7 ticks of 0.52083 ms (120 bpm at 960 per beat)", 44100, 1, 7, 0.5208333f, 160},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.What);
    for (Integer Feedback : {0, 64, 127}) {
      TFXHarness H("NewCardForDelay", C.Rate, C.MsPerTick);
      H.Set(4, 0);    // dry
      H.Set(5, 100);  // wet 1.0
      H.Set(6, C.Unit);
      H.Set(7, C.Length);
      H.Set(8, Feedback);
      H.Impulse(3 * C.Delay + 10);
      const auto P = Peaks(H.Left);
      const Single Fb = Feedback * kStep;
      const size_t Echoes = Feedback == 0 ? 1 : 3;
      ASSERT_EQ(P.size(), Echoes) << "feedback " << Feedback;
      for (size_t k = 0; k < Echoes; ++k) {
        EXPECT_EQ(P[k].first, C.Delay * static_cast<Integer>(k + 1));
        EXPECT_NEAR(P[k].second, std::pow(Fb, static_cast<float>(k)), 1e-5f);
      }
      EXPECT_EQ(H.Right, H.Left);
    }
  }
}

TEST(DelayCards, DelayInTicksFollowsTheTempoMessage) {
  TFXHarness H("NewCardForDelay", 44100, 1.25f);
  H.Set(4, 0);
  H.Set(5, 100);
  H.Set(6, 1);
  H.Set(7, 10);
  H.Set(8, 0);
  EXPECT_TRUE(H.Card->FWantsSongInfo);
  H.Impulse(600);
  ASSERT_EQ(Peaks(H.Left).size(), 1u);
  EXPECT_EQ(Peaks(H.Left)[0].first, 550);
  // A slower song: 10 ticks of 2 ms.
  H.Tempo(2.0f);
  const Integer Start = static_cast<Integer>(H.Left.size());
  H.Impulse(1000);
  const auto P = Peaks(H.Left);
  ASSERT_EQ(P.size(), 2u);
  EXPECT_EQ(P[1].first - Start, 880);
}

// Dry and wet mix: a constant input comes out at Dry right away and at
// Dry + Wet once the line is full.
TEST(DelayCards, DelayMixesDryAndWet) {
  TFXHarness H("NewCardForDelay");
  H.Set(4, 35);
  H.Set(5, 65);
  H.Set(7, 1);  // 44 samples
  H.Set(8, 0);
  H.Run(200, [](Integer) { return std::pair<Single, Single>(1.0f, -0.5f); });
  EXPECT_NEAR(H.Left[10], 0.35f, 1e-6f);
  EXPECT_NEAR(H.Left[100], 1.0f, 1e-6f);
  EXPECT_NEAR(H.Right[100], -0.5f, 1e-6f);
}

// Delay2 puts the input through the feedback before it is first heard.
TEST(DelayCards, Delay2ScalesEvenTheFirstEchoByTheFeedback) {
  TFXHarness H("NewCardForDelay2");
  H.Set(4, 0);
  H.Set(5, 100);
  H.Set(7, 10);
  H.Set(8, 64);
  H.Set(9, 0);
  H.Impulse(1400);
  const auto P = Peaks(H.Left);
  ASSERT_EQ(P.size(), 3u);
  const Single Fb = 64 * kStep;
  EXPECT_EQ(P[0].first, 440);
  EXPECT_NEAR(P[0].second, Fb, 1e-6f);
  EXPECT_EQ(P[1].first, 880);
  EXPECT_NEAR(P[1].second, Fb * Fb, 1e-6f);
  EXPECT_EQ(P[2].first, 1320);
}

TEST(DelayCards, Delay2FilterInTheLoopChangesTheEchoes) {
  TFXHarness Plain("NewCardForDelay2"), Filtered("NewCardForDelay2");
  for (TFXHarness* H : {&Plain, &Filtered}) {
    H->Set(4, 0);
    H->Set(5, 100);
    H->Set(7, 5);
    H->Set(8, 127);
  }
  Filtered.Set(9, 1);
  Filtered.Set(11, 300);
  Plain.Impulse(2000);
  Filtered.Impulse(2000);
  EXPECT_GT(Plain.Energy(0, 2000), 1.5 * Filtered.Energy(0, 2000));
  EXPECT_GT(Filtered.Energy(0, 2000), 0.0);
}

// 4TapDelay: four reads of one line at their delays with their levels;
// a tap as long as the line reads the oldest cell, a longer one wraps.
TEST(DelayCards, FourTapDelayReadsAtEachTap) {
  struct Case {
    const char* What;
    Integer Taps[4];
    Integer Expected[4];  // frames
  };
  const Case Cases[] = {
      {"inside the line", {10, 20, 30, 40}, {440, 880, 1320, 1760}},
      {"equal to and past the line", {100, 150, 20, 30}, {4400, 2200, 880, 1320}},
  };
  const Integer Levels[4] = {121, 101, 76, 63};
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.What);
    TFXHarness H("NewCardForFourTapDelay");
    EXPECT_FALSE(H.Card->FWantsSongInfo);
    H.Set(4, 0);
    H.Set(7, 100);  // 4400 samples
    H.Set(8, 0);
    for (int k = 0; k < 4; ++k) H.Set(9 + 2 * k, C.Taps[k]);
    H.Impulse(4500);
    const auto P = Peaks(H.Left);
    ASSERT_EQ(P.size(), 4u);
    for (int k = 0; k < 4; ++k) {
      bool Found = false;
      for (const auto& [At, V] : P)
        if (At == C.Expected[k]) {
          Found = true;
          EXPECT_NEAR(V, Levels[k] * kStep, 1e-6f) << k;
        }
      EXPECT_TRUE(Found) << "tap " << k;
    }
  }
}

TEST(DelayCards, FourTapDelayTicksUseTheTempoOfItsCreation) {
  TFXHarness H("NewCardForFourTapDelay", 44100, 2.0f);
  H.Set(4, 0);
  H.Set(6, 1);
  H.Set(7, 100);  // 100 ticks of 2 ms
  H.Set(8, 0);
  H.Set(9, 5);    // 440 samples
  for (int k = 1; k < 4; ++k) H.Set(10 + 2 * k, 0);  // other taps silent
  H.Impulse(1000);
  const auto P = Peaks(H.Left);
  ASSERT_EQ(P.size(), 1u);
  EXPECT_EQ(P[0].first, 440);
}

// Shift delays one channel by (64 - Shift) ms x Amt %, or the other by
// (Shift - 64) ms x Amt %.
TEST(DelayCards, ShiftDelaysOneChannel) {
  struct Case {
    Integer Shift, Amt;
    Integer Left, Right;  // delay in frames
  };
  const Case Cases[] = {{64, 100, 0, 0}, {0, 100, 2816, 0}, {127, 1, 0, 28}, {100, 50, 0, 792}};
  for (const Case& C : Cases) {
    SCOPED_TRACE(testing::Message() << "shift " << C.Shift << " amt " << C.Amt);
    TFXHarness H("NewCardForShift");
    H.Set(4, 100);  // wet
    H.Set(5, 0);    // dry
    H.Set(6, C.Shift);
    H.Set(7, C.Amt);
    H.Impulse(3000);
    const auto L = Peaks(H.Left), R = Peaks(H.Right);
    ASSERT_EQ(L.size(), 1u);
    ASSERT_EQ(R.size(), 1u);
    EXPECT_EQ(L[0].first, C.Left);
    EXPECT_EQ(R[0].first, C.Right);
    EXPECT_FLOAT_EQ(L[0].second, 1.0f);
  }
}

// EchoDelay, worked through the cross-feed by hand: a left impulse comes
// back from line 1 at full level, then once more through the matrix at
// -0.75; a right impulse enters the lines inverted.
TEST(DelayCards, EchoDelayFirstEchoesThroughTheMatrix) {
  TFXHarness H("NewCardForEchoDelay");
  H.Set(4, 0);
  H.Set(5, 100);
  H.Set(7, 10);  // line 1: 440, line 2: 880, line 3: 1760
  for (Integer i : {10, 11, 12}) H.Set(i, 127);
  H.Impulse(1000, 1.0f, 0.0f);
  EXPECT_NEAR(H.Left[440], 1.0f, 1e-6f);
  EXPECT_NEAR(H.Left[880], -0.75f, 1e-6f);
  for (Integer n = 1; n < 1000; ++n)
    if (n != 440 && n != 880) {
      ASSERT_NEAR(H.Left[n], 0.0f, 1e-6f) << n;
    }

  TFXHarness R("NewCardForEchoDelay");
  R.Set(4, 0);
  R.Set(5, 100);
  R.Set(7, 10);
  R.Impulse(500, 0.0f, 1.0f);
  EXPECT_NEAR(R.Right[440], -64 * kStep, 1e-6f);
}

TEST(DelayCards, EchoDelayLengthChangesSilenceOnlyTheLinesThatChange) {
  TFXHarness H("NewCardForEchoDelay");
  H.Set(7, 10);
  H.Run(1000, [](Integer) { return std::pair<Single, Single>(0.5f, 0.5f); });
  auto* Card = dynamic_cast<FXEchoDelay1::TToneCellEffect*>(H.Card.get());
  ASSERT_NE(Card, nullptr);
  auto Loud = [](const TFXLine& L) {
    for (size_t n = 0; n < L.Left.size(); ++n)
      if (L.Left[n] != 0 || L.Right[n] != 0) return true;
    return false;
  };
  ASSERT_TRUE(Loud(Card->FLines[0]) && Loud(Card->FLines[1]) && Loud(Card->FLines[2]));
  H.Set(8, 300);  // Scale2 only
  H.Silence(1);
  EXPECT_TRUE(Loud(Card->FLines[0]));
  EXPECT_EQ(Card->FLines[1].Length, 1320);
  EXPECT_TRUE(Loud(Card->FLines[2]));
  H.Set(7, 20);
  H.Silence(1);
  EXPECT_EQ(Card->FLines[0].Length, 880);
  EXPECT_EQ(Card->FLines[2].Length, 3520);
}

// MultiDelay with no routing, centred pans and no sweep: four parallel
// feedback delays heard at 63/127 left and 64/127 right.
TEST(DelayCards, MultiDelayParallelLinesAtTheirLengthsAndPans) {
  TFXHarness H("NewCardForMultiDelay");
  H.Set(4, 0);
  H.Set(5, 100);
  for (int l = 0; l < 4; ++l) H.Set(7 + l, 10 * (l + 1));
  H.Impulse(4 * 440 * 2 + 10);
  const Single Fb = 64 * kStep;
  const Single Pan = 64 * kStep;
  for (Integer k = 1; k <= 8; ++k) {
    // Line l (length l x 440) has echoed k / l times at frame k x 440.
    double Sum = 0;
    for (Integer l = 1; l <= 4; ++l)
      if (k % l == 0) Sum += std::pow(double(Fb), double(k / l));
    EXPECT_NEAR(H.Left[k * 440], (1 - Pan) * Sum, 1e-5) << k;
    EXPECT_NEAR(H.Right[k * 440], Pan * Sum, 1e-5) << k;
  }
  EXPECT_EQ(H.Left[441], 0.0f);
}

TEST(DelayCards, MultiDelayRoutesOneLineIntoAnother) {
  TFXHarness H("NewCardForMultiDelay");
  H.Set(4, 0);
  H.Set(5, 100);
  H.Set(7, 10);   // line 1: 440
  H.Set(8, 25);   // line 2: 1100
  H.Set(9, 90);   // lines 3 and 4 far away
  H.Set(10, 90);
  H.Set(11, 0);   // line 1 holds nothing of its own
  H.Set(12, 127);
  H.Set(15, 0);   // line 1 hard left... its gain is 1 - 0
  H.Set(16, 0);
  H.Set(27, 1000);  // Dly1To2: line 2's output into line 1
  H.Impulse(1600);
  // Line 2 echoes at 1100; in that frame its cell is routed into line 1,
  // which sounds it 440 later, scaled by line 1's feedback 0: silence.
  EXPECT_NEAR(H.Left[1100], 1.0f, 1e-6f);
  EXPECT_NEAR(H.Left[1540], 0.0f, 1e-6f);
  H.Set(11, 127);
  const Integer Start = static_cast<Integer>(H.Left.size());
  H.Impulse(2 * 1100 + 500);
  // Now line 1 repeats its impulse every 440 frames and line 2's echo
  // joins it at 1100 + 440 = 1540 (the impulse's own repeats fall at
  // multiples of 440).
  EXPECT_NEAR(H.Left[Start + 440], 1.0f, 1e-5f);
  EXPECT_NEAR(H.Left[Start + 1540], 1.0f, 1e-5f);
}
