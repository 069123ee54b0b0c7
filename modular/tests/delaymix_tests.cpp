// The delay, reverb, smoothing and mixing modules against values computed
// here from their difference equations and ramps, their property repairs,
// block against sample-by-sample runs, design-file round trips and the
// render's allocations.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <optional>

#include "dsp/delays/dspdelay.h"
#include "dsp/reverbs/reverbs.h"
#include "dsp/tests/base_alloccount.h"
#include "modular/delays/kqdelays.h"
#include "modular/kqdesignfile.h"
#include "modular/mixing/kqmixing.h"
#include "modular/tests/designfixture.h"
#include "modular/tests/familyfixture.h"

namespace {

constexpr Integer kD = 44;  // 1 ms at 44.1 kHz

// The 1 is written unconditionally, so N must be at least 1. One sample is enough for an impulse
// because the source plays zeros once its signal runs out.
std::vector<Single> DelayImpulse(size_t N = 1) {
  std::vector<Single> S(N, 0.0f);
  S[0] = 1;
  return S;
}

// Module M fed by Signal at input 0 and by constants at the inputs given;
// the output channel renders M.
struct TFed {
  TDesign D;
  // Both pointers refer to modules working inside D, so they are of use only as long as this TFed
  // lives.
  TKQBAse* M;
  TSignalSource* Src;
  TFed(Integer Type, std::vector<Single> Signal, std::vector<std::pair<Integer, Single>> Controls,
       std::function<void(TKQBAse&)> Props = nullptr) {
    // Properties go in before the wiring and the compile, so the first kernels are already made
    // with them. Inputs missing from Controls stay unconnected and use their port's own value.
    M = D.Add(Type);
    if (Props) {
      Props(*M);
      M->PropertiesChanged();
    }
    Src = D.Adopt(new TSignalSource(std::move(Signal)));
    M->ConnectInput(0, 0, Src);
    for (auto [i, v] : Controls) M->ConnectInput(i, 0, D.Constant(v));
    D.Out->ConnectInput(0, 0, M);
    D.Master.Recompile();
  }
};

// ---- Delays -------------------------------------------------------------------

// The response of each delay's difference equation to x, with delay D,
// feedback f and damping m; w is the delay line's content.
enum class TEq { Delay, Comb, Allpass, Allpass2, Comb2 };

// Works in double, one sample at a time. With an impulse, D = 44 and f = 0.5, Comb stores w[0] =
// 1, gives y[44] = 1 and stores w[44] = 0.5, which comes out at 88. Allpass gives y[0] = -0.5 and
// y[44] = 1 - 0.5 * 0.5 = 0.75; Allpass2 gives -1, then 1.
std::vector<Single> Expected(TEq E, const std::vector<Single>& x, size_t D, double f, double m = 1) {
  std::vector<double> w(x.size(), 0.0), y(x.size(), 0.0);
  // State of Comb2's damping filter, carried from sample to sample. With m = 1 it equals y[n], and
  // Comb2 becomes a plain comb.
  double s = 0;
  // Before the first D samples have passed the line reads as silence; the test also keeps the
  // unsigned n - D from wrapping around.
  auto W = [&](size_t n) { return n >= D ? w[n - D] : 0.0; };
  for (size_t n = 0; n < x.size(); ++n) {
    switch (E) {
      case TEq::Delay: y[n] = n >= D ? x[n - D] : 0; break;
      case TEq::Comb: w[n] = f * W(n) + x[n]; y[n] = W(n); break;
      case TEq::Allpass: w[n] = f * W(n) + x[n]; y[n] = W(n) - f * w[n]; break;
      case TEq::Allpass2: w[n] = x[n] + f * W(n); y[n] = W(n) - x[n]; break;
      case TEq::Comb2:
        // The output is taken before the damping, so m shapes only what goes back into the line.
        // With m = 0.5 and f = 0.8 the echo at D is still 1, while w[D] = 0.4 and w[D + 1] = 0.2
        // follow it.
        y[n] = W(n);
        s = y[n] * m + s * (1 - m);
        w[n] = s * f + x[n];
        break;
    }
  }
  return {y.begin(), y.end()};
}

// Input 1 is the time, 2 the feedback and 3 the damping; property 1 is the time unit, 0 for
// milliseconds and 1 for seconds. Eight blocks are 352 samples, enough for several trips round a
// line of 44 or 88 samples.
TEST(DelayModules, ImpulsesFollowTheDifferenceEquationsAtTheirDelayAndFeedback) {
  struct TCase {
    Integer Type;
    TEq Eq;
    Single Time, Feedback, Damp;
    Integer Unit;
  } Cases[] = {
      {10, TEq::Comb, 1, 0.5f, 0, 0},     {10, TEq::Comb, 2, 0.9f, 0, 0},
      {11, TEq::Allpass, 1, 0.5f, 0, 0},  {11, TEq::Allpass, 1, 0.7f, 0, 0},
      {158, TEq::Allpass2, 1, 0.5f, 0, 0}, {159, TEq::Comb2, 1, 0.5f, 1, 0},
      {159, TEq::Comb2, 1, 0.8f, 0.5f, 0}, {95, TEq::Delay, 1, 0, 0, 0},
      {95, TEq::Delay, 0.002f, 0, 0, 1},  // seconds
      {171, TEq::Delay, 2, 0, 0, 0},       {96, TEq::Delay, 1, 0, 0, 0},
  };
  for (const TCase& C : Cases) {
    std::vector<std::pair<Integer, Single>> Controls = {{1, C.Time}};
    // Built only to read the input count, so that no constant is connected to a port this type
    // lacks. It is not rendered.
    TFed Probe(C.Type, {}, {}, nullptr);
    if (Probe.M->InputCount > 2) Controls.push_back({2, C.Feedback});
    if (Probe.M->InputCount > 3) Controls.push_back({3, C.Damp});
    const Integer Unit = C.Unit;
    TFed T(C.Type, DelayImpulse(), Controls, [Unit](TKQBAse& M) { M.Properties[1].IntValue = Unit; });
    const auto Got = T.D.Render(8);
    // 0.002 s gives 0.002 * 1000 * 44 = 88 samples. Rounding matters because a float product just
    // under 88 would be cut to 87 and shift the whole expected response.
    const size_t D = static_cast<size_t>(std::lround(C.Time * (C.Unit ? 1000 : 1) * kD));
    // The reference needs an input as long as the render, so the impulse is padded with the zeros
    // the source plays after its end.
    std::vector<Single> x(Got.size(), 0.0f);
    x[0] = 1;
    const auto W = Expected(C.Eq, x, D, C.Feedback, C.Damp);
    for (size_t n = 0; n < Got.size(); ++n)
      ASSERT_NEAR(Got[n], W[n], 1e-6) << "type " << C.Type << " sample " << n;
  }
}

// Only the height of the first echo is compared, since a fractional read point may move it by a
// sample. With feedback 0.5 the first all-pass form is expected at 1 - 0.25 = 0.75.
TEST(DelayModules, FractionalFormsEchoAtTheirDelayAndFeedback) {
  // The first echo lands at D (the read point wraps at D + 1 slots read at
  // (D + 1) / D per sample): comb 1, all-pass 1 - f^2, all-pass 2 +1.
  struct TCase {
    Integer Type;
    bool Interpolate;
    Single Echo;
  } Cases[] = {{72, false, 1}, {10, true, 1}, {161, false, 1}, {73, false, 0.75f},
               {11, true, 0.75f}, {160, false, 1}, {172, false, 1}, {95, true, 1}};
  for (const TCase& C : Cases) {
    const bool I = C.Interpolate;
    // Property 3 is switched on for type 95 alone, which together with interpolation selects its
    // fractional loop kernel.
    const bool Loop = C.Type == 95;
    std::vector<std::pair<Integer, Single>> Controls = {{1, 1}};
    TFed Probe(C.Type, {}, {});
    if (Probe.M->InputCount > 2) Controls.push_back({2, 0.5f});
    if (Probe.M->InputCount > 3) Controls.push_back({3, 1});
    TFed T(C.Type, DelayImpulse(), Controls, [I, Loop](TKQBAse& M) {
      M.Properties[2].BoolValue = I;
      M.Properties[3].BoolValue = Loop;
    });
    const auto Got = T.D.Render(3);
    Single Echo = 0;
    // Takes the largest magnitude of samples 43 to 45, so an echo one sample early or late still
    // counts.
    for (size_t n = kD - 1; n <= kD + 1; ++n) Echo = std::max(Echo, std::fabs(Got[n]));
    EXPECT_NEAR(Echo, C.Echo, 0.03f) << C.Type;
    // Samples 2 to 42 must be silent. The first two are left out because an all-pass lets part of
    // the impulse through at once.
    for (size_t n = 2; n + 1 < kD; ++n) ASSERT_NEAR(Got[n], 0, 1e-6) << C.Type << " " << n;
  }
}

// The properties change after the compile and no second compile follows, so PropertiesChanged
// itself has to replace the kernel of each voice.
TEST(DelayModules, PropertiesChooseTheKernelAtOnce) {
  using TCheck = bool (*)(TDSPControl*);
  struct TCase {
    Integer Type;
    bool Interpolate, Loop;
    // Cases using typeid demand exactly that class, whereas dynamic_cast would also accept a class
    // derived from it.
    TCheck Is;
  } Cases[] = {
      {10, false, false, [](TDSPControl* K) { return dynamic_cast<TDSPCombFilter*>(K) != nullptr; }},
      {10, true, false, [](TDSPControl* K) { return dynamic_cast<TDSPCombFilterFrac*>(K) != nullptr; }},
      {11, true, false, [](TDSPControl* K) { return dynamic_cast<TDSPAllPassFilterFrac*>(K) != nullptr; }},
      {158, true, false, [](TDSPControl* K) { return dynamic_cast<TDSPAllPassFilter2Frac*>(K) != nullptr; }},
      {159, true, false, [](TDSPControl* K) { return dynamic_cast<TDSPCombFilter2Frac*>(K) != nullptr; }},
      {95, false, false, [](TDSPControl* K) { return typeid(*K) == typeid(TDSPIntegerDelay); }},
      {95, false, true, [](TDSPControl* K) { return typeid(*K) == typeid(TDSPLoopDelay); }},
      {95, true, false, [](TDSPControl* K) { return typeid(*K) == typeid(TDSPFractionalDelay); }},
      {95, true, true, [](TDSPControl* K) { return typeid(*K) == typeid(TDSPFractionalLoopDelay); }},
      // Classes of one kernel ignore the switches.
      {72, false, true, [](TDSPControl* K) { return typeid(*K) == typeid(TDSPCombFilterFrac); }},
      {171, true, true, [](TDSPControl* K) { return typeid(*K) == typeid(TDSPLoopDelay); }},
  };
  for (const TCase& C : Cases) {
    TDesign D;
    D.L().SetVoices(3);
    auto* M = static_cast<TKQDelay*>(D.Add(C.Type));
    D.Out->ConnectInput(0, 0, M);
    D.Master.Recompile();
    M->Properties[2].BoolValue = C.Interpolate;
    M->Properties[3].BoolValue = C.Loop;
    M->PropertiesChanged();
    for (Integer v = 0; v < M->VoiceCount; ++v) EXPECT_TRUE(C.Is(M->Kernels[v])) << C.Type << " v" << v;
    // The output channel reads the new kernel.
    EXPECT_EQ(D.Out->FLeftSource, M->Kernels[0]->FOutBuf) << C.Type;
  }
}

// A maximum below 1 becomes 1, one above kMaxDelayMs is cut to it, and a unit other than 0 or 1
// becomes 0. The clamp has to come before the sizing: 1 << 30 times 44 does not fit in 32 bits.
TEST(DelayModules, MaxDelayAndTimeUnitAreRepairedAndSizeTheMemory) {
  struct TCase {
    Integer MaxDelay, Unit;
    Integer WantMax, WantUnit;
  } Cases[] = {{2048, 0, 2048, 0}, {10, 1, 10, 1},  {0, 0, 1, 0},
               {-5, 7, 1, 0},     {1 << 30, -1, kMaxDelayMs, 0}};
  for (const TCase& C : Cases) {
    TDesign D;
    auto* M = static_cast<TKQDelay*>(D.Add(10));
    D.Out->ConnectInput(0, 0, M);
    D.Master.Recompile();
    M->Properties[0].IntValue = C.MaxDelay;
    M->Properties[1].IntValue = C.Unit;
    M->PropertiesChanged();
    EXPECT_EQ(M->Properties[0].IntValue, C.WantMax);
    EXPECT_EQ(M->Properties[1].IntValue, C.WantUnit);
    TDSPDelay* K = M->DelayKernel(0);
    // The maximum counts as milliseconds whatever the unit is: 10 with unit 1 still gives 10 * 44
    // = 440 slots.
    EXPECT_EQ(K->FBufferLength, std::max(C.WantMax * kD, 2));
    EXPECT_EQ(K->FTimeUnit, C.WantUnit);
  }
  // The reverb repairs but takes the values when its kernels are next made.
  TDesign D;
  auto* R = static_cast<TKQSchroederReverb*>(D.Add(12));
  D.Out->ConnectInput(0, 0, R);
  D.Master.Recompile();
  // The property reads 1 right away while the running kernel keeps its 2048. Only after the voice
  // count changes and the design is compiled does a kernel appear with 1 * 44 slots.
  R->Properties[0].IntValue = -3;
  R->PropertiesChanged();
  EXPECT_EQ(R->Properties[0].IntValue, 1);
  EXPECT_EQ(R->ReverbKernel(0)->Delay(0).FMaxLength, 2048);
  D.L().SetVoices(2);
  D.Master.Recompile();
  EXPECT_EQ(R->ReverbKernel(0)->Delay(5).FBufferLength, kD);
}

// The kernel picks its block routine by which inputs carry a signal. A routine may cover more
// inputs than are fed: a signal at input 3 of type 159 alone already selects the one for time,
// feedback and mix.
TEST(DelayModules, RoutinesFollowTheModulatedInputs) {
  using D = TDSPDelay;
  struct TCase {
    Integer Type;
    // Indices of the inputs that get a signal source; the others stay unconnected.
    std::vector<Integer> Fed;
    void (D::*Block)();
  } Cases[] = {
      {10, {}, &D::ProcessInputBlock},
      {10, {1}, &D::ProcessTimeInputBlock},
      {10, {2}, &D::ProcessFeedbackInputBlock},
      {10, {1, 2}, &D::ProcessTimeFeedbackInputBlock},
      {95, {1}, &D::ProcessTimeFeedbackInputBlock},  // no feedback input
      {159, {3}, &D::ProcessTimeFeedbackMixInputBlock},
      {101, {3}, &D::ProcessTimeFeedbackTuneInputBlock},
      {103, {1, 4}, &D::ProcessAllInputsBlock},
      {102, {5}, &D::ProcessAllInputsBlock},
  };
  for (const TCase& C : Cases) {
    TDesign T;
    TKQBAse* M = T.Add(C.Type);
    // What the source plays is of no importance, as nothing is rendered here; its being connected
    // is what counts.
    for (Integer i : C.Fed) M->ConnectInput(i, 0, T.Adopt(new TSignalSource({1})));
    T.Out->ConnectInput(0, 0, M);
    T.Master.Recompile();
    auto* K = static_cast<D*>(static_cast<TSignalProcessor*>(M)->Kernels[0]);
    // The routine is compared as bound to this very kernel, so both the object and the method are
    // part of the expectation.
    EXPECT_TRUE(K->FBlockProc == TDSPMethod::Bind(K, C.Block)) << C.Type;
  }
}

// The inputs are left unconnected, so their values reach the kernel through the ports: first those
// at creation, where 128 ms becomes 5632 samples, then the edits.
TEST(DelayModules, WaveguideInputsReachTheirSetters) {
  TDesign T;
  auto* M = static_cast<TKQDelay*>(T.Add(102));
  T.Out->ConnectInput(0, 0, M);
  T.Master.Recompile();
  TDSPDelay* K = M->DelayKernel(0);
  // Ports' values at creation: 128 ms, 0.75, note 48, probability 0.75.
  EXPECT_FLOAT_EQ(K->FDelayLength, 128.0f * kD);
  EXPECT_FLOAT_EQ(K->FFeedback, 0.75f);
  EXPECT_FLOAT_EQ(K->FTuneNote, 48);
  EXPECT_FLOAT_EQ(K->FDecayProbability, 0.75f);
  struct TEdit {
    SmallInt Input;
    Single Value;
    // Reads the kernel field the edit should land in. The lambdas go through K, so the edits must
    // leave the same kernel in place.
    std::function<Single()> Read;
  } Edits[] = {{1, 10, [&] { return K->FDelayLength; }},
               {2, -0.5f, [&] { return K->FFeedback; }},
               {3, 60, [&] { return K->FTuneNote; }},
               {4, 0.25f, [&] { return K->FReadOffset; }},  // N/A: kept, not read by this kernel
               {5, 0.5f, [&] { return K->FDecayProbability; }}};
  for (const TEdit& E : Edits) {
    TKQValueRequest Q;
    Q.Index = E.Input;
    Q.Value = E.Value;
    M->InputChanged(Q);
    // Only the time is converted on its way, 10 ms to 440 samples; the other values arrive
    // unchanged.
    EXPECT_FLOAT_EQ(E.Read(), E.Input == 1 ? 10.0f * kD : E.Value) << E.Input;
  }
  // A plucked waveguide rings and stays bounded.
  TFed P(101, DelayImpulse(), {{1, 2}, {2, 0.9f}});
  const auto Out = P.D.Render(20);
  Single Peak = 0;
  for (Single V : Out) Peak = std::max(Peak, std::fabs(V));
  // Loose bounds on purpose: they tell silence and runaway feedback apart from ringing without
  // fixing a waveform.
  EXPECT_GT(Peak, 0.01f);
  EXPECT_LT(Peak, 2.0f);
}

// Rebuilds the reverb from Expected. The first comb answers at 12 * 44 = 528 with 1, which is
// scaled to 0.15 and passes both all-passes at once, times -0.12 and -0.26, so about 0.00468 comes
// out.
TEST(DelayModules, SchroederReverbIsFourCombsIntoTwoAllPasses) {
  TFed T(12, DelayImpulse(), {});
  const auto Got = T.D.Render(60);
  // Delays in milliseconds and their feedbacks: entries 0 to 3 are the combs, 4 and 5 the
  // all-passes.
  const double Ms[6] = {12, 111, 88, 55, 89, 56};
  const double Fb[6] = {0.25, 0.15, 0.2, 0.3, 0.12, 0.26};
  std::vector<Single> x(Got.size(), 0.0f);
  x[0] = 1;
  std::vector<double> Sum(Got.size(), 0.0);
  for (Integer k = 0; k < 4; ++k) {
    // Each comb gets the same impulse, so the four run side by side and their outputs are added.
    const auto C = Expected(TEq::Comb, x, static_cast<size_t>(Ms[k] * kD), Fb[k]);
    for (size_t n = 0; n < Sum.size(); ++n) Sum[n] += C[n];
  }
  std::vector<Single> In(Sum.size());
  for (size_t n = 0; n < Sum.size(); ++n) In[n] = static_cast<Single>(Sum[n] * 0.25 * 0.6);
  const auto A1 = Expected(TEq::Allpass, In, static_cast<size_t>(Ms[4] * kD), Fb[4]);
  // Takes A1 rather than In: the all-passes run one after the other.
  const auto A2 = Expected(TEq::Allpass, A1, static_cast<size_t>(Ms[5] * kD), Fb[5]);
  for (size_t n = 0; n < Got.size(); ++n) ASSERT_NEAR(Got[n], A2[n], 1e-5) << n;
}

// ---- Block against sample by sample ------------------------------------------------

TEST(DelayModules, BlockEqualsSampleBySample) {
  const auto Noise = Ramp(300, -0.5f, 0.01f);
  // A time of 0.5 ms is 22 samples, half a block, so the block routine must read back samples it
  // wrote earlier in the same block.
  const std::vector<Single> Time(300, 0.5f), Fb(300, 0.6f), Damp(300, 0.4f), Note(300, 60),
      Off(300, 0.1f), Prob(300, 0.8f);
  for (Integer Type : {10, 11, 72, 73, 95, 96, 158, 159, 160, 161, 171, 172})
    ExpectBlockEqualsSamples(Type, {Noise, Time, Fb, Damp});
  for (Integer Type : {101, 103}) ExpectBlockEqualsSamples(Type, {Noise, Time, Fb, Note, Off});
  // The reverb's times and the probability waveguides take their fixed
  // inputs as ports (their sample forms read times at a block's start).
  ExpectBlockEqualsSamples(12, {Noise});
}

TEST(MixModules, BlockEqualsSampleBySample) {
  const auto Noise = Ramp(300, -0.5f, 0.01f);
  const auto Levels = Ramp(300, 0, 0.01f);
  // All the target changes fall within the first 44 samples, and 0.1 ms is a ramp of about four
  // samples. The block form therefore has to start, finish and hold ramps in the middle of a
  // block.
  const std::vector<Single> Steps = {0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, -2, -2, -2, -2, -2, 3};
  ExpectBlockEqualsSamples(77, {Steps, std::vector<Single>(300, 0.1f)});
  ExpectBlockEqualsSamples(91, {Noise});
  ExpectBlockEqualsSamples(99, {Levels, Noise, Levels});
  ExpectBlockEqualsSamples(100, {Noise, Levels, Levels, Noise});
}

// ---- Smoother, slide, set delay, crossfade, mixer ----------------------------------------

TEST(MixModules, SmootherRampsOneStepShortOfItsTargetAndHolds) {
  struct TCase {
    Single Time;
    Integer Length;  // samples of the ramp
  } Cases[] = {{1, 44}, {2, 88}, {0.5f, 22}};
  for (const TCase& C : Cases) {
    // Longer than the 352 samples rendered, because the zeros after the signal's end would start a
    // ramp back down.
    std::vector<Single> In(400, 1.0f);
    for (size_t n = 0; n < 10; ++n) In[n] = 0;
    TFed T(77, In, {{1, C.Time}});
    const auto Got = T.D.Render(8);
    for (Integer n = 0; n < 10; ++n) ASSERT_EQ(Got[n], 0) << n;
    // The ramp's first output is its start value. At 1 ms the step at sample 10 gives 0, then
    // 1/44, and reaches 43/44 at sample 53.
    for (Integer n = 0; n < C.Length; ++n)
      ASSERT_NEAR(Got[10 + n], static_cast<Single>(n) / C.Length, 1e-6) << C.Time << " " << n;
    // The value held is the last one of the ramp and not the target: 43/44 for 1 ms, 87/88 for 2
    // ms.
    for (Integer n = 10 + C.Length; n < static_cast<Integer>(Got.size()); ++n)
      ASSERT_NEAR(Got[n], static_cast<Single>(C.Length - 1) / C.Length, 1e-6) << n;
  }
  // Time 0: a length of one sample, the start value held.
  std::vector<Single> In(100, 1.0f);
  // The step comes at sample 1. With a length of 1 the rule above gives (1 - 1) / 1 = 0, so the
  // output stays at the start value.
  In[0] = 0;
  TFed Z(77, In, {{1, 0}});
  const auto Got = Z.D.Render(2);
  for (Single V : Got) ASSERT_EQ(V, 0);
}

// Input 0 is the gate, 1 the time, 2 the start and 3 the end. Their values are edited on the ports
// and nothing is connected.
TEST(MixModules, SlideStartsAtStartOnAGateAndHoldsWithoutOne) {
  TDesign D;
  auto* S = static_cast<TKQSlide*>(D.Add(78));
  D.Out->ConnectInput(0, 0, S);
  D.Master.Recompile();
  auto Edit = [&](SmallInt Input, Single V) {
    TKQValueRequest Q;
    Q.Index = Input;
    Q.Value = V;
    S->InputChanged(Q);
  };
  Edit(1, 1);   // 44 samples
  Edit(2, 10);  // start
  Edit(3, 54);  // end
  // Start has already been edited to 10 here, yet the output stays at 127: a new start reaches the
  // output only with a gate.
  auto Before = D.Render(1);
  for (Single V : Before) EXPECT_EQ(V, 127);  // no gate yet: the start port's value
  Edit(0, 1);
  const auto Got = D.Render(3);
  // The step is (54 - 10) / 44 = 1 per sample, so sample 43 holds 53. As with the smoother, the
  // end value itself is not reached.
  for (Integer n = 0; n < 44; ++n) ASSERT_NEAR(Got[n], 10 + n, 1e-4) << n;
  for (Integer n = 44; n < 132; ++n) ASSERT_NEAR(Got[n], 53, 1e-4) << n;
  // Gate off: the output holds; a new gate restarts from Start.
  Edit(0, 0);
  for (Single V : D.Render(1)) ASSERT_NEAR(V, 53, 1e-4);
  // The gate had to drop to 0 first for this to count as a new one.
  Edit(0, 1);
  EXPECT_NEAR(D.Render(1)[0], 10, 1e-4);
  // Cleared inputs take their fixed values.
  S->ClearInputValue(1);
  S->ClearInputValue(2);
  // Clearing puts the ports' fixed values into the kernel at once: 65 ms of time, which is 2860
  // samples, and a start of 48.
  EXPECT_EQ(S->SlideKernel(0)->FLength, 65 * kD);
  EXPECT_EQ(S->SlideKernel(0)->FA, 48);
}

TEST(MixModules, SetDelayDelaysBySampleAndPassesStaticValues) {
  // Property 0 is the value heard before the first input sample has come through the one-sample
  // delay.
  TFed T(91, {5, 6, 7}, {}, [](TKQBAse& M) { M.Properties[0].IntValue = 2; });
  const auto Got = T.D.Render(1);
  EXPECT_EQ(Got[0], 2);  // the initial value
  EXPECT_EQ(Got[1], 5);
  EXPECT_EQ(Got[2], 6);
  EXPECT_EQ(Got[3], 7);
  EXPECT_EQ(Got[4], 0);
  // A static value reaches the output as it is.
  TDesign D;
  TKQBAse* S = D.Add(91);
  // The adder stands between the set delay and the output to show that a following module gets the
  // static value too: 0.25 + 1 = 1.25.
  TKQBAse* Add = D.Add(127);
  S->ConnectInput(0, 0, D.Constant(0.25f));
  Add->ConnectInput(0, 0, S);
  Add->ConnectInput(1, 0, D.Constant(1));
  D.Out->ConnectInput(0, 0, Add);
  D.Master.Recompile();
  EXPECT_FLOAT_EQ(D.Render(1)[3], 1.25f);
}

TEST(MixModules, CrossfadeMixesByTheAmount) {
  struct TCase {
    // An empty value leaves that input unconnected, so its port's own value is used: 0.5 for the
    // amount, 0 for X.
    std::optional<Single> Amount, X, Y;
    Single Want;
  } Cases[] = {{0, 2, 4, 2},   {1, 2, 4, 4},   {0.5f, 2, 4, 3},
               {0.25f, -1, 1, -0.5f},
               {std::nullopt, 2, 4, 3},  // the amount port's 0.5
               {1, std::nullopt, 4, 4},  {0, std::nullopt, 4, 0}};
  for (const TCase& C : Cases) {
    TDesign D;
    auto* F = static_cast<TKQCrossfade*>(D.Add(99));
    if (C.Amount) F->ConnectInput(0, 0, D.Constant(*C.Amount));
    if (C.X) F->ConnectInput(1, 0, D.Constant(*C.X));
    if (C.Y) F->ConnectInput(2, 0, D.Constant(*C.Y));
    D.Out->ConnectInput(0, 0, F);
    D.Master.Recompile();
    // The compile alone has to yield the mix of constants, before any block is rendered. For
    // amount 0.25 between -1 and 1 that is -1 + 0.25 * 2 = -0.5.
    EXPECT_FLOAT_EQ(F->FadeKernel(0)->FOut, C.Want);
    EXPECT_FLOAT_EQ(D.Render(1)[10], C.Want);
  }
  // Audio through the run list: a signal faded by a signal.
  TFed T(99, {0.0f, 0.5f, 1.0f}, {{1, 10}, {2, 20}});
  // Input 0 is the amount, so the signal moves the output from 10 through 15 to 20 within three
  // samples.
  const auto Got = T.D.Render(1);
  EXPECT_FLOAT_EQ(Got[0], 10);
  EXPECT_FLOAT_EQ(Got[1], 15);
  EXPECT_FLOAT_EQ(Got[2], 20);
}

// Inputs come in pairs, a signal and its amount, and the output is the sum of their products.
// Property 0 is the number of pairs.
TEST(MixModules, MixerSumsItsPairsAndFollowsItsInputCount) {
  TDesign D;
  auto* M = static_cast<TKQMixer*>(D.Add(100));
  EXPECT_EQ(M->InputCount, 4);
  M->ConnectInput(0, 0, D.Constant(2));
  M->ConnectInput(1, 0, D.Constant(0.5f));
  M->ConnectInput(2, 0, D.Constant(3));
  // Amt2 disconnected: counts as 1.
  D.Out->ConnectInput(0, 0, M);
  D.Master.Recompile();
  EXPECT_FLOAT_EQ(M->MixerKernel(0)->FOut, 2 * 0.5f + 3);
  EXPECT_FLOAT_EQ(D.Render(1)[5], 4);

  struct TCount {
    Integer Asked, Pairs;
  } Counts[] = {{1, 2}, {0, 2}, {4, 4}, {3, 3}, {2, 2}, {100, kMaxMixerPairs}};
  // One mixer goes through all the counts in turn, so ports are added and removed while it is
  // wired up. Requests outside 2 to kMaxMixerPairs are brought to the nearer limit.
  for (const TCount& C : Counts) {
    M->Properties[0].IntValue = C.Asked;
    M->PropertiesChanged();
    EXPECT_EQ(M->Properties[0].IntValue, C.Pairs);
    EXPECT_EQ(M->InputCount, 2 * C.Pairs);
  }
  M->Properties[0].IntValue = 4;
  M->PropertiesChanged();
  // Pair n sits at inputs 2n - 2 and 2n - 1, so the fourth is at 6 and 7.
  EXPECT_EQ(M->Inputs[6]->ShortName, "In4");
  EXPECT_EQ(M->Inputs[7]->Name, "Amount4");
  EXPECT_EQ(M->Inputs[7]->DisplayType, 27);
  TKQConstant* Fourth = D.Constant(7);
  M->ConnectInput(6, 0, Fourth);
  D.Master.Recompile();
  EXPECT_FLOAT_EQ(M->MixerKernel(0)->FOut, 1 + 3 + 1 + 7);  // free pairs count 1 x 1
  M->Properties[0].IntValue = 2;
  M->PropertiesChanged();
  EXPECT_EQ(M->InputCount, 4);
  // Removing a port must also take the link off the constant's side, or the constant would keep
  // pointing at an input that is gone.
  EXPECT_TRUE(Fourth->Outputs[0]->Links.empty());
  // No compile is called after the shrink, so the change of the count itself must bring the sum
  // back to 2 * 0.5 + 3 = 4.
  EXPECT_FLOAT_EQ(D.Render(1)[0], 4);
}

// ---- Design files and the render -----------------------------------------------------

const Integer kFamilyTypes[] = {10, 11, 12, 72, 73, 95, 96, 101, 102, 103, 104, 158,
                                159, 160, 161, 171, 172, 77, 78, 91, 99, 100};

TEST(DelayMixFiles, EveryModuleSavesAndLoadsByteIdentically) {
  ExpectChainRoundTrips(kFamilyTypes, [](TKQBAse& M) {
    // Three pairs give six inputs where a new mixer has four, so loading must restore the port
    // count as well. PropertiesChanged is what makes the ports follow here.
    if (M.TypeId == 100) {
      M.Properties[0].IntValue = 3;
      M.PropertiesChanged();
    }
    // Stores the comb with its interpolation switch on.
    if (M.TypeId == 10) M.Properties[2].BoolValue = 1;
  });
}

TEST(DelayMixRealTime, RenderingEveryModuleAllocatesNothing) {
  // Each type gets a check of its own, so an allocation is not hidden among other modules.
  for (Integer Type : kFamilyTypes) ExpectRenderAllocatesNothing(Type);
}

// Checks that the factory offers the types the tests above build by number.
TEST(DelayMixFactory, EveryTypeOfTheFamiliesIsAvailable) {
  for (Integer Type : kFamilyTypes) EXPECT_EQ(ModuleTypeStatus(Type), TKQTypeStatus::Available) << Type;
}

}  // namespace
