// What the effect-card benchmarks share: a card's block routine timed on
// a block of noise, and sox's like effect timed beside it in one run.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "effects/effectcards.h"
#include "rack/channelsums.h"
#include "rack/effectbases/effectbases.h"

namespace fxbench {

// A card of the factory at 44.1 kHz with the rows set (before its
// parameters are applied), then Prepare; every input port carries noise.
// The time is per stereo frame of its 1-ms block.
inline void CardBlocks(benchmark::State& State, const char* Factory,
                       const std::vector<std::pair<Integer, Integer>>& Rows,
                       const std::function<void(TToneCell&)>& Prepare = {}) {
  const TEffectCardInfo* Info = FindEffectCardByFactory(Factory);
  if (!Info || !Info->Factory) {
    State.SkipWithError("card not in this build");
    return;
  }
  std::unique_ptr<TToneCell> Card(CardOf(Info->Factory()));
  Card->SetSampleRate(44100, 1);
  Card->SetupParameters();
  for (const auto& [Row, Value] : Rows) Card->FControllers[static_cast<size_t>(Row)].Value = Value;
  Card->ApplyAllParameters(false);
  if (Prepare) Prepare(*Card);
  unsigned Seed = 7;
  for (TInputOutputs& P : Card->FInputs)
    for (Single& S : P.InputSum->FSum) {
      Seed = Seed * 1664525u + 1013904223u;
      S = static_cast<Single>(Seed >> 8) / 16777216.0f - 0.5f;
    }
  Card->RenderBlock();
  for (auto _ : State) {
    Card->FOutputPresent = 1;  // the input carried signal
    Card->RenderBlock();
    benchmark::DoNotOptimize(Card->FOutputs[0].OutputSum->FBlock.data());
  }
  State.counters["per_frame"] = benchmark::Counter(
      static_cast<double>(Card->FBlockSize), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// sox over 10 s of stereo noise, written to the null output: the time per
// frame is the effect's own share, the run with it less the run without.
inline void SoxPeer(benchmark::State& State, const char* Effect) {
  if (std::system("command -v sox > /dev/null 2>&1") != 0) {
    State.SkipWithError("sox is not installed");
    return;
  }
  const std::string Base = "sox -q -V0 -r 44100 -c 2 -n -n synth 10 whitenoise";
  const std::string Cmd = Base + " " + Effect;
  for (auto _ : State) {
    const auto T0 = std::chrono::steady_clock::now();
    if (std::system(Base.c_str()) != 0) State.SkipWithError("sox failed");
    const auto T1 = std::chrono::steady_clock::now();
    if (std::system(Cmd.c_str()) != 0) State.SkipWithError("sox failed");
    const auto T2 = std::chrono::steady_clock::now();
    State.SetIterationTime(std::chrono::duration<double>((T2 - T1) - (T1 - T0)).count());
  }
  State.counters["per_frame"] =
      benchmark::Counter(441000.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

inline void RegisterSoxPeer(const std::string& Name, const char* Effect) {
  benchmark::RegisterBenchmark(("SoxPeer/" + Name).c_str(), SoxPeer, Effect)
      ->UseManualTime()
      ->Iterations(3)
      ->Unit(benchmark::kMillisecond);
}

}  // namespace fxbench
