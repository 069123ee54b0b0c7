// The plucked-string models on their own: their tuning against their loop
// lengths and their decay against their loop gains.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

#include "physmodels/models/pluckedstrings.h"
#include "physmodels/tests/pitch.h"

namespace {

constexpr double kRate = 44100;
constexpr double kPi = 3.14159265358979323846;

// The fundamental's amplitude over Periods whole periods from From.
double Fundamental(const std::vector<Single>& X, size_t From, double Hz, int Periods = 20) {
  return ToneAmplitude(X, From, static_cast<size_t>(Periods * kRate / Hz), kRate, Hz);
}

// The fundamental's loss over Seconds from Start: the amplitude's
// logarithm fitted by a line through windows every 20 ms, so the beating
// of the pluck's random partials averages out.
double MeasuredDecay(const std::vector<Single>& X, double Hz, double Start, double Seconds) {
  double N = 0, St = 0, Sy = 0, Stt = 0, Sty = 0;
  for (double T = Start; T <= Start + Seconds + 1e-9; T += 0.02) {
    const double Y = std::log(Fundamental(X, static_cast<size_t>(T * kRate), Hz));
    N += 1, St += T, Sy += Y, Stt += T * T, Sty += T * Y;
  }
  const double Slope = (N * Sty - St * Sy) / (N * Stt - St * St);
  return std::exp(Slope * Seconds);
}

// |H| of a one-zero b0 + b1 z^-1 at Hz.
double OneZeroGain(double B0, double B1, double Hz) {
  const std::complex<double> Z = std::polar(1.0, -2 * kPi * Hz / kRate);
  return std::abs(B0 + B1 * Z);
}

}  // namespace

TEST(PluckedModel, StateFrequencyAndLoopGain) {
  TDSPSTK_Plucked M;
  EXPECT_EQ(M.FLength, 4411);
  EXPECT_FLOAT_EQ(M.FDelayLine.GetDelay(), 2205.0f);
  EXPECT_FLOAT_EQ(M.FLoopGain, 0.999f);
  struct TCase {
    Single Hz;
    double Delay, Gain;
  };
  const TCase Cases[] = {
      {220, kRate / 220 - 0.5, 0.995 + 0.0011},
      {0, kRate / 10 - 0.5, 0.995 + 0.00005},
      {-4, kRate / 10 - 0.5, 0.995 + 0.00005},
      {2000, kRate / 2000 - 0.5, 0.999},  // 1.005 is replaced
      {5, 4411, 0.995 + 0.000025},
      {100000, 0.5, 0.999},  // 0.3, raised to the line's shortest
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Hz);
    M.SetFrequency(C.Hz);
    EXPECT_NEAR(M.FDelayLine.GetDelay(), C.Delay, 1e-3);
    EXPECT_NEAR(M.FLoopGain, C.Gain, 1e-6);
  }
  for (const auto& [A, Gain] : {std::pair{0.3f, 0.7f}, std::pair{-1.0f, 0.999f}, std::pair{2.0f, 0.0f}}) {
    M.NoteOff(A);
    EXPECT_FLOAT_EQ(M.FLoopGain, Gain);
  }
  M.SetSampleRate(48000, 1);
  EXPECT_EQ(M.FLength, 4801);
}

// The loop is the delay, the averaging filter's half sample and the
// sample the loop reads back: rate / f + 1 samples, a sample longer than
// the note's period (some 17 cents flat at A4).
double PluckedHz(double Hz) { return kRate / (kRate / Hz + 1); }

TEST(PluckedModel, PlaysOneSampleFlatAtThreePitches) {
  for (double Note : {45.0, 57.0, 69.0}) {
    SCOPED_TRACE(Note);
    TDSPSTK_Plucked M;
    M.NoteOn(static_cast<Single>(NoteHz(Note)), 0.8f);
    const std::vector<Single> S = PlayModel(M, 8820);
    EXPECT_GT(PeakOf(S), 0.01f);
    const double Want = PluckedHz(NoteHz(Note));
    EXPECT_NEAR(Cents(MeasurePitch(S, kRate, Want), Want), 0.0, 2.0);
  }
}

