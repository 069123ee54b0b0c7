// The modulation cards against delays, rates and gains worked out from
// their parameters. A sine on the left and its cosine on the right read
// the delay a card applies at every frame: a tap D samples back gives the
// phase w(n - D) and unit amplitude; two taps averaged give their mean
// delay and the amplitude |cos(w (A - B) / 2)|.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "effects/modulation/choruses.h"
#include "effects/modulation/flangers.h"
#include "effects/modulation/phaser.h"
#include "effects/tests/fxharness.h"
#include "effects/tests/fxwav.h"
#include "rack/tests/testcards.h"

namespace {

constexpr double kModPi = std::numbers::pi;
constexpr Single kModStep = 0.007874016f;  // 1/127 as the cards use it

// 6.875 x 2^((note + 3) / 12): the frequency of a note row.
double NoteHz(double Note) { return 6.875 * std::pow(2.0, (Note + 3.0) / 12.0); }

struct TQuadrature {
  double W;  // radians per frame
  explicit TQuadrature(Integer Period) : W(2 * kModPi / Period) {}
  std::pair<Single, Single> operator()(Integer n) const {
    return {static_cast<Single>(std::sin(W * n)), static_cast<Single>(std::cos(W * n))};
  }
  // The delay (mean delay of two taps) at output frame n, in [0, period).
  double Delay(const TFXHarness& H, Integer n) const {
    const double Theta = std::atan2(H.Left[n], H.Right[n]);
    double D = std::fmod(W * n - Theta, 2 * kModPi);
    if (D < 0) D += 2 * kModPi;
    return D / W;
  }
  double Amplitude(const TFXHarness& H, Integer n) const { return std::hypot(H.Left[n], H.Right[n]); }
};

// Frequency of a sequence sampled once per block (Hz at 1000 blocks per
// second) from its upward crossings of Level.
double CrossingRate(const std::vector<double>& V, double Level, double PerSecond = 1000.0) {
  std::vector<size_t> Up;
  for (size_t i = 1; i < V.size(); ++i)
    if (V[i - 1] < Level && V[i] >= Level) Up.push_back(i);
  if (Up.size() < 2) return 0;
  return (Up.size() - 1) * PerSecond / static_cast<double>(Up.back() - Up.front());
}

// The value of every block's first frame.
template <class F>
std::vector<double> PerBlock(const TFXHarness& H, Integer From, F Of) {
  std::vector<double> V;
  for (Integer n = From; n < static_cast<Integer>(H.Left.size()); n += H.Frames()) V.push_back(Of(n));
  return V;
}

// A card set to pass only its processed signal, unfed back.
void WetOnly(TFXHarness& H, Integer DryRow, Integer WetRow, Integer FeedbackRow) {
  H.Set(DryRow, 0);
  H.Set(WetRow, 100);
  if (FeedbackRow >= 0) H.Set(FeedbackRow, 0);
}

}  // namespace

// ---- Flangers ---------------------------------------------------------------------

// Flanger: the tap sits (LFO + pi) x Amount beyond the minimum delay, so it
// sweeps between (pi - 1) and (pi + 1) x Amount, never down to 0.
// Flanger2: (LFO + 1) x Amount with the LFO at "LFO Amp" / 100.
TEST(FlangerCards, TheTapSweepsAtTheLfoRateAndDepth) {
  struct Case {
    const char* Factory;
    Integer MinDelayRow, FreqRow, AmountRow;
    Integer AmpRow, Amp;  // -1: no amplitude row
    double Low, High;     // the sweep beyond the minimum delay, in Amounts
  };
  const Case Cases[] = {
      {"NewCardForFlanger", 6, 9, 10, -1, 0, kModPi - 1, kModPi + 1},
      {"NewCardForFlanger2", 6, 10, 12, 11, 50, 0.5, 1.5},
      {"NewCardForFlanger2", 6, 10, 12, 11, 100, 0.0, 2.0},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Factory);
    TFXHarness H(C.Factory);
    WetOnly(H, 4, 5, 7);
    const Integer Amount = 60, Note = 0;  // 8.18 Hz
    H.Set(C.MinDelayRow, 2);              // 88 samples
    H.Set(C.FreqRow, Note);
    H.Set(C.AmountRow, Amount);
    if (C.AmpRow >= 0) H.Set(C.AmpRow, C.Amp);
    const TQuadrature Q(2048);
    H.Run(44100, Q);
    const auto D = PerBlock(H, 2000, [&](Integer n) { return Q.Delay(H, n) - 88.0; });
    const auto [Lo, Hi] = std::minmax_element(D.begin(), D.end());
    EXPECT_NEAR(*Lo, C.Low * Amount, 0.6);
    EXPECT_NEAR(*Hi, C.High * Amount, 0.6);
    EXPECT_NEAR(CrossingRate(D, (C.Low + C.High) / 2 * Amount), NoteHz(Note), 0.05 * NoteHz(Note));
    // One delay for the whole block: it moves in steps of a block.
    for (Integer n = 2200; n + 44 < 44100; n += 44 * 37)
      EXPECT_NEAR(Q.Delay(H, n + 43), Q.Delay(H, n), 1e-2) << n;
  }
}

