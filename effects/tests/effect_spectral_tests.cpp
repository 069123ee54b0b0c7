// The spectral cards: the short-time frame resynthesises its input one ring
// later, the FFT filter and the 16-band EQ scale the bins they select, the
// FFT vocoder lays the carrier over the modulator's bins, and the pitch
// scaler moves a sine by its ratio. Gains are measured on sines that fall
// on the centre of a bin, so each lives in one bin and its mirror.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "effects/spectral/fftcards.h"
#include "effects/spectral/fftpitchscale.h"
#include "effects/tests/fxharness.h"

namespace {

constexpr Integer kRing = 8192;
constexpr Integer kRate = 44100;

// The frequency of bin b of an 8192-point frame.
double BinHz(Integer Bin) { return Bin * double(kRate) / kRing; }

// Amplitude of the sine of Hz in V over [From, From + Count).
double Amplitude(const std::vector<Single>& V, Integer From, Integer Count, double Hz, double Rate = kRate) {
  const double W = 2 * std::numbers::pi * Hz / Rate;
  double S = 0, C = 0;
  for (Integer n = From; n < From + Count; ++n) {
    S += V[static_cast<size_t>(n)] * std::sin(W * n);
    C += V[static_cast<size_t>(n)] * std::cos(W * n);
  }
  return 2.0 / Count * std::sqrt(S * S + C * C);
}

// The wet gain of a card for a sine on bin Bin: a steady stretch of output
// well after the ring's delay, against the input's amplitude.
double BinGain(TFXHarness& H, Integer Bin, Single Amp = 0.25f) {
  const double W = 2 * std::numbers::pi * BinHz(Bin) / kRate;
  const Integer Start = static_cast<Integer>(H.Left.size());
  H.Run(4 * kRing, [&](Integer n) {
    const Single X = static_cast<Single>(Amp * std::sin(W * (n - Start)));
    return std::pair<Single, Single>(X, X);
  });
  return Amplitude(H.Left, Start + 2 * kRing, kRing, BinHz(Bin)) / Amp;
}

// One response case: rows set after the defaults, a bin, its wet gain.
struct TBinCase {
  const char* Label;
  std::vector<std::pair<Integer, Integer>> Rows;
  Integer Bin;
  double Gain;
};

void ExpectBinGains(const char* Factory, const std::vector<TBinCase>& Cases, double Tolerance) {
  for (const TBinCase& C : Cases) {
    SCOPED_TRACE(C.Label);
    TFXHarness H(Factory);
    ASSERT_TRUE(H.Card);
    H.Set(4, 0);  // the wet path alone
    for (const auto& [Row, Value] : C.Rows) H.Set(Row, Value);
    EXPECT_NEAR(BinGain(H, C.Bin), C.Gain, Tolerance);
  }
}

}  // namespace

// With no spectral step the frame gives back its input exactly one ring
// later, whatever the frame size and overlap, mixed with the undelayed dry
// input by the levels.
TEST(FFTFrame, NeutralFrameReturnsTheInputOneRingLater) {
  struct Case {
    Integer SizeRow, Osamp;
  };
  const Case Cases[] = {{13, 2}, {10, 2}, {3, 2}, {8, 1}, {8, 4}, {3, 16}};
  for (const Case& C : Cases) {
    SCOPED_TRACE(testing::Message() << "FFTSize " << C.SizeRow << " Osamp " << C.Osamp);
    TFXHarness H(new TFX_FFTEffectBase());
    ASSERT_TRUE(H.Card);
    H.Set(6, C.SizeRow);
    H.Set(7, C.Osamp);
    H.Set(4, 50);   // dry 0.5
    H.Set(5, 100);  // wet 1
    const auto In = [](Integer n) { return std::pair<Single, Single>(FXNoise(n, 1), FXNoise(n, 2)); };
    H.Run(3 * kRing, In);
    const Integer N = 1 << C.SizeRow;
    double Worst = 0;
    for (Integer n = 0; n < 3 * kRing; ++n) {
      const Single DelayedL = n >= kRing ? In(n - kRing).first : 0.0f;
      const Single DelayedR = n >= kRing ? In(n - kRing).second : 0.0f;
      // The first frame's rising window has no frame before it to add to.
      if (n >= kRing && n < kRing + N) continue;
      Worst = std::max({Worst, std::fabs(H.Left[n] - (0.5 * In(n).first + DelayedL)),
                        std::fabs(H.Right[n] - (0.5 * In(n).second + DelayedR))});
    }
    EXPECT_LT(Worst, 2e-5);
  }
}

