// Cost per voice-sample of each module of the delay, reverb, smoothing,
// mixing, filter, converter, relay, shaping, table, envelope-generator and
// ramp-oscillator families: a sine feeds input 0 and a second sine (offset
// to 1..3) every control input, so that every routine reads its inputs per
// sample. Argument 0 is the sources alone, the base to subtract. The ramp
// oscillator's band-limited routines (its ramps held by constants) and the
// building of its tables are measured on their own.
#include <benchmark/benchmark.h>

#include "modular/oscillators/kqramposc.h"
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
    ->Args({79})->Args({80})->Args({81})->Args({82})->Args({84})->Args({85})->Args({88})
    ->Args({86})->Args({87})->Args({90})->Args({94})->Args({156})->Args({157})->Args({173})
    ->Args({174});

// Argument: 0 plain routine (ramps fed per sample), 1 single table,
// 2 blended tables; a saw of one ramp whose frequency sweeps 100..1100 Hz.
void BM_RampOscillatorRoutines(benchmark::State& State) {
  const Integer Routing = static_cast<Integer>(State.range(0));
  TDesign D;
  auto* M = static_cast<TKQRampOsc*>(D.Add(174));
  M->Properties[1].BoolValue = Routing != 0;
  M->Properties[3].BoolValue = Routing == 2;
  TKQBAse* Sweep = D.Add(127);
  Sweep->ConnectInput(0, 0, D.Add(92));
  Sweep->ConnectInput(1, 0, D.Constant(600));
  M->ConnectInput(0, 0, Sweep);
  if (Routing == 0) {
    M->ConnectInput(5, 0, D.Add(92));
  } else {
    M->ConnectInput(5, 0, D.Constant(-1));
  }
  M->ConnectInput(6, 0, D.Constant(1));
  M->ConnectInput(7, 0, D.Constant(1));
  D.Out->ConnectInput(0, 0, M);
  D.L().SetVoices(kVoices);
  D.Master.Recompile();
  const Integer Block = D.Master.FBlockSize;
  for (auto _ : State) benchmark::DoNotOptimize(D.Master.RenderBlock());
  State.counters["s_per_voice_sample"] = benchmark::Counter(
      static_cast<double>(Block) * kVoices,
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_RampOscillatorRoutines)->Arg(0)->Arg(1)->Arg(2);

// Building one voice's band-limited tables (a change of a ramp input):
// argument is the table length.
void BM_RampOscillatorTableBuild(benchmark::State& State) {
  TDesign D;
  auto* M = static_cast<TKQRampOsc*>(D.Add(174));
  M->Properties[2].IntValue = static_cast<Integer>(State.range(0));
  M->PropertiesChanged();
  M->ConnectInput(5, 0, D.Constant(-1));
  M->ConnectInput(6, 0, D.Constant(1));
  M->ConnectInput(7, 0, D.Constant(1));
  D.Out->ConnectInput(0, 0, M);
  D.Master.Recompile();
  TDSPRampTables Tables;
  for (auto _ : State) {
    M->RampKernel(0)->BuildTables(Tables);
    benchmark::DoNotOptimize(Tables.Length);
  }
}
BENCHMARK(BM_RampOscillatorTableBuild)->Arg(512)->Arg(2048)->Arg(8192)->Unit(benchmark::kMillisecond);

}  // namespace
