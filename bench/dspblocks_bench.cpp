// Cost of the math chains (fused against the same chain run step by step)
// and of each delay and reverb kernel, per sample.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "dsp/delays/dspdelay.h"
#include "dsp/math/kernelsteps.h"
#include "dsp/math/mathoperators.h"
#include "dsp/reverbs/reverbs.h"
#include "dsp/stk/stkeffects.h"

namespace {

constexpr int kBlock = 44;  // one 1-ms block at 44.1 kHz

void PerSample(benchmark::State& State, int SamplesPerIteration) {
  State.SetItemsProcessed(State.iterations() * SamplesPerIteration);
  // Seconds per sample (shown with an SI prefix).
  State.counters["per_sample"] =
      benchmark::Counter(static_cast<double>(State.iterations()) * SamplesPerIteration,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// A chain of math kernels, each feeding input 0 of the next.
struct TBenchChain {
  std::vector<std::unique_ptr<TDSPControl>> Kernels;
  std::vector<float> Source, Operand;
  std::vector<TDSPKernelStep> Steps;

  TBenchChain(const char* Kinds, Byte Mode, bool Fuse) : Source(kBlock), Operand(kBlock) {
    for (int i = 0; i < kBlock; ++i) {
      Source[static_cast<size_t>(i)] = std::sin(0.1f * static_cast<float>(i));
      Operand[static_cast<size_t>(i)] = 0.5f + 0.01f * static_cast<float>(i);
    }
    for (const char* P = Kinds; *P; ++P) {
      std::unique_ptr<TDSPControl> K;
      if (*P == 'M') K = std::make_unique<TDSPMultiply2>();
      else if (*P == 'S') K = std::make_unique<TDSPSubtract>();
      else K = std::make_unique<TDSPAdd2>();
      K->SetOwnBuffers(true);
      K->SetSampleRate(44100, 1);
      K->FInputs[0] = Kernels.empty() ? Source.data() : Kernels.back()->FOutBuf;
      K->FInputs[1] = Operand.data();
      Kernels.push_back(std::move(K));
    }
    for (auto& K : Kernels) Steps.push_back({K.get(), Mode == 1 ? K->FBlockProc : K->FSampleProc, 0});
    if (Fuse) DSPMergeKernelSteps(Steps, Mode);
  }

  void RunBlock() {
    for (auto& S : Steps) S.Proc();
  }
  void RunSamples() {
    for (SmallInt i = 0; i < kBlock; ++i) {
      CurrentSampleIndex = i;
      for (auto& S : Steps) S.Proc();
    }
    CurrentSampleIndex = 0;
  }
};

// Argument: 0 step by step, 1 fused. The chain A, M, A, M, A, M runs once
// per block (one fused routine for six kernels).
void BM_MathChainBlock(benchmark::State& State) {
  TBenchChain C("AMAMAM", 1, State.range(0) != 0);
  for (auto _ : State) {
    C.RunBlock();
    benchmark::DoNotOptimize(C.Kernels.back()->FOutBuf[0]);
  }
  PerSample(State, kBlock);
}
BENCHMARK(BM_MathChainBlock)->ArgName("fused")->Arg(0)->Arg(1);

// The chain M, A, S, M, A, M, A run sample by sample, as in a feedback loop.
void BM_MathChainSample(benchmark::State& State) {
  TBenchChain C("MASMAMA", 0, State.range(0) != 0);
  for (auto _ : State) {
    C.RunSamples();
    benchmark::DoNotOptimize(C.Kernels.back()->FOutBuf[0]);
  }
  PerSample(State, kBlock);
}
BENCHMARK(BM_MathChainSample)->ArgName("fused")->Arg(0)->Arg(1);

// Each delay kernel through its block routine with a 10-ms delay.
template <class D>
void BM_DelayKernel(benchmark::State& State) {
  D Delay;
  Delay.SetOwnBuffers(true);
  Delay.SetSampleRate(44100, 1);
  Delay.SetMaxLength(100);
  Delay.SetDelayTime(10.3f);
  Delay.SetFeedback(0.7f);
  Delay.SetTuneNote(57);
  std::vector<float> In(kBlock);
  for (int i = 0; i < kBlock; ++i) In[static_cast<size_t>(i)] = std::sin(0.2f * static_cast<float>(i));
  Delay.FInputs[0] = In.data();
  for (auto _ : State) {
    Delay.ProcessInputBlock();
    benchmark::DoNotOptimize(Delay.FOutBuf[0]);
  }
  PerSample(State, kBlock);
}
BENCHMARK_TEMPLATE(BM_DelayKernel, TDSPIntegerDelay);
BENCHMARK_TEMPLATE(BM_DelayKernel, TDSPDelaySetLength);
BENCHMARK_TEMPLATE(BM_DelayKernel, TDSPLoopDelay);
BENCHMARK_TEMPLATE(BM_DelayKernel, TDSPFbkDelaySetLength);
BENCHMARK_TEMPLATE(BM_DelayKernel, TDSPFbkDelayBase);
BENCHMARK_TEMPLATE(BM_DelayKernel, TDSPCombFilter);
BENCHMARK_TEMPLATE(BM_DelayKernel, TDSPCombFilter2);
BENCHMARK_TEMPLATE(BM_DelayKernel, TDSPAllPassFilter);
BENCHMARK_TEMPLATE(BM_DelayKernel, TDSPAllPassFilter2);
BENCHMARK_TEMPLATE(BM_DelayKernel, TDSPCombFilterFrac);
BENCHMARK_TEMPLATE(BM_DelayKernel, TDSPCombFilter2Frac);
BENCHMARK_TEMPLATE(BM_DelayKernel, TDSPAllPassFilterFrac);
BENCHMARK_TEMPLATE(BM_DelayKernel, TDSPAllPassFilter2Frac);
BENCHMARK_TEMPLATE(BM_DelayKernel, TDSPFractionalDelay);
BENCHMARK_TEMPLATE(BM_DelayKernel, TDSPFractionalLoopDelay);
BENCHMARK_TEMPLATE(BM_DelayKernel, TDSPWaveguideDelay);
BENCHMARK_TEMPLATE(BM_DelayKernel, TDSPWaveGuideDelay2);
BENCHMARK_TEMPLATE(BM_DelayKernel, TDSPWaveGuideDelayFM1);
BENCHMARK_TEMPLATE(BM_DelayKernel, TDSPWaveGuideDelayFM2);

// Each reverb kernel, one Process per sample.
template <class R>
void BM_ReverbKernel(benchmark::State& State) {
  R Reverb;
  Reverb.SetSampleRate(44100, 1);
  std::vector<float> In(kBlock);
  for (int i = 0; i < kBlock; ++i) In[static_cast<size_t>(i)] = std::sin(0.2f * static_cast<float>(i));
  for (auto _ : State) {
    for (float X : In) {
      Reverb.FIn = X;
      Reverb.Process();
    }
    benchmark::DoNotOptimize(Reverb.FOut);
  }
  PerSample(State, kBlock);
}
BENCHMARK_TEMPLATE(BM_ReverbKernel, TDSPSchroederReverb);
BENCHMARK_TEMPLATE(BM_ReverbKernel, TDSPQNReverb1);
BENCHMARK_TEMPLATE(BM_ReverbKernel, TDSPFreeverb);
BENCHMARK_TEMPLATE(BM_ReverbKernel, TDSPSTK_PRCRev);
BENCHMARK_TEMPLATE(BM_ReverbKernel, TDSPSTK_NRev);
BENCHMARK_TEMPLATE(BM_ReverbKernel, TDSPSTK_Chorus);
BENCHMARK_TEMPLATE(BM_ReverbKernel, TDSPSTK_PitShift);

}  // namespace
