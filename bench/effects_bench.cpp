// Cost of each built-in effect card per stereo sample: one 1-ms block of
// noise at 44.1 kHz through the card's block routine, with its default
// parameters (the "per_frame" counter is the time of one stereo frame).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "effects/effectcards.h"
#include "rack/channelsums.h"
#include "rack/effectbases/effectbases.h"

namespace {

void BM_EffectCard(benchmark::State& State, const TEffectCardInfo* Info) {
  std::unique_ptr<TToneCell> Card(CardOf(Info->Factory()));
  Card->SetSampleRate(44100, 1);
  Card->SetupParameters();
  Card->ApplyAllParameters(false);
  std::vector<Single>& Sum = Card->FInputs[0].InputSum->FSum;
  unsigned Seed = 7;
  for (Single& S : Sum) {
    Seed = Seed * 1664525u + 1013904223u;
    S = static_cast<Single>(Seed >> 8) / 16777216.0f - 0.5f;
  }
  Card->RenderBlock();  // takes over the set-up's line lengths
  for (auto _ : State) {
    Card->FOutputPresent = 1;  // as the input gathering leaves it when the input plays
    Card->RenderBlock();
    benchmark::DoNotOptimize(Card->FOutputs[0].OutputSum->FBlock.data());
  }
  const double Frames = static_cast<double>(Card->FBlockSize);
  State.counters["per_frame"] =
      benchmark::Counter(Frames, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

const bool kRegistered = [] {
  for (const TEffectCardInfo& I : EffectCardCatalogue())
    if (I.Factory)
      benchmark::RegisterBenchmark((std::string("EffectCard/") + I.Name).c_str(), BM_EffectCard, &I);
  return true;
}();

}  // namespace
