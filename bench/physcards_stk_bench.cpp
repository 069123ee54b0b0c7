// Each physical-model card beside the toolkit class it follows, in one run:
// the same notes (1 and 8) at the same rate, cost per voice-sample. The
// toolkit is only measured here; the cards share none of its code.
#include <benchmark/benchmark.h>

#include <stk/BandedWG.h>
#include <stk/BlowBotl.h>
#include <stk/BlowHole.h>
#include <stk/Bowed.h>
#include <stk/Brass.h>
#include <stk/Clarinet.h>
#include <stk/Flute.h>
#include <stk/Mesh2D.h>
#include <stk/ModalBar.h>
#include <stk/Plucked.h>
#include <stk/Saxofony.h>
#include <stk/Shakers.h>
#include <stk/Sitar.h>
#include <stk/StifKarp.h>
#include <stk/Stk.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "foundation/app/vornaapp.h"
#include "physmodels/cards/physcatalogue.h"
#include "physmodels/cards/xseries.h"
#include "physmodels/physmodelcards.h"
#include "rack/cardevents.h"
#include "rack/channelsums.h"
#include "rack/rack/cardregistry.h"

namespace {

// Plays the same notes through a rack card and through a toolkit instrument and times both.
// BM_Card and BM_Toolkit each take an index into kPairs and a note count, so equal arguments name
// the same instrument. Both build their voices and strike the notes ahead of the timed loop, then
// compute one block per iteration. After 2000 blocks the notes are struck again with the timer
// paused, so that decaying sounds keep going without adding to the cost.
struct TPair {
  const char* Card;
  std::function<std::unique_ptr<stk::Instrmnt>()> Make;
};

const TPair kPairs[] = {
    {"NewCardForClarinet", [] { return std::make_unique<stk::Clarinet>(10.0); }},
    {"NewCardForFlute", [] { return std::make_unique<stk::Flute>(10.0); }},
    {"NewCardForBrass", [] { return std::make_unique<stk::Brass>(10.0); }},
    {"NewCardForPlucked", [] { return std::make_unique<stk::Plucked>(10.0); }},
    {"NewCardForStifKarp", [] { return std::make_unique<stk::StifKarp>(10.0); }},
    {"NewCardForSitar", [] { return std::make_unique<stk::Sitar>(10.0); }},
    {"NewCardForSaxofony", [] { return std::make_unique<stk::Saxofony>(10.0); }},
    {"NewCardForBottle", [] { return std::make_unique<stk::BlowBotl>(); }},
    {"NewCardForMesh2D", [] { return std::make_unique<stk::Mesh2D>(10, 10); }},
    {"NewCardForBandedWG", [] { return std::make_unique<stk::BandedWG>(); }},
    {"NewCardForShakers", [] { return std::make_unique<stk::Shakers>(); }},
    {"NewCardForBowed", [] { return std::make_unique<stk::Bowed>(10.0); }},
    {"NewCardForBlowHole", [] { return std::make_unique<stk::BlowHole>(10.0); }},
    {"NewCardForModalBar", [] { return std::make_unique<stk::ModalBar>(); }},
};
constexpr int kPairCount = sizeof kPairs / sizeof kPairs[0];

// Equal temperament with note 69 at 440 Hz: note 57 gives 220 Hz, and the first note struck, 48,
// gives 440 * 2^(-21/12), about 130.8 Hz.
Single NoteHz(Integer Note) { return 440.0f * std::pow(2.0f, (Note - 69) / 12.0f); }

// The card playing Notes notes (at most its voices), one model per voice.
void BM_Card(benchmark::State& State) {
  RegisterPhysModelCards();
  const TPair& P = kPairs[State.range(0)];
  std::unique_ptr<TToneCell> Cell(CardOf(ToneCellFactory(P.Card)()));
  // The cast is unchecked, so every factory named in kPairs has to make a card derived from
  // TInstrXSeriesBase.
  auto* Card = static_cast<TInstrXSeriesBase*>(Cell.get());
  Card->SetSampleRate(44100, 1);
  Card->SetupParameters();
  Card->ApplyAllParameters(false);
  Card->ApplyPolyphony();
  // Asked for 8 notes, a card with 4 voices gets 4, and the item count below uses that same 4, so
  // the figure stays per voice-sample.
  const Integer Notes = std::min<Integer>(static_cast<Integer>(State.range(1)), Card->FVoiceCount);
  auto NotesOn = [&] {
    TAppLockGuard Guard;
    for (Integer I = 0; I < Notes; ++I)
      Card->HandleEvent(MakeNoteEvent(kCardEventNoteOn, static_cast<SmallInt>(48 + 4 * I), 100, 1));
  };
  NotesOn();
  Integer Blocks = 0;
  for (auto _ : State) {
    Card->RenderBlock();
    benchmark::DoNotOptimize(Card->FOutputs[0].OutputSum->FBlock.data());
    if (++Blocks == 2000) {
      State.PauseTiming();
      NotesOn();
      Blocks = 0;
      State.ResumeTiming();
    }
  }
  State.SetItemsProcessed(State.iterations() * Notes * Card->BlockSize());
  State.SetLabel(PhysModelCard(P.Card)->Card);
}

// The toolkit's class, one instance a note, ticked a 1-ms block at a time.
void BM_Toolkit(benchmark::State& State) {
  // Rate and wave path are global to the toolkit and must be set before P.Make(), since
  // constructors size delay lines from the rate and may load wave files.
  stk::Stk::setSampleRate(44100.0);
  stk::Stk::setRawwavePath("/usr/share/stk/rawwaves/");
  stk::Stk::showWarnings(false);
  const TPair& P = kPairs[State.range(0)];
  const int Notes = static_cast<int>(State.range(1));
  std::vector<std::unique_ptr<stk::Instrmnt>> Voices;
  // Indexes Voices, so it can be called once the loop below has made all the instruments.
  auto NotesOn = [&] {
    for (int I = 0; I < Notes; ++I) Voices[I]->noteOn(NoteHz(48 + 4 * I), 100.0 / 127.0);
  };
  for (int I = 0; I < Notes; ++I) Voices.push_back(P.Make());
  NotesOn();
  std::vector<stk::StkFloat> Mix(44);
  Integer Blocks = 0;
  for (auto _ : State) {
    std::fill(Mix.begin(), Mix.end(), 0.0);
    for (auto& V : Voices)
      for (auto& S : Mix) S += V->tick();
    benchmark::DoNotOptimize(Mix.data());
    if (++Blocks == 2000) {
      State.PauseTiming();
      NotesOn();
      Blocks = 0;
      State.ResumeTiming();
    }
  }
  State.SetItemsProcessed(State.iterations() * Notes * 44);
  // Skips the ten letters of "NewCardFor", so "NewCardForBrass" is labelled "Brass".
  State.SetLabel(P.Card + 10);
}

void PairArgs(benchmark::internal::Benchmark* B) {
  for (int I = 0; I < kPairCount; ++I)
    for (int Notes : {1, 8}) B->Args({I, Notes});
}

}  // namespace

// items/s is voice-samples per second; run both and compare by label and
// notes: PhysVsToolkit/card/I/N beside PhysVsToolkit/toolkit/I/N.
BENCHMARK(BM_Card)->Apply(PairArgs)->Name("PhysVsToolkit/card");
BENCHMARK(BM_Toolkit)->Apply(PairArgs)->Name("PhysVsToolkit/toolkit");
