/*
 * Tests three separate units: a three-band equaliser, a Fourier transform and a pole-zero plot.
 * The equaliser is judged both by running samples through it and by evaluating its transfer
 * function from the coefficients its setters leave behind. The transform is checked on signals
 * whose spectra are known in closed form, and by a round trip through the inverse. The plot is
 * laid out on a fake panel of fixed size that counts drawing calls, so its geometry can be worked
 * out by hand.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

#include "dsp/eq/filterdesign.h"
#include "dsp/eq/threebandeq.h"
#include "dsp/fft/fft.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// The equaliser's gain law: exp(dB x 0.1155245), that is 6 dB per doubling
// (within 0.4 % of 10^(dB/20) over its range).
double Gain(double dB) { return std::pow(2.0, dB / 6.0); }

Single Step(TDSP3BandEQ& Eq, Single X) {
  Eq.FIn = X;
  Eq.Process();
  return Eq.FOut;
}

// Magnitude of the biquad's transfer function at Hz, from its coefficients
// as a textbook H(z) = (b0 + b1 z^-1 + b2 z^-2) / (1 + a1 z^-1 + a2 z^-2).
double Magnitude(const TDSP3BandEQ& Eq, double Hz) {
  // The coefficients are real-valued, so one point on the unit circle per frequency is enough:
  // z^-1 is 1 at 0 Hz and -1 at half the sample rate.
  const std::complex<double> z1 = std::polar(1.0, -2 * kPi * Hz / Eq.FSampleRate);
  const std::complex<double> z2 = z1 * z1;
  return std::abs((double(Eq.FB0) + double(Eq.FB1) * z1 + double(Eq.FB2) * z2) /
                  (1.0 + double(Eq.FA1) * z1 + double(Eq.FA2) * z2));
}

TEST(ThreeBandEQ, SilentUntilFirstSetterThenSettlesToTheLowGainAtDC) {
  TDSP3BandEQ Eq;
  // No setter has run yet, so even a constant input of 1 must give exact zeros.
  for (int i = 0; i < 10; ++i) EXPECT_EQ(Step(Eq, 1.0f), 0.0f);
  Eq.SetLowGain(3);
  Single Y = 0;
  // A constant input is 0 Hz, where only the low band counts; the long run lets the filter's
  // transient die away.
  for (int i = 0; i < 20000; ++i) Y = Step(Eq, 1.0f);
  EXPECT_NEAR(Y, Gain(3), 1e-4);
  // 1.413 is 10^(3/20), the usual decibel law. The equaliser gives 2^(3/6) = 1.4142 instead, hence
  // the wider tolerance.
  EXPECT_NEAR(Y, 1.413, 3e-3);
}

TEST(ThreeBandEQ, GainsAtDCAndNyquistAndTheCentreFollowTheBands) {
  TDSP3BandEQ Eq;
  Eq.SetWidth(0.5f);
  Eq.SetLowGain(-6);
  Eq.SetMidGain(0);
  Eq.SetHighGain(6);
  // -6 dB is a factor of 0.5 at 0 Hz and, below, +6 dB a factor of 2 at half the sample rate.
  EXPECT_NEAR(Magnitude(Eq, 0.0), Gain(-6), 1e-4);
  EXPECT_NEAR(Magnitude(Eq, 22050.0), Gain(6), 1e-4);
  // A strong mid boost dominates at the centre with a narrow width.
  Eq.SetLowGain(0);
  Eq.SetHighGain(0);
  Eq.SetMidGain(12);
  Eq.SetWidth(0.05f);
  // 12 dB is two doublings, a gain of 4. The frequency was not set, so this also relies on a
  // starting centre of 1000 Hz.
  EXPECT_NEAR(Magnitude(Eq, 1000.0), Gain(12), 0.05);
  // A sine far from the centre passes at about the flat gain.
  TDSP3BandEQ Flat;
  Flat.SetLowGain(0);
  Flat.SetMidGain(0);
  Flat.SetHighGain(0);
  double Peak = 0;
  for (int n = 0; n < 44100; ++n) {
    const Single Y = Step(Flat, static_cast<Single>(std::sin(2 * kPi * 5000 * n / 44100.0)));
    // The first half second is left out so that the start-up transient cannot raise the peak.
    if (n > 22050) Peak = std::max(Peak, std::fabs(double(Y)));
  }
  EXPECT_NEAR(Peak, 1.0, 1e-3);
}

TEST(ThreeBandEQ, FrequencyAndWidthAreClamped) {
  TDSP3BandEQ Eq;
  Eq.SetFrequency(40000);
  EXPECT_EQ(Eq.FFrequency, 32767.0f);
  // Computed with 44100 / 2.01: K = 1 / tan(pi / 2.01).
  const double K = 1.0 / std::tan(kPi / 2.01);
  // Two limits are at work: the stored frequency stops at 32767, but the coefficients use at most
  // the sample rate / 2.01, about 21940 Hz. At half the rate the tangent would have its pole and K
  // would fall to 0.
  const double R = 1.0 / (K * K + K / 0.01 + 1);
  EXPECT_NEAR(Eq.FA1, (2 - 2 * K * K) * R, 1e-6);
  Eq.SetFrequency(0);
  EXPECT_EQ(Eq.FFrequency, 1.0f);
  Eq.SetWidth(5);
  EXPECT_FLOAT_EQ(Eq.FWidth, 0.99f);
  Eq.SetWidth(0);
  EXPECT_FLOAT_EQ(Eq.FWidth, 0.01f);
}

TEST(FFT, SizeHelpers) {
  // 1 is refused although it is 2^0, because a transform needs at least two samples. -32768 is
  // accepted because its 16-bit pattern has a single bit set.
  struct Case {
    SmallInt N;
    bool Pow;
  } Cases[] = {{1, false}, {2, true}, {12, false}, {1024, true}, {0, false},
               {-1, false}, {static_cast<SmallInt>(-32768), true}};
  for (const Case& C : Cases) EXPECT_EQ(IsPowerOfTwo(C.N), C.Pow) << C.N;
  EXPECT_EQ(BitsNeeded(8), 3);
  EXPECT_EQ(BitsNeeded(0), 0);
  // Within three bits, 001 turns into 100 and, on the next line, 110 into 011.
  EXPECT_EQ(ReverseBits(1, 3), 4);
  EXPECT_EQ(ReverseBits(6, 3), 3);
}

TEST(FFT, ImpulseHasAFlatSpectrumAndComesBack) {
  const Single In[8] = {1, 0, 0, 0, 0, 0, 0, 0};
  const Single Zero[8] = {};
  Single Re[8], Im[8], BackRe[8], BackIm[8];
  ASSERT_TRUE(ForwardFFT(8, In, Zero, Re, Im));
  for (int k = 0; k < 8; ++k) {
    EXPECT_NEAR(Re[k], 1.0f, 1e-6);
    EXPECT_NEAR(Im[k], 0.0f, 1e-6);
  }
  // The forward transform is unscaled, as the ones above show. The inverse must therefore divide
  // by 8, or the impulse would come back as 8.
  ASSERT_TRUE(InverseFFT(8, Re, Im, BackRe, BackIm));
  for (int k = 0; k < 8; ++k) {
    EXPECT_NEAR(BackRe[k], In[k], 1e-6);
    EXPECT_NEAR(BackIm[k], 0.0f, 1e-6);
  }
}

TEST(FFT, PositiveExponentToneLandsInTheLastBinAndRealSineInItsPair) {
  constexpr int N = 64;
  std::vector<Single> R(N), I(N), OR(N), OI(N);
  for (int n = 0; n < N; ++n) {
    R[n] = static_cast<Single>(std::cos(2 * kPi * n / N));
    I[n] = static_cast<Single>(std::sin(2 * kPi * n / N));
  }
  ASSERT_TRUE(ForwardFFT(N, R.data(), I.data(), OR.data(), OI.data()));
  for (int k = 0; k < N; ++k) {
    const double Mag = std::hypot(OR[k], OI[k]);
    // A tone with a positive exponent lands in bin 63, not bin 1, so the forward kernel has a
    // positive exponent too. Changing that sign would mirror the spectrum.
    EXPECT_NEAR(Mag, k == N - 1 ? N : 0.0, 1e-3) << k;
  }
  // A real sine of 5 cycles: magnitude N/2 in bins 5 and N - 5, nothing else.
  for (int n = 0; n < N; ++n) R[n] = static_cast<Single>(std::sin(2 * kPi * 5 * n / N));
  // A null imaginary input stands for all zeros.
  ASSERT_TRUE(ForwardFFT(N, R.data(), nullptr, OR.data(), OI.data()));
  for (int k = 0; k < N; ++k) {
    const double Mag = std::hypot(OR[k], OI[k]);
    EXPECT_NEAR(Mag, (k == 5 || k == N - 5) ? N / 2.0 : 0.0, 1e-3) << k;
  }
}

TEST(FFT, WrongSizeIsReportedAndLeavesTheOutputAlone) {
  Single In[12] = {1}, Re[12], Im[12];
  // A marker value, so that any write to the output on the refused sizes shows.
  for (Single& V : Re) V = 7;
  // The error is reported on standard output as well as by the return value, so the text has to be
  // captured.
  testing::internal::CaptureStdout();
  EXPECT_FALSE(ForwardFFT(12, In, nullptr, Re, Im));
  EXPECT_FALSE(ForwardFFT(1, In, nullptr, Re, Im));
  const std::string Out = testing::internal::GetCapturedStdout();
  EXPECT_NE(Out.find("Error in procedure Fourier:  NumSamples=12 is not a positive integer power of 2."),
            std::string::npos);
  EXPECT_EQ(Re[0], 7.0f);
}

// Stands in for the drawing surface: a fixed 200 x 100 area, with drawing calls counted and their
// coordinates ignored.
class FakePanel : public TFilterDesignCanvas {
 public:
  Integer ClientWidth() const override { return 200; }
  Integer ClientHeight() const override { return 100; }
  void FillButtonFace(const TFDRect&) override { ++Fills; }
  void Line(Integer, Integer, Integer, Integer) override { ++Lines; }
  void EllipseOutline(const TFDRect&) override { ++Ellipses; }
  int Fills = 0, Lines = 0, Ellipses = 0;
};

TEST(FilterDesign, GeometryAndConversions) {
  FakePanel P;
  TFilterDesign D(&P);
  D.Layout();
  EXPECT_EQ(D.FRadius, 40);  // 100 / 2.5
  // A margin of 10 on each side leaves 180 x 80, which puts the centre at (100, 50).
  EXPECT_EQ(D.FVerticalAxis.X1, 10 + 180 / 2);
  EXPECT_EQ(D.FHorizontalAxis.Y1, 10 + 80 / 2);
  const TPZPoint C = D.ScreenToZ(100, 50);
  EXPECT_EQ(C.Re, 0.0f);
  EXPECT_EQ(C.Im, 0.0f);
  Integer X, Y;
  D.ZToScreen(1, 0, X, Y);
  EXPECT_EQ(X, D.FCircle.Right);
  EXPECT_EQ(Y, 50);
  // (120 - 100) / 40 = 0.5 and (50 - 30) / 40 = 0.5. The vertical sign flips because screen rows
  // grow downwards while the imaginary axis points up.
  D.AddPole(120, 30);  // z = 0.5 + 0.5i
  D.AddZero(80, 50);
  ASSERT_EQ(D.FPoles.size(), 1u);
  EXPECT_FLOAT_EQ(D.FPoles[0].Re, 0.5f);
  EXPECT_FLOAT_EQ(D.FPoles[0].Im, 0.5f);
  EXPECT_FLOAT_EQ(D.FZeros[0].Re, -0.5f);
  D.Paint();
  EXPECT_EQ(P.Fills, 1);
  EXPECT_EQ(P.Ellipses, 3);    // unit circle, pole, zero
  EXPECT_EQ(P.Lines, 4 + 2 + 2);
}

}  // namespace
