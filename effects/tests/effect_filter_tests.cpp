// The filter and equaliser cards against the magnitude responses of their
// analog prototypes mapped by the bilinear transform (|H| at the digital
// frequency F is the prototype's at Omega = tan(pi F / rate) over the
// prewarped cutoff), and the recursive tone cards against their recursions
// worked by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>

#include "effects/filters/eqcards.h"
#include "effects/filters/filtercards.h"
#include "effects/filters/rezfilters.h"
#include "effects/tests/fxharness.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// Omega of F for a bilinear design prewarped at F0.
double Omega(double F, double F0, double Rate) { return std::tan(kPi * F / Rate) / std::tan(kPi * F0 / Rate); }

// Two-pole prototypes with damping D: 1 / (s^2 + D s + 1) and s^2 / (...).
double LowPass2(double W, double D) { return 1.0 / std::hypot(1 - W * W, D * W); }
double HighPass2(double W, double D) { return W * W / std::hypot(1 - W * W, D * W); }

// A card with its dry path off and the wet at 1.
TFXHarness WetOnly(const char* Factory, Integer Rate) {
  TFXHarness H(Factory, Rate);
  H.Set(4, 0);
  H.Set(5, 100);
  return H;
}

}  // namespace

// "MultiFilter" with the library's two-pole Butterworth low-pass (type 2)
// and high-pass (type 3); their cutoff is given on a 44.1 kHz scale and
// stretched to the card's Nyquist.
TEST(FilterCards, MultiFilterButterworthResponses) {
  for (Integer Rate : {44100, 48000}) {
    for (Integer Type : {2, 3}) {
      for (double F : {200.0, 1000.0, 3000.0, 9000.0}) {
        SCOPED_TRACE(testing::Message() << Rate << " Hz, type " << Type << ", " << F << " Hz");
        TFXHarness H = WetOnly("NewCardForMultiFilter", Rate);
        H.Set(6, Type);
        H.Set(7, 2000);
        const double F0 = 2000.0 * (Rate / 2) / 22050.0;
        const double W = Omega(F, F0, Rate);
        const double Want = Type == 2 ? LowPass2(W, std::sqrt(2.0)) : HighPass2(W, std::sqrt(2.0));
        EXPECT_NEAR(SineGain(H, F), Want, 0.01 * Want + 1e-4);
      }
    }
  }
}

TEST(FilterCards, MultiFilterMixesDryAndWetAndPassesQToItsFilter) {
  TFXHarness H("NewCardForMultiFilter");
  H.Set(4, 100);
  H.Set(5, 0);
  H.Run(100, [](Integer n) { return std::pair<Single, Single>(std::sin(0.3f * n), -0.5f); });
  for (Integer n = 0; n < 100; ++n) {
    ASSERT_FLOAT_EQ(H.Left[n], std::sin(0.3f * n));
    ASSERT_FLOAT_EQ(H.Right[n], -0.5f);
  }
  // Q and Bandwidth 1 reach the filter as its lower clamp.
  auto* C = dynamic_cast<FXMultiFilter1::TToneCellEffect*>(H.Card.get());
  ASSERT_NE(C, nullptr);
  H.Set(6, 20);
  EXPECT_FLOAT_EQ(C->FFilterL.Filter()->FResonance, 0.001f);
  EXPECT_FLOAT_EQ(C->FFilterR.Filter()->FBandwidth, 0.001f);
  H.Set(8, 500);
  EXPECT_FLOAT_EQ(C->FFilterR.Filter()->FResonance, 0.5f) << "kept over a type change and set on both";
}

