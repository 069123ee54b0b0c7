// The filter, EQ and signal modules: responses at chosen frequencies
// against their closed forms, the routines their fed inputs choose, the
// cleared inputs, block against sample runs, round trips and allocations.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "dsp/eq/threebandeq.h"
#include "dsp/filters/dspfilter.h"
#include "dsp/filters/multifilter.h"
#include "modular/filters/kqfilters.h"
#include "modular/tests/designfixture.h"
#include "modular/tests/familyfixture.h"

namespace {

// Sine() spaces its samples by this rate, so a requested frequency is only right while the designs
// render at 44100 Hz too.
constexpr Integer kRate = 44100;

std::vector<Single> Sine(double Hz, size_t N, double Amplitude = 1) {
  std::vector<Single> S(N);
  // Sample n is taken at time n / kRate. At 1000 Hz one period spans 44.1 samples, so the sampled
  // crest can lie slightly below Amplitude.
  for (size_t n = 0; n < N; ++n)
    S[n] = static_cast<Single>(Amplitude * std::sin(2 * std::numbers::pi * Hz * n / kRate));
  return S;
}

// Peak of the module's output over the second half of 200 ms of a sine
// through it, the control inputs held by constants.
Single Gain(Integer Type, double Hz, std::vector<std::pair<Integer, Single>> Controls) {
  // Each call builds its own design, so no filter state carries over from one measurement to the
  // next.
  TDesign D;
  TKQBAse* M = D.Add(Type);
  // The length counts 44 whole samples per millisecond, 8800 in all for the 200 ms rendered below.
  auto* Src = D.Adopt(new TSignalSource(Sine(Hz, 200 * 44)));
  M->ConnectInput(0, 0, Src);
  for (auto [i, v] : Controls) M->ConnectInput(i, 0, D.Constant(v));
  D.Out->ConnectInput(0, 0, M);
  D.Master.Recompile();
  const auto Out = D.Render(200);
  Single Peak = 0;
  // The first half is left out because it holds the filter's settling. The remaining 100 ms still
  // contain five periods of the lowest tone used, 50 Hz, so a crest falls inside the window.
  for (size_t n = Out.size() / 2; n < Out.size(); ++n) Peak = std::max(Peak, std::fabs(Out[n]));
  return Peak;
}

TEST(FilterModules, ResponsesAtChosenFrequencies) {
  // The square root of one half is 0.7071, the linear gain at -3 dB.
  const Single Half = static_cast<Single>(std::sqrt(0.5));
  struct TCase {
    Integer Type;
    double Hz;
    std::vector<std::pair<Integer, Single>> Controls;
    // Both are linear gains, not decibels. A second-order Butterworth a decade into its stop band
    // gives 1 / sqrt(1 + 10^4), about 0.01; with a tolerance of 0.01 anything up to 0.02, about
    // -34 dB, is accepted.
    Single Want, Tolerance;
  } Cases[] = {
      // Second-order Butterworth: -3 dB at the cutoff, pass and stop a
      // decade either side (40 dB per decade).
      {144, 1000, {{1, 1000}}, Half, 0.03f},
      {144, 100, {{1, 1000}}, 1, 0.03f},
      {144, 10000, {{1, 1000}}, 0.01f, 0.01f},
      {145, 1000, {{1, 1000}}, Half, 0.03f},
      {145, 10000, {{1, 1000}}, 1, 0.03f},
      {145, 100, {{1, 1000}}, 0.01f, 0.01f},
      // Low passes pass 50 Hz and stop 15 kHz at a 1 kHz cutoff; high
      // passes the other way round.
      {109, 50, {{1, 1000}}, 1, 0.1f},
      {109, 15000, {{1, 1000}}, 0, 0.05f},
      {142, 50, {{1, 1000}}, 1, 0.1f},
      {142, 15000, {{1, 1000}}, 0, 0.1f},
      {151, 50, {{1, 1000}}, 1, 0.1f},
      {153, 50, {{1, 1000}}, 1, 0.1f},
      {153, 15000, {{1, 1000}}, 0, 0.05f},
      {110, 15000, {{1, 1000}}, 1, 0.15f},
      {110, 50, {{1, 1000}}, 0, 0.2f},
      {143, 15000, {{1, 1000}}, 1, 0.15f},
      {143, 50, {{1, 1000}}, 0, 0.05f},
      {152, 15000, {{1, 1000}}, 1, 0.15f},
      {152, 50, {{1, 1000}}, 0, 0.2f},
  };
  for (const TCase& C : Cases)
    EXPECT_NEAR(Gain(C.Type, C.Hz, C.Controls), C.Want, C.Tolerance) << C.Type << " at " << C.Hz;
}

TEST(FilterModules, BandFiltersPassTheirCentreAboveTheirFlanks) {
  for (Integer Type : {111, 146}) {
    // Input 1 places the centre at 1 kHz and input 2 stays at 0.3 for each measurement, so the
    // gains differ only through the tone's frequency.
    const Single Centre = Gain(Type, 1000, {{1, 1000}, {2, 0.3f}});
    EXPECT_GT(Centre, 2 * Gain(Type, 50, {{1, 1000}, {2, 0.3f}})) << Type;
    EXPECT_GT(Centre, 2 * Gain(Type, 15000, {{1, 1000}, {2, 0.3f}})) << Type;
  }
  // These two types reject their centre, so the comparison turns round: the gain at 50 Hz must be
  // more than twice the gain at 1 kHz.
  for (Integer Type : {147, 155}) {
    const Single Centre = Gain(Type, 1000, {{1, 1000}, {2, 0.3f}});
    EXPECT_LT(Centre * 2, Gain(Type, 50, {{1, 1000}, {2, 0.3f}})) << Type;
  }
}

TEST(FilterModules, FedInputsChooseTheParameterRoutines) {
  using F = TDSPFilter;
  struct TCase {
    Integer Type;
    bool CutoffFed, SecondFed;
    // A pointer to a member routine of the kernel class. It is bound to the module's own kernel
    // further down, because the kernel exists only once the module does.
    void (F::*Block)();
  } Cases[] = {
      {109, false, false, &F::ProcessInputBlock},
      {109, true, false, &F::ProcessCutoffInputBlock},
      {109, true, true, &F::ProcessCutoffResonanceInputBlock},
      {109, false, true, &F::ProcessResonanceInputBlock},
      {146, true, true, &F::ProcessCutoffBandwidthInputBlock},
      {146, false, true, &F::ProcessBandwidthInputBlock},
      {151, true, false, &F::ProcessCutoffInputBlock},
  };
  for (const TCase& C : Cases) {
    TDesign D;
    // The cast is unchecked, so types added to the table must be TKQFilter modules.
    auto* M = static_cast<TKQFilter*>(D.Add(C.Type));
    // A static resonance stays a port: only critical sources modulate.
    M->ConnectInput(1, 0, C.CutoffFed ? static_cast<TKQBAse*>(D.Adopt(new TSignalSource({500})))
                                       : D.Constant(500));
    // The second input is connected in both cases. What differs is whether a signal or a constant
    // feeds it, and only the signal may change the chosen routine.
    if (C.SecondFed) M->ConnectInput(2, 0, D.Adopt(new TSignalSource({0.5f})));
    else M->ConnectInput(2, 0, D.Constant(0.5f));
    D.Out->ConnectInput(0, 0, M);
    D.Master.Recompile();
    TDSPFilter* K = M->FilterKernel(0);
    // Binding the expected routine to the same kernel makes the comparison cover the object as
    // well as the routine.
    EXPECT_TRUE(K->FBlockProc == TDSPMethod::Bind(K, C.Block)) << C.Type;
  }
}

TEST(FilterModules, ClearedInputsTakeTheirFixedValues) {
  TDesign D;
  auto* Multi = static_cast<TKQMultiFilter*>(D.Add(13));
  auto* Q = static_cast<TKQFilter*>(D.Add(109));
  auto* B = static_cast<TKQFilter*>(D.Add(146));
  D.Out->ConnectInput(0, 0, Multi);
  D.Master.Recompile();
  TKQValueRequest R;
  // Type 20 is set first so that the later fall to 6 proves that clearing did something.
  R.Index = 1;
  R.Value = 20;
  Multi->InputChanged(R);
  EXPECT_EQ(Multi->MultiKernel(0)->FilterType(), 20);
  Multi->ClearInputValue(1);
  EXPECT_EQ(Multi->MultiKernel(0)->FilterType(), 6);  // the one-pole low pass
  Multi->ClearInputValue(2);
  EXPECT_FLOAT_EQ(Multi->MultiKernel(0)->Filter()->Cutoff(), 1024);
  Multi->ClearInputValue(4);
  EXPECT_FLOAT_EQ(Multi->MultiKernel(0)->Filter()->Bandwidth(), 0.5f);
  // Clearing input 2 ends in the kernel's Bandwidth() for both modules, also for 109, whose second
  // input selects the resonance routines in the table above.
  for (TKQFilter* F : {Q, B}) {
    F->ClearInputValue(1);
    EXPECT_FLOAT_EQ(F->FilterKernel(0)->Cutoff(), 1024);
    F->ClearInputValue(2);
    EXPECT_FLOAT_EQ(F->FilterKernel(0)->Bandwidth(), 0.5f);
  }
  // The multi filter's type input renders the filter of that number.
  EXPECT_LT(Gain(13, 15000, {{1, 6}, {2, 500}}), 0.2f);
  // A one-pole low pass at 500 Hz passes about 0.995 at 50 Hz and about 0.03 at 15 kHz, so the
  // limits 0.8 and 0.2 leave wide room.
  EXPECT_GT(Gain(13, 50, {{1, 6}, {2, 500}}), 0.8f);
}

TEST(EQModules, GainsAtDcAndNyquistAreTheLowAndHighGains) {
  // Converts decibels to a linear gain: 6 dB gives 1.995. An equaliser that doubles exactly per 6
  // dB would give 2, which is 0.24 percent away and inside the 1 percent tolerance.
  auto Db = [](double G) { return static_cast<Single>(std::pow(10.0, G / 20)); };
  struct TCase {
    // Mid is never compared. It is set to values other than zero to show that it leaves both ends
    // of the spectrum alone.
    Single Low, Mid, High;
  } Cases[] = {{6, 0, -6}, {-12, 3, 0}, {0, 9, 12}};
  for (const TCase& C : Cases) {
    std::vector<std::pair<Integer, Single>> Controls = {
        {1, 2000}, {2, 0.5f}, {3, C.Low}, {4, C.Mid}, {5, C.High}};
    // DC: a constant signal after the transient.
    TDesign D;
    TKQBAse* M = D.Add(150);
    // The source holds 4400 samples, about 100 ms, so it outlasts the 90 ms rendered.
    M->ConnectInput(0, 0, D.Adopt(new TSignalSource(std::vector<Single>(44 * 100, 1.0f))));
    for (auto [i, v] : Controls) M->ConnectInput(i, 0, D.Constant(v));
    D.Out->ConnectInput(0, 0, M);
    D.Master.Recompile();
    const auto Out = D.Render(90);
    // The gains are decibels of the library's 6 dB per doubling.
    EXPECT_NEAR(Out.back(), Db(C.Low), 0.01f * Db(C.Low));
    // Nyquist: alternating samples.
    std::vector<Single> Alt(44 * 100);
    for (size_t n = 0; n < Alt.size(); ++n) Alt[n] = n % 2 ? -1.0f : 1.0f;
    // A second design keeps the state left by the constant signal out of this measurement.
    TDesign N;
    TKQBAse* E = N.Add(150);
    E->ConnectInput(0, 0, N.Adopt(new TSignalSource(Alt)));
    for (auto [i, v] : Controls) E->ConnectInput(i, 0, N.Constant(v));
    N.Out->ConnectInput(0, 0, E);
    N.Master.Recompile();
    // The sign of the last sample depends on whether its index is even or odd, so only its size is
    // compared.
    EXPECT_NEAR(std::fabs(N.Render(90).back()), Db(C.High), 0.01f * Db(C.High));
  }
}

TEST(SignalModules, PassTheirInputThrough) {
  for (Integer Type : {167, 168}) {
    TDesign D;
    TKQBAse* M = D.Add(Type);
    M->ConnectInput(0, 0, D.Adopt(new TSignalSource({1, 2, 3})));
    D.Out->ConnectInput(0, 0, M);
    D.Master.Recompile();
    const auto Out = D.Render(1);
    // Checking the first and the third sample shows that the module neither delays nor reorders
    // the signal.
    EXPECT_EQ(Out[0], 1) << Type;
    EXPECT_EQ(Out[2], 3) << Type;
  }
}

// Shared by the round trip and the allocation test. The block test below keeps its own list,
// because its modules need different numbers of fed inputs.
const Integer kFilterTypes[] = {13,  109, 110, 111, 142, 143, 144, 145, 146, 147,
                                150, 151, 152, 153, 154, 155, 167, 168};

TEST(FilterModules, BlockEqualsSampleBySample) {
  const auto Noise = Ramp(300, -0.5f, 0.01f);
  // The control values are constant but given one per sample, as many as the signal has.
  const std::vector<Single> Cutoff(300, 800), Second(300, 0.4f);
  for (Integer Type : {109, 110, 111, 142, 143, 144, 145, 146, 147, 151, 152, 153, 154, 155})
    ExpectBlockEqualsSamples(Type, {Noise, Cutoff, Second});
  // The equaliser and the multi filter are fed their signal only, with no control signals.
  ExpectBlockEqualsSamples(150, {Noise});
  ExpectBlockEqualsSamples(13, {Noise});
}

TEST(FilterModuleFiles, EveryModuleSavesAndLoadsByteIdentically) {
  ExpectChainRoundTrips(kFilterTypes, nullptr);
}

TEST(FilterModulesRealTime, RenderingEveryModuleAllocatesNothing) {
  for (Integer Type : kFilterTypes) ExpectRenderAllocatesNothing(Type);
}

}  // namespace