// Flanger3: two whole-sample taps in opposite phase, their mean at the
// minimum delay plus half the depth, their distance the LFO x depth.
TEST(FlangerCards, Flanger3TapsSpreadByTheLfoAroundTheirMean) {
  TFXHarness H("NewCardForFlanger3");
  WetOnly(H, 4, 5, 9);
  H.Set(8, 2);    // 88 samples
  H.Set(10, 0);   // 8.18 Hz
  H.Set(11, 40);  // depth 400 samples
  const TQuadrature Q(1600);  // |cos(w (A - B) / 2)| falls to 0 at a distance of 800
  H.Run(44100, Q);
  const auto Mean = PerBlock(H, 2000, [&](Integer n) { return Q.Delay(H, n); });
  for (double M : Mean) ASSERT_NEAR(M, 88 + 200, 1.01);
  const auto Spread = PerBlock(H, 2000, [&](Integer n) {
    return 2 * std::acos(std::min(1.0, Q.Amplitude(H, n))) / Q.W;
  });
  const auto [Lo, Hi] = std::minmax_element(Spread.begin(), Spread.end());
  EXPECT_LT(*Lo, 3.0);
  EXPECT_NEAR(*Hi, 400.0, 3.0);
  // |A - B| peaks twice per LFO cycle.
  EXPECT_NEAR(CrossingRate(Spread, 200.0), 2 * NoteHz(0), 0.1 * NoteHz(0));
}

TEST(FlangerCards, FlangerByHandGlidesToThePosition) {
  TFXHarness H("NewCardForFlanger");
  WetOnly(H, 4, 5, 7);
  H.Set(6, 1);   // 44 samples
  H.Set(11, 0);  // manual
  H.Set(12, 5);
  const TQuadrature Q(4096);
  H.Run(44 * 800, Q);
  // 0.01 sample per block, from 0: 5 samples after 500 blocks, then held.
  EXPECT_NEAR(Q.Delay(H, 44 * 100), 44 + 1.0, 0.02);
  EXPECT_NEAR(Q.Delay(H, 44 * 300), 44 + 3.0, 0.02);
  EXPECT_NEAR(Q.Delay(H, 44 * 799), 44 + 5.0, 0.02);
}

// Flanger2's signs and its inverse tap: "Invert Dry" turns the delayed
// signal over, "Invert Wet" the direct one.
TEST(FlangerCards, Flanger2SignSwitchesAndInverseTap) {
  struct Case {
    Integer InvertDry, InvertWet, DryOut;
    Single DirectGain, DelayedGain;
  };
  const Case Cases[] = {{1, 0, 0, 0.0f, -0.65f}, {0, 1, 35, -0.35f, 0.65f}, {1, 1, 35, -0.35f, -0.65f}};
  for (const Case& C : Cases) {
    TFXHarness H("NewCardForFlanger2");
    H.Set(7, 0);
    H.Set(11, 0);  // LFO still: the tap at the minimum delay plus the amount
    H.Set(12, 0);
    H.Set(4, C.DryOut);
    H.Set(15, C.InvertDry);
    H.Set(16, C.InvertWet);
    H.Impulse(600);
    EXPECT_NEAR(H.Left[0], C.DirectGain, 1e-6f);
    EXPECT_NEAR(H.Left[6 * 44], C.DelayedGain, 1e-6f);
    EXPECT_EQ(H.Right, H.Left);
  }
  // "Shift" moves the right channel's tap by whole samples either way.
  for (Integer Shift : {100, -100}) {
    TFXHarness H("NewCardForFlanger2");
    WetOnly(H, 4, 5, 7);
    H.Set(11, 0);
    H.Set(12, 0);
    H.Set(13, Shift);
    H.Impulse(600);
    EXPECT_NEAR(H.Left[264], 1.0f, 1e-6f);
    EXPECT_NEAR(H.Right[264 - Shift], 1.0f, 1e-6f) << Shift;
  }
}

