// Cost per voice-sample of the String, Multistring, HSynth2 and BSynth cards at their
// default settings. A Multistring note rings until its strings fall quiet,
// so each round stops every voice before striking the notes again: the
// number of sounding voices (notes; four strings each on the Multistring)
// stays the one named.
#include <benchmark/benchmark.h>

#include <memory>

#include "foundation/app/vornaapp.h"
#include "instruments/bsynth/bsynth.h"
#include "instruments/hsynth/hsynth2.h"
#include "instruments/strings/multistring.h"
#include "instruments/strings/stringcard.h"
#include "rack/cardevents.h"
#include "rack/channelsums.h"

namespace {

template <TToneCellHandle (*Factory)(), int Voices>
void BM_StringVoices(benchmark::State& State) {
  std::unique_ptr<TToneCell> Card(CardOf(Factory()));
  Card->SetSampleRate(44100, 1);
  Card->SetupParameters();
  Card->ApplyAllParameters(false);
  auto Strike = [&] {
    TAppLockGuard Guard;
    Card->Reset();
    for (int I = 0; I < Voices; ++I)
      Card->HandleEvent(MakeNoteEvent(kCardEventNoteOn, static_cast<SmallInt>(48 + 4 * I), 100, 1));
  };
  Strike();
  Integer Blocks = 0;
  for (auto _ : State) {
    Card->RenderBlock();
    benchmark::DoNotOptimize(Card->FOutputs[0].OutputSum->FBlock.data());
    if (++Blocks % 200 == 0) {
      State.PauseTiming();
      Strike();
      State.ResumeTiming();
    }
  }
  State.SetItemsProcessed(State.iterations() * Voices * Card->BlockSize());
}

}  // namespace

// items/s is voice-samples per second.
BENCHMARK_TEMPLATE(BM_StringVoices, NewCardForString, 3)->Name("String/voice_samples");
BENCHMARK_TEMPLATE(BM_StringVoices, NewCardForMultistring, 4)->Name("Multistring/voice_samples");
BENCHMARK_TEMPLATE(BM_StringVoices, NewCardForHSynth2, 2)->Name("HSynth2/voice_samples");
BENCHMARK_TEMPLATE(BM_StringVoices, NewCardForBSynth, 3)->Name("BSynth/voice_samples");
