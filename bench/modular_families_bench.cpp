// Cost per voice-sample of each module of the delay, reverb, smoothing,
// mixing, filter and converter families: a sine feeds input 0 and a second
// sine (offset to 1..3) every control input, so that every routine reads
// its inputs per sample. Argument 0 is the sources alone, the base to
// subtract.
#include <benchmark/benchmark.h>

#include "modular/tests/designfixture.h"

namespace {

constexpr Integer kVoices = 4;

void BM_FamilyModuleRender(benchmark::State& State) {
  const Integer Type = static_cast<Integer>(State.range(0));
  TDesign D;
  TKQBAse* Audio = D.Add(92);
  // Controls swing 1..3 around 2: times, cutoffs and gates in range.
  TKQBAse* Control = D.Add(127);
  Control->ConnectInput(0, 0, D.Add(92));
  Control->ConnectInput(1, 0, D.Constant(2));
  TKQBAse* M = Type ? D.Add(Type) : nullptr;
  if (M) {
    M->ConnectInput(0, 0, Audio);
    for (Integer i = 1; i < M->InputCount; ++i) M->ConnectInput(i, 0, Control);
    D.Out->ConnectInput(0, 0, M);
  } else {
    D.Out->ConnectInput(0, 0, Audio);
  }
  D.Out->ConnectInput(1, 0, Control);
  D.L().SetVoices(kVoices);
  D.Master.Recompile();
  TKQMaster& Master = D.Master;
  const Integer Block = Master.FBlockSize;
  for (auto _ : State) benchmark::DoNotOptimize(Master.RenderBlock());
  State.SetLabel(M ? M->Name : "sources alone");
  State.counters["s_per_voice_sample"] = benchmark::Counter(
      static_cast<double>(Block) * kVoices,
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FamilyModuleRender)
    ->Arg(0)
    ->Args({10})->Args({11})->Args({12})->Args({72})->Args({73})->Args({95})->Args({96})
    ->Args({101})->Args({102})->Args({103})->Args({104})->Args({158})->Args({159})
    ->Args({160})->Args({161})->Args({171})->Args({172})
    ->Args({77})->Args({78})->Args({91})->Args({99})->Args({100})
    ->Args({13})->Args({109})->Args({110})->Args({111})->Args({142})->Args({143})->Args({144})
    ->Args({145})->Args({146})->Args({147})->Args({150})->Args({151})->Args({152})->Args({153})
    ->Args({154})->Args({155})->Args({167})->Args({168})
    ->Args({79})->Args({80})->Args({81})->Args({82})->Args({84})->Args({85})->Args({88});

}  // namespace
