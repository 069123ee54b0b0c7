// The dynamics cards against their curves and gate and envelope timings
// worked out from the rows, and the multiplexer as a bus in a small graph
// of cards.
#include <gtest/gtest.h>

#include <cmath>

#include "effects/dynamics/dynamicscards.h"
#include "effects/tests/fxharness.h"
#include "rack/tests/testcards.h"

namespace {

// Interleaved output sample n (left at even n).
Single Sample(const TFXHarness& H, Integer n) { return n % 2 ? H.Right[n / 2] : H.Left[n / 2]; }

// A compressor whose curve is y = x (level 1, factor 1, the function x).
TFXHarness PlainCompressor() {
  TFXHarness H("NewCardForCompressor");
  H.Set(4, 100);
  H.Set(5, 1);
  H.Set(6, 5);
  return H;
}

}  // namespace

// y = (|x| / factor)^(1 - level) x factor x f(x) x sign, gate open (both
// thresholds at 0.01, every |y| above them).
TEST(DynamicsCards, CompressorCurve) {
  struct Case {
    Integer Level, Factor, Function, Invert;
  };
  const Case Cases[] = {{64, 128, 0, 0}, {100, 3, 0, 0}, {0, 50, 5, 1}, {30, 2, 1, 0},
                        {50, 8, 2, 1},   {80, 1, 3, 0},  {64, 128, 4, 0}, {150, 2, 5, 0}};
  for (const Case& C : Cases) {
    for (Single X : {0.05f, -0.2f, 0.6f}) {
      SCOPED_TRACE(testing::Message() << "level " << C.Level << " factor " << C.Factor << " function " << C.Function
                                      << " invert " << C.Invert << " x " << X);
      TFXHarness H("NewCardForCompressor");
      const Integer Rows[4] = {C.Level, C.Factor, C.Function, C.Invert};
      for (int r = 0; r < 4; ++r) H.Set(4 + r, Rows[r]);
      H.Set(11, 1);
      H.Set(12, 1);
      const double Fs[6] = {std::sin(X), std::sinh(X), std::tan(X), std::atan(X), -X, X};
      const double Want = std::pow(std::fabs(X) / C.Factor, 1 - C.Level * 0.01) * C.Factor * Fs[C.Function] *
                          (C.Invert ? -1 : 1);
      if (std::fabs(Want) <= 0.011) continue;  // the gate would close on it
      H.Run(50, [X](Integer) { return std::pair<Single, Single>(X, X); });
      EXPECT_NEAR(H.Left.back(), Want, 1e-5 + 1e-5 * std::fabs(Want));
      EXPECT_EQ(H.Left.back(), H.Right.back());
    }
  }
  // Silence stays silence, a level above 100 included.
  TFXHarness Z("NewCardForCompressor");
  Z.Set(4, 300);
  Z.Silence(100);
  for (Single S : Z.Left) ASSERT_EQ(S, 0.0f);
}

// Below both thresholds the open gate holds for "Hold" + 1 interleaved
// samples, then falls by 1 / "Release" per sample and closes below 0.
TEST(DynamicsCards, CompressorGateHoldsThenReleases) {
  TFXHarness H = PlainCompressor();
  const Single X = 0.05f;  // below 0.16 and 0.32
  auto* C = dynamic_cast<FXCompressor1::TToneCellEffect*>(H.Card.get());
  H.Run(1000, [X](Integer) { return std::pair<Single, Single>(X, X); });
  EXPECT_EQ(C->FGateState, FXCompressor1::kGateClosing);
  H.Run(2600, [X](Integer) { return std::pair<Single, Single>(X, X); });
  EXPECT_EQ(C->FGateState, FXCompressor1::kGateClosed);
  for (Integer n = 0; n < 7200; ++n) {
    double G = n < 512 ? 1.0 : 1.0 - (n - 511) / 4400.0;
    if (G < 0) G = 0;
    ASSERT_NEAR(Sample(H, n), X * G, 2e-5) << n;
  }
  EXPECT_EQ(Sample(H, 4920), 0.0f) << "closed after 512 + 4400 samples";
  // From closed, the gate opens only after more than 20 samples above the
  // off threshold, then rises by 1 / "Attack" per sample.
  const Single Loud = 0.5f;
  const Integer From = static_cast<Integer>(2 * H.Left.size());
  H.Run(400, [Loud](Integer) { return std::pair<Single, Single>(Loud, Loud); });
  for (Integer k = 0; k < 800; ++k) {
    const double G = k < 20 ? 0.0 : std::min(1.0, (k - 19) / 440.0);
    ASSERT_NEAR(Sample(H, From + k), Loud * G, 5e-5) << k;
  }
  // "Release" 1: the gain drops to 0 as soon as the gate starts closing
  // and the gate is closed a sample later.
  TFXHarness R = PlainCompressor();
  R.Set(9, 1);
  R.Run(300, [X](Integer) { return std::pair<Single, Single>(X, X); });
  auto* RC = dynamic_cast<FXCompressor1::TToneCellEffect*>(R.Card.get());
  EXPECT_EQ(Sample(R, 511), X);
  EXPECT_EQ(Sample(R, 512), 0.0f);
  EXPECT_EQ(RC->FGateState, FXCompressor1::kGateClosed);
  // The default "Release" lies past the end of its range and is used as it is.
  EXPECT_EQ(C->FRelease, 4400);
}