// "Add Inverse": the mean of the tap and its mirror, which keep their
// centre while they spread by the LFO.
TEST(FlangerCards, Flanger2InverseTapSpreadsAroundTheCentre) {
  TFXHarness H("NewCardForFlanger2");
  WetOnly(H, 4, 5, 7);
  H.Set(6, 2);     // 88 samples
  H.Set(10, 0);    // 8.18 Hz
  H.Set(11, 100);  // LFO at full amplitude
  H.Set(12, 50);   // taps at (1 +- LFO) x 50
  H.Set(14, 1);
  const TQuadrature Q(400);
  H.Run(44100, Q);
  const auto Mean = PerBlock(H, 2200, [&](Integer n) { return Q.Delay(H, n); });
  for (double M : Mean) ASSERT_NEAR(M, 88 + 50, 0.05);
  const auto Spread = PerBlock(H, 2200, [&](Integer n) {
    return 2 * std::acos(std::min(1.0, Q.Amplitude(H, n))) / Q.W;
  });
  const auto [Lo, Hi] = std::minmax_element(Spread.begin(), Spread.end());
  EXPECT_LT(*Lo, 3.0);
  EXPECT_NEAR(*Hi, 100.0, 0.5);
  EXPECT_NEAR(CrossingRate(Spread, 50.0), 2 * NoteHz(0), 0.1 * NoteHz(0));
}

TEST(FlangerCards, Flanger2LineStaysWithinItsLimit) {
  TFXHarness H("NewCardForFlanger2");
  H.Set(7, 127);
  H.Set(8, 127);
  H.Set(4, 200);
  H.Set(5, 200);
  H.Run(44100, [](Integer) { return std::pair<Single, Single>(50.0f, -50.0f); });
  auto* C = dynamic_cast<FXFlanger2::TToneCellEffect*>(H.Card.get());
  ASSERT_NE(C, nullptr);
  for (Single S : C->FDelayLeft) ASSERT_LE(std::fabs(S), 88.0f);
  for (Single S : C->FDelayRight) ASSERT_LE(std::fabs(S), 88.0f);
}

// Lengths in ticks use the song time the card holds; the card does not
// ask for the tempo, so a new one reaches it only when the unit, the
// length or the minimum delay is applied again.
TEST(FlangerCards, TickLengthsChangeOnlyWhenTheirRowsAreApplied) {
  TFXHarness H("NewCardForFlanger3", 44100, 2.0f);
  EXPECT_FALSE(H.Card->FWantsSongInfo) << "the rack's tempo message passes it by";
  WetOnly(H, 4, 5, 9);
  H.Set(11, 0);  // no sweep: both taps at the minimum delay
  H.Set(6, 1);   // ticks
  H.Set(7, 100);
  H.Set(8, 10);  // 10 ticks of 2 ms: 880 samples
  H.Impulse(1000);
  EXPECT_NEAR(H.Left[880], 1.0f, 1e-6f);
  H.SetMsPerTick(1.0f);
  Integer Start = static_cast<Integer>(H.Left.size());
  H.Impulse(1000);
  EXPECT_NEAR(H.Left[Start + 880], 1.0f, 1e-6f) << "a new song time alone changes nothing";
  H.Set(8, 10);
  H.Silence(9000);  // the line empties
  Start = static_cast<Integer>(H.Left.size());
  H.Impulse(1000);
  EXPECT_NEAR(H.Left[Start + 440], 1.0f, 1e-6f) << "applied again at 1 ms per tick";
  auto* C = dynamic_cast<FXChlanger1::TToneCellEffect*>(H.Card.get());
  ASSERT_NE(C, nullptr);
  EXPECT_EQ(C->FDelayLength, 4400) << "the line's length is worked out with it";
}