// "BWFilter": the low-pass is designed on the cutoff mirrored at Nyquist,
// held within [50, Nyquist - 20 x samples per ms], so its cutoff cannot
// fall below 880 Hz at 44.1 kHz (960 Hz at 48 kHz); the damping is
// 1.3 - Q / 1000.
TEST(FilterCards, BWFilterLowAndHighPassResponses) {
  struct Case {
    Integer Rate, Type, Cutoff, Q;
    double F0;  // the cutoff the card uses
  };
  const Case Cases[] = {
      {44100, 0, 2000, 100, 2000}, {48000, 0, 2000, 100, 2000}, {44100, 0, 522, 100, 880},
      {48000, 0, 522, 100, 960},   {44100, 0, 3000, 1000, 3000}, {44100, 1, 1500, 100, 1500},
      {48000, 1, 1500, 600, 1500}, {44100, 1, 10, 100, 25},
  };
  for (const Case& C : Cases) {
    for (double F : {300.0, C.F0, 6000.0}) {
      SCOPED_TRACE(testing::Message() << C.Rate << " Hz, type " << C.Type << ", cutoff " << C.Cutoff << ", Q "
                                      << C.Q << ", at " << F);
      TFXHarness H = WetOnly("NewCardForBWFilter", C.Rate);
      H.Set(6, C.Type);
      H.Set(7, C.Cutoff);
      H.Set(8, C.Q);
      const double D = 1.3 - C.Q * 0.001;
      const double W = Omega(std::round(F), C.F0, C.Rate);
      const double Want = C.Type == 0 ? LowPass2(W, D) : HighPass2(W, D);
      EXPECT_NEAR(SineGain(H, std::round(F)), Want, 0.01 * Want + 1e-4);
    }
  }
}

// The sweep's phase moves once per block by 6.875 x 2^((ModSpd - 125) / 12)
// over the control rate and wraps at 100; without depth it stays put.
TEST(FilterCards, BWFilterSweepAdvancesOncePerBlockAndWrapsAtAHundred) {
  TFXHarness H("NewCardForBWFilter");
  auto* C = dynamic_cast<FXButterworthFilter1::TTCReverb3*>(H.Card.get());
  ASSERT_NE(C, nullptr);
  const float Step = 6.875f * std::exp2(51.0f / 12.0f) / 10000.0f;  // ModSpd 176
  EXPECT_NEAR(C->FLfoStep, Step, 1e-7f);
  EXPECT_NEAR(Step, 0.013081f, 1e-5f);
  H.Silence(10 * H.Frames());
  EXPECT_FLOAT_EQ(C->FLfoPhase, 0.001f) << "ModAmt 0 runs no sweep";
  H.Set(9, 500);
  H.Set(10, 212);  // the fastest: about 1.03 radians per block
  const float Fast = 6.875f * std::exp2(87.0f / 12.0f) / 10000.0f;
  float Phase = 0.001f;
  for (int b = 0; b < 300; ++b) {
    H.Silence(H.Frames());
    Phase += Fast;
    if (Phase > 100) Phase -= 100;
    ASSERT_NEAR(C->FLfoPhase, Phase, 1e-3f) << "block " << b;
  }
  EXPECT_LT(C->FLfoPhase, 100.0f);
}

// "RKFilter": an input beyond +-0.999 is clamped, and the clamped value is
// also the dry signal; the bounce level walks from 12 toward Bounce / 12
// in steps of 0.0005 per frame.
TEST(FilterCards, RKFilterClampsItsInputAndWalksItsBounceLevel) {
  TFXHarness H("NewCardForRKFilter");
  H.Set(4, 100);
  H.Set(5, 0);
  H.Run(64, [](Integer n) { return std::pair<Single, Single>(n % 2 ? 1.5f : 0.5f, -3.0f); });
  for (Integer n = 0; n < 64; ++n) {
    ASSERT_FLOAT_EQ(H.Left[n], n % 2 ? 0.999f : 0.5f);
    ASSERT_FLOAT_EQ(H.Right[n], -0.999f);
  }
  auto* C = dynamic_cast<FXRKFilter1::TToneCellEffect*>(H.Card.get());
  ASSERT_NE(C, nullptr);
  TFXHarness Fresh("NewCardForRKFilter");
  auto* F = dynamic_cast<FXRKFilter1::TToneCellEffect*>(Fresh.Card.get());
  EXPECT_FLOAT_EQ(F->FBounceLevel, 12.0f);
  Fresh.Silence(8000);
  EXPECT_NEAR(F->FBounceLevel, 12.0f - 8000 * 0.0005f, 0.01f);
  Fresh.Silence(8000 + 2000);
  EXPECT_NEAR(F->FBounceLevel, 4.0f, 0.001f) << "settled after 16000 frames";
}

