// Cost of the filter, equaliser, distortion and dynamics cards under the
// settings that change their work (filter and shaper types, a running
// cutoff sweep, the compressor's sample functions), per stereo frame of a
// 1-ms block of noise at 44.1 kHz. The plain two-channel biquad beside
// them is the floor a filter card's block costs above.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "dsp/filters/dspfilter.h"
#include "bench/fxbench.h"

namespace {

struct TSetting {
  const char* Label;
  const char* Factory;
  std::vector<std::pair<Integer, Integer>> Rows;  // (index, value) applied after the defaults
};

void FillNoise(std::vector<Single>& Block) {
  unsigned Seed = 11;
  for (Single& S : Block) {
    Seed = Seed * 1664525u + 1013904223u;
    S = static_cast<Single>(Seed >> 8) / 16777216.0f - 0.5f;
  }
}

void PerFrame(benchmark::State& State, Integer Frames) {
  State.counters["per_frame"] =
      benchmark::Counter(Frames, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_FXSetting(benchmark::State& State, const TSetting* S) { fxbench::CardBlocks(State, S->Factory, S->Rows); }

// Two channels through one biquad each, nothing else.
void BM_PlainBiquad(benchmark::State& State) {
  std::vector<Single> In(88), Out(88);
  FillNoise(In);
  TDirectForm1 L, R;
  for (TDirectForm1* F : {&L, &R}) {
    F->b0 = 0.2f, F->b1 = 0.4f, F->b2 = 0.2f, F->a1 = -0.5f, F->a2 = 0.3f;
  }
  for (auto _ : State) {
    for (size_t f = 0; f < 44; ++f) {
      Out[2 * f] = L.Run(In[2 * f]);
      Out[2 * f + 1] = R.Run(In[2 * f + 1]);
    }
    benchmark::DoNotOptimize(Out.data());
  }
  PerFrame(State, 44);
}
BENCHMARK(BM_PlainBiquad);

const std::vector<TSetting>& Settings() {
  static const std::vector<TSetting> kSettings = {
      {"MultiFilter/ButterworthLP", "NewCardForMultiFilter", {{6, 2}, {7, 2000}}},
      {"MultiFilter/24dBResonant", "NewCardForMultiFilter", {{6, 7}, {8, 700}}},
      {"MultiFilter/StateVariableBP", "NewCardForMultiFilter", {{6, 15}}},
      {"MultiFilter/RBJPeaking", "NewCardForMultiFilter", {{6, 26}, {8, 500}}},
      {"BWFilter/Sweeping", "NewCardForBWFilter", {{9, 500}}},
      {"RKFilter/Resonant", "NewCardForRKFilter", {{7, 2048}}},
      {"3BandEQ/Boosts", "NewCardForThreeBandEQ", {{6, 400}, {7, -300}, {8, 200}}},
      {"5BandEQ/AllBands", "NewCardForFiveBandEQ", {}},
      {"MultiShaper/Quantize", "NewCardForMultiShaper", {{6, 7}}},
      {"MultiShaper/Tan", "NewCardForMultiShaper", {{6, 22}}},
      {"MultiShaper/Fuzz", "NewCardForMultiShaper", {{6, 30}}},
      {"Distortion2/BothFilters", "NewCardForDistortion2", {{7, 1}, {8, 2}, {16, 1}, {17, 15}}},
      {"Compressor/Sin", "NewCardForCompressor", {{6, 0}}},
      {"Compressor/Tan", "NewCardForCompressor", {{6, 2}}},
      {"Compressor/Linear", "NewCardForCompressor", {{6, 5}, {4, 100}}},
      {"Limiter/Mode1", "NewCardForLimiter", {{12, 1}}},
  };
  return kSettings;
}

const bool kRegistered = [] {
  for (const TSetting& S : Settings())
    benchmark::RegisterBenchmark((std::string("EffectSetting/") + S.Label).c_str(), BM_FXSetting, &S);
  return true;
}();

}  // namespace
