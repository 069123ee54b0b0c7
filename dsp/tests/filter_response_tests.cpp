// Filter magnitude responses: a sine is run through the filter and its
// output amplitude compared with |H(e^jw)| of the textbook design.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>
#include <vector>

#include "dsp/filters/butterworth.h"
#include "dsp/filters/onepolefilters.h"
#include "dsp/filters/rbjfilters.h"

namespace {

constexpr double Fs = 44100;
constexpr double Pi = 3.14159265358979323846;

// Output amplitude of the filter for a unit sine of Hz, after it settles.
double MeasureGain(TDSPFilter& F, double Hz) {
  F.Reset();
  const int Settle = 8820, Window = 44100;
  double Si = 0, Co = 0;
  for (int N = 0; N < Settle + Window; ++N) {
    F.FIn = static_cast<float>(std::sin(2 * Pi * Hz * N / Fs));
    F.Process();
    if (N >= Settle) {
      Si += F.FOut * std::sin(2 * Pi * Hz * N / Fs);
      Co += F.FOut * std::cos(2 * Pi * Hz * N / Fs);
    }
  }
  return 2.0 / Window * std::hypot(Si, Co);
}

// |H| of a digital biquad from its unnormalised coefficients.
double BiquadGain(double B0, double B1, double B2, double A0, double A1, double A2, double Hz) {
  const std::complex<double> Z1 = std::polar(1.0, -2 * Pi * Hz / Fs);
  const std::complex<double> Z2 = Z1 * Z1;
  return std::abs((B0 + B1 * Z1 + B2 * Z2) / (A0 + A1 * Z1 + A2 * Z2));
}

// Second-order analog low pass 1 / (s^2 + r s + 1) through the bilinear
// transform, prewarped at the cutoff: Omega = tan(pi f / fs) / tan(pi fc / fs).
double AnalogLowPass(double Fc, double R, double Hz) {
  const double W = std::tan(Pi * Hz / Fs) / std::tan(Pi * Fc / Fs);
  return 1.0 / std::sqrt((1 - W * W) * (1 - W * W) + (R * W) * (R * W));
}

double AnalogHighPass(double Fc, double R, double Hz) {
  const double W = std::tan(Pi * Hz / Fs) / std::tan(Pi * Fc / Fs);
  return W * W / std::sqrt((1 - W * W) * (1 - W * W) + (R * W) * (R * W));
}

template <class T>
void Prepare(T& F, float Cutoff, float Resonance, float Bandwidth) {
  F.SetSampleRate(44100, 1);
  F.SetCutoff(Cutoff);
  F.SetResonance(Resonance);
  F.SetBandwidth(Bandwidth);
}

void ExpectGains(TDSPFilter& F, const std::vector<double>& Freqs,
                 const std::function<double(double)>& Analytic, const char* Name) {
  for (double Hz : Freqs) {
    const double Want = Analytic(Hz);
    EXPECT_NEAR(MeasureGain(F, Hz), Want, 0.01 * Want + 1e-4) << Name << " at " << Hz << " Hz";
  }
}

TEST(FilterResponse, ButterworthTwoLowAndHighPass) {
  TButterworthFilter2LP Lp;
  Prepare(Lp, 1000, 0.5f, 0.5f);
  ExpectGains(Lp, {100, 700, 1000, 3000, 8000},
              [](double Hz) { return AnalogLowPass(1000, std::sqrt(2.0), Hz); }, "LP");
  EXPECT_NEAR(MeasureGain(Lp, 1000), std::sqrt(0.5), 0.005);  // -3 dB at the cutoff
  TButterworthFilter2HP Hp;
  Prepare(Hp, 2000, 0.5f, 0.5f);
  ExpectGains(Hp, {200, 1000, 2000, 5000, 15000},
              [](double Hz) { return AnalogHighPass(2000, std::sqrt(2.0), Hz); }, "HP");
}

TEST(FilterResponse, ButterworthOneDampingFollowsResonance) {
  // Mapped resonance 0.001 + 1.299 x 0.2; damping 1.3 - that.
  const double R = 1.3 - (0.001 + (1.3 - 0.001) * 0.2);
  TButterworthFilter1LP Lp;
  Prepare(Lp, 2000, 0.2f, 0.5f);
  ExpectGains(Lp, {300, 1500, 2000, 4000, 10000},
              [&](double Hz) { return AnalogLowPass(2000, R, Hz); }, "LP");
  TButterworthFilter1HP Hp;
  Prepare(Hp, 3000, 0.2f, 0.5f);
  ExpectGains(Hp, {300, 1500, 3000, 6000, 15000},
              [&](double Hz) { return AnalogHighPass(3000, R, Hz); }, "HP");
}

TEST(FilterResponse, ButterworthOneLowPassAtTheTopPassesNearlyAll) {
  TButterworthFilter1LP Lp;
  Prepare(Lp, 22050, 0.001f, 0.5f);
  // Mirrored to F = 40 Hz: c = tan(40 pi / 44100) is tiny, so |H| is near 1.
  EXPECT_NEAR(MeasureGain(Lp, 1000), 1.0, 0.01);
  EXPECT_NEAR(MeasureGain(Lp, 10000), 1.0, 0.02);
}

// The cookbook's cutoff is scaled: 22050 stands for 0.245 x fs.
constexpr double RbjScale = 0.245 * Fs / 22050.0;

TEST(FilterResponse, CookbookLowAndHighPass) {
  const double Q = 0.001 + 0.998 * 0.7;
  const double F0 = 2000;
  TRBJFilterLP Lp;
  Prepare(Lp, static_cast<float>(F0 / RbjScale), 0.7f, 0.5f);
  ExpectGains(Lp, {200, 1000, 2000, 5000, 12000},
              [&](double Hz) { return AnalogLowPass(Lp.FFrequency, 1 / Q, Hz); }, "LP");
  EXPECT_NEAR(Lp.FFrequency, F0, 0.5);
  TRBJFilterHP Hp;
  Prepare(Hp, static_cast<float>(F0 / RbjScale), 0.7f, 0.5f);
  ExpectGains(Hp, {200, 1000, 2000, 5000, 12000},
              [&](double Hz) { return AnalogHighPass(Hp.FFrequency, 1 / Q, Hz); }, "HP");
}

TEST(FilterResponse, CookbookBandPassNotchAndPeak) {
  const double F0 = 3000;
  const double Bw = 0.001 + 0.998 * 0.4;  // mapped bandwidth, octaves
  const double W0 = 2 * Pi * F0 / Fs, S = std::sin(W0), C = std::cos(W0);
  // Constant 0 dB peak band pass.
  const double Alpha = S * std::sinh(std::log(2.0) / 2 * Bw * W0 / S);
  TRBJFilterBPFP Bp;
  Prepare(Bp, static_cast<float>(F0 / RbjScale), 0.5f, 0.4f);
  ExpectGains(Bp, {500, 2000, 3000, 4500, 10000},
              [&](double Hz) { return BiquadGain(Alpha, 0, -Alpha, 1 + Alpha, -2 * C, 1 - Alpha, Hz); },
              "BPFP");
  EXPECT_NEAR(MeasureGain(Bp, F0), 1.0, 0.01);
  // The notch removes its centre frequency; its width is ten times the
  // bandwidth in octaves.
  const double Alpha10 = S * std::sinh(std::log(2.0) / 2 * Bw * 10 * W0 / S);
  TRBJFilterNotch Notch;
  Prepare(Notch, static_cast<float>(F0 / RbjScale), 0.5f, 0.4f);
  EXPECT_LT(MeasureGain(Notch, F0), 0.01);
  ExpectGains(Notch, {100, 1000, 6000, 15000}, [&](double Hz) {
    return BiquadGain(1, -2 * C, 1, 1 + Alpha10, -2 * C, 1 - Alpha10, Hz);
  }, "notch");
  // Peaking EQ: gain 78.7 x mapped resonance dB at the centre.
  TRBJFilterPeakIngEQ Peak;
  Prepare(Peak, static_cast<float>(F0 / RbjScale), 0.1f, 0.4f);
  const double Db = 78.7 * (0.001 + 0.998 * 0.1);
  EXPECT_NEAR(MeasureGain(Peak, F0), std::pow(10.0, Db / 20), 0.02 * std::pow(10.0, Db / 20));
  EXPECT_NEAR(MeasureGain(Peak, 50), 1.0, 0.02);
}

TEST(FilterResponse, OnePoleLowPass) {
  TDSPOnePoleFilterLP Lp;
  Prepare(Lp, 2205, 0.5f, 0.5f);  // pole 0.9
  // y = (1 - p) x + p y1: |H| = (1 - p) / |1 - p e^-jw|.
  ExpectGains(Lp, {100, 1000, 5000},
              [](double Hz) { return BiquadGain(0.1, 0, 0, 1, -0.9, 0, Hz); }, "one-pole");
  TDSPOnePoleFilterLP Open;
  Prepare(Open, 22050, 0.5f, 0.5f);  // pole 0: the input passes unchanged
  for (float X : {0.3f, -0.7f, 1.0f}) {
    Open.FIn = X;
    Open.Process();
    EXPECT_FLOAT_EQ(Open.FOut, X);
  }
}

}  // namespace
