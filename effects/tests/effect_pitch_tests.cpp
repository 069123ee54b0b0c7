// The pitch shifters move a sine by the interval of their rows: the
// frequency is read from the zero crossings once the shifter's lines have
// filled.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <string>

#include "effects/pitch/pitchshifters.h"
#include "effects/tests/fxharness.h"
#include "effects/tests/fxwav.h"

namespace {

constexpr double kPi = std::numbers::pi;

// Frequency from the upward zero crossings of S over [From, To): the rate
// over the median distance between crossings. A shifter's taps cross-fade
// now and then, and the crossings that span a fade are apart by other
// distances; within a tap every period is the shifted one.
double ZeroCrossingHz(const std::vector<Single>& S, Integer From, Integer To, double Rate = 44100) {
  std::vector<double> At, Gaps;
  for (Integer n = From + 1; n < To; ++n)
    if (S[n - 1] < 0 && S[n] >= 0) At.push_back((n - 1) + S[n - 1] / (S[n - 1] - S[n]));
  for (size_t i = 1; i < At.size(); ++i) Gaps.push_back(At[i] - At[i - 1]);
  if (Gaps.empty()) return 0;
  std::nth_element(Gaps.begin(), Gaps.begin() + Gaps.size() / 2, Gaps.end());
  return Rate / Gaps[Gaps.size() / 2];
}

void Sine(TFXHarness& H, Integer Frames, double Hz) {
  const double W = 2 * kPi * Hz / 44100;
  H.Run(Frames, [&](Integer n) {
    const Single X = static_cast<Single>(std::sin(W * n));
    return std::pair<Single, Single>(X, X);
  });
}

}  // namespace

TEST(PitchShiftCards, ShiftASineByTheInterval) {
  struct Case {
    const char* Factory;
    Integer CoarseRow, Coarse, FineRow, Fine;
    double Semitones;
  };
  // PitchShift's rows are hundredths of a semitone and cents, PitchShift2's
  // semitones and cents.
  const Case Cases[] = {
      {"NewCardForPitchShift", 6, 1200, 7, 0, 12},
      {"NewCardForPitchShift", 6, 1200, 7, -100, 11},
      {"NewCardForPitchShift", 6, 700, 7, 0, 7},
      {"NewCardForPitchShift", 6, -1200, 7, 0, -12},
      {"NewCardForPitchShift2", 5, 12, 6, 0, 12},
      {"NewCardForPitchShift2", 5, 7, 6, 0, 7},
      {"NewCardForPitchShift2", 5, -5, 6, -50, -5.5},
      {"NewCardForPitchShift2", 5, 0, 6, 0, 0},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(std::string(C.Factory) + " " + std::to_string(C.Semitones));
    TFXHarness H(C.Factory);
    if (C.CoarseRow == 6) {  // PitchShift: only the shifted signal
      H.Set(4, 0);
      H.Set(5, 100);
    } else {
      H.Set(4, 127);
    }
    H.Set(C.CoarseRow, C.Coarse);
    H.Set(C.FineRow, C.Fine);
    // Both shifters sum two taps of the same pitch a fixed distance apart
    // (1470 x |1 - ratio| and 500 samples) and jump them by whole multiples
    // of it: an input whose periods fit those distances keeps the taps in
    // phase, so every period of the output is the shifted one.
    const double In = C.CoarseRow == 6 ? 300 : 441;
    Sine(H, 44100, In);
    const double Want = In * std::pow(2.0, C.Semitones / 12);
    // The lines of both shifters are far shorter than the first 100 ms.
    EXPECT_NEAR(ZeroCrossingHz(H.Left, 4410, 44100), Want, 0.01 * Want);
    EXPECT_EQ(H.Right, H.Left);
  }
}

// The sweep is held within 15..100 Hz: 7 and 15 sound alike, as do 100 and
// 127.
TEST(PitchShiftCards, PitchShiftSweepFrequencyIsHeldInItsRange) {
  for (auto [A, B] : {std::pair<Integer, Integer>{7, 15}, {100, 127}}) {
    TFXHarness X("NewCardForPitchShift"), Y("NewCardForPitchShift");
    for (TFXHarness* H : {&X, &Y}) H->Set(6, 500);
    X.Set(8, A);
    Y.Set(8, B);
    Sine(X, 4410, 440);
    Sine(Y, 4410, 440);
    EXPECT_EQ(X.Left, Y.Left);
  }
}

// Unshifted, the STK shifter's taps stand still: the output mixes the
// input with the input 512 samples back.
TEST(PitchShiftCards, PitchShift2WithoutShiftMixesAFixedTap) {
  for (Integer Mix : {0, 64, 127}) {
    SCOPED_TRACE(Mix);
    TFXHarness H("NewCardForPitchShift2");
    H.Set(4, Mix);
    H.Silence(44);  // the ratio of 1 is taken at the start of a block
    H.Impulse(1000);
    const Single M = std::min(1.0f, Mix * 0.007874016f);
    EXPECT_NEAR(H.Left[44], 1 - M, 1e-6f);
    EXPECT_NEAR(H.Left[44 + 512], M, 1e-6f);
    EXPECT_NEAR(H.Energy(0, 1044), 2 * ((1 - M) * (1 - M) + M * M), 1e-5);
  }
}

