// Cost per voice-sample of the wind, string, FM and percussion cards with
// every voice sounding, one model per voice (their defaults) and both.
#include <benchmark/benchmark.h>

#include <memory>

#include "foundation/app/vornaapp.h"
#include "physmodels/cards/physcatalogue.h"
#include "physmodels/cards/xseries.h"
#include "physmodels/physmodelcards.h"
#include "rack/cardevents.h"
#include "rack/channelsums.h"
#include "rack/rack/cardregistry.h"

namespace {

const char* const kCards[] = {
    "NewCardForFlute",     "NewCardForClarinet",   "NewCardForPlucked",   "NewCardForStifKarp",
    "NewCardForSitar",     "NewCardForRhodesFM",   "NewCardForWurlitzer", "NewCardForFMBells",
    "NewCardForFMFlute",   "NewCardForFeedbackFM", "NewCardForHammondFM", "NewCardForFMVoices",
    "NewCardForSaxofony",  "NewCardForBowed",      "NewCardForBlowHole",  "NewCardForBottle",
    "NewCardForModalBar",  "NewCardForMesh2D",     "NewCardForBandedWG",  "NewCardForShakers",
};

void BM_CardVoices(benchmark::State& State) {
  RegisterPhysModelCards();
  const char* Factory = kCards[State.range(0)];
  std::unique_ptr<TToneCell> Cell(CardOf(ToneCellFactory(Factory)()));
  auto* Card = static_cast<TInstrXSeriesBase*>(Cell.get());
  Card->SetSampleRate(44100, 1);
  Card->SetupParameters();
  Card->ApplyAllParameters(false);
  Card->ApplyPolyphony();
  const bool Both = State.range(1) != 0;
  if (Both) {
    const Integer Amount2 = Card->IndexOf(TXRole::Amount, 1);
    Card->FControllers[Amount2].Value = 100;
    Card->ParameterChanged(Amount2);
  }
  const Integer Voices = Card->FVoiceCount;
  auto NotesOn = [&] {
    TAppLockGuard Guard;
    for (Integer I = 0; I < Voices; ++I)
      Card->HandleEvent(MakeNoteEvent(kCardEventNoteOn, static_cast<SmallInt>(48 + 4 * I), 100, 1));
  };
  NotesOn();
  Integer Blocks = 0;
  for (auto _ : State) {
    Card->RenderBlock();
    benchmark::DoNotOptimize(Card->FOutputs[0].OutputSum->FBlock.data());
    // Plucked notes are struck again now and then so the strings keep
    // sounding; the card's envelopes hold while the keys are down.
    if (++Blocks == 2000) {
      State.PauseTiming();
      NotesOn();
      Blocks = 0;
      State.ResumeTiming();
    }
  }
  State.SetItemsProcessed(State.iterations() * Voices * Card->BlockSize());
  State.SetLabel(PhysModelCard(Factory)->Card);
  State.counters["models_per_voice"] = Both ? 2 : 1;
}

void CardArgs(benchmark::internal::Benchmark* B) {
  for (int I = 0; I < static_cast<int>(sizeof kCards / sizeof kCards[0]); ++I) {
    B->Args({I, 0});
    B->Args({I, 1});
  }
}

}  // namespace

// items/s is voice-samples per second; the label names the card.
BENCHMARK(BM_CardVoices)->Apply(CardArgs)->Name("PhysCards/voice_samples");
