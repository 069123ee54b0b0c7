// The spectral and two-input cards on recorded sound, beside sox where it
// has a like effect: the convolution with a box response beside sox's
// fir, the FFT filter's pass and stop bands beside sox's sinc low-pass,
// and the pitch scaler's move of a real note beside sox's pitch.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "dsp/fft/fft.h"
#include "effects/tests/fxmaterial.h"

namespace {

// Energy of V[From ...] in [Lo, Hi) Hz, summed over whole 8192-sample
// stretches.
double BandEnergy(const std::vector<Single>& V, size_t From, double Rate, double Lo, double Hi) {
  constexpr Integer N = 8192;
  std::vector<Single> Re(N), Im(N);
  double E = 0;
  for (size_t At = From; At + N <= V.size(); At += N) {
    if (!ForwardFFT(N, V.data() + At, nullptr, Re.data(), Im.data())) return -1;
    for (Integer k = 1; k < N / 2; ++k) {
      const double Hz = k * Rate / N;
      if (Hz >= Lo && Hz < Hi) E += double(Re[k]) * Re[k] + double(Im[k]) * Im[k];
    }
  }
  return E;
}

// The frequency of the strongest bin of V[From, From + 8192), Hann windowed.
double PeakHz(const std::vector<Single>& V, size_t From, double Rate) {
  constexpr Integer N = 8192;
  std::vector<Single> X(N), Re(N), Im(N);
  for (Integer n = 0; n < N; ++n)
    X[n] = V[From + n] * static_cast<Single>(0.5 - 0.5 * std::cos(2 * 3.14159265358979 * n / N));
  ForwardFFT(N, X.data(), nullptr, Re.data(), Im.data());
  Integer Best = 1;
  for (Integer k = 1; k < N / 2; ++k)
    if (Re[k] * Re[k] + Im[k] * Im[k] > Re[Best] * Re[Best] + Im[Best] * Im[Best]) Best = k;
  return Best * Rate / N;
}

}  // namespace

// A steady second input of 1/8 is the response of eight taps of 1/8.
TEST(ConvolutionMaterial, BoxResponseMatchesSoxFir) {
  TSound S;
  if (!ReadSound(kVoice, S)) GTEST_SKIP() << kVoice << " is not installed";
  if (!HaveSox()) GTEST_SKIP() << "sox is not installed";
  std::vector<float> Sox;
  std::string Taps = "fir";
  for (int k = 0; k < 8; ++k) Taps += " 0.125";
  ASSERT_TRUE(SoxThrough(kVoice, Taps, S.Samples.size(), Sox));
  TFXHarness H("NewCardForConvolution", S.Rate);
  H.Set(7, 8);
  H.Second = [](Integer) { return std::pair<Single, Single>(0.125f, 0.125f); };
  const std::vector<Single> Card = Through(H, S);
  const double Scale = Peak(Card);
  ASSERT_GT(Scale, 0.05);
  double Worst = 0;
  // From the ninth sample on the response window is full.
  // sox centres its response: its output is ours three samples early.
  for (size_t n = 8; n < Card.size(); ++n) Worst = std::max(Worst, std::fabs(double(Card[n]) - Sox[n - 3]));
  EXPECT_LT(Worst, 1e-5 * Scale + 1e-7);
}

// Low-pass with zeroing at an eighth of the rate and amount 2 (unity after
// the halving): below the edge the voice passes as it does through sox's
// sinc low-pass at the same edge, above it both leave almost nothing.
TEST(FFTMaterial, FilterBandsMatchSoxSinc) {
  for (const char* Path : {kVoice, kNoise}) {
    SCOPED_TRACE(Path);
    TSound S;
    if (!ReadSound(Path, S)) GTEST_SKIP() << Path << " is not installed";
    if (!HaveSox()) GTEST_SKIP() << "sox is not installed";
    const double Edge = S.Rate / 8.0;
    std::vector<float> Sox;
    ASSERT_TRUE(SoxThrough(Path, "sinc -" + std::to_string(Edge), S.Samples.size(), Sox));
    TFXHarness H("NewCardForFFTFilter", S.Rate);
    H.Set(4, 0);
    H.Set(15, 250);
    H.Set(18, 200);
    H.Set(24, 1);
    // The wet signal comes one ring later.
    std::vector<Single> Card = Through(H, S, 8192);
    Card.erase(Card.begin(), Card.begin() + 8192);
    const std::vector<Single> SoxOut(Sox.begin(), Sox.end());
    const double Rate = S.Rate;
    const double InLow = BandEnergy(S.Samples, 0, Rate, 50, 0.8 * Edge);
    const double InHigh = BandEnergy(S.Samples, 0, Rate, 1.25 * Edge, Rate / 2);
    ASSERT_GT(InLow, 0);
    ASSERT_GT(InHigh, 0);
    const double CardLow = BandEnergy(Card, 0, Rate, 50, 0.8 * Edge) / InLow;
    const double SoxLow = BandEnergy(SoxOut, 0, Rate, 50, 0.8 * Edge) / InLow;
    const double CardHigh = BandEnergy(Card, 0, Rate, 1.25 * Edge, Rate / 2) / InHigh;
    const double SoxHigh = BandEnergy(SoxOut, 0, Rate, 1.25 * Edge, Rate / 2) / InHigh;
    // The frames' edges leak a little of the pass band away.
    EXPECT_NEAR(CardLow, SoxLow, 0.1);
    EXPECT_NEAR(SoxLow, 1.0, 0.02);
    EXPECT_LT(CardHigh, 0.01);
    EXPECT_LT(SoxHigh, 0.01);
  }
}

// Tune 150 on a harpsichord note: its strongest partial moves by 1.5, as
// sox's pitch moves it by 702 cents.
TEST(FFTMaterial, PitchScalerMovesARealNoteLikeSoxPitch) {
  TSound S;
  if (!ReadSound(kCembalo, S)) GTEST_SKIP() << kCembalo << " is not installed";
  if (!HaveSox()) GTEST_SKIP() << "sox is not installed";
  ASSERT_GT(S.Samples.size(), 8192u + 64u);
  std::vector<float> Sox;
  ASSERT_TRUE(SoxThrough(kCembalo, "pitch 702", S.Samples.size(), Sox));
  TFXHarness H("NewCardForFFTPitchScale", S.Rate);
  H.Set(4, 150);
  const std::vector<Single> Card = Through(H, S);
  const std::vector<Single> SoxOut(Sox.begin(), Sox.end());
  const double In = PeakHz(S.Samples, 0, S.Rate);
  const double Ours = PeakHz(Card, 64, S.Rate), Theirs = PeakHz(SoxOut, 0, S.Rate);
  EXPECT_NEAR(Ours / In, 1.5, 0.03) << In << " Hz became " << Ours;
  EXPECT_NEAR(Ours / Theirs, 1.0, 0.03) << "sox: " << Theirs;
}