// A line that sleeps keeps what it holds: after waking, the echo of the
// sound from before the sleep comes after the same number of rendered
// blocks.
TEST(FlangerCards, SleepAndWakeKeepTheLine) {
  TFXHarness H("NewCardForFlanger3");
  WetOnly(H, 4, 5, 9);
  H.Set(11, 0);
  H.Set(8, 20);  // 20 blocks
  int Asleep = 0;
  const std::vector<int> Echo = H.SleepAndWake(5, 30, Asleep);
  EXPECT_EQ(Asleep, 5);
  ASSERT_EQ(Echo.size(), 1u);
  EXPECT_EQ(Echo[0], 21);
}

// ---- Choruses ---------------------------------------------------------------------

TEST(ChorusCards, ChorusTapSweepsAtTheLfoRateAndDepth) {
  TFXHarness H("NewCardForChorus");
  WetOnly(H, 4, 5, 8);
  for (Integer Row = 16; Row <= 21; ++Row) H.Set(Row, 0);  // all voices on the tap
  H.Set(9, 2);    // 88 samples
  H.Set(11, 0);   // 8.18 Hz
  H.Set(12, 50);  // (LFO + 1) x 50: 0..100
  const TQuadrature Q(2048);
  H.Run(44100, Q);
  const auto D = PerBlock(H, 2000, [&](Integer n) { return Q.Delay(H, n) - 88.0; });
  for (double V : D) ASSERT_NEAR(V, std::round(V), 1e-2) << "whole samples";
  const auto [Lo, Hi] = std::minmax_element(D.begin(), D.end());
  EXPECT_NEAR(*Lo, 0.0, 1.01);
  EXPECT_NEAR(*Hi, 100.0, 1.01);
  EXPECT_NEAR(CrossingRate(D, 50.0), NoteHz(0), 0.05 * NoteHz(0));
}

// Voice offsets are samples at 44.1 kHz: at 88.2 kHz "Voice3" -321 taps 642
// samples beyond the tap; "ShiftBy" moves the right channel.
TEST(ChorusCards, VoiceOffsetsScaleWithTheRate) {
  TFXHarness H("NewCardForChorus", 88200);
  WetOnly(H, 4, 5, 8);
  H.Set(11, -128);  // the LFO hardly moves
  H.Set(12, 1);     // (LFO + 1) x 1 rounds to 1
  for (Integer Row = 16; Row <= 21; ++Row) H.Set(Row, 0);
  H.Set(18, -321);
  H.Set(16, -30);
  H.Impulse(8000);
  const Integer Tap = 60 * 88 + 1;
  EXPECT_NEAR(H.Left[Tap], 5.0f / 6, 1e-6f);
  EXPECT_NEAR(H.Left[Tap + 642], 1.0f / 6, 1e-6f);
  EXPECT_NEAR(H.Right[Tap + 60], 5.0f / 6, 1e-6f);
  EXPECT_NEAR(H.Right[Tap + 60 + 642], 1.0f / 6, 1e-6f);
  EXPECT_NEAR(H.Energy(0, 8000), 2 * (25.0 + 1.0) / 36, 1e-5);
}

TEST(ChorusCards, ChorusSigns) {
  struct Case {
    Integer InvertDry, InvertWet, WetOut;
    Single Direct, Voices;
  };
  const Case Cases[] = {{0, 1, 0, -0.35f, 0.0f}, {1, 0, 65, 0.35f, -0.65f}};
  for (const Case& C : Cases) {
    TFXHarness H("NewCardForChorus");
    H.Set(8, 0);
    H.Set(12, 1);
    H.Set(11, -128);
    for (Integer Row = 16; Row <= 21; ++Row) H.Set(Row, 0);
    H.Set(5, C.WetOut);
    H.Set(13, C.InvertDry);
    H.Set(14, C.InvertWet);
    H.Impulse(3000);
    EXPECT_NEAR(H.Left[0], C.Direct, 1e-6f);
    EXPECT_NEAR(H.Left[60 * 44 + 1], C.Voices, 1e-6f);
  }
}