// Per period the fundamental loses the loop gain and the averaging
// filter's cos(pi f / rate).
TEST(PluckedModel, DecaysByItsLoopGain) {
  struct TCase {
    double Hz;
    Single Release;  // NoteOff amplitude after the pluck; 0: none
  };
  for (const TCase& C : {TCase{220, 0}, TCase{110, 0}, TCase{220, 0.002f}}) {
    SCOPED_TRACE(C.Hz);
    TDSPSTK_Plucked M;
    M.NoteOn(static_cast<Single>(C.Hz), 0.9f);
    if (C.Release > 0) M.NoteOff(C.Release);
    const std::vector<Single> S = PlayModel(M, static_cast<int>(kRate * 1.2));
    const double G = C.Release > 0 ? 1 - C.Release : 0.995 + 0.000005 * C.Hz;
    const double Hz = PluckedHz(C.Hz);
    const double PerPeriod = static_cast<Single>(G) * std::cos(kPi * Hz / kRate);
    const double Want = std::pow(PerPeriod, Hz * 0.5);
    EXPECT_NEAR(MeasuredDecay(S, Hz, 0.2, 0.5), Want, 0.03 * Want);
  }
}

TEST(StifKarpModel, StateFrequencyAndStretch) {
  TDSPSTK_StifKarp M;
  EXPECT_EQ(M.FLength, 7350);  // the truncation of 7351.0 gives one less
  EXPECT_FLOAT_EQ(M.FDelayLine.GetDelay(), 3675.0f);
  EXPECT_FLOAT_EQ(M.FCombDelay.GetDelay(), 1470.0f);
  EXPECT_FLOAT_EQ(M.FLastLength, 3675.0f);
  M.SetFrequency(0);
  EXPECT_FLOAT_EQ(M.FLastFrequency, 220.0f);
  EXPECT_FLOAT_EQ(M.FLoopGain, 0.995f);  // from the 0 given
  M.SetFrequency(330);
  EXPECT_NEAR(M.FLoopGain, 0.995 + 0.00165, 1e-6);
  EXPECT_NEAR(M.FDelayLine.GetDelay(), kRate / 330 - 0.5, 1e-3);
  EXPECT_NEAR(M.FCombDelay.GetDelay(), 0.5 * 0.4 * kRate / 330, 1e-3);
  // Stretch 0.9999: radius 0.99995 held at 0.9999, the four sections from
  // twice the frequency up in quarters of the rest of the band.
  double G = 660;
  for (const TDSPSTK_BiQuad& B : M.FBiquads) {
    EXPECT_NEAR(B.FA[2], 0.9999 * 0.9999, 1e-6);
    EXPECT_NEAR(B.FB[0], 0.9999 * 0.9999, 1e-6);
    EXPECT_EQ(B.FB[2], 1.0f);
    EXPECT_NEAR(B.FA[1], -2 * 0.9999 * std::cos(2 * kPi * G / kRate), 1e-5);
    EXPECT_EQ(B.FB[1], B.FA[1]);
    G += (kRate / 2 - 660) / 4;
  }
  M.ControlChange(1, 127);  // detune 127: stretch 0.9, radius 0.95
  EXPECT_NEAR(M.FBiquads[0].FA[2], 0.95 * 0.95, 1e-6);
  M.ControlChange(4, 127);
  EXPECT_FLOAT_EQ(M.FPickupPosition, 1.0f);
  M.ControlChange(11, 0);
  EXPECT_NEAR(M.FLoopGain, 0.97 + 0.00165, 1e-6);
  M.ControlChange(5019, 127);
  EXPECT_EQ(M.FNoise.FRange, 4064);
  M.NoteOff(0);
  EXPECT_FLOAT_EQ(M.FLoopGain, 0.5f);
  M.NoteOff(1);
  EXPECT_EQ(M.FLoopGain, 0.0f);
  // A new rate keeps the lines of the first.
  M.SetSampleRate(96000, 1);
  EXPECT_EQ(M.FLength, 7350);
}