// Its four stages low-pass: with the defaults a low tone passes far more
// than a high one, at either rate (the step gain follows the rate), and
// noise at full scale stays finite.
TEST(FilterCards, RKFilterLowPassesAtEitherRate) {
  for (Integer Rate : {44100, 48000}) {
    SCOPED_TRACE(Rate);
    TFXHarness Low = WetOnly("NewCardForRKFilter", Rate);
    Low.Set(6, 1024);
    TFXHarness High = WetOnly("NewCardForRKFilter", Rate);
    High.Set(6, 1024);
    const double GLow = SineGain(Low, 100), GHigh = SineGain(High, 8000);
    EXPECT_GT(GLow, 20 * GHigh);
    auto* C = dynamic_cast<FXRKFilter1::TToneCellEffect*>(Low.Card.get());
    // Cutoff 1024: c = 12 x 4 = 48; e = c / 8 x 44100 / rate.
    EXPECT_NEAR(C->FStepGain, 6.0 * 44100 / Rate, 1e-4);
    unsigned Seed = 3;
    TFXHarness N("NewCardForRKFilter", Rate);
    N.Set(7, 4096);
    N.Run(20000, [&](Integer) {
      Seed = Seed * 1664525u + 1013904223u;
      const Single X = static_cast<Single>(Seed >> 8) / 8388608.0f - 1.0f;
      return std::pair<Single, Single>(X, -X);
    });
    for (Single S : N.Left) ASSERT_TRUE(std::isfinite(S));
  }
}

// "RezFilter2" at its defaults and a unit impulse, worked from the
// recursion: y0 = 1 + C1, y1 = y0 (C1 + C2), y2 = y1 (C1 + C2) + y0 (C3 - C2).
TEST(FilterCards, RezFilter2ImpulseFromItsRecursion) {
  TFXHarness H("NewCardForRezFilter2");
  H.Impulse(4);
  const double C1 = 34 / 300.0, C2 = 350 / 288.0, C3 = 655 / 3628.0;
  const double Wet = 65 / 127.0, Dry = 35 / 127.0;
  const double Y0 = 1 + C1, Y1 = Y0 * (C1 + C2), Y2 = Y1 * (C1 + C2) + Y0 * (C3 - C2);
  EXPECT_NEAR(H.Left[0], Y0 * Wet + Dry, 1e-5);
  EXPECT_NEAR(H.Left[0], 0.8454, 1e-4);
  EXPECT_NEAR(H.Left[1], Y1 * Wet, 1e-5);
  EXPECT_NEAR(H.Left[2], Y2 * Wet, 1e-5);
  EXPECT_EQ(H.Left, H.Right);
}

