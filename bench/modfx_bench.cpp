// Cost of the modulation and pitch cards per stereo frame at their most
// demanding settings (EffectCard/* in effects_bench.cpp measures them with
// their defaults): one 1-ms block of noise at 44.1 kHz through the block
// routine. Beside them, sox's own flanger, chorus, phaser, tremolo and
// pitch effects on the same length of sound, run once per benchmark as a
// separate process, when sox is installed.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "effects/effectcards.h"
#include "rack/channelsums.h"
#include "rack/effectbases/effectbases.h"

namespace {

struct THeavy {
  const char* Name;
  const char* Factory;
  std::vector<std::pair<Integer, Integer>> Rows;
};

const std::vector<THeavy>& Heavy() {
  static const std::vector<THeavy> K = {
      {"Flanger2/inverse+shift", "NewCardForFlanger2", {{14, 1}, {13, 300}, {8, 64}}},
      {"Chorus/six voices", "NewCardForChorus", {{12, 256}}},
      {"Phaser/auto+4 repeats+filter", "NewCardForPhaser", {{10, 10}, {11, 900}, {13, 4}, {18, 1}, {19, 7}}},
      {"Surround/resonant filter", "NewCardForSurround", {{6, 7}, {8, 700}}},
      {"PitchShift/+7", "NewCardForPitchShift", {{6, 700}}},
      {"PitchShift2/+7", "NewCardForPitchShift2", {{5, 7}}},
  };
  return K;
}

void BM_ModulationCard(benchmark::State& State, const THeavy* H) {
  const TEffectCardInfo* Info = FindEffectCardByFactory(H->Factory);
  std::unique_ptr<TToneCell> Card(CardOf(Info->Factory()));
  Card->SetSampleRate(44100, 1);
  Card->SetupParameters();
  for (const auto& [Row, Value] : H->Rows) Card->FControllers[static_cast<size_t>(Row)].Value = Value;
  Card->ApplyAllParameters(false);
  std::vector<Single>& Sum = Card->FInputs[0].InputSum->FSum;
  unsigned Seed = 7;
  for (Single& S : Sum) {
    Seed = Seed * 1664525u + 1013904223u;
    S = static_cast<Single>(Seed >> 8) / 16777216.0f - 0.5f;
  }
  Card->RenderBlock();
  for (auto _ : State) {
    Card->RenderBlock();
    benchmark::DoNotOptimize(Card->FOutputs[0].OutputSum->FBlock.data());
  }
  State.counters["per_frame"] = benchmark::Counter(
      static_cast<double>(Card->FBlockSize), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// sox over 10 s of stereo noise, written to the null output: the time per
// frame includes sox's start and its reading of the noise generator.
void BM_SoxPeer(benchmark::State& State, const char* Effect) {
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
    // The effect's own share: the run with it less the run without.
    State.SetIterationTime(std::chrono::duration<double>((T2 - T1) - (T1 - T0)).count());
  }
  State.counters["per_frame"] =
      benchmark::Counter(441000.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

const bool kRegistered = [] {
  for (const THeavy& H : Heavy())
    benchmark::RegisterBenchmark((std::string("ModulationCard/") + H.Name).c_str(), BM_ModulationCard, &H);
  const std::pair<const char*, const char*> Peers[] = {{"flanger", "flanger"},
                                                      {"chorus", "chorus 0.7 0.9 55 0.4 0.25 2 -t"},
                                                      {"phaser", "phaser 0.89 0.85 1 0.24 2 -t"},
                                                      {"tremolo", "tremolo 1"},
                                                      {"pitch", "pitch 700"}};
  for (const auto& [Name, Effect] : Peers)
    benchmark::RegisterBenchmark((std::string("SoxPeer/") + Name).c_str(), BM_SoxPeer, Effect)
        ->UseManualTime()
        ->Iterations(3)
        ->Unit(benchmark::kMillisecond);
  return true;
}();

}  // namespace
