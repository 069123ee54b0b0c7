// The ramp oscillator: pitch by zero crossings in the plain and the two
// table routines, the band-limited tables' cuts and level, silence above
// the keyboard, phase modulation and sync, the table length property,
// block against sample runs, round trips and allocations.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <numeric>

#include "modular/oscillators/kqramposc.h"
#include "modular/tests/designfixture.h"
#include "modular/tests/familyfixture.h"

namespace {

constexpr double kRate = 44100;

enum class TRouting { Plain, SingleTable, Blended };

struct TRampDesign : TDesign {
  TKQRampOsc* M;
  // One ramp from A to B over the whole cycle at Hz.
  TRampDesign(Single Hz, TRouting R, Single A = -1, Single B = 1, Single T = 1) {
    M = static_cast<TKQRampOsc*>(Add(174));
    M->Properties[1].BoolValue = R != TRouting::Plain;
    M->Properties[3].BoolValue = R == TRouting::Blended;
    M->ConnectInput(0, 0, Constant(Hz));
    M->ConnectInput(5, 0, Constant(A));
    M->ConnectInput(6, 0, Constant(B));
    M->ConnectInput(7, 0, Constant(T));
    Out->ConnectInput(0, 0, M);
  }
  std::vector<Single> Play(Integer Ms) {
    Master.Recompile();
    return Render(Ms);
  }
};

size_t RisingZeroCrossings(const std::vector<Single>& Y) {
  size_t N = 0;
  for (size_t n = 1; n < Y.size(); ++n) N += Y[n - 1] < 0 && Y[n] >= 0;
  return N;
}

// Amplitude of the partial at Hz (a single-bin DFT over the whole signal).
double Partial(const std::vector<Single>& Y, double Hz) {
  std::complex<double> S = 0;
  for (size_t n = 0; n < Y.size(); ++n)
    S += static_cast<double>(Y[n]) * std::polar(1.0, -2 * std::numbers::pi * Hz * n / kRate);
  return 2 * std::abs(S) / static_cast<double>(Y.size());
}

TEST(RampOscillator, PitchByZeroCrossings) {
  for (TRouting R : {TRouting::Plain, TRouting::SingleTable, TRouting::Blended})
    for (Single Hz : {100.0f, 440.0f, 1000.0f, 3000.0f}) {
      TRampDesign D(Hz, R);
      const auto Y = D.Play(1000);  // 44000 samples
      EXPECT_NEAR(static_cast<double>(RisingZeroCrossings(Y)), Hz * Y.size() / kRate, 1.0)
          << Hz << " Hz, routing " << static_cast<int>(R);
    }
}

TEST(RampOscillator, PlainRampFollowsItsLine) {
  // 0 -> 1 over the cycle at 441 Hz: 100 samples a cycle, the output is
  // the phase after each step.
  TRampDesign D(441, TRouting::Plain, 0, 1, 1);
  const auto Y = D.Play(3);
  for (size_t n : {0, 10, 49, 98}) EXPECT_NEAR(Y[n], (n + 1) / 100.0, 1e-4) << n;
  // Two ramps: up in the first half, down in the second.
  TRampDesign Tri(441, TRouting::Plain, 0, 1, 0.5f);
  Tri.M->Properties[0].IntValue = 2;
  Tri.M->PropertiesChanged();
  Tri.M->ConnectInput(8, 0, Tri.Constant(1));
  Tri.M->ConnectInput(9, 0, Tri.Constant(0));
  Tri.M->ConnectInput(10, 0, Tri.Constant(0.5f));
  const auto T = Tri.Play(3);
  EXPECT_NEAR(T[24], 0.5, 1e-4);   // phase 0.25
  EXPECT_NEAR(T[74], 0.5, 1e-4);   // phase 0.75
  EXPECT_NEAR(T[49], 1.0, 1e-4);   // phase 0.5
}

TEST(RampOscillator, ZeroLengthRampsHoldTheOutput) {
  TRampDesign D(441, TRouting::Plain, 0.7f, 0.2f, 0);
  for (Single Y : D.Play(3)) ASSERT_EQ(Y, 0);
}

TEST(RampOscillator, PhaseModulationAndSync) {
  TRampDesign Shifted(441, TRouting::Plain, 0, 1, 1);
  Shifted.M->ConnectInput(1, 0, Shifted.Constant(0.5f));
  const auto Y = Shifted.Play(2);
  for (size_t n : {0, 10, 60}) EXPECT_NEAR(Y[n], std::fmod((n + 1) / 100.0 + 0.5, 1.0), 1e-4) << n;
  // A rising crossing of the threshold at sample 30 restarts the cycle at
  // phase 0.25.
  TRampDesign Synced(441, TRouting::Plain, 0, 1, 1);
  std::vector<Single> Sync(88, -1);
  std::fill(Sync.begin() + 30, Sync.end(), 1.0f);
  Synced.M->ConnectInput(2, 0, Synced.Adopt(new TSignalSource(Sync)));
  Synced.M->ConnectInput(4, 0, Synced.Constant(0.25f));
  const auto S = Synced.Play(2);
  EXPECT_NEAR(S[30], 0.31, 1e-4);
  EXPECT_NEAR(S[31], 0.26, 1e-4);
  EXPECT_NEAR(S[60], 0.55, 1e-4);
}

TEST(RampOscillator, TableCutsHalveFromTheLowestTable) {
  const Integer Want[9] = {524, 262, 131, 65, 32, 16, 8, 4, 2};
  for (Integer Length : {64, 1024, 2048, 4096, 32768})
    for (Integer j = 0; j < 9; ++j) EXPECT_EQ(TDSPRampOsc::TableCut(Length, j), Want[j]) << Length;
}

TEST(RampOscillator, BandLimitedSawKeepsItsLevelAndDropsHighPartials) {
  // A saw of 1000 Hz plays the table of 16 harmonics: nothing at 17 kHz
  // and above, the lower partials at the saw's 2 / (pi k).
  TRampDesign Table(1000, TRouting::SingleTable);
  const auto Y = Table.Play(500);
  // 400 cycles after the first 50 ms: every partial on a bin.
  const std::vector<Single> Tail(Y.begin() + 2205, Y.begin() + 2205 + 17640);
  for (Integer k : {1, 2, 5, 16}) EXPECT_NEAR(Partial(Tail, 1000.0 * k), 2 / (std::numbers::pi * k), 0.01) << k;
  EXPECT_LT(Partial(Tail, 17000), 1e-3);
  EXPECT_LT(Partial(Tail, 20000), 1e-3);
  TRampDesign Plain(1000, TRouting::Plain);
  const auto P = Plain.Play(500);
  EXPECT_GT(Partial(std::vector<Single>(P.begin() + 2205, P.begin() + 2205 + 17640), 17000), 0.02);
  // At 100 Hz the blended tables span the same -1..1 as the plain ramp
  // (with the overshoot of a band limit).
  TRampDesign Low(100, TRouting::Blended);
  const auto L = Low.Play(200);
  const auto [Lo, Hi] = std::minmax_element(L.begin() + 441, L.end());
  EXPECT_NEAR(*Hi - *Lo, 2.0, 0.3);
  EXPECT_NEAR(std::accumulate(L.begin() + 441, L.begin() + 441 + 4410, 0.0) / 4410, 0.0, 0.02);
}

TEST(RampOscillator, NotesAboveTheKeyboardAreSilentInTheTableRoutines) {
  // 14 kHz is note 128.9: past the last table.
  for (TRouting R : {TRouting::SingleTable, TRouting::Blended}) {
    TRampDesign D(14000, R);
    for (Single Y : D.Play(5)) ASSERT_EQ(Y, 0);
    TRampDesign Below(12000, R);  // note 126.2
    const auto Y = Below.Play(5);
    EXPECT_GT(*std::max_element(Y.begin(), Y.end()), 0.5f);
  }
  EXPECT_EQ(RampNoteTable()[kRampNoteEntries - 1].HighWeight, 0);
  EXPECT_EQ(RampNoteTable()[kRampNoteEntries - 1].LowWeight, 0);
}

TEST(RampOscillator, RampsFedPerSampleUseThePlainRoutine) {
  TRampDesign D(441, TRouting::Blended, 0, 1, 1);
  D.M->ConnectInput(6, 0, D.Adopt(new TSignalSource(std::vector<Single>(500, 1.0f))));
  const auto Y = D.Play(1);
  EXPECT_EQ(D.M->RampKernel(0)->FBandLimited, 0);
  EXPECT_NEAR(Y[10], 0.11, 1e-4);
}

TEST(RampOscillator, TableLengthMustBeAPowerOfTwo) {
  TDesign D;
  auto* M = static_cast<TKQRampOsc*>(D.Add(174));
  M->Properties[2].IntValue = 1000;
  M->SetVoiceCount(0);
  M->SetVoiceCount(1);  // kernels made before the properties are applied
  EXPECT_EQ(M->RampKernel(0)->FTableLength, 1024);
  M->PropertiesChanged();
  EXPECT_EQ(M->Properties[2].IntValue, 2048);
  EXPECT_EQ(M->RampKernel(0)->FTableLength, 2048);
  M->Properties[4].FloatValue = 0.01;
  M->PropertiesChanged();
  EXPECT_DOUBLE_EQ(M->Properties[4].FloatValue, 0.1);
  M->Properties[0].IntValue = 3;
  M->PropertiesChanged();
  std::vector<std::string> Names;
  for (TKQIOPort* P : M->Inputs) Names.push_back(P->ShortName);
  EXPECT_EQ(Names, (std::vector<std::string>{"F", "FM", "Sync", "SyncT", "Phase", "A0", "B0", "T0",
                                             "A1", "B1", "T1", "A2", "B2", "T2"}));
}

TEST(RampOscillator, ARampChangeRebuildsTheTables) {
  TRampDesign D(441, TRouting::SingleTable, 0, 1, 1);
  D.Play(1);
  TDSPRampOsc* K = D.M->RampKernel(0);
  ASSERT_EQ(K->CurrentTableLength(), 2048);
  EXPECT_NEAR(K->FTables.Table[0][1024], 0.5f, 0.01f);  // mid cycle of 0 -> 1
  auto* B = static_cast<TKQConstant*>(D.M->Inputs[6]->Links[0].Module);
  B->Properties[0].FloatValue = 3;
  // A change may come from a controller's thread: after the first build
  // the tables are rebuilt in kept storage.
  const int64_t Before = DSPTestAllocationCount();
  B->EvaluateStatic();
  EXPECT_EQ(DSPTestAllocationCount() - Before, 0);
  EXPECT_NEAR(K->FTables.Table[0][1024], 1.5f, 0.01f);
}

TEST(RampOscillator, BlockEqualsSampleBySample) {
  const auto Hz = Ramp(300, 200, 10);
  const auto Sync = Ramp(300, -1, 0.1f);
  ExpectBlockEqualsSamples(174, {Hz, Ramp(300, 0, 0.01f), Sync, std::vector<Single>(300, 0.2f),
                                 std::vector<Single>(300, 0.3f), Ramp(300, -1, 0.02f),
                                 std::vector<Single>(300, 1), std::vector<Single>(300, 0.8f)});
  // The table routines, ramps held by constants.
  ExpectBlockEqualsSamples(174, {Hz, Ramp(300, 0, 0.01f), Sync}, {{5, -1}, {6, 1}, {7, 1}});
}

const Integer kRampTypes[] = {174};

TEST(RampOscillatorFiles, SavesAndLoadsByteIdentically) {
  ExpectChainRoundTrips(kRampTypes, [](TKQBAse& M) {
    M.Properties[0].IntValue = 3;
    M.Properties[2].IntValue = 512;
    M.PropertiesChanged();
  });
}

TEST(RampOscillatorRealTime, RenderingAllocatesNothing) {
  ExpectRenderAllocatesNothing(174);
  TRampDesign D(440, TRouting::Blended);
  D.Play(2);
  const int64_t Before = DSPTestAllocationCount();
  for (Integer b = 0; b < 50; ++b) D.Master.RenderBlock();
  EXPECT_EQ(DSPTestAllocationCount() - Before, 0);
}

}  // namespace