// "RezFilter" likewise: y0 = 1 + P1, y1 = y0 (P1 + P2), y2 = y1 (P1 + P2) +
// y0 (P3 - P2); and every output beyond +-100 is held there before it
// enters the history.
TEST(FilterCards, RezFilterImpulseAndItsLimit) {
  TFXHarness H("NewCardForRezFilter");
  H.Impulse(3);
  const double P1 = 237 / 300.0, P2 = 160 / 144.0, P3 = 900 / 10000.0;
  const double Y0 = 1 + P1, Y1 = Y0 * (P1 + P2), Y2 = Y1 * (P1 + P2) + Y0 * (P3 - P2);
  EXPECT_NEAR(H.Left[0], Y0 * 0.65 + 0.35, 1e-5);
  EXPECT_NEAR(H.Left[1], Y1 * 0.65, 1e-5);
  EXPECT_NEAR(H.Left[2], Y2 * 0.65, 1e-5);

  for (const char* Factory : {"NewCardForRezFilter", "NewCardForRezFilter2"}) {
    SCOPED_TRACE(Factory);
    TFXHarness L(Factory);
    L.Run(200, [](Integer) { return std::pair<Single, Single>(1000.0f, -1000.0f); });
    const double Wet = L.Card->FWetLevel, Dry = L.Card->FDryLevel;
    for (Integer n = 0; n < 200; ++n) {
      ASSERT_LE(L.Left[n], 100 * Wet + 1000 * Dry + 1e-3);
      ASSERT_GE(L.Right[n], -100 * Wet - 1000 * Dry - 1e-3);
    }
    EXPECT_NEAR(L.Left[0], 100 * Wet + 1000 * Dry, 1e-3);
  }
}

// A block without input signal stays silent and freezes the histories:
// the next signal continues where the last one left off. The equalisers
// keep their histories the same way.
TEST(FilterCards, BlocksWithoutInputFreezeTheHistories) {
  for (const char* Factory : {"NewCardForRezFilter", "NewCardForRezFilter2", "NewCardForThreeBandEQ",
                              "NewCardForFiveBandEQ"}) {
    SCOPED_TRACE(Factory);
    TFXHarness Gap(Factory), Plain(Factory);
    if (std::string(Factory) == "NewCardForThreeBandEQ") {
      Gap.Set(7, 400);
      Plain.Set(7, 400);
    }
    auto Tone = [](Integer n) { return std::pair<Single, Single>(0.3f * std::sin(0.05f * n), 0.2f); };
    const Integer N = Gap.Frames();
    Gap.Run(N, Tone);
    Plain.Run(N, Tone);
    Gap.InputPresent = false;
    Gap.Run(N, [](Integer) { return std::pair<Single, Single>(0.5f, 0.5f); });
    for (Integer n = N; n < 2 * N; ++n) ASSERT_EQ(Gap.Left[n], 0.0f);
    Gap.InputPresent = true;
    const Integer Offset = N;
    Gap.Run(3 * N, [&](Integer n) { return Tone(n - Offset); });
    Plain.Run(3 * N, Tone);
    for (Integer n = 0; n < 3 * N; ++n) ASSERT_FLOAT_EQ(Gap.Left[2 * N + n], Plain.Left[N + n]) << n;
  }
}

// "3BandEQ": H(s) = (Low + Mid s / W + High s^2) / (1 + s / W + s^2) with
// the gains 2^(level / 6), level = row / 68, W = 1 - Q / 1000 and the
// centre at most rate / 2.01.
TEST(EqualiserCards, ThreeBandResponse) {
  struct Case {
    Integer Rate, Low, Mid, High, Frequency, Q;
  };
  const Case Cases[] = {
      {44100, 408, -408, 204, 1000, 300}, {48000, 408, -408, 204, 1000, 300}, {44100, -1024, 1024, 0, 3000, 800},
      {48000, 0, 612, -612, 500, 100},    {44100, 204, -204, 0, 32767, 300},
  };
  for (const Case& C : Cases) {
    const double L = std::exp2(C.Low / 68.0 / 6), M = std::exp2(C.Mid / 68.0 / 6), Hi = std::exp2(C.High / 68.0 / 6);
    const double W = 1 - C.Q * 0.001;
    const double F0 = std::min<double>(C.Frequency, C.Rate / 2.01);
    for (double F : {40.0, 300.0, std::round(std::min(F0, 15000.0)), 5000.0, 15000.0}) {
      SCOPED_TRACE(testing::Message() << C.Rate << " Hz, centre " << C.Frequency << ", at " << F);
      TFXHarness H = WetOnly("NewCardForThreeBandEQ", C.Rate);
      H.Set(6, C.Low);
      H.Set(7, C.Mid);
      H.Set(8, C.High);
      H.Set(9, C.Frequency);
      H.Set(10, C.Q);
      const std::complex<double> S(0, Omega(F, F0, C.Rate));
      const double Want = std::abs((L + M * S / W + Hi * S * S) / (1.0 + S / W + S * S));
      EXPECT_NEAR(SineGain(H, F), Want, 0.01 * Want + 1e-4);
    }
  }
}