// Without input the Chorus either echoes its line, fading by the feedback
// at each pass ("Keep Data"), or falls silent at once.
TEST(ChorusCards, KeepDataEchoesTheLineWhileTheInputIsSilent) {
  for (Integer Keep : {1, 0}) {
    SCOPED_TRACE(Keep);
    TFXHarness H("NewCardForChorus");
    H.Set(15, Keep);
    H.Set(7, 10);  // a 10-ms line
    TTestSource Source(1, 0.5f, 0.5f);
    H.Card->FCardID = 2;
    Source.SetSampleRate(44100, 1);
    Prepare(Source);
    ASSERT_EQ(Link(Source, 0, *H.Card, 0), 0);
    for (int k = 0; k < 20; ++k) H.Card->ProcessBlock();
    auto* C = dynamic_cast<FXChorus1::TToneCellEffect*>(H.Card.get());
    const std::vector<Single> Line = C->FDelayLeft;
    const Integer Pos = C->FDelayPos;
    Source.Silent = true;
    std::vector<Single> Out;
    for (int k = 0; k < 20; ++k) {
      H.Card->ProcessBlock();
      const auto& B = H.Card->FOutputs[0].OutputSum->FBlock;
      for (size_t i = 0; i < B.size(); i += 2) Out.push_back(B[i]);
    }
    // Volume 64 and centred pan scale the card's output alike: compare
    // ratios and the line itself.
    ASSERT_EQ(C->FDelayLength, 440);
    const Single Fb = 64 * kModStep;
    for (Integer n = 0; n < 440; ++n) {
      const Integer Cell = (Pos + n) % 440;
      ASSERT_NEAR(C->FDelayLeft[Cell], Keep ? Line[Cell] * Fb * Fb : 0.0f, 1e-6f) << n;
      if (Keep && std::fabs(Out[n]) > 1e-3f) {
        ASSERT_NEAR(Out[n + 440] / Out[n], Fb, 1e-4f) << n;
      }
      if (!Keep) {
        ASSERT_EQ(Out[n], 0.0f);
      }
    }
    H.Card->DisconnectAll();
  }
}

// Chorus3: three taps at (sin(phase) + 1) x amount beyond the base delay,
// each phase moving 6.875 x 2^((speed - 125) / 12) / 10000 radians a block.
TEST(ChorusCards, Chorus3TapsFollowTheirSines) {
  TFXHarness H("NewCardForChorus3");
  WetOnly(H, 4, 5, -1);
  H.Set(6, 400);  // 40 samples
  for (Integer k = 0; k < 3; ++k) {
    H.Set(7 + k, 176);
    H.Set(10 + k, 300);  // 30 samples
  }
  const TQuadrature Q(1024);
  H.Run(44 * 400, Q);
  const double Speed = 6.875 * std::pow(2.0, 51 / 12.0) / 10000;
  EXPECT_NEAR(Speed * 1000 / (2 * kModPi), 2.082, 1e-3);
  for (Integer b = 10; b < 400; b += 7) {
    const double Expected = (std::sin(0.001 + Speed * b) + 1) * 30 + 40;
    ASSERT_NEAR(Q.Delay(H, 44 * b), Expected, 0.05) << b;
    ASSERT_NEAR(Q.Amplitude(H, 44 * b), 3.0, 0.01) << b;
  }
  // A negative amount reads ahead of the base delay, still inside the line.
  TFXHarness N("NewCardForChorus3");
  WetOnly(N, 4, 5, -1);
  N.Set(6, 100);
  N.Set(10, -1000);
  N.Run(44 * 400, Q);
  for (Single S : N.Left) ASSERT_TRUE(std::isfinite(S));
}

// Chorus2: the mix is handed over at once, depth and rate at the next
// block.
TEST(ChorusCards, Chorus2MixAtOnceModulationAtTheNextBlock) {
  TFXHarness H("NewCardForChorus2");
  H.Set(4, 0);
  H.Run(441, [](Integer n) { return std::pair<Single, Single>(std::sin(0.01f * n), 0.5f); });
  for (Integer n = 0; n < 441; ++n) ASSERT_EQ(H.Left[n], std::sin(0.01f * n)) << n;
  auto* C = dynamic_cast<FXSTKChorus::TToneCellEffect*>(H.Card.get());
  ASSERT_NE(C, nullptr);
  H.Set(5, 127);
  H.Set(6, 0);
  EXPECT_FLOAT_EQ(C->FBlocks.L.FModDepth, 5 * kModStep);
  H.Silence(44);
  EXPECT_FLOAT_EQ(C->FBlocks.L.FModDepth, 127 * kModStep);
  EXPECT_FLOAT_EQ(C->FBlocks.R.FMods[0].FFrequency, static_cast<Single>(NoteHz(0)));
}

