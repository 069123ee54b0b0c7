// Phase modulation, sync and the general oscillator's phase offset: every
// oscillator keeps moving at its own frequency through these routines, and
// an offset of a quarter cycle reads the wave a quarter period ahead.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dsp/oscillators/dsposcillator.h"
#include "dsp/oscillators/tableoscillators.h"
#include "dsp/oscillators/waveoscillators.h"

namespace {

// 441 Hz at 44.1 kHz: one cycle is exactly 100 samples.
constexpr double kHz = 441;
constexpr int kPeriod = 100;
constexpr int kSamples = 2000;

double Spread(const std::vector<float>& X) {
  double Lo = X[0], Hi = X[0];
  for (float V : X) Lo = std::min<double>(Lo, V), Hi = std::max<double>(Hi, V);
  return Hi - Lo;
}

// Mean squared difference between X and X delayed by Lag.
double LagError(const std::vector<float>& X, int Lag, int From) {
  double E = 0;
  int N = 0;
  for (int I = From; I + Lag < static_cast<int>(X.size()); ++I, ++N) {
    const double D = X[I + Lag] - X[I];
    E += D * D;
  }
  return E / N;
}

// The lag in 20..180 samples at which the signal best repeats itself.
int BestPeriod(const std::vector<float>& X) {
  int Best = 0;
  double BestError = 1e30;
  for (int Lag = 20; Lag <= 180; ++Lag) {
    const double E = LagError(X, Lag, 200);
    if (E < BestError - 1e-12) BestError = E, Best = Lag;
  }
  return Best;
}

// Largest difference between A[i + Shift] and B[i] after a settling time.
double ShiftedDifference(const std::vector<float>& A, const std::vector<float>& B, int Shift) {
  double M = 0;
  for (int I = 200; I + Shift < static_cast<int>(A.size()); ++I)
    M = std::max(M, std::fabs(static_cast<double>(A[I + Shift]) - B[I]));
  return M;
}

struct TableCase {
  std::string Name;
  std::function<std::unique_ptr<TDSPTableOscillator>()> Make;
};

// Every instance of one class gets the same table (the noise table is drawn
// afresh for each).
template <class T>
TableCase Case(const char* Name) {
  return {Name, [] {
            static const std::vector<Single> Table = T().FTable;
            auto O = std::make_unique<T>();
            O->FTable = Table;
            return O;
          }};
}

// Runs the modulation-and-sync block routine with constant modulation and
// sync inputs; Trigger fires once at sample 0 when positive.
std::vector<float> RenderModSync(TDSPBaseOscillator& Osc, float PhaseMod, float Trigger = 0,
                                 float SyncCycle = 0) {
  Osc.EnableModAndSync();
  Osc.SetOwnBuffers(true);
  Osc.SetSampleRate(44100, 1);
  Osc.SetFrequency(kHz);
  Osc.FillParameterBuffers();
  Osc.ResetPhase();
  std::vector<float> Out;
  bool First = true;
  while (static_cast<int>(Out.size()) < kSamples) {
    for (int I = 0; I < Osc.FBlockSize; ++I) {
      Osc.FPhaseModBuf[I] = PhaseMod;
      Osc.FSyncTriggerBuf[I] = (First && I == 0) ? Trigger : 0;
      Osc.FSyncPhaseBuf[I] = 48 + SyncCycle;
    }
    First = false;
    Osc.ProcessModSyncBlock();
    Out.insert(Out.end(), Osc.FOutBuf, Osc.FOutBuf + Osc.FBlockSize);
  }
  Out.resize(kSamples);
  return Out;
}

class TablePhaseMod : public ::testing::TestWithParam<TableCase> {};

TEST_P(TablePhaseMod, ModulationAndSyncKeepTheTableMovingAtItsFrequency) {
  auto Plain = GetParam().Make();
  const std::vector<float> Y0 = RenderModSync(*Plain, 0);
  ASSERT_GT(Spread(Y0), 0.1) << "constant output";
  EXPECT_EQ(BestPeriod(Y0), kPeriod);

  // A quarter cycle of modulation reads a quarter period ahead.
  auto Shifted = GetParam().Make();
  const std::vector<float> Y1 = RenderModSync(*Shifted, 0.25f);
  EXPECT_EQ(BestPeriod(Y1), kPeriod);
  EXPECT_LT(ShiftedDifference(Y0, Y1, kPeriod / 4), 0.02 * Spread(Y0));

  // Negative modulation wraps into the table as well.
  auto Back = GetParam().Make();
  const std::vector<float> Y2 = RenderModSync(*Back, -0.25f);
  EXPECT_LT(ShiftedDifference(Y2, Y0, kPeriod / 4), 0.02 * Spread(Y0));

  // A sync to half a cycle after the first sample lands half a period
  // (less that sample) ahead of the free run.
  auto Synced = GetParam().Make();
  const std::vector<float> Y3 = RenderModSync(*Synced, 0, 1, 0.5f);
  EXPECT_EQ(BestPeriod(Y3), kPeriod);
  EXPECT_LT(ShiftedDifference(Y0, Y3, kPeriod / 2 - 1), 0.02 * Spread(Y0));
}

INSTANTIATE_TEST_SUITE_P(
    Tables, TablePhaseMod,
    ::testing::Values(Case<TSineOsc2>("Sine"), Case<TImpulse10Osc1>("Impulse10"),
                      Case<TImpulse20Osc1>("Impulse20"), Case<THalfSinOsc1>("HalfSine"),
                      Case<TWavBlnkOsc1>("WaveBlink"), Case<TSin3Oct1>("Sin3Oct"),
                      Case<TMixOsc1>("Mix1"), Case<TMixOsc2>("Mix2"), Case<TNoiseOsc3>("NoiseTable")),
    [](const ::testing::TestParamInfo<TableCase>& I) { return I.param.Name; });

// The general oscillator's phase-offset path, with every wave type that is
// a function of its phase: with no offset it sounds as the plain path does,
// and a quarter-cycle offset reads the same wave a quarter period ahead.
std::vector<float> RenderGeneral(Integer WaveType, bool OffsetPath, float Offset) {
  TDSPOscillator O;
  O.SetSampleRate(44100, 1);
  O.SetWaveType(static_cast<Single>(WaveType));
  O.SetAmplitude(1);
  O.SetFrequency(kHz);
  O.ResetPhase();
  O.FPhaseOffset = Offset;
  std::vector<float> Out;
  for (int I = 0; I < kSamples; ++I) {
    if (OffsetPath)
      O.ProcessWithPhaseOffset();
    else
      O.Process();
    Out.push_back(O.FOut);
  }
  return Out;
}

class OffsetPath : public ::testing::TestWithParam<Integer> {};

TEST_P(OffsetPath, MovesLikeThePlainPathAndReadsAheadByTheOffset) {
  const Integer Type = GetParam();
  const std::vector<float> Plain = RenderGeneral(Type, false, 0);
  ASSERT_GT(Spread(Plain), 0.05) << "wave type " << Type << " is constant";
  const std::vector<float> Y0 = RenderGeneral(Type, true, 0);
  EXPECT_LT(ShiftedDifference(Plain, Y0, 0), 1e-4 * Spread(Plain)) << "wave type " << Type;
  const std::vector<float> Y1 = RenderGeneral(Type, true, 0.25f);
  EXPECT_LT(ShiftedDifference(Plain, Y1, kPeriod / 4), 0.02 * Spread(Plain)) << "wave type " << Type;
}

// Every type but the noises and the generators that run on their own state
// rather than on the phase.
std::vector<Integer> PhaseTypes() {
  std::vector<Integer> T;
  for (Integer I = 0; I <= 48; ++I) {
    if (I == 28 || I == 29 || I == 31 || I == 43 || I == 44) continue;  // noise
    if (I == 38 || I == 46 || I == 47) continue;
    T.push_back(I);
  }
  return T;
}

INSTANTIATE_TEST_SUITE_P(WaveTypes, OffsetPath, ::testing::ValuesIn(PhaseTypes()));

// The noise table is the wave's shape: two oscillators alive at once (so at
// two addresses) and one made again after a rate change all play it alike.
TEST(NoiseTable, EveryNoise3OscillatorPlaysTheSameShape) {
  auto A = std::make_unique<TDSPOscillator>();
  auto B = std::make_unique<TDSPOscillator>();
  std::vector<float> Out[2];
  TDSPOscillator* Pair[2] = {A.get(), B.get()};
  for (int K = 0; K < 2; ++K) {
    Pair[K]->SetSampleRate(48000, 1);
    Pair[K]->SetSampleRate(44100, 1);
    Pair[K]->SetWaveType(42);
    Pair[K]->SetAmplitude(1);
    Pair[K]->SetFrequency(kHz);
    Pair[K]->ResetPhase();
    for (int I = 0; I < kSamples; ++I) {
      Pair[K]->Process();
      Out[K].push_back(Pair[K]->FOut);
    }
  }
  ASSERT_GT(Spread(Out[0]), 0.05);
  EXPECT_EQ(Out[0], Out[1]);
}

}  // namespace