// The output filter works on the wet path only.
TEST(FFTFrame, OutputFilterWorksOnTheWetPathOnly) {
  const auto Level = [](Integer Dry, Integer Wet, Integer Filter) {
    TFXHarness H(new TFX_FFTEffectBase());
    H.Set(4, Dry);
    H.Set(5, Wet);
    H.Set(10, Filter);  // the default type, a low-pass at 4096 Hz
    return BinGain(H, 3000);  // 16.1 kHz
  };
  EXPECT_NEAR(Level(0, 100, 0), 1.0, 1e-3);
  EXPECT_LT(Level(0, 100, 1), 0.5);
  EXPECT_NEAR(Level(100, 0, 1), 1.0, 1e-3);
}

// The FFT filter's response: selected bins take the amount, the others keep
// their value or are zeroed, and the negative half is cleared, which halves
// the resynthesised sine.
TEST(FFTFilter, ResponseFollowsModeAndBand) {
  // H = 4096; Frq 500 puts k at 2048, Frq 250 and Width 100 give bins
  // 1024..1434.
  ExpectBinGains("NewCardForFFTFilter", {
      {"defaults, below k", {}, 500, 0.05},
      {"defaults, above k", {}, 3000, 0.5},
      {"HP zeroing, below", {{22, 2}, {24, 1}}, 500, 0.0},
      {"HP zeroing, above", {{22, 2}, {24, 1}}, 3000, 0.05},
      {"BP zeroing, inside", {{22, 3}, {15, 250}, {24, 1}}, 1200, 0.05},
      {"BP zeroing, below", {{22, 3}, {15, 250}, {24, 1}}, 500, 0.0},
      {"BP zeroing, above", {{22, 3}, {15, 250}, {24, 1}}, 3000, 0.0},
      {"BR zeroing, inside", {{22, 4}, {15, 250}, {24, 1}}, 1200, 0.0},
      {"BR zeroing, above", {{22, 4}, {15, 250}, {24, 1}}, 3000, 0.05},
      {"BR with its band above the top: the last bin once", {{22, 4}, {15, 1000}, {23, 0}, {18, 200}}, 4095, 1.0},
      {"Frq and its sweep clamped to 1", {{15, 1000}, {16, 1000}, {17, 0}, {18, 200}}, 4000, 1.0},
  }, 2e-3);
}

// Random selection: Frq 0 processes every bin, Frq 1 none.
TEST(FFTFilter, RandomModeProcessesBinsAboveItsDraw) {
  for (const auto& [Frq, Gain] : {std::pair<Integer, double>{1, 0.05}, {1000, 0.5}}) {
    TFXHarness H("NewCardForFFTFilter");
    H.Set(22, 0);
    H.Set(15, Frq);
    H.Set(4, 0);
    // Frq 1 is 0.001: a bin stays unprocessed one frame in a thousand.
    EXPECT_NEAR(BinGain(H, 700), Gain, 0.01) << "Frq " << Frq;
  }
}

// The 16-band EQ: groups of H / Bands bins, each scaled by its band; bins
// left over above the last group take the next band's level.
TEST(FFT16BandEQ, BandGroupsScaleTheirBins) {
  ExpectBinGains("NewCardForFFT16BandEQ", {
      {"all bands at 100", {}, 1200, 0.5},
      {"band 3 of 8 (bins 1024..1535) at 400", {{17, 400}}, 1200, 2.0},
      {"band 2 of 8 untouched by band 3", {{17, 400}}, 700, 0.5},
      {"three bands: the top bin is band 4's", {{32, 3}, {18, 1000}}, 4095, 5.0},
      {"three bands: band 3 below it", {{32, 3}, {18, 1000}}, 4000, 0.5},
      {"sixteen bands, band 16 at 1", {{32, 16}, {30, 1}}, 4000, 0.005},
  }, 5e-3);
}

// The band LFO sweeps the level of its band; with more bands than bins
// (N = 8) each bin is still a group of its own.
TEST(FFT16BandEQ, ModulationSweepsABandAndSmallFramesStayFinite) {
  TFXHarness H("NewCardForFFT16BandEQ");
  H.Set(31, 1);    // AllowMod
  H.Set(35, 100);  // ModAmt3 x 1
  H.Set(51, 100);  // ModFrq3: a period of about six seconds
  std::vector<double> Levels;
  for (int k = 0; k < 6; ++k) Levels.push_back(BinGain(H, 1200));
  const auto [Lo, Hi] = std::minmax_element(Levels.begin(), Levels.end());
  EXPECT_GT(*Hi - *Lo, 0.05) << "the band's level moves";

  TFXHarness Small("NewCardForFFT16BandEQ");
  Small.Set(6, 3);
  Small.Run(kRing * 2, [](Integer n) { return std::pair<Single, Single>(FXNoise(n, 3), FXNoise(n, 4)); });
  for (Single S : Small.Left) ASSERT_TRUE(std::isfinite(S));
  EXPECT_GT(Small.Energy(kRing + 8, 2 * kRing), 0.0);
}

