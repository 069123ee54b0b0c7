// The filter and shaping cards on recorded sound nobody here wrote (the
// WAV files of alsa-utils), read with libsndfile: the low-pass beside the
// same filter run by sox, the equaliser beside a biquad worked out in
// double from its analog prototype, the clipper beside its rule.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "effects/tests/fxmaterial.h"

// "MultiFilter" type 2, the two-pole Butterworth low-pass, against sox's
// two-pole low-pass (the cookbook one with Q = 1/sqrt 2, the same filter)
// at the frequency the card's 44.1 kHz scale gives at the file's rate.
TEST(EffectMaterial, LowPassMatchesSox) {
  TSound S;
  if (!ReadSound(kVoice, S)) GTEST_SKIP() << kVoice << " is not installed";
  if (!HaveSox()) GTEST_SKIP() << "sox is not installed";
  const Integer Cutoff = 2205;
  const double F0 = Cutoff * (S.Rate / 2) / 22050.0;
  std::vector<float> Sox;
  ASSERT_TRUE(SoxThrough(kVoice, "lowpass " + std::to_string(F0), S.Samples.size(), Sox));

  TFXHarness H("NewCardForMultiFilter", S.Rate);
  H.Set(4, 0);
  H.Set(5, 100);
  H.Set(6, 2);
  H.Set(7, Cutoff);
  const std::vector<Single> Card = Through(H, S);
  const double Scale = Peak(Card);
  ASSERT_GT(Scale, 0.05);
  double Worst = 0;
  for (size_t n = 0; n < Card.size(); ++n) Worst = std::max(Worst, std::fabs(double(Card[n]) - Sox[n]));
  EXPECT_LT(Worst, 1e-3 * Scale);
}

// "3BandEQ" against the bilinear transform of (L + M s / W + H s^2) /
// (1 + s / W + s^2), run in double.
TEST(EffectMaterial, EqualiserMatchesItsPrototype) {
  for (const char* Path : {kVoice, kNoise}) {
    SCOPED_TRACE(Path);
    TSound S;
    if (!ReadSound(Path, S)) GTEST_SKIP() << Path << " is not installed";
    TFXHarness H("NewCardForThreeBandEQ", S.Rate);
    H.Set(4, 0);
    H.Set(5, 100);
    H.Set(6, 408);
    H.Set(7, -300);
    H.Set(8, 150);
    H.Set(9, 1500);
    H.Set(10, 400);
    const std::vector<Single> Card = Through(H, S);
    const double L = std::exp2(408 / 68.0 / 6), M = std::exp2(-300 / 68.0 / 6), Hi = std::exp2(150 / 68.0 / 6);
    const double W = 0.6, K = 1 / std::tan(3.14159265358979323846 * 1500 / S.Rate);
    // s = K (1 - 1/z) / (1 + 1/z), both sides times (1 + 1/z)^2.
    const double A0 = 1 + K / W + K * K, A1 = 2 - 2 * K * K, A2 = 1 - K / W + K * K;
    const double B0 = L + M * K / W + Hi * K * K, B1 = 2 * L - 2 * Hi * K * K, B2 = L - M * K / W + Hi * K * K;
    double X1 = 0, X2 = 0, Y1 = 0, Y2 = 0, Worst = 0, Top = 0;
    for (size_t n = 0; n < S.Samples.size(); ++n) {
      const double X = S.Samples[n];
      const double Y = (B0 * X + B1 * X1 + B2 * X2 - A1 * Y1 - A2 * Y2) / A0;
      X2 = X1, X1 = X, Y2 = Y1, Y1 = Y;
      Worst = std::max(Worst, std::fabs(Y - Card[n]));
      Top = std::max(Top, std::fabs(Y));
    }
    ASSERT_GT(Top, 0.05);
    EXPECT_LT(Worst, 1e-4 * Top + 1e-6);
  }
}

// "Distortion" sample by sample: the rule on the recorded voice.
TEST(EffectMaterial, ClipperOnAVoice) {
  TSound S;
  if (!ReadSound(kVoice, S)) GTEST_SKIP() << kVoice << " is not installed";
  TFXHarness H("NewCardForDistortion", S.Rate);
  H.Set(6, 200);
  H.Set(7, 10);   // above 0.1 ...
  H.Set(8, 10);   // ... becomes 0.1
  H.Set(9, 10);   // below -0.1 ...
  H.Set(10, 10);  // ... becomes -0.1
  const std::vector<Single> Card = Through(H, S);
  int Clipped = 0;
  for (size_t n = 0; n < Card.size(); ++n) {
    const Single X = S.Samples[n];
    const Single C = X < -0.1f ? -0.1f : (X > 0.1f ? 0.1f : X);
    Clipped += C != X;
    ASSERT_NEAR(Card[n], C * 2.0f * 0.65f + X * 0.35f, 1e-6f) << n;
  }
  EXPECT_GT(Clipped, 1000) << "the voice reaches past the thresholds";
}
