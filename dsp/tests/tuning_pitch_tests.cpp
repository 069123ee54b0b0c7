// Diatonic transposition and the delay-line pitch shifter.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "dsp/tuning/diatonictune.h"
#include "dsp/tuning/pitchbend.h"

namespace {

constexpr double kPiTune = 3.14159265358979323846;

float Tune(TDSPDiatonicTune1& T, float Note) {
  T.FIn = Note;
  T.Process();
  return T.FOut;
}

TEST(DiatonicTune, PlainTransposeAndFineTune) {
  TDSPDiatonicTune1 T;
  EXPECT_FLOAT_EQ(Tune(T, 60), 60.0f);
  T.SetTranspose(2);
  T.SetFineTune(0.5f);
  EXPECT_FLOAT_EQ(Tune(T, 60), 62.5f);
  T.SetKeySignature(9);
  EXPECT_FLOAT_EQ(T.FKeyValue, 7.0f);
  EXPECT_EQ(T.FKey, 7);
}

TEST(DiatonicTune, StepsByDegreesOfTheMajorScale) {
  struct Case {
    float Key, Steps, Note, Want;
  };
  const Case Cases[] = {
      {0, 1, 60, 62},   // C -> D
      {0, 2, 64, 67},   // E -> G
      {0, -1, 60, 59},  // C -> B
      {0, 7, 60, 72},   // an octave is seven degrees
      {1, 1, 64, 66},   // E -> F sharp in G
      {-1, 1, 69, 70},  // A -> B flat in F
      {0, 1, 61, 62},   // C sharp is not in C: the next scale note
  };
  for (const Case& C : Cases) {
    TDSPDiatonicTune1 T;
    T.SetDiatonic(1);
    T.SetKeySignature(C.Key);
    T.SetTranspose(C.Steps);
    EXPECT_FLOAT_EQ(Tune(T, C.Note), C.Want) << C.Key << " " << C.Steps << " " << C.Note;
  }
  TDSPDiatonicTune1 T;
  T.SetDiatonic(1);
  T.SetTranspose(1);
  T.SetFineTune(0.25f);
  EXPECT_FLOAT_EQ(Tune(T, 60.2f), 60.2f + 2 + 0.25f);  // the fraction is kept
}

// Magnitude of X at Hz (a single DFT bin).
double Level(const std::vector<float>& X, double Hz, double Rate) {
  double Si = 0, Co = 0;
  for (size_t N = 0; N < X.size(); ++N) {
    Si += X[N] * std::sin(2 * kPiTune * Hz * N / Rate);
    Co += X[N] * std::cos(2 * kPiTune * Hz * N / Rate);
  }
  return 2.0 / X.size() * std::hypot(Si, Co);
}

TEST(PitchBend, UnityRatioPassesTheInput) {
  TDSPPitchBend1 P;
  P.SetSampleRate(44100, 1);
  P.SetSweepFrequency(20);
  for (int N = 0; N < 5000; ++N) {
    const float X = std::sin(0.01f * N);
    P.FIn = X;
    P.Process();
    ASSERT_NEAR(P.FOut, X, 1e-6) << N;
  }
  EXPECT_FLOAT_EQ(P.FStepA, 0.0f);
  EXPECT_FLOAT_EQ(P.FDelayA, 0.0f);
  P.SetSweepFrequency(5);
  EXPECT_FLOAT_EQ(P.FSweepFrequency, 15.0f);
}

TEST(PitchBend, OctaveUpTapStartsAt2950Samples) {
  TDSPPitchBend1 P;
  P.SetSampleRate(44100, 1);
  P.SetSweepFrequency(15);
  P.SetTranspose(12);
  EXPECT_NEAR(P.FRatio, 2.0f, 1e-6);
  int N = 0;
  while (!P.FFlagA && N < 10000) {
    P.FIn = 0;
    P.Process();
    ++N;
  }
  ASSERT_TRUE(P.FFlagA);
  // Started at (2 - 1) x 44100 / 15 + 10 = 2950, then one step of -1.
  EXPECT_NEAR(P.FDelayA, 2949.0f, 0.1f);
  P.Process();
  EXPECT_NEAR(P.FDelayA, 2948.0f, 0.1f);
}

TEST(PitchBend, OctaveUpDoublesTheFrequency) {
  TDSPPitchBend1 P;
  P.SetSampleRate(44100, 1);
  P.SetSweepFrequency(30);
  P.SetTranspose(12);
  std::vector<float> Out;
  for (int N = 0; N < 44100; ++N) {
    P.FIn = static_cast<float>(std::sin(2 * kPiTune * 440 * N / 44100.0));
    P.Process();
    if (N >= 4410) Out.push_back(P.FOut);
  }
  // The taps' restarts at the sweep rate split the shifted tone into lines
  // a few sweep frequencies around 880 Hz; the 440 Hz input is gone.
  auto BandPeak = [&](double Lo, double Hi) {
    double Peak = 0;
    for (double Hz = Lo; Hz <= Hi; Hz += 10) Peak = std::max(Peak, Level(Out, Hz, 44100));
    return Peak;
  };
  EXPECT_GT(BandPeak(790, 970), 0.3);
  EXPECT_LT(BandPeak(380, 500), 0.05);
}

// Bends and rates whose delays would leave the buffer are held inside it.
TEST(PitchBend, TapsStayInsideTheBufferWhateverTheBendOrRate) {
  struct Case {
    int Rate;
    float Sweep, Transpose;
  };
  const Case Cases[] = {{44100, 15, 60}, {44100, 15, 48}, {192000, 15, 24},
                        {384000, 15, -24}, {8000, 100, 90}, {44100, 15, 1000}};
  for (const Case& C : Cases) {
    TDSPPitchBend1 P;
    P.SetSampleRate(C.Rate, 1);
    P.SetSweepFrequency(C.Sweep);
    P.SetTranspose(C.Transpose);
    for (int N = 0; N < 3 * C.Rate / 15; ++N) {
      P.FIn = (N % 7) * 0.1f;
      P.Process();
      ASSERT_GE(P.FDelayA, 0.0f);
      ASSERT_LE(P.FDelayA, TDSPPitchBend1::MaxDelay);
      ASSERT_GE(P.FDelayB, 0.0f);
      ASSERT_LE(P.FDelayB, TDSPPitchBend1::MaxDelay);
      ASSERT_TRUE(std::isfinite(P.FOut));
      ASSERT_LE(std::fabs(P.FOut), 0.61f);  // a mix of buffered inputs
    }
    EXPECT_EQ(P.FBuffer.size(), static_cast<size_t>(TDSPPitchBend1::BufferLength));
  }
  // A sweep change in mid-cycle makes a rising tap's delay fall below 0.
  TDSPPitchBend1 P;
  P.SetSampleRate(44100, 1);
  P.SetSweepFrequency(15);
  P.SetTranspose(24);
  for (int N = 0; N < 1000; ++N) P.Process();
  P.SetSweepFrequency(100);
  for (int N = 0; N < 20000; ++N) {
    P.FIn = 0.5f;
    P.Process();
    ASSERT_GE(P.FDelayA, 0.0f);
    ASSERT_GE(P.FDelayB, 0.0f);
  }
}

}  // namespace