// ---- Phaser -----------------------------------------------------------------------

// The defaults: the input less 0.65 of itself 64 samples back, a comb
// whose notches (gain 0.3) lie at multiples of rate / 64 and whose peaks
// (gain 1.0) halfway between.
TEST(PhaserCard, DefaultsAreAFixedCombWithNotchesAtRateOver64) {
  TFXHarness H("NewCardForPhaser");
  H.Impulse(200);
  EXPECT_NEAR(H.Left[0], 0.35f, 1e-6f);
  EXPECT_NEAR(H.Left[64], -0.65f, 1e-6f);
  EXPECT_NEAR(H.Energy(0, 200), 2 * (0.35 * 0.35 + 0.65 * 0.65), 1e-6);
  for (double Cycles : {1.0, 1.5, 3.0, 3.5}) {
    TFXHarness S("NewCardForPhaser");
    const double W = 2 * kModPi * Cycles / 64;
    S.Run(4410, [&](Integer n) {
      const Single X = static_cast<Single>(std::sin(W * n));
      return std::pair<Single, Single>(X, X);
    });
    double Peak = 0;
    for (Integer n = 2000; n < 4410; ++n) Peak = std::max(Peak, double(std::fabs(S.Left[n])));
    const bool Notch = Cycles == std::floor(Cycles);
    EXPECT_NEAR(Peak, Notch ? 0.3 : 1.0, 0.01) << Cycles << " cycles per 64 samples";
  }
}

TEST(PhaserCard, ManualTapsAndRepeats) {
  struct Case {
    Integer Amount, Repeat;
    std::vector<Integer> Taps;
  };
  const Case Cases[] = {{63, 0, {64}}, {64, 0, {64}}, {64, 2, {64, 64 + 166, 64 + 332}},
                        {9, 4, {10, 10 + 166, 10 + 332, 10 + 664, 10 + 88}}};
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Amount);
    TFXHarness H("NewCardForPhaser");
    WetOnly(H, 4, 5, -1);
    H.Set(12, 0);
    H.Set(9, 1);
    H.Set(10, C.Amount);
    H.Set(13, C.Repeat);
    H.Impulse(1000);
    std::vector<Integer> Seen;
    for (Integer n = 0; n < 1000; ++n)
      if (H.Left[n] != 0) Seen.push_back(n);
    std::vector<Integer> Want = C.Taps;
    std::sort(Want.begin(), Want.end());
    EXPECT_EQ(Seen, Want);
  }
}

// The sweep: the counter runs 0.01 a frame over the sweep length, while
// the tap moves (high - low) / length / samples-per-ms a frame from one
// bound, turning back to the other bound.
TEST(PhaserCard, AutoSweepMovesBetweenTheBounds) {
  TFXHarness H("NewCardForPhaser");
  WetOnly(H, 4, 5, -1);
  H.Set(12, 0);
  H.Set(10, 20);
  H.Set(11, 200);
  H.Set(7, 2);  // 88 samples: 8800 frames a direction
  const TQuadrature Q(2048);
  H.Run(20000, Q);
  const double Step = 180.0 / 88 / 44;
  const auto Tap = [&](Integer n) { return std::lround(Q.Delay(H, n)); };
  // The counter starts at 1: 100 frames down (a position below 1 taps 2
  // samples back), then up from the low bound.
  EXPECT_EQ(Tap(50), 2);
  EXPECT_NEAR(Tap(150), 20 + 50 * Step, 2.01);
  for (Integer n = 200; n < 8800; n += 500) {
    const double Position = 20 + (n - 99) * Step;
    ASSERT_NEAR(Tap(n), Position, 2.01) << n;
    ASSERT_EQ(Tap(n) % 2, 0) << n;
  }
  // After 8800 frames up, down from the high bound.
  EXPECT_NEAR(Tap(8900 + 100), 200 - (8900 + 100 - 8900) * Step, 2.01);
  EXPECT_NEAR(Tap(12000), 200 - (12000 - 8900) * Step, 2.5);
}

