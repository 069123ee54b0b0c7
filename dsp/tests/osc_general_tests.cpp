// The general oscillator: wave types, rebuilding and forwarded settings.
#include <gtest/gtest.h>

#include <cmath>
#include <typeinfo>

#include "dsp/oscillators/dsposcillator.h"
#include "dsp/oscillators/tableoscillators.h"
#include "dsp/oscillators/waveoscillators.h"

namespace {

// typeid on the dereferenced pointer gives the dynamic class, so this checks which oscillator was
// really built and not just the stored index.
TEST(GeneralOscillator, StartsAsSine) {
  TDSPOscillator Osc;
  EXPECT_EQ(typeid(*Osc.FOscillator), typeid(TSineOsc1));
  EXPECT_EQ(Osc.FWaveIndex, 6);
  EXPECT_TRUE(Osc.FReady);
}

TEST(GeneralOscillator, WaveTypeIsRoundedAndClamped) {
  struct Case {
    float Value;
    int Index;
    const std::type_info& Kind;
  };
  // 6.5 is a tie and goes to the even 6; 200 and -3 are clamped to 127 and 0. Indexes 49 and 127
  // are stored as they are, although the oscillator built for them is a sine.
  const Case Cases[] = {{6.4f, 6, typeid(TSineOsc1)},   {6.5f, 6, typeid(TSineOsc1)},
                        {200.0f, 127, typeid(TSineOsc1)}, {-3.0f, 0, typeid(TSawOsc1)},
                        {5.0f, 5, typeid(TSquareOsc1)}, {38.0f, 38, typeid(TBlitSawOsc1)},
                        {45.0f, 45, typeid(TParabolaOsc1)}, {48.0f, 48, typeid(TRoseCurveOsc1)},
                        {49.0f, 49, typeid(TSineOsc1)}};
  for (const Case& C : Cases) {
    TDSPOscillator Osc;
    Osc.SetWaveType(C.Value);
    EXPECT_EQ(Osc.FWaveIndex, C.Index) << C.Value;
    EXPECT_EQ(typeid(*Osc.FOscillator), C.Kind) << C.Value;
  }
}

TEST(GeneralOscillator, SameTypeAgainRestartsThePhase) {
  TDSPOscillator Osc;
  Osc.SetWaveType(0);
  for (int I = 0; I < 100; ++I) Osc.Process();
  EXPECT_GT(Osc.FOscillator->FPhase, 0.001f);
  // Kept only for comparing addresses and not to be dereferenced after the next call. The
  // addresses are sure to differ only if the replacement is built before the old oscillator is
  // released.
  const TDSPBaseOscillator* Before = Osc.FOscillator.get();
  Osc.SetWaveType(0);
  EXPECT_FLOAT_EQ(Osc.FOscillator->FPhase, 0.001f);
  EXPECT_NE(Osc.FOscillator.get(), Before);
}

// A type change builds a new inner oscillator, so amplitude and pitch have to be passed on to it
// again.
TEST(GeneralOscillator, AmplitudeAndPitchSurviveATypeChange) {
  TDSPOscillator Osc;
  Osc.SetWaveType(38);
  Osc.SetAmplitude(0.7f);
  Osc.SetPitch(64);
  Osc.SetWaveType(6);
  EXPECT_NEAR(Osc.FOscillator->FAmplitude, 0.7f, 1e-6);
  EXPECT_NEAR(Osc.FOscillator->FPitch, 64.0f, 1e-5);
}

TEST(GeneralOscillator, ShapeIsStoredButNotForwarded) {
  TDSPOscillator Osc;
  Osc.SetWaveType(5);
  Osc.SetShape(0.2f);
  EXPECT_FLOAT_EQ(Osc.FShapeValue, 0.2f);
  EXPECT_FLOAT_EQ(Osc.FOscillator->FShape, 0.5f);
}

// The output is taken before the phase moves on, so sample 0 sits at the starting phase 0.001 and
// gives 0.5 x (0.002 - 1) = -0.499.
TEST(GeneralOscillator, ProcessAppliesAmplitudeAndAdvances) {
  TDSPOscillator Osc;
  Osc.SetWaveType(0);
  Osc.SetPitch(69);
  Osc.SetAmplitude(0.5f);
  const float Step = 440.0f / 44100.0f;
  for (int N = 0; N < 20; ++N) {
    Osc.Process();
    const float T = 0.001f + N * Step;
    EXPECT_NEAR(Osc.FOut, 0.5f * (2 * (T - std::floor(T)) - 1), 1e-4) << N;
  }
}

TEST(GeneralOscillator, ValueAtPhaseBringsThePhaseIntoRange) {
  TDSPOscillator Osc;
  Osc.SetWaveType(0);  // range -100 .. 96, period 48
  EXPECT_NEAR(Osc.ValueAtPhase(0.25f), -0.5f, 1e-5);
  // 100.25 is above 96: 100.25 - Trunc(100.25 / 96) x 48 = 52.25.
  EXPECT_NEAR(Osc.ValueAtPhase(100.25f), -0.5f, 1e-4);
  // The reduced phase stays in the inner oscillator, so ValueAtPhase also moves the point from
  // which later processing continues.
  EXPECT_NEAR(Osc.FOscillator->FPhase, 52.25f, 1e-4);
}

TEST(GeneralOscillator, TriggerRecordsItsSide) {
  TDSPOscillator Osc;
  Osc.SetTrigger(1);
  EXPECT_TRUE(Osc.FTriggerHigh);
  EXPECT_FALSE(Osc.FTriggerLow);
  Osc.SetTrigger(-1);
  EXPECT_FALSE(Osc.FTriggerHigh);
  EXPECT_TRUE(Osc.FTriggerLow);
}

// SetPitchAll and SetAmplitudeAll come after the buffers and rate are set up. The expected wave is
// that of the single-sample test, at half the amplitude.
TEST(GeneralOscillator, BlockProcessingUsesTheParameterBlocks) {
  TDSPOscillator Osc;
  Osc.SetOwnBuffers(true);
  Osc.SetSampleRate(44100, 1);
  Osc.SetWaveType(0);
  Osc.SetPitchAll(69);
  Osc.SetAmplitudeAll(0.25f);
  Osc.ProcessBuffer();
  const float Step = 440.0f / 44100.0f;
  for (int N = 0; N < Osc.FBlockSize; ++N) {
    const float T = 0.001f + N * Step;
    EXPECT_NEAR(Osc.FOutBuf[N], 0.25f * (2 * (T - std::floor(T)) - 1), 1e-4) << N;
  }
}

// The pitch is set first and not repeated, so the rate change itself must recompute the step, from
// 440 / 44100 = 0.00998 to 440 / 48000 = 0.00917.
TEST(GeneralOscillator, RateChangeReachesTheWaveform) {
  TDSPOscillator Osc;
  Osc.SetPitch(69);
  Osc.SetSampleRate(48000, 1);
  EXPECT_EQ(Osc.FOscillator->FSampleRate, 48000);
  EXPECT_NEAR(Osc.FOscillator->FPhaseStep, 440.0f / 48000.0f, 1e-6);
}

}  // namespace