// A steady |y| between the thresholds leaves the open state after "Hold" +
// 1 samples and then swings between closing and opening on every sample,
// the gain staying within 1 / "Release" of 1 (after the first swing).
TEST(DynamicsCards, CompressorGateBetweenItsThresholdsStaysNearlyOpen) {
  TFXHarness H = PlainCompressor();
  const Single X = 0.2f;  // above 0.16, below 0.32
  H.Run(2000, [X](Integer) { return std::pair<Single, Single>(X, X); });
  for (Integer n = 0; n < 4000; ++n) {
    const double G = Sample(H, n) / X;
    ASSERT_LE(G, 1.0 + 1e-6) << n;
    ASSERT_GE(G, 1.0 - (n < 520 ? 4.0 : 1.0) / 4400 - 1e-6) << n;
  }
  EXPECT_LT(Sample(H, 513), X) << "the gate left the open state";
  auto* C = dynamic_cast<FXCompressor1::TToneCellEffect*>(H.Card.get());
  const Byte Before = C->FGateState;
  H.Run(H.Frames(), [X](Integer) { return std::pair<Single, Single>(X, X); });
  EXPECT_TRUE(Before == FXCompressor1::kGateClosing || Before == FXCompressor1::kGateOpening);
  EXPECT_TRUE(C->FGateState == FXCompressor1::kGateClosing || C->FGateState == FXCompressor1::kGateOpening);
}

TEST(DynamicsCards, CompressorNamesItsFunctions) {
  TFXHarness H("NewCardForCompressor");
  const char* Names[7] = {"Sin", "SinH", "Tan", "ArcTan", "Invert", "None", "None"};
  for (Integer V = 0; V < 7; ++V) {
    TCardText T;
    H.Card->GetParameterText(2, 6, V, T);
    EXPECT_EQ(T.Str(), Names[V]) << V;
  }
  TCardText Hold, Unknown;
  H.Card->GetParameterText(2, 8, 512, Hold);
  EXPECT_EQ(Hold.Str(), "512.00 ms") << "by the row's display kind";
  H.Card->GetParameterText(2, 99, 1, Unknown);
  EXPECT_EQ(Unknown.Str(), "Unknown");
}

// Above the threshold the envelope ramps from 0 to 1 over "Attack" ms;
// fully limited the gain is (1 - ratio) x gain in mode 0 and 0.5 x gain in
// mode 1; below it, gain and (ratio + 0.5) x gain.
TEST(DynamicsCards, LimiterStaticCurveAndAttack) {
  struct Case {
    Integer Rate, Ratio, Gain, Mode, Attack;
  };
  const Case Cases[] = {{44100, 50, 10, 0, 10}, {48000, 50, 10, 0, 10}, {44100, 80, 100, 0, 5},
                        {44100, 30, 200, 1, 20}, {48000, 0, 50, 2, 3}};
  for (const Case& C : Cases) {
    SCOPED_TRACE(testing::Message() << C.Rate << " Hz ratio " << C.Ratio << " mode " << C.Mode);
    const double Ratio = C.Ratio * 0.01, Gain = C.Gain * 0.01;
    const Integer Length = C.Attack * (C.Rate / 1000);
    auto G = [&](double Env) { return (C.Mode == 1 ? (1 - Env) * Ratio + 0.5 : 1 - Env * Ratio) * Gain; };
    TFXHarness Quiet("NewCardForLimiter", C.Rate);
    Quiet.Set(7, C.Ratio);
    Quiet.Set(11, C.Gain);
    Quiet.Set(12, C.Mode);
    Quiet.Run(500, [](Integer) { return std::pair<Single, Single>(0.3f, -0.2f); });
    EXPECT_NEAR(Quiet.Left.back(), 0.3 * G(0), 1e-6);
    EXPECT_NEAR(Quiet.Right.back(), -0.2 * G(0), 1e-6);

    TFXHarness Loud("NewCardForLimiter", C.Rate);
    Loud.Set(7, C.Ratio);
    Loud.Set(8, C.Attack);
    Loud.Set(11, C.Gain);
    Loud.Set(12, C.Mode);
    Loud.Run(Length + 500, [](Integer) { return std::pair<Single, Single>(0.8f, 0.6f); });
    for (Integer f = 0; f < Length + 500; ++f) {
      const double Env = f == 0 ? 0 : std::min(1.0, (f - 1) / double(Length));
      ASSERT_NEAR(Loud.Left[f], 0.8 * G(Env), 1e-5) << f;
    }
    EXPECT_NEAR(Loud.Right.back(), 0.6 * G(1), 1e-6);
  }
  TFXHarness D("NewCardForLimiter");
  D.Run(1000, [](Integer) { return std::pair<Single, Single>(0.9f, 0.9f); });
  EXPECT_NEAR(D.Left.back(), 0.9f * 0.05f, 1e-6f) << "the defaults fully limited";
}