// Without input (until it sleeps) the phaser clears the start of its line
// and hands out silence.
TEST(PhaserCard, SilentInputClearsTheFirstBlockOfTheLine) {
  TFXHarness H("NewCardForPhaser");
  H.Run(44 * 10, [](Integer) { return std::pair<Single, Single>(0.5f, 0.5f); });
  auto* C = dynamic_cast<FXPhaser1::TToneCellEffect*>(H.Card.get());
  ASSERT_NE(C, nullptr);
  C->FInputPresent = false;
  H.Silence(44);
  for (Integer i = 0; i < 44; ++i) ASSERT_EQ(C->FDelayLeft[i], 0.0f);
  EXPECT_EQ(C->FDelayLeft[100], 0.5f);
  EXPECT_EQ(H.Energy(440, 484), 0.0);
}

// ---- AmpMod, PanMod, Surround -----------------------------------------------------

TEST(LevelCards, AmpModGainSwingsAroundTheBaseAtItsRate) {
  struct Case {
    Integer LfoAmp, Base;
    double Low, High;
  };
  const Case Cases[] = {{100, 100, 0.0, 2.0}, {0, 250, 2.5, 2.5}, {100, 0, -1.0, 1.0}, {50, 300, 2.5, 3.5}};
  for (const Case& C : Cases) {
    TFXHarness H("NewCardForAmpMod");
    H.Set(4, C.LfoAmp);
    H.Set(6, C.Base);
    H.Set(5, -12);  // 4.09 Hz
    H.Run(44 * 2000, [](Integer) { return std::pair<Single, Single>(1.0f, -0.5f); });
    const auto G = PerBlock(H, 0, [&](Integer n) { return double(H.Left[n]); });
    const auto [Lo, Hi] = std::minmax_element(G.begin(), G.end());
    EXPECT_NEAR(*Lo, C.Low, 2e-3);
    EXPECT_NEAR(*Hi, C.High, 2e-3);
    for (Integer n = 0; n < 44 * 2000; n += 97) ASSERT_FLOAT_EQ(H.Right[n], -0.5f * H.Left[n]);
    if (C.LfoAmp > 0) {
      EXPECT_NEAR(CrossingRate(G, C.Base * 0.01), NoteHz(-12), 0.03 * NoteHz(-12));
    }
  }
}

TEST(LevelCards, PanModScalesTheChannelsAroundTheCentre) {
  TFXHarness H("NewCardForPanMod");
  H.Set(6, 0);
  H.Run(440, [](Integer) { return std::pair<Single, Single>(1.0f, 1.0f); });
  EXPECT_NEAR(H.Left[200], 63.0f / 127, 1e-6f);
  EXPECT_NEAR(H.Right[200], 64.0f / 127, 1e-6f);
  // At the right edge with a full swing the left channel is silent for
  // half of each cycle, and the position never leaves 0..1.
  TFXHarness E("NewCardForPanMod");
  E.Set(7, 127);
  E.Set(6, 127);
  E.Set(5, -12);
  E.Run(44 * 2000, [](Integer) { return std::pair<Single, Single>(1.0f, 1.0f); });
  const auto L = PerBlock(E, 0, [&](Integer n) { return double(E.Left[n]); });
  const auto R = PerBlock(E, 0, [&](Integer n) { return double(E.Right[n]); });
  EXPECT_GE(std::count(L.begin(), L.end(), 0.0), static_cast<long>(L.size() * 48 / 100));
  for (size_t b = 0; b < L.size(); ++b) {
    ASSERT_GE(L[b], 0.0);
    ASSERT_LE(R[b], 1.0);
    ASSERT_NEAR(L[b] + R[b], 1.0, 1e-6);
  }
  // The rate: a small swing around the centre.
  TFXHarness F("NewCardForPanMod");
  F.Set(6, 30);
  F.Set(5, -12);
  F.Run(44 * 2000, [](Integer) { return std::pair<Single, Single>(1.0f, 1.0f); });
  const auto P = PerBlock(F, 0, [&](Integer n) { return double(F.Right[n]); });
  EXPECT_NEAR(CrossingRate(P, 64.0 / 127), NoteHz(-12), 0.03 * NoteHz(-12));
  const auto [Lo, Hi] = std::minmax_element(P.begin(), P.end());
  EXPECT_NEAR(*Hi - *Lo, 2 * 30.0 / 127, 1e-3);
}

