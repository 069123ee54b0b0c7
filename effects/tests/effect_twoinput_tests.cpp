// The cards with a second input (Vocoder16, the EQ vocoder, Convolution)
// against their formulas worked out in the test, and the "FilterDesign"
// card, which passes its input through.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

#include "effects/convolution/twoinputcards.h"
#include "effects/filterdesign/filterdesigncard.h"
#include "effects/tests/fxharness.h"

namespace {


std::pair<Single, Single> Pair(Single L, Single R) { return {L, R}; }

}  // namespace

TEST(VocoderTwoInput, PortsAreNamedAndNothingOnTheCarrierIsSilence) {
  struct Case {
    const char* Factory;
    const char* In0;
    const char* In1;
    const char* Text1;
  };
  const Case Cases[] = {{"NewCardForVocoder16", "Modulator", "Carrier", "Input signal for carrier"},
                        {"NewCardForEQVocoder", "Modulator", "Carrier", "Input signal for carrier"},
                        {"NewCardForConvolution", "In", "IR", "Impulse response input"}};
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Factory);
    TFXHarness H(C.Factory);
    ASSERT_TRUE(H.Card);
    ASSERT_EQ(H.Card->FInputs.size(), 2u);
    ASSERT_EQ(H.Card->FOutputs.size(), 1u);
    EXPECT_EQ(H.Card->FInputs[0].InputSum->Caption, C.In0);
    EXPECT_EQ(H.Card->FInputs[1].InputSum->Caption, C.In1);
    EXPECT_EQ(H.Card->FInputs[1].InputSum->Description, C.Text1);
    H.Run(2000, [](Integer n) { return Pair(FXNoise(n, 1), FXNoise(n, 2)); });
    EXPECT_EQ(H.Energy(0, 2000), 0.0);
  }
}

// Vocoder16: each input through a flat equaliser at level 6, which doubles
// it, so equal inputs x give 4 x^2 x Gain.
TEST(Vocoder16, EqualInputsGiveFourTimesTheSquareTimesGain) {
  TFXHarness H("NewCardForVocoder16");
  H.Set(6, 250);  // Gain 2.5
  H.Set(4, 200);  // Dry and Wet are not heard
  H.Set(5, -200);
  const auto X = [](Integer n) { return Pair(0.4f * std::sin(0.01f * n), FXNoise(n, 3)); };
  H.Second = X;
  H.Run(500, X);
  for (Integer n = 0; n < 500; ++n) {
    const auto [L, R] = X(n);
    ASSERT_NEAR(H.Left[n], 4.0 * L * L * 2.5, 1e-5) << n;
    ASSERT_NEAR(H.Right[n], 4.0 * R * R * 2.5, 1e-5) << n;
  }
}

// The EQ vocoder: every band's modulator times the magnitude of its
// carrier; with the default flat equalisers (all levels 1.24, a gain g of
// 2^(1.24 / 6)) and a steady carrier the three bands add to 3 g^2 |c| m.
TEST(VocoderEQ, BandsMultiplyTheModulatorByTheCarrierMagnitude) {
  TFXHarness H("NewCardForEQVocoder");
  H.Set(6, 50);  // Gain 0.5
  H.Second = [](Integer) { return Pair(-0.5f, 0.25f); };
  const auto M = [](Integer n) { return Pair(FXNoise(n, 4), FXNoise(n, 5)); };
  H.Run(500, M);
  const double G = std::pow(2.0, 1.24 / 6.0);
  for (Integer n = 0; n < 500; ++n) {
    ASSERT_NEAR(H.Left[n], 3 * G * G * 0.5 * M(n).first * 0.5, 1e-5) << n;
    ASSERT_NEAR(H.Right[n], 3 * G * G * 0.25 * M(n).second * 0.5, 1e-5) << n;
  }
}

// The modulator's band envelope comes out on the carrier: with one band
// peaked at 2 kHz (the other two cut everywhere), a modulator at 2 kHz
// that stops leaves the noise carrier silent in that band.
TEST(VocoderEQ, ModulatorEnvelopeShapesTheCarrierBand) {
  TFXHarness H("NewCardForEQVocoder");
  H.Set(7, 2000);  // FRQ1
  H.Set(10, 300);  // Q1: width 0.3
  H.Set(13, -1024);
  H.Set(16, 1024);
  H.Set(19, -1024);
  for (Integer Row : {14, 15, 17, 18, 20, 21}) H.Set(Row, -1024);  // bands 2 and 3 cut throughout
  H.Second = [](Integer n) { return Pair(FXNoise(n, 6), FXNoise(n, 7)); };
  const double W = 2 * std::numbers::pi * 2000 / 44100;
  H.Run(44100, [&](Integer n) {
    const Single X = n < 22050 ? static_cast<Single>(0.3 * std::sin(W * n)) : 0.0f;
    return Pair(X, X);
  });
  const double On = H.Energy(2000, 22050), Off = H.Energy(24050, 44100);
  EXPECT_GT(On, 1.0);
  EXPECT_LT(Off, On * 1e-6);
}

