// The distortion and shaping cards against their transfer curves worked
// out from the rows: the clipper's thresholds and resets, the library's
// shaper formulas and the scream recursion.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "effects/distortion/shapercards.h"
#include "effects/tests/fxharness.h"

namespace {

// Output of a card for one constant input on both channels.
Single Steady(TFXHarness& H, Single X) {
  H.Run(H.Frames(), [X](Integer) { return std::pair<Single, Single>(X, X); });
  EXPECT_EQ(H.Left.back(), H.Right.back());
  return H.Left.back();
}

}  // namespace

// Below the lower threshold a sample becomes the lower reset, else above
// the upper threshold the upper reset; the lower pair is the negated row.
// Then gain, then out := y x wet + x x dry.
TEST(ShaperCards, DistortionTransferCurve) {
  struct Case {
    const char* What;
    Integer Gain, MaxT, MaxR, MinT, MinR;
    Single X;
    Single Clipped;  // before the gain
  };
  const Case Cases[] = {
      {"silence is below the default lower threshold 0.16", 128, 32, 64, -16, -32, 0.0f, 0.32f},
      {"a negative sample too", 128, 32, 64, -16, -32, -0.7f, 0.32f},
      {"between the thresholds", 128, 32, 64, -16, -32, 0.2f, 0.2f},
      {"exactly the upper threshold is kept", 128, 32, 64, -16, -32, 0.32f, 0.32f},
      {"above it", 128, 32, 64, -16, -32, 0.5f, 0.64f},
      {"symmetric clip, above", 100, 50, 50, 50, 50, 0.9f, 0.5f},
      {"symmetric clip, below", 100, 50, 50, 50, 50, -0.9f, -0.5f},
      {"symmetric clip, inside", 300, 50, 50, 50, 50, -0.3f, -0.3f},
      {"the lower test comes first", 100, -100, 20, -100, -40, 0.5f, 0.4f},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.What);
    TFXHarness H("NewCardForDistortion");
    const Integer Rows[5] = {C.Gain, C.MaxT, C.MaxR, C.MinT, C.MinR};
    for (int r = 0; r < 5; ++r) H.Set(6 + r, Rows[r]);
    EXPECT_NEAR(Steady(H, C.X), C.Clipped * C.Gain * 0.01f * 0.65f + C.X * 0.35f, 1e-6f);
  }
  TFXHarness D("NewCardForDistortion");
  EXPECT_NEAR(Steady(D, 0.0f), 0.26624f, 1e-6f);
}

// With both filters off the second card sounds exactly like the first
// with the same settings; with its pre filter on, the clipper (set wide
// open) hears the filtered signal.
TEST(ShaperCards, Distortion2IsTheClipperBetweenTwoFilters) {
  TFXHarness One("NewCardForDistortion"), Two("NewCardForDistortion2");
  const Integer Clip[5] = {200, 20, 30, -10, 25};
  for (int r = 0; r < 5; ++r) {
    One.Set(r == 0 ? 6 : 6 + r, Clip[r]);
    Two.Set(r == 0 ? 6 : 11 + r, Clip[r]);
  }
  unsigned Seed = 9;
  auto Noise = [&](Integer) {
    Seed = Seed * 1664525u + 1013904223u;
    const Single X = static_cast<Single>(Seed >> 8) / 8388608.0f - 1.0f;
    return std::pair<Single, Single>(X, 0.5f * X);
  };
  One.Run(3000, Noise);
  Seed = 9;
  Two.Run(3000, Noise);
  EXPECT_EQ(One.Left, Two.Left);
  EXPECT_EQ(One.Right, Two.Right);

  for (Integer Stage : {7, 16}) {
    SCOPED_TRACE(Stage == 7 ? "pre filter" : "post filter");
    TFXHarness F("NewCardForDistortion2");
    F.Set(4, 0);
    F.Set(5, 100);
    F.Set(6, 100);
    F.Set(12, 512);   // above 5.12 ...
    F.Set(14, 512);   // ... or below -5.12: never
    F.Set(Stage, 1);
    F.Set(Stage + 1, 2);  // Butterworth low-pass
    F.Set(Stage + 2, 1000);
    const double W = std::tan(3.14159265358979 * 4000 / 44100) / std::tan(3.14159265358979 * 1000 / 44100);
    EXPECT_NEAR(SineGain(F, 4000), 1 / std::sqrt(1 + W * W * W * W), 2e-3);
  }
}

