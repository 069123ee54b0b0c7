// Cost per voice-sample of the wind, string, FM and percussion cards with
// every voice sounding, one model per voice (their defaults) and both; and
// each physical-model card beside the synthesis toolkit class it follows.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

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

// The card made as the rack makes it, Notes notes held (at most its
// voices; all of them when Notes is 0), rendered a block an iteration;
// items are voice-samples. Both gives every voice its second model too.
void RunCardVoices(benchmark::State& State, const char* Factory, Integer Notes, bool Both) {
  RegisterPhysModelCards();
  std::unique_ptr<TToneCell> Cell(CardOf(ToneCellFactory(Factory)()));
  auto* Card = static_cast<TInstrXSeriesBase*>(Cell.get());
  Card->SetSampleRate(44100, 1);
  Card->SetupParameters();
  Card->ApplyAllParameters(false);
  Card->ApplyPolyphony();
  if (Both) {
    const Integer Amount2 = Card->IndexOf(TXRole::Amount, 1);
    Card->FControllers[Amount2].Value = 100;
    Card->ParameterChanged(Amount2);
  }
  // As many voices as notes, so the card plays every note the toolkit plays.
  const Integer VoicesRow = Card->IndexOf(TXRole::Voices);
  if (Notes > Card->FVoiceCount && VoicesRow >= 0) {
    Card->FControllers[VoicesRow].Value = std::min<Integer>(Notes, Card->FControllers[VoicesRow].Max);
    Card->ParameterChanged(VoicesRow);
    Card->ApplyPolyphony();
  }
  const Integer Voices = Notes > 0 ? std::min(Notes, Card->FVoiceCount) : Card->FVoiceCount;
  auto Keys = [&](SmallInt Kind) {
    TAppLockGuard Guard;
    for (Integer I = 0; I < Voices; ++I)
      Card->HandleEvent(MakeNoteEvent(Kind, static_cast<SmallInt>(48 + 4 * I), Kind == kCardEventNoteOn ? 100 : 0, 1));
  };
  auto Sounding = [&] {
    Integer N = 0;
    for (Integer I = 0; I < Card->FVoiceCount; ++I)
      if (Card->XVoice(I) && Card->XVoice(I)->FState != kVoiceIdle) ++N;
    return N;
  };
  Keys(kCardEventNoteOn);
  Integer Blocks = 0;
  for (auto _ : State) {
    Card->RenderBlock();
    benchmark::DoNotOptimize(Card->FOutputs[0].OutputSum->FBlock.data());
    // Plucked notes are struck again now and then so the strings keep
    // sounding; the card's envelopes hold while the keys are down. The
    // keys are let go and the voices rung out first: a note struck again
    // while held takes a voice of its own, and the card would render more
    // voices than it is counted for.
    if (++Blocks == 2000) {
      State.PauseTiming();
      Keys(kCardEventNoteOff);
      for (Integer B = 0; B < 100000 && Sounding() > 0; ++B) Card->RenderBlock();
      Keys(kCardEventNoteOn);
      Blocks = 0;
      State.ResumeTiming();
    }
  }
  if (Sounding() > Voices) State.SkipWithError("more voices sounding than notes played");
  State.SetItemsProcessed(State.iterations() * Voices * Card->BlockSize());
  State.SetLabel(PhysModelCard(Factory)->Card);
}

void BM_CardVoices(benchmark::State& State) {
  const bool Both = State.range(1) != 0;
  RunCardVoices(State, kCards[State.range(0)], 0, Both);
  State.counters["models_per_voice"] = Both ? 2 : 1;
}

void CardArgs(benchmark::internal::Benchmark* B) {
  for (int I = 0; I < static_cast<int>(sizeof kCards / sizeof kCards[0]); ++I) {
    B->Args({I, 0});
    B->Args({I, 1});
  }
}

// ---- Beside the synthesis toolkit ----------------------------------------------
// Each card beside the toolkit class it follows: the same notes (1 and 8) at
// the same rate. The toolkit is only measured here; the cards share none of
// its code.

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

Single NoteHz(Integer Note) { return 440.0f * std::pow(2.0f, (Note - 69) / 12.0f); }

// The card playing Notes notes (at most its voices), one model per voice.
void BM_Card(benchmark::State& State) {
  RunCardVoices(State, kPairs[State.range(0)].Card, static_cast<Integer>(State.range(1)), false);
}

// The toolkit's class, one instance a note, ticked a 1-ms block at a time.
void BM_Toolkit(benchmark::State& State) {
  stk::Stk::setSampleRate(44100.0);
  stk::Stk::setRawwavePath("/usr/share/stk/rawwaves/");
  stk::Stk::showWarnings(false);
  const TPair& P = kPairs[State.range(0)];
  const int Notes = static_cast<int>(State.range(1));
  std::vector<std::unique_ptr<stk::Instrmnt>> Voices;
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
  State.SetLabel(P.Card + 10);
}

// Each card and its toolkit class are registered one after the other, so
// that the two of a pair run side by side, under the same load of the
// machine, instead of all cards first and all toolkit classes later.
const bool kPairsRegistered = [] {
  for (int I = 0; I < kPairCount; ++I)
    for (int Notes : {1, 8}) {
      benchmark::RegisterBenchmark("PhysVsToolkit/card", BM_Card)->Args({I, Notes});
      benchmark::RegisterBenchmark("PhysVsToolkit/toolkit", BM_Toolkit)->Args({I, Notes});
    }
  return true;
}();

}  // namespace

// items/s is voice-samples per second; the label names the card.
BENCHMARK(BM_CardVoices)->Apply(CardArgs)->Name("PhysCards/voice_samples");

// PhysVsToolkit/card/I/N and PhysVsToolkit/toolkit/I/N (registered above):
// items/s is voice-samples per second; compare by label and notes.