TEST(EqualiserCards, ThreeBandFlatPassesTheInputAndTinyOutputsAreZero) {
  TFXHarness H("NewCardForThreeBandEQ");
  H.Run(500, [](Integer n) { return std::pair<Single, Single>(0.5f * std::sin(0.1f * n), 0.25f); });
  for (Integer n = 100; n < 500; ++n) {
    ASSERT_NEAR(H.Left[n], 0.5f * std::sin(0.1f * n), 1e-5f);
    ASSERT_NEAR(H.Right[n], 0.25f, 1e-5f);
  }
  // A decaying tail ends in exact zeros.
  H.Set(7, 1024);
  H.Impulse(5000);
  for (Integer n = 5500 - 200; n < 5500; ++n) ASSERT_EQ(H.Left[n], 0.0f);
  TFXHarness T("NewCardForThreeBandEQ");
  T.Run(100, [](Integer) { return std::pair<Single, Single>(5e-8f, -5e-8f); });
  for (Single S : T.Left) ASSERT_EQ(S, 0.0f);
}

// "5BandEQ": each band is the cookbook band-pass with peak gain 12 at its
// centre, Q = sin w0 / (2 alpha) with alpha = sin w0 sinh(ln 2 / 2 x BW x
// w0 / sin w0); the five add up at a fifth of the wet level. A band of
// bandwidth 0 is silent.
TEST(EqualiserCards, FiveBandBandPassResponses) {
  const double Centres[5] = {100, 300, 1000, 3000, 10000};
  for (Integer Rate : {44100, 48000}) {
    for (int Band = 0; Band < 5; ++Band) {
      for (Integer Width : {128, 512}) {
        TFXHarness H = WetOnly("NewCardForFiveBandEQ", Rate);
        for (int b = 0; b < 5; ++b) H.Set(6 + b, b == Band ? Width : 0);
        const double F0 = Centres[Band];
        const double W0 = 2 * kPi * F0 / Rate, BW = Width / 512.0;
        const double Alpha = std::sin(W0) * std::sinh(std::log(2.0) / 2 * BW * W0 / std::sin(W0));
        const double Q = std::sin(W0) / (2 * Alpha);
        for (double F : {F0 / 2, F0, std::min(F0 * 2, 20000.0)}) {
          SCOPED_TRACE(testing::Message() << Rate << " Hz, band " << F0 << ", width " << Width << ", at " << F);
          const double Om = Omega(F, F0, Rate);
          const double Want = 0.2 * 12 * (Om / Q) / std::hypot(1 - Om * Om, Om / Q);
          EXPECT_NEAR(SineGain(H, F, 0.25f, F0 < 200 ? 22050 : 4410), Want, 0.01 * Want + 1e-4);
        }
      }
    }
  }
  TFXHarness Silent = WetOnly("NewCardForFiveBandEQ", 44100);
  for (int b = 0; b < 5; ++b) Silent.Set(6 + b, 0);
  Silent.Run(2000, [](Integer n) { return std::pair<Single, Single>(std::sin(0.1f * n), 0.5f); });
  for (Single S : Silent.Left) ASSERT_EQ(S, 0.0f);
  // Inputs below 1e-7 count as silence, in the dry part too.
  TFXHarness Tiny("NewCardForFiveBandEQ");
  Tiny.Run(100, [](Integer) { return std::pair<Single, Single>(5e-8f, 0.0f); });
  for (Single S : Tiny.Left) ASSERT_EQ(S, 0.0f);
}