// When the level falls back below the threshold, the envelope returns
// from where it was to 0 over "Release" ms.
TEST(DynamicsCards, LimiterReleasesOverItsReleaseTime) {
  for (Integer Release : {10, 25}) {
    SCOPED_TRACE(Release);
    TFXHarness H("NewCardForLimiter");
    H.Set(9, Release);
    H.Run(1000, [](Integer) { return std::pair<Single, Single>(0.9f, 0.9f); });
    const Integer Drop = static_cast<Integer>(H.Left.size());  // whole blocks
    H.Run(4000, [](Integer) { return std::pair<Single, Single>(0.1f, 0.1f); });
    Integer First = -1, Last = -1;
    for (Integer f = Drop; f < Drop + 4000; ++f) {
      const double G = H.Left[f] / 0.1;
      if (First < 0 && G > 0.05 + 1e-6) First = f;
      if (Last < 0 && G > 0.1 - 1e-6) Last = f;
      if (f > Drop) {
        ASSERT_GE(H.Left[f], H.Left[f - 1] - 1e-7f) << "the gain only rises";
      }
    }
    ASSERT_GT(First, 0);
    EXPECT_NEAR(Last - First, Release * 44, 2);
  }
}

// The multiplexer in a graph of cards: it passes the sum of what is linked
// into it, through its own volume and pan, and reports nothing while no
// input plays or what plays is digital silence.
TEST(DynamicsCards, MultiPlexerPassesTheSumOfItsInputs) {
  TFXHarness M("NewCardForMultiPlexer");
  ASSERT_TRUE(M.Card);
  M.Card->FCardID = 1;
  EXPECT_FALSE(M.Card->ProcessBlock()) << "nothing linked";
  TTestSource A(2, 0.25f, 0.5f), B(3, -0.125f, 0.125f);
  for (TTestSource* S : {&A, &B}) {
    S->SetSampleRate(44100, 1);
    Prepare(*S);
    ASSERT_EQ(Link(*S, 0, *M.Card, 0), 0);
  }
  M.Set(0, 96);  // volume 1.5
  M.Set(1, 32);  // left of centre
  for (int k = 0; k < 10; ++k) ASSERT_TRUE(M.Card->ProcessBlock());  // past the ramps
  const std::vector<Single>& Out = M.Card->FOutputs[0].OutputSum->FBlock;
  const double Vol = 96 / 64.0, Pan = 32 / 127.0;
  EXPECT_NEAR(Out[0], (0.25 - 0.125) * Vol * 2 * (1 - Pan), 1e-5);
  EXPECT_NEAR(Out[1], (0.5 + 0.125) * Vol * 2 * Pan, 1e-5);
  EXPECT_EQ(A.Renders, B.Renders);

  A.Silent = true;
  B.Left = B.Right = 0;  // plays, but exact silence
  EXPECT_FALSE(M.Card->ProcessBlock());
  B.Silent = true;
  EXPECT_FALSE(M.Card->ProcessBlock());
  B.Silent = false;
  B.Left = 0.5f;
  EXPECT_TRUE(M.Card->ProcessBlock());
  M.Card->DisconnectAll();
}