namespace {

// The frequency at which the StifKarp loop's phase makes one whole turn:
// the delay, the sample read back, the averaging filter and the four
// all-pass sections from the coefficients of the model's formula.
double StifKarpLoopHz(double Note, double Stretch) {
  const double F = NoteHz(Note);
  const double Delay = kRate / F - 0.5;
  double T = std::min(0.5 + 0.5 * Stretch, 0.9999);
  auto Phase = [&](double Hz) {
    const double W = 2 * kPi * Hz / kRate;
    double P = -W * (Delay + 1.5);  // the line, the sample read back, the half sample
    double G = 2 * F;
    const double Step = (kRate / 2 - G) / 4;
    for (int K = 0; K < 4; ++K) {
      const double A1 = -2 * T * std::cos(2 * kPi * G / kRate), A2 = T * T;
      const std::complex<double> Z = std::polar(1.0, -W);
      const std::complex<double> H = (A2 + A1 * Z + Z * Z) / (1.0 + A1 * Z + A2 * Z * Z);
      double Arg = std::arg(H);
      if (Arg > 0) Arg -= 2 * kPi;
      P += Arg;
      G += Step;
    }
    return P;
  };
  // Bisect for a phase of -2 pi below the note.
  double Lo = F * 0.5, Hi = F * 1.01;
  for (int I = 0; I < 60; ++I) {
    const double Mid = 0.5 * (Lo + Hi);
    (Phase(Mid) > -2 * kPi ? Lo : Hi) = Mid;
  }
  return 0.5 * (Lo + Hi);
}

}  // namespace

// The stiffness sections delay the loop and flatten the string: its
// fundamental lies where the loop's phase predicts, under the note, at
// three notes and two stretches.
TEST(StifKarpModel, PitchFollowsTheLoopPhase) {
  for (double Stretch : {1.0, 0.9}) {
    for (double Note : {40.0, 52.0, 64.0}) {
      SCOPED_TRACE(std::to_string(Note) + " stretch " + std::to_string(Stretch));
      TDSPSTK_StifKarp M;
      M.ControlChange(5019, 127);
      M.ControlChange(1, static_cast<Single>((1 - (Stretch - 0.9) / 0.1) * 127));
      M.NoteOn(static_cast<Single>(NoteHz(Note)), 1.0f);
      const std::vector<Single> S = PlayModel(M, 22050);
      EXPECT_GT(PeakOf(S), 0.01f);
      const double Want = StifKarpLoopHz(Note, Stretch);
      EXPECT_LT(Cents(Want, NoteHz(Note)), 0.0);
      // A string of little stiffness by its period; a stiff one, whose
      // partials are no harmonics, by the peak of its fundamental.
      const double Hz = Stretch == 1.0 ? MeasurePitch(S, kRate, Want) : PeakHz(S, kRate, Want);
      EXPECT_NEAR(Cents(Hz, Want), 0.0, 6.0);
    }
  }
}

TEST(StifKarpModel, DecaysByItsLoopGain) {
  for (Single Damp : {127.0f, 20.0f}) {
    SCOPED_TRACE(Damp);
    TDSPSTK_StifKarp M;
    M.FNoise.FRandom.State = 12345;
    M.ControlChange(5019, 127);
    M.ControlChange(1, 0);
    M.ControlChange(11, Damp);
    M.NoteOn(static_cast<Single>(NoteHz(45)), 1.0f);
    const std::vector<Single> S = PlayModel(M, static_cast<int>(kRate * 1.2));
    const double Hz = MeasurePitch(std::vector<Single>(S.begin() + 4410, S.begin() + 13230), kRate, NoteHz(45));
    const double G = std::min(0.97 + 0.03 * Damp / 127 + 0.000005 * NoteHz(45), 0.99999);
    const double Want = std::pow(G * std::cos(kPi * Hz / kRate), Hz * 0.4);
    EXPECT_NEAR(MeasuredDecay(S, Hz, 0.2, 0.4), Want, 0.04 * Want + 0.01);
  }
}