TEST(PitchShiftCards, PitchShift2TakesANewRatioAtTheNextBlock) {
  TFXHarness H("NewCardForPitchShift2");
  auto* C = dynamic_cast<FXSTKPitShift::TToneCellEffect*>(H.Card.get());
  ASSERT_NE(C, nullptr);
  H.Silence(44);
  EXPECT_EQ(C->FBlocks.L.FRate, 0.0f);
  H.Set(5, 12);
  EXPECT_EQ(C->FBlocks.L.FRate, 0.0f) << "not within the current block";
  H.Silence(44);
  EXPECT_FLOAT_EQ(C->FBlocks.L.FRate, -1.0f);
  EXPECT_FLOAT_EQ(C->FBlocks.R.FRate, -1.0f);
}

// ---- Real material ----------------------------------------------------------------

namespace {

// Fundamental from the peak of the normalised autocorrelation over
// [From, To), between 60 Hz and 2 kHz, the peak placed between lags by a
// parabola.
double AutocorrelationHz(const std::vector<Single>& S, Integer From, Integer To, Integer Rate) {
  const Integer MinLag = Rate / 2000, MaxLag = Rate / 60;
  std::vector<double> C(static_cast<size_t>(MaxLag + 2), 0.0);
  for (Integer Lag = MinLag; Lag <= MaxLag + 1; ++Lag) {
    double Sum = 0, E0 = 0, E1 = 0;
    for (Integer n = From; n + Lag < To; ++n) {
      Sum += double(S[n]) * S[n + Lag];
      E0 += double(S[n]) * S[n];
      E1 += double(S[n + Lag]) * S[n + Lag];
    }
    C[static_cast<size_t>(Lag)] = E0 > 0 && E1 > 0 ? Sum / std::sqrt(E0 * E1) : 0;
  }
  Integer Best = MinLag + 1;
  for (Integer Lag = MinLag + 1; Lag <= MaxLag; ++Lag)
    if (C[Lag] > C[Best]) Best = Lag;
  const double A = C[Best - 1], B = C[Best], D = C[Best + 1];
  const double Den = A - 2 * B + D;
  const double Shift = Den != 0 ? 0.5 * (A - D) / Den : 0;
  return Rate / (Best + Shift);
}

}  // namespace

// A piano note that nobody here recorded, shifted up an octave and a fifth
// by both cards and by sox: the fundamentals agree.
TEST(PitchShiftCards, RealPianoNoteAgainstSox) {
  const std::string Path = "/usr/share/sounds/sound-icons/piano-3.wav";
  Integer Rate = 0, Channels = 0;
  const std::vector<Single> In = ReadWav16(Path, Rate, Channels);
  if (In.empty()) GTEST_SKIP() << Path << " is not installed";
  if (std::system("command -v sox > /dev/null 2>&1") != 0) GTEST_SKIP() << "sox is not installed";
  const Integer From = Rate / 10, To = Rate / 2;
  ASSERT_GT(static_cast<Integer>(In.size()), To);
  const double Original = AutocorrelationHz(In, From, To, Rate);
  EXPECT_GT(Original, 60.0);
  for (Integer Cents : {1200, 700}) {
    SCOPED_TRACE(Cents);
    const std::string Out = testing::TempDir() + "fxmod-sox-pitch.wav";
    const std::string Cmd = "sox -q -V0 '" + Path + "' '" + Out + "' pitch " + std::to_string(Cents);
    ASSERT_EQ(std::system(Cmd.c_str()), 0) << Cmd;
    Integer SoxRate = 0, SoxChannels = 0;
    const std::vector<Single> Sox = ReadWav16(Out, SoxRate, SoxChannels);
    ASSERT_EQ(SoxRate, Rate);
    const double Peer = AutocorrelationHz(Sox, From, To, Rate);
    const double Want = Original * std::pow(2.0, Cents / 1200.0);
    EXPECT_NEAR(Peer, Want, 0.03 * Want) << "sox";
    for (const char* Factory : {"NewCardForPitchShift", "NewCardForPitchShift2"}) {
      SCOPED_TRACE(Factory);
      TFXHarness H(Factory, Rate);
      const bool Stk = std::string(Factory) == "NewCardForPitchShift2";
      if (Stk) {
        H.Set(4, 127);
        H.Set(5, Cents / 100);
      } else {
        H.Set(4, 0);
        H.Set(5, 100);
        H.Set(6, Cents);
      }
      H.Run(static_cast<Integer>(In.size()), [&](Integer n) {
        const Single X = n < static_cast<Integer>(In.size()) ? In[n] : 0.0f;
        return std::pair<Single, Single>(X, X);
      });
      const double Ours = AutocorrelationHz(H.Left, From, To, Rate);
      EXPECT_NEAR(Ours, Peer, 0.03 * Peer);
    }
    std::remove(Out.c_str());
  }
}