// The FFT vocoder. Without a carrier the selected bins become zero and the
// others pass the modulator.
TEST(VocoderFFT, WithoutCarrierSelectedBinsAreSilent) {
  TFXHarness H("NewCardForFFTVocoder");
  ASSERT_TRUE(H.Card);
  ASSERT_EQ(H.Card->FInputs.size(), 2u);
  EXPECT_EQ(H.Card->FInputs[0].InputSum->Caption, "M");
  EXPECT_EQ(H.Card->FInputs[1].InputSum->Caption, "C");
  EXPECT_EQ(H.Card->FInputs[1].InputSum->Description, "Input signal for carrier");
  H.Set(22, 1);  // LP below bin 2048
  EXPECT_NEAR(BinGain(H, 500), 0.0, 1e-4);
  EXPECT_NEAR(BinGain(H, 3000), 0.5, 2e-3);
}

// The product is formed part by part, not as a complex product, and
// SwapReIm exchanges the parts: for the same sine A sin(w n) on an even
// bin b as modulator and carrier, the bin holds i A N / 2 in every frame,
// so the imaginary parts alone multiply to (A N / 2)^2 Amt, which comes
// back as A^2 N / 4 Amt sin(w n); exchanged, the product lands in the real
// part and comes back as the cosine.
TEST(VocoderFFT, PartsMultiplySeparatelyAndSwapExchangesThem) {
  for (const Integer Swap : {0, 1}) {
    SCOPED_TRACE(testing::Message() << "SwapReIm " << Swap);
    TFXHarness H("NewCardForFFTVocoder");
    H.Set(22, 1);
    H.Set(15, 1000);
    H.Set(21, Swap);
    const double A = 0.01, W = 2 * std::numbers::pi * BinHz(600) / kRate;
    const auto X = [&](Integer n) {
      const Single V = static_cast<Single>(A * std::sin(W * n));
      return std::pair<Single, Single>(V, V);
    };
    H.Second = X;
    H.Run(4 * kRing, X);
    double S = 0, C = 0;
    for (Integer n = 2 * kRing; n < 3 * kRing; ++n) {
      S += H.Left[n] * std::sin(W * n) * 2 / kRing;
      C += H.Left[n] * std::cos(W * n) * 2 / kRing;
    }
    const double K = A * A * kRing / 4 * 0.1;
    EXPECT_NEAR(S, Swap ? 0.0 : K, K * 0.01);
    EXPECT_NEAR(C, Swap ? K : 0.0, K * 0.01);
  }
}

// The modulator's band envelopes come out on the carrier: with broadband
// noise as carrier, output energy lies in the modulator's band while the
// modulator sounds there, and nowhere else.
TEST(VocoderFFT, ModulatorBandEnvelopeIsImposedOnTheCarrier) {
  TFXHarness H("NewCardForFFTVocoder");
  H.Set(22, 1);
  H.Set(15, 1000);  // every positive bin
  H.Set(18, 1000);  // amount 10
  const double W = 2 * std::numbers::pi * BinHz(600) / kRate;
  // The modulator sounds in frames 0..4 rings, is silent in 4..8.
  H.Second = [](Integer n) { return std::pair<Single, Single>(FXNoise(n, 5), FXNoise(n, 6)); };
  H.Run(8 * kRing, [&](Integer n) {
    const Single X = n < 4 * kRing ? static_cast<Single>(0.3 * std::sin(W * n)) : 0.0f;
    return std::pair<Single, Single>(X, X);
  });
  // Band energies of the output, one ring after the input that made them.
  const auto Band = [&](Integer From, double Hz) { return Amplitude(H.Left, From, kRing, Hz); };
  const Integer On = 2 * kRing, Off = 6 * kRing;
  const double InBand = Band(On, BinHz(600));
  EXPECT_GT(InBand, 1e-3);
  EXPECT_LT(Band(On, BinHz(1800)), InBand * 1e-2) << "no energy outside the modulator's band";
  EXPECT_LT(Band(Off, BinHz(600)), InBand * 1e-3) << "the band follows the modulator's envelope";
}