// Surround: right = (Wet + Dry) x right input; left = Wet x (2y - x) +
// Dry x x, with y the low-passed left input: the input where the filter
// passes it, (Dry - Wet) x input where it stops it.
TEST(LevelCards, SurroundChannelMatrix) {
  struct Case {
    Integer Dry, Wet, Cutoff;
    double Hz;
    double LeftGain;
  };
  const Case Cases[] = {{35, 65, 16384, 50, 1.0}, {35, 65, 10, 5000, -0.3}, {-100, 100, 10, 5000, -2.0},
                        {-50, 0, 10, 5000, -0.5}, {150, -200, 16384, 50, -0.5}};
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Dry);
    TFXHarness H("NewCardForSurround");
    H.Set(4, C.Dry);
    H.Set(5, C.Wet);
    H.Set(7, C.Cutoff);
    const double W = 2 * kModPi * C.Hz / 44100;
    H.Run(44100 / 2, [&](Integer n) {
      const Single X = static_cast<Single>(std::sin(W * n));
      return std::pair<Single, Single>(X, 0.5f * X);
    });
    double PeakL = 0, PeakR = 0;
    for (Integer n = 44100 / 4; n < 44100 / 2; ++n) {
      PeakL = std::max(PeakL, double(std::fabs(H.Left[n])));
      PeakR = std::max(PeakR, double(std::fabs(H.Right[n])));
    }
    const double Sum = (C.Dry + C.Wet) * 0.01;
    EXPECT_NEAR(PeakR, std::fabs(0.5 * Sum), 1e-4);
    EXPECT_NEAR(PeakL, std::fabs(C.LeftGain), 0.03);
  }
}

// ---- Real material ----------------------------------------------------------------

// A spoken recording nobody here made, at its own rate of 48 kHz, through
// every card of the family with its defaults: nothing runs away, and the
// cards whose matrix is plain keep it on real sound.
TEST(ModulationCardsOnRealSound, SpeechAt48kHz) {
  const std::string Path = "/usr/share/sounds/alsa/Front_Center.wav";
  Integer Rate = 0, Channels = 0;
  const std::vector<Single> In = ReadWav16(Path, Rate, Channels);
  if (In.empty()) GTEST_SKIP() << Path << " is not installed";
  ASSERT_EQ(Rate, 48000);
  Single Peak = 0;
  for (Single X : In) Peak = std::max(Peak, std::fabs(X));
  ASSERT_GT(Peak, 0.05f);
  const Integer Frames = static_cast<Integer>(In.size());
  const auto Feed = [&](Integer n) {
    const Single X = n < Frames ? In[n] : 0.0f;
    return std::pair<Single, Single>(X, X);
  };
  for (const char* Factory :
       {"NewCardForFlanger", "NewCardForFlanger2", "NewCardForFlanger3", "NewCardForChorus", "NewCardForChorus2",
        "NewCardForChorus3", "NewCardForPhaser", "NewCardForAmpMod", "NewCardForPanMod", "NewCardForSurround",
        "NewCardForPitchShift", "NewCardForPitchShift2"}) {
    SCOPED_TRACE(Factory);
    TFXHarness H(Factory, Rate);
    ASSERT_EQ(H.Frames(), 48);
    H.Run(Frames, Feed);
    for (Integer n = 0; n < Frames; ++n) {
      ASSERT_TRUE(std::isfinite(H.Left[n]) && std::isfinite(H.Right[n])) << n;
      ASSERT_LE(std::fabs(H.Left[n]), 4 * Peak) << n;
      ASSERT_LE(std::fabs(H.Right[n]), 4 * Peak) << n;
    }
    const std::string F = Factory;
    if (F == "NewCardForSurround") {
      for (Integer n = 0; n < Frames; ++n) ASSERT_NEAR(H.Right[n], In[n], 1e-6f) << n;
    } else if (F == "NewCardForPanMod") {
      for (Integer n = 0; n < Frames; ++n) ASSERT_NEAR(H.Left[n] + H.Right[n], In[n], 1e-6f) << n;
    } else if (F == "NewCardForAmpMod") {
      // One gain a block, the same on both channels.
      for (Integer b = 0; b + 48 <= Frames; b += 48) {
        Integer Ref = -1;
        for (Integer n = b; n < b + 48; ++n)
          if (std::fabs(In[n]) > 0.01f) {
            if (Ref < 0) Ref = n;
            ASSERT_NEAR(H.Left[n] / In[n], H.Left[Ref] / In[Ref], 1e-4f) << n;
          }
      }
      EXPECT_EQ(H.Left, H.Right);
    }
  }
}