// Convolution: the input convolved with the second input's last IRLen
// samples before the newest, oldest first, against the direct sum.
TEST(Convolution, EqualsDirectConvolutionWithTheResponseWindow) {
  for (const Integer L : {1, 4, 37, 256}) {
    SCOPED_TRACE(testing::Message() << "IRLen " << L);
    TFXHarness H("NewCardForConvolution");
    H.Set(7, L);
    H.Set(6, -150);  // Gain -1.5
    const auto X = [](Integer n) { return Pair(FXNoise(n, 8), FXNoise(n, 9)); };
    const auto IR = [](Integer n) { return Pair(FXNoise(n, 10), 0.25f * std::sin(0.3f * n)); };
    H.Second = IR;
    const Integer Count = 1500;
    H.Run(Count, X);
    double Worst = 0;
    for (Integer t = 0; t < Count; ++t) {
      double YL = 0, YR = 0;
      for (Integer n = 0; n < L; ++n) {
        const Integer i = t - L + n, x = t - n;  // the response's sample, the input's
        if (i < 0 || x < 0) continue;
        YL += double(IR(i).first) * X(x).first;
        YR += double(IR(i).second) * X(x).second;
      }
      Worst = std::max({Worst, std::fabs(H.Left[t] - (-1.5 * YL)), std::fabs(H.Right[t] - (-1.5 * YR))});
    }
    EXPECT_LT(Worst, 2e-5);
  }
}

// A steady second input is a box response: a moving sum of the input, the
// filter of a known impulse response.
TEST(Convolution, SteadyResponseIsABoxFilter) {
  TFXHarness H("NewCardForConvolution");
  H.Set(7, 8);
  H.Second = [](Integer) { return Pair(0.125f, -0.5f); };
  // A unit impulse after the ring has filled.
  H.Run(100, [](Integer n) { return Pair(n == 20 ? 1.0f : 0.0f, n == 20 ? 1.0f : 0.0f); });
  for (Integer t = 0; t < 100; ++t) {
    const bool InBox = t >= 20 && t < 28;
    EXPECT_FLOAT_EQ(H.Left[t], InBox ? 0.125f : 0.0f) << t;
    EXPECT_FLOAT_EQ(H.Right[t], InBox ? -0.5f : 0.0f) << t;
  }
}

// The design is a drawing only: poles, zeros, Dry Out and Wet Out leave
// the sound as it came in.
TEST(FilterDesign, OutputEqualsInputWhateverTheDesignAndLevels) {
  struct Case {
    const char* Label;
    std::vector<TPZPoint> Zeros, Poles;
    Integer Dry, Wet;
  };
  const Case Cases[] = {
      {"empty, default levels", {}, {}, 35, 65},
      {"empty, dry 200 wet 0", {}, {}, 200, 0},
      {"zero at -1, pole at 0.5", {{-1, 0}}, {{0.5f, 0}}, 0, 200},
      {"pole outside the circle", {}, {{1.5f, 0}, {0, 1}}, 100, 100},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Label);
    TFXHarness H("NewCardForFilterDesign");
    ASSERT_TRUE(H.Card);
    auto* Card = dynamic_cast<FXFilterDesign1::TFXFilterDesign*>(H.Card.get());
    ASSERT_NE(Card, nullptr);
    Card->FDesign.FZeros = C.Zeros;
    Card->FDesign.FPoles = C.Poles;
    H.Set(4, C.Dry);
    H.Set(5, C.Wet);
    const auto X = [](Integer n) { return Pair(FXNoise(n, 11), FXNoise(n, 12)); };
    H.Run(2000, X);
    for (Integer n = 0; n < 2000; ++n) {
      ASSERT_EQ(H.Left[n], X(n).first) << n;
      ASSERT_EQ(H.Right[n], X(n).second) << n;
    }
  }
}

TEST(FilterDesign, OneMenuEntryThatNeedsAWindowMaker) {
  TFXHarness H("NewCardForFilterDesign");
  ASSERT_TRUE(H.Card);
  ASSERT_EQ(H.Card->FMenuEntries.size(), 1u);
  EXPECT_EQ(H.Card->FMenuEntries[0].Caption.Str(), "Open Filter Designer");
  EXPECT_EQ(H.Card->FMenuEntries[0].Command, kCardMsgMenuCommand2);
  // Without a window maker (no GUI) the menu command does nothing.
  EXPECT_EQ(H.Card->HandleMessage(kCardMsgMenuCommand2, 0, 0, 0, 0), 1);
  EXPECT_FALSE(dynamic_cast<FXFilterDesign1::TFXFilterDesign*>(H.Card.get())->FDesignerOpen);
}

