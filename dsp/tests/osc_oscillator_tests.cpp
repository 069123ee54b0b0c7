// Waveform oscillators: pitch, shape, ranges, sync and tables.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dsp/oscillators/dsposcillator.h"
#include "dsp/oscillators/tableoscillators.h"
#include "dsp/oscillators/waveoscillators.h"
#include "dsp/tests/osc_signal.h"

namespace {

// Must equal the rate set in RenderBlocks, or the measured frequencies and expected phases would
// be scaled wrongly.
constexpr double Rate = 44100;
constexpr double TwoPi = 6.283185307179586;

// Runs the kernel's block routine with a constant pitch input for Samples
// samples, as the modular engine would.
std::vector<float> RenderBlocks(TDSPBaseOscillator& Osc, float Note, int Samples) {
  // Static because the oscillator still holds this pointer in FInputs after the function returns.
  // The buffer is shared by all calls, so each one fills it anew with its own note.
  static float PitchBlock[ConstBlockCapacity];
  for (float& V : PitchBlock) V = Note;
  Osc.SetOwnBuffers(true);
  Osc.SetSampleRate(44100, 1);
  Osc.FInputs[0] = PitchBlock;
  std::vector<float> Out;
  // Renders whole blocks until there is enough, then trims the excess: with 44-sample blocks, 2000
  // samples take 46 blocks, or 2024 samples.
  while (static_cast<int>(Out.size()) < Samples) {
    Osc.ProcessInputBlock();
    Out.insert(Out.end(), Osc.FOutBuf, Osc.FOutBuf + Osc.FBlockSize);
  }
  Out.resize(Samples);
  return Out;
}

struct PitchCase {
  std::string Name;
  std::function<std::unique_ptr<TDSPBaseOscillator>()> Make;
  double CentsOffset;  // the class's built-in detune, in semitones
};

// The factory lets each note in the pitch test start with a new oscillator, free of the phase and
// recursion state left by the previous one.
template <class T>
std::function<std::unique_ptr<TDSPBaseOscillator>()> Maker() {
  return [] { return std::make_unique<T>(); };
}

class OscillatorPitch : public ::testing::TestWithParam<PitchCase> {};

// One second of output is measured at each note. The tolerance of 2e-4 is about 0.35 cent, or
// 0.088 Hz at 440 Hz. The table oscillators' 0.03 semitone is 3 cents and moves 440 Hz to about
// 440.76, so leaving it out of the case would fail.
TEST_P(OscillatorPitch, SoundsAtTheRequestedNote) {
  for (float Note : {69.0f, 105.0f}) {  // 440 Hz and 3520 Hz
    auto Osc = GetParam().Make();
    const std::vector<float> Out = RenderBlocks(*Osc, Note, 44100);
    const double Expected = NoteHz(Note + GetParam().CentsOffset);
    EXPECT_NEAR(MeasureFrequency(Out, Rate), Expected, Expected * 2e-4)
        << GetParam().Name << " at note " << Note;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Waves, OscillatorPitch,
    ::testing::Values(PitchCase{"Saw", Maker<TSawOsc1>(), 0},
                      PitchCase{"Square", Maker<TSquareOsc1>(), 0},
                      PitchCase{"Sine", Maker<TSineOsc1>(), 0},
                      PitchCase{"Cosine", Maker<TCosineOsc1>(), 0},
                      PitchCase{"Triangle", Maker<TTriangleOsc1>(), 0},
                      PitchCase{"Triangle2", Maker<TTriangleOsc2>(), 0},
                      PitchCase{"Parabola", Maker<TParabolaOsc1>(), 0},
                      PitchCase{"SinCos", Maker<TSinCosOsc1>(), 0},
                      PitchCase{"RecursiveSine", Maker<TSineOsc3>(), 0},
                      PitchCase{"RecursiveCosine", Maker<TCosineOsc2>(), 0},
                      PitchCase{"BlitSaw", Maker<TBlitSawOsc1>(), 0},
                      // Table oscillators are tuned 0.03 semitones sharp.
                      PitchCase{"TableSine", Maker<TSineOsc2>(), 0.03},
                      PitchCase{"TableHalfSine", Maker<THalfSinOsc1>(), 0.03}),
    [](const auto& Info) { return Info.param.Name; });

// Every sample of a simple wave against its formula, phase t = 0.001 + n f / fs.
TEST(OscillatorShape, SimpleWavesFollowTheirFormulas) {
  struct ShapeCase {
    const char* Name;
    std::unique_ptr<TDSPBaseOscillator> Osc;
    std::function<double(double)> Wave;  // of the phase in cycles
  };
  // The wave functions below capture this lambda by reference, so it has to outlive the calls made
  // through Cases.
  auto Cycle = [](double T) { return T - std::floor(T); };
  std::vector<ShapeCase> Cases;
  Cases.push_back({"Saw", std::make_unique<TSawOsc1>(), [&](double T) { return 2 * Cycle(T) - 1; }});
  Cases.push_back({"Square", std::make_unique<TSquareOsc1>(),
                   [&](double T) { return Cycle(T) < 0.5 ? 1.0 : -1.0; }});
  Cases.push_back({"Sine", std::make_unique<TSineOsc1>(), [](double T) { return std::sin(TwoPi * T); }});
  Cases.push_back({"Triangle", std::make_unique<TTriangleOsc1>(), [&](double T) {
                     const double A = Cycle(T);
                     return A < 0.5 ? 4 * A - 1 : 3 - 4 * A;
                   }});
  for (ShapeCase& C : Cases) {
    const std::vector<float> Out = RenderBlocks(*C.Osc, 69.0f, 2000);
    const double Step = 440.0 / Rate;
    // Mismatches are counted and reported once per wave, so a wrong formula does not print up to
    // 2000 failures.
    int Bad = 0;
    for (int N = 0; N < 2000; ++N) {
      const double T = 0.001 + N * Step;
      // Skip the samples right at a discontinuity, where rounding decides.
      const double F = Cycle(T);
      // A saw or square jumps by 2 at these points, so a phase error of one float rounding step
      // could put the sample on the other side of the edge.
      if (std::fabs(F - 0.5) < 1e-4 || F < 1e-4 || F > 1 - 1e-4) continue;
      if (std::fabs(Out[N] - C.Wave(T)) > 2e-3) ++Bad;
    }
    EXPECT_EQ(Bad, 0) << C.Name;
  }
}

TEST(OscillatorShape, TableSineMatchesTheSine) {
  TSineOsc2 Osc;
  const std::vector<float> Out = RenderBlocks(Osc, 69.0f, 1000);
  // The table phase counts entries, 256 to a cycle, so the step is 256 x 440.76 / 44100, about
  // 2.559 entries per sample.
  const double Step = 256.0 * NoteHz(69.03) / Rate;
  // The table output is not normalised to 1: this scale makes the peak about 2.
  const double Scale = 32767.0 / 16383.0;
  for (int N = 0; N < 1000; N += 7) {
    const double Phase = 0.001 + N * Step;
    EXPECT_NEAR(Out[N], Scale * std::sin(TwoPi * Phase / 256.0), 2e-3) << N;
  }
}

// The two setters have separate limits. Frequency is held between 1e-9 and 600000, while pitch is
// limited at note 256, whose frequency of about 21.6 MHz lies far above that ceiling. FNote keeps
// the requested 300, so it can disagree with the frequency in use.
TEST(OscillatorParameters, FrequencyAndPitchAreKeptInRange) {
  TSineOsc1 Osc;
  Osc.SetFrequency(0);
  EXPECT_FLOAT_EQ(Osc.FFrequency, 1e-9f);
  Osc.SetFrequency(1e6f);
  EXPECT_FLOAT_EQ(Osc.FFrequency, 600000.0f);
  Osc.SetPitch(69);
  EXPECT_NEAR(Osc.FFrequency, 440.0f, 0.01f);
  EXPECT_NEAR(Osc.FPhaseStep, 440.0f / 44100.0f, 1e-7f);
  Osc.SetPitch(300);
  EXPECT_NEAR(Osc.FFrequency, NoteHz(256), NoteHz(256) * 1e-4);
  EXPECT_FLOAT_EQ(Osc.FNote, 300.0f);
}

// Only the fraction of the phase matters, hence the added 50 cycles. The comparison is strict: a
// fraction of exactly 0.5 already belongs to the low half.
TEST(OscillatorParameters, SquareSwitchesAtTheShape) {
  TSquareOsc1 Osc;
  for (float F : {0.1f, 0.49f, 0.5f, 0.9f}) {
    Osc.FPhase = 50.0f + F;
    Osc.Process();
    EXPECT_EQ(Osc.FOut, F < 0.5f ? 1.0f : -1.0f) << F;
  }
}

TEST(OscillatorSync, TriggerJumpsOnlyOnRisingEdges) {
  TSawOsc1 Osc;
  Osc.EnableModAndSync();
  Osc.SetOwnBuffers(true);
  Osc.SetSampleRate(44100, 1);
  Osc.SetPitchAll(60);
  const float Trigger[5] = {0, 1, 1, 0, 1};
  for (int I = 0; I < Osc.FBlockSize; ++I) {
    Osc.FSyncTriggerBuf[I] = I < 5 ? Trigger[I] : 0;
    Osc.FSyncPhaseBuf[I] = 70.25f;
    Osc.FPhaseModBuf[I] = 0;
  }
  const float Step = Osc.FPhaseStep;
  // A whole number of cycles, so the saw starts at exactly -1 and the first expected value is easy
  // to follow.
  Osc.FPhase = 50.0f;
  Osc.ProcessModSyncBlock();
  // Output i is computed from the phase before sample i's sync test.
  const float Expected[6] = {2 * 0.0f - 1, 2 * Step - 1, 2 * 0.25f - 1, 2 * (0.25f + Step) - 1,
                             2 * (0.25f + 2 * Step) - 1, 2 * 0.25f - 1};
  for (int I = 0; I < 6; ++I) EXPECT_NEAR(Osc.FOutBuf[I], Expected[I], 1e-4) << I;
}

// Phase 255.5 lies halfway between the last entry and the first, so the interpolation must take
// entry 0 as the right-hand neighbour and not read past the table.
TEST(OscillatorTable, InterpolatesAcrossTheEnd) {
  TSineOsc2 Osc;
  Osc.FPhase = 255.5f;
  Osc.Process();
  EXPECT_NEAR(Osc.FOut, 0.5f * (Osc.FTable[255] + Osc.FTable[0]), 1e-6);
  EXPECT_EQ(Osc.FTableSize, 256);
  TNoiseOsc3 Noise;
  EXPECT_EQ(Noise.FTableSize, 512);
  EXPECT_EQ(Noise.FPhaseMax, 512.0f);
}

// Filling twice must give equal tables, so each fill starts again from the seed and does not
// continue from where the generator stopped.
TEST(OscillatorNoise, OwnGeneratorGivesTheSameTableForOneSeed) {
  TNoiseOscillator Osc;
  Osc.SetSeed(0);
  Osc.FillNoiseTable();
  const std::vector<float> First = Osc.FNoiseTable;
  Osc.FillNoiseTable();
  EXPECT_EQ(Osc.FNoiseTable, First);
  // state := state x 1234567 + 890123, value = state / (2^32 - 1).
  uint32_t State = 0;
  // Unsigned 32-bit arithmetic supplies the wrap modulo 2^32. From seed 0 the first state is
  // 890123, which maps to 2 x 0.000207 - 1, about -0.99959.
  State = State * 1234567u + 890123u;
  EXPECT_NEAR(First[0], 2.0 * (State / 4294967295.0) - 1.0, 1e-6);
  for (float V : First) {
    EXPECT_GE(V, -1.0f);
    EXPECT_LE(V, 1.0f);
  }
}

// The two oscillators are stepped in turn and their 16-sample runs must differ. Separate
// generators that start from the same seed would give equal runs and fail.
TEST(OscillatorNoise, KernelsDoNotShareOneGenerator) {
  TNoiseOsc1 A, B;
  std::vector<float> Xa, Xb;
  for (int I = 0; I < 16; ++I) {
    A.Process();
    B.Process();
    Xa.push_back(A.FOut);
    Xb.push_back(B.FOut);
  }
  EXPECT_NE(Xa, Xb);
}

// Covers types 0 to 48 through the factory. ASSERT ends the test at the first NaN or infinity,
// since one bad sample often spoils those that follow.
TEST(OscillatorFactory, EveryWaveTypeRendersFiniteOutput) {
  for (int Type = 0; Type <= 48; ++Type) {
    std::unique_ptr<TDSPBaseOscillator> Osc = CreateWaveOscillator(Type);
    const std::vector<float> Out = RenderBlocks(*Osc, 60.0f, 2000);
    for (float V : Out) ASSERT_TRUE(std::isfinite(V)) << "type " << Type;
  }
  // A fresh object every call.
  EXPECT_NE(CreateWaveOscillator(5).get(), CreateWaveOscillator(5).get());
}

}  // namespace