TEST(SitarModel, StateFrequencyAndControls) {
  TDSPSTK_Sitar M;
  EXPECT_EQ(M.FLength, 8821);
  EXPECT_FLOAT_EQ(M.FDelayLine.GetDelay(), 4410.0f);  // 4410.5 to even
  EXPECT_FLOAT_EQ(M.FTargetDelay, 4410.5f);
  EXPECT_NEAR(M.FLoopFilter.FB[0], 1 / 1.01, 1e-6);
  EXPECT_NEAR(M.FEnvelope.FReleaseRate, 1 / (0.5 * kRate), 1e-8);
  EXPECT_EQ(M.FEnvelope.FSustainLevel, 0.0f);
  M.SetFrequency(0);
  EXPECT_FLOAT_EQ(M.FTargetDelay, 4410.0f);
  M.SetFrequency(3000);
  EXPECT_NEAR(M.FLoopGain, 0.9965, 1e-6);
  M.SetFrequency(20000);
  EXPECT_FLOAT_EQ(M.FLoopGain, 0.9995f);  // at most
  M.ControlChange(4, 127);
  M.SetFrequency(220);
  EXPECT_NEAR(M.FDelay, kRate / 220 * 1.05, 1e-2);
  EXPECT_NEAR(M.FDelayLine.GetDelay(), kRate / 220 * 1.05, 1e-2);
  M.ControlChange(8, 1);
  EXPECT_EQ(M.FLoopSign, -1);
  M.ControlChange(8, 256);  // the low byte is 0
  EXPECT_EQ(M.FLoopSign, 1);
  M.ControlChange(11, 127);
  EXPECT_NEAR(M.FLoopFilter.FB[1], -0.1001 / 1.1001, 1e-6);
  M.ControlChange(5019, 40);
  EXPECT_EQ(M.FNoise.FRange, 2560);
  M.ControlChange(2, 1);
  EXPECT_EQ(M.FNoise.FKind, 1);
  M.ControlChange(8, 1);
  M.SetSampleRate(44100, 1);
  EXPECT_EQ(M.FLoopSign, 1);
  EXPECT_EQ(M.FNoise.FKind, 0);
  M.NoteOff(0.2f);
  EXPECT_FLOAT_EQ(M.FLoopGain, 0.8f);
}

// The detuned start glides to the target by 0.1 % a sample and stays there.
TEST(SitarModel, GlidesFromItsDetunedStartOntoTheNote) {
  TDSPSTK_Sitar M;
  M.ControlChange(4, 127);
  M.NoteOn(220, 1.0f);
  const double Target = kRate / 220;
  const int Steps = static_cast<int>(std::ceil(std::log(1.05) / -std::log(0.999)));
  PlayModel(M, Steps - 2);
  EXPECT_GT(M.FDelay, Target);
  PlayModel(M, 2);
  EXPECT_NEAR(M.FDelay, Target, 1e-3);
  PlayModel(M, 100);
  EXPECT_NEAR(M.FDelay, Target, 1e-3);
  EXPECT_NEAR(M.FDelayLine.GetDelay(), Target, 1e-3);
}

// The loop is the delay, the sample read back and the loop filter's small
// phase: a sample longer than the note's period. A turned loop sign needs
// two trips, an octave lower. The fundamental decays by the
// loop gain and the filter's gain there.
TEST(SitarModel, PitchOctaveOfTheTurnedLoopAndDecay) {
  for (double Note : {50.0, 57.0, 62.0}) {
    for (bool Turned : {false, true}) {
      SCOPED_TRACE(std::to_string(Note) + (Turned ? " turned" : ""));
      TDSPSTK_Sitar M;
      M.ControlChange(2, 1);
      M.ControlChange(5019, 40);
      M.ControlChange(11, 6);
      if (Turned) M.ControlChange(8, 1);
      M.NoteOn(static_cast<Single>(NoteHz(Note)), 1.0f);
      const std::vector<Single> S = PlayModel(M, static_cast<int>(kRate));
      const double Want = kRate / (kRate / NoteHz(Note) + 1) / (Turned ? 2 : 1);
      const double Hz = MeasurePitch(std::vector<Single>(S.begin() + 4410, S.begin() + 13230), kRate, Want);
      EXPECT_NEAR(Cents(Hz, Want), 0.0, 5.0);
      if (Turned) continue;
      const double Zero = (6 / 127.0 + 0.001) * 0.1;
      const double G = (0.995 + 0.0000005 * NoteHz(Note)) * OneZeroGain(1 / (1 + Zero), -Zero / (1 + Zero), Hz);
      const double Want2 = std::pow(G, Hz * 0.4);
      EXPECT_NEAR(MeasuredDecay(S, Hz, 0.2, 0.4), Want2, 0.04 * Want2 + 0.01);
    }
  }
}