// The pitch scaler moves a sine by the Tune ratio.
TEST(FFTPitchscale, MovesASineByTheRatio) {
  for (const Integer Tune : {100, 150, 200, 75}) {
    SCOPED_TRACE(testing::Message() << "Tune " << Tune);
    TFXHarness H("NewCardForFFTPitchScale");
    ASSERT_TRUE(H.Card);
    H.Set(4, Tune);
    const double Hz = 1000, W = 2 * std::numbers::pi * Hz / kRate;
    H.Run(kRate, [&](Integer n) {
      const Single X = static_cast<Single>(0.25 * std::sin(W * n));
      return std::pair<Single, Single>(X, X);
    });
    // The strongest frequency of the second half, to 5 Hz.
    double Best = 0, BestHz = 0;
    for (double F = 300; F < 3000; F += 5) {
      const double A = Amplitude(H.Left, kRate / 2, kRate / 2, F);
      if (A > Best) Best = A, BestHz = F;
    }
    EXPECT_NEAR(BestHz, Hz * Tune / 100.0, Hz * Tune / 100.0 * 0.01);
    // The 64-sample frames spread a sine over several bins, whose copies
    // partly cancel at an octave up; the moved sine still stands out.
    EXPECT_GT(Best, 0.01);
    if (Tune != 100) EXPECT_LT(Amplitude(H.Left, kRate / 2, kRate / 2, Hz), Best / 3);
  }
}

// The first samples come out of cleared FIFOs; Tune 100 gives the input
// back one frame (64 samples) later. The Hann window, applied on analysis
// and on synthesis, overlaps four times: its squares add to 1.5, the
// scaler's steady gain.
TEST(FFTPitchscale, UnitRatioGivesTheInputBackOneFrameLater) {
  TFXHarness H("NewCardForFFTPitchScale");
  H.Set(4, 100);
  // Bin 3 of the 64-sample frame, well above the DC bin (whose doubled
  // magnitude lifts the lowest notes).
  const double W = 2 * std::numbers::pi * 3 * kRate / 64.0 / kRate;
  const auto In = [&](Integer n) { return n < 0 ? 0.0f : static_cast<Single>(0.25 * std::sin(W * n)); };
  H.Run(kRate / 4, [&](Integer n) { return std::pair<Single, Single>(In(n), In(n)); });
  const auto* Card = dynamic_cast<FXPitchscale3::TToneCellEffect*>(H.Card.get());
  ASSERT_NE(Card, nullptr);
  const TDSP_FFT_Pitchscale& S = Card->FScalers.L;
  EXPECT_EQ(S.FLatency, 48);
  // Until the first frame the FIFO is silent.
  for (Integer n = 0; n < S.FStepSize; ++n) ASSERT_EQ(H.Left[n], 0.0f) << n;
  // The input's share of the output at a delay: the fitted gain and what
  // is left over beside it.
  const auto Fit = [&](Integer Delay, double& Gain) {
    double XY = 0, XX = 0, YY = 0;
    for (Integer n = 2000; n < kRate / 4; ++n) {
      XY += double(H.Left[n]) * In(n - Delay);
      XX += double(In(n - Delay)) * In(n - Delay);
      YY += double(H.Left[n]) * H.Left[n];
    }
    Gain = XY / XX;
    return 1 - XY * XY / (XX * YY);
  };
  double Gain = 0;
  EXPECT_LT(Fit(S.FFrameSize, Gain), 0.01);
  EXPECT_NEAR(Gain, 1.5, 0.06);
  EXPECT_GT(Fit(S.FFrameSize - 8, Gain), 0.05) << "the delay is the frame";
}

// A long note keeps its sound: the synthesis phases stay precise however
// far they have turned. The moved sine two minutes in is as clean as in
// its first second (phases summed without bound in Singles leave it all
// noise by then).
TEST(FFTPitchscale, LongNoteStaysClean) {
  TFXHarness H("NewCardForFFTPitchScale");
  H.Set(4, 150);
  const double W = 2 * std::numbers::pi * 1000 / kRate;
  const auto Sine = [&](Integer n) {
    const Single X = static_cast<Single>(0.25 * std::sin(W * n));
    return std::pair<Single, Single>(X, X);
  };
  // The share of a second's energy off the moved sine.
  const auto Residual = [&](Integer From) {
    const double A = Amplitude(H.Left, From, kRate, 1500);
    double E = 0;
    for (Integer n = From; n < From + kRate; ++n) E += double(H.Left[n]) * H.Left[n];
    return 1 - A * A / 2 * kRate / E;
  };
  H.Run(2 * kRate, Sine);
  const double Early = Residual(kRate);
  for (int s = 0; s < 120; ++s) {
    H.Run(kRate, Sine);
    // Only the last seconds are measured; the rest need not be kept.
    if (s < 118) H.Left.resize(2 * kRate), H.Right.resize(2 * kRate);
  }
  EXPECT_LT(Residual(static_cast<Integer>(H.Left.size()) - kRate), Early + 0.02);
}
