// Cost per voice-sample of the monophonic, drum, FM and Tube cards at their
// default settings, with as many notes sounding as each card plays at once
// (one for the monophonic cards and the Hi-Hat, four for RTDrum and
// FMSynth, three for the Tube). Drums and the FM voices end on their own:
// notes are struck again whenever a voice has gone quiet. Cards whose notes
// ring until they fall quiet (the string cards) stop every voice before
// each strike, so the count of sounding voices stays the one named.
#include <benchmark/benchmark.h>

#include <memory>

#include "foundation/app/vornaapp.h"
#include "instruments/bsynth/bsynth.h"
#include "instruments/drums/drumcards.h"
#include "instruments/fm/fmsynth.h"
#include "instruments/hsynth/hsynth2.h"
#include "instruments/mono/monocards.h"
#include "instruments/strings/multistring.h"
#include "instruments/strings/stringcard.h"
#include "instruments/tube/tubecard.h"
#include "rack/cardevents.h"
#include "rack/channelsums.h"

namespace {

template <TToneCellHandle (*Factory)(), int Voices, bool StopFirst = false>
void BM_CardVoices(benchmark::State& State) {
  std::unique_ptr<TToneCell> Card(CardOf(Factory()));
  Card->SetSampleRate(44100, 1);
  Card->SetupParameters();
  Card->ApplyAllParameters(false);
  Card->RenderBlock();
  auto Strike = [&] {
    TAppLockGuard Guard;
    if (StopFirst) Card->Reset();
    for (int I = 0; I < Voices; ++I)
      Card->HandleEvent(MakeNoteEvent(kCardEventNoteOn, static_cast<SmallInt>(48 + 4 * I), 100, 1));
  };
  Strike();
  Integer Blocks = 0;
  for (auto _ : State) {
    Card->RenderBlock();
    benchmark::DoNotOptimize(Card->FOutputs[0].OutputSum->FBlock.data());
    if (++Blocks % 50 == 0) {
      State.PauseTiming();
      Strike();
      State.ResumeTiming();
    }
  }
  State.SetItemsProcessed(State.iterations() * Voices * Card->BlockSize());
}

}  // namespace

// items/s is voice-samples per second.
BENCHMARK_TEMPLATE(BM_CardVoices, NewCardForMonoSynth, 1)->Name("MonoSynth/voice_samples");
BENCHMARK_TEMPLATE(BM_CardVoices, NewCardForMonoFM, 1)->Name("MonoFM/voice_samples");
BENCHMARK_TEMPLATE(BM_CardVoices, NewCardForMonoKick, 1)->Name("MonoKick/voice_samples");
BENCHMARK_TEMPLATE(BM_CardVoices, NewCardForMonoNoise, 1)->Name("MonoNoise/voice_samples");
BENCHMARK_TEMPLATE(BM_CardVoices, NewCardForMonoNoise2, 1)->Name("MonoNoise2/voice_samples");
BENCHMARK_TEMPLATE(BM_CardVoices, NewCardForHiHat, 1)->Name("HiHat/voice_samples");
BENCHMARK_TEMPLATE(BM_CardVoices, NewCardForRTDrum, 4)->Name("RTDrum/voice_samples");
BENCHMARK_TEMPLATE(BM_CardVoices, NewCardForFMSynth, 4)->Name("FMSynth/voice_samples");
BENCHMARK_TEMPLATE(BM_CardVoices, NewCardForTube, 3)->Name("Tube/voice_samples");
BENCHMARK_TEMPLATE(BM_CardVoices, NewCardForString, 3, true)->Name("String/voice_samples");
// A Multistring voice is a note of four strings.
BENCHMARK_TEMPLATE(BM_CardVoices, NewCardForMultistring, 4, true)->Name("Multistring/voice_samples");
// Three voices hold two notes: the last free voice goes to the oldest note.
BENCHMARK_TEMPLATE(BM_CardVoices, NewCardForHSynth2, 2, true)->Name("HSynth2/voice_samples");
BENCHMARK_TEMPLATE(BM_CardVoices, NewCardForBSynth, 3, true)->Name("BSynth/voice_samples");
