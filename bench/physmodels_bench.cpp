// Cost per voice-sample of the "Brass" card with every voice sounding: with
// its defaults (one model per voice) and with both models of each voice
// playing.
#include <benchmark/benchmark.h>

#include <memory>

#include "foundation/app/vornaapp.h"
#include "physmodels/cards/instrbrass1.h"
#include "physmodels/models/brass.h"
#include "rack/cardevents.h"
#include "rack/channelsums.h"

namespace {

void BM_BrassVoices(benchmark::State& State) {
  std::unique_ptr<TToneCell> Cell(CardOf(NewCardForBrass()));
  auto* Card = static_cast<InstrBrass1::TToneCellInstrument*>(Cell.get());
  Card->SetSampleRate(44100, 1);
  Card->SetupParameters();
  Card->ApplyAllParameters(false);
  Card->ApplyPolyphony();
  const bool Both = State.range(0) != 0;
  if (Both) {
    Card->FControllers[11].Value = 100;  // OSC2 Amount
    Card->ParameterChanged(11);
  }
  const Integer Voices = Card->FVoiceCount;
  {
    TAppLockGuard Guard;
    for (Integer I = 0; I < Voices; ++I)
      Card->HandleEvent(MakeNoteEvent(kCardEventNoteOn, static_cast<SmallInt>(48 + 4 * I), 100, 1));
  }
  for (auto _ : State) {
    Card->RenderBlock();
    benchmark::DoNotOptimize(Card->FOutputs[0].OutputSum->FBlock.data());
  }
  State.SetItemsProcessed(State.iterations() * Voices * Card->BlockSize());
  State.counters["voices"] = Voices;
  State.counters["models_per_voice"] = Both ? 2 : 1;
}

// One brass model alone, per sample.
void BM_BrassModel(benchmark::State& State) {
  TDSPSTK_Brass M;
  M.NoteOn(220, 0.8f);
  for (auto _ : State) {
    M.Process();
    benchmark::DoNotOptimize(M.FOut);
  }
  State.SetItemsProcessed(State.iterations());
}

}  // namespace

// items/s is voice-samples per second.
BENCHMARK(BM_BrassVoices)->Arg(0)->Name("Brass/voice_samples");
BENCHMARK(BM_BrassVoices)->Arg(1)->Name("Brass/voice_samples_two_models");
BENCHMARK(BM_BrassModel)->Name("Brass/model_samples");