// The library's shapers by "Shape Type", the amount "Shape" / 1024.
TEST(ShaperCards, MultiShaperTransferCurves) {
  struct Case {
    const char* What;
    Integer Type, Shape;
    std::function<double(double, double)> Curve;  // (x, amount)
  };
  const Case Cases[] = {
      {"null", 0, 512, [](double X, double) { return X; }},
      {"quantize, halves to even", 7, 512, [](double X, double A) { return std::nearbyint(X / A) * A; }},
      {"tan", 22, 300, [](double X, double A) { return X - std::tan(X) * A; }},
      {"sin", 25, 800, [](double X, double A) { return (X - A * std::sin(X)) * (A + 1); }},
  };
  for (const Case& C : Cases) {
    for (Single X : {-0.75f, -0.3f, 0.25f, 0.5f, 0.9f}) {
      SCOPED_TRACE(testing::Message() << C.What << " at " << X);
      TFXHarness H("NewCardForMultiShaper");
      H.Set(6, C.Type);
      H.Set(7, C.Shape);
      const double A = C.Shape / 1024.0;
      EXPECT_NEAR(Steady(H, X), C.Curve(X, A) * 0.65 + X * 0.35, 2e-6);
    }
  }
  // The amount is kept within 0.001..0.999.
  TFXHarness E("NewCardForMultiShaper");
  E.Set(6, 7);
  E.Set(7, 1024);
  EXPECT_NEAR(Steady(E, 0.6f), 0.999f * 0.65f + 0.6f * 0.35f, 1e-6f);
}

// The scream recursion for a unit impulse: v0 = 1 + k1 (1 - 0.0005) - k3.
// With all factors 0 it passes the input; however unstable the factors,
// it stays within +-500 before the mix.
TEST(ShaperCards, ScreamFilterRecursionAndItsBounds) {
  TFXHarness H("NewCardForScreamFilter");
  H.Impulse(2);
  const double K1 = 4077 / 32767.0, K3 = 7503 / 32767.0;
  EXPECT_NEAR(K1, 0.124424, 1e-6);
  EXPECT_NEAR(H.Left[0], (1 + K1 * (1 - 0.0005) - K3) * 0.65 + 0.35, 1e-5);

  TFXHarness Zero("NewCardForScreamFilter");
  for (Integer r = 6; r <= 9; ++r) Zero.Set(r, 0);
  Zero.Run(500, [](Integer n) { return std::pair<Single, Single>(std::sin(0.2f * n), 0.1f); });
  for (Integer n = 0; n < 500; ++n) ASSERT_NEAR(Zero.Left[n], std::sin(0.2f * n), 1e-6f);

  TFXHarness Wild("NewCardForScreamFilter");
  for (Integer r = 6; r <= 9; ++r) Wild.Set(r, 32767);
  Wild.Run(2000, [](Integer n) { return std::pair<Single, Single>(n % 7 ? 1.0f : -1.0f, 1.0f); });
  for (Integer n = 0; n < 2000; ++n) {
    ASSERT_LE(std::fabs(Wild.Left[n]), 500 * 0.65f + 0.35f + 1e-3f);
    ASSERT_LE(std::fabs(Wild.Right[n]), 500 * 0.65f + 0.35f + 1e-3f);
  }
}

// A block without input clears the histories: afterwards the card answers
// as a fresh one does.
TEST(ShaperCards, ScreamFilterForgetsOnABlockWithoutInput) {
  TFXHarness Used("NewCardForScreamFilter"), Fresh("NewCardForScreamFilter");
  Used.Run(3 * Used.Frames(), [](Integer n) { return std::pair<Single, Single>(0.4f * std::sin(0.3f * n), 0.2f); });
  Used.InputPresent = false;
  const size_t Mark = Used.Left.size();
  Used.Silence(Used.Frames());
  for (size_t n = Mark; n < Used.Left.size(); ++n) ASSERT_EQ(Used.Left[n], 0.0f);
  Used.InputPresent = true;
  const size_t Start = Used.Left.size();
  Used.Impulse(200);
  Fresh.Impulse(200);
  for (size_t n = 0; n < 200; ++n) ASSERT_EQ(Used.Left[Start + n], Fresh.Left[n]) << n;
}
