// Cost per voice-sample of the monophonic, drum, FM and Tube cards at their
// default settings, with as many notes sounding as each card plays at once
// (one for the monophonic cards and the Hi-Hat, four for RTDrum and
// FMSynth, three for the Tube). Drums and the FM voices end on their own:
// notes are struck again whenever a voice has gone quiet. Cards whose notes
// ring until they fall quiet (the string cards) stop every voice before
// each strike, so the count of sounding voices stays the one named.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "foundation/app/vornaapp.h"
#include "instruments/bsynth/bsynth.h"
#include "instruments/drums/drumcards.h"
#include "instruments/audiocard/audiocard.h"
#include "instruments/fm/fmsynth.h"
#include "instruments/hsynth/hsynth2.h"
#include "instruments/instrumentcards.h"
#include "instruments/mono/monocards.h"
#include "instruments/sampler1/samplercardbase.h"
#include "instruments/strings/multistring.h"
#include "instruments/strings/stringcard.h"
#include "instruments/tube/tubecard.h"
#include "rack/cardevents.h"
#include "rack/channelsums.h"
#include "rack/rack/cardregistry.h"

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

// ---- Every synth card of the registry, 8 and 32 voices -------------------
//
// Each built-in instrument card of the instrument folder that makes its
// own sound (not the sampler cards, which play banks, nor the cards that
// play audio tracks or input) plays 8 and 32 notes at its default settings.
// Polyphonic cards that keep framework voices get that many voices; the
// monophonic cards keep their one voice, and cards with a fixed set of
// voice records play the notes with what they have (the "voices" counter
// shows the framework voices the card holds, 0 for those). The notes are
// struck again every 0.1 s so that voices that end on their own keep
// sounding.
// cpu_s_per_s is the CPU seconds a second of audio takes: 1 is real time on
// one core.
namespace {

bool IsSynthCard(TToneCell* Card) {
  if (!Card || Card->FKind != kCardKindInstrument) return false;
  if (!dynamic_cast<TToneCellSynthBase*>(Card)) return false;
  return !dynamic_cast<TTCSamplerBase*>(Card) && !dynamic_cast<TAudioCardBase*>(Card);
}

void RunSynthCard(benchmark::State& State, TToneCellFactory Factory, Integer Notes) {
  std::unique_ptr<TToneCell> Cell(CardOf(Factory()));
  auto* Card = static_cast<TToneCellSynthBase*>(Cell.get());
  Card->SetSampleRate(44100, 1);
  Card->SetupParameters();
  Card->ApplyAllParameters(false);
  Card->RenderBlock();  // framework voices come into being at the first block
  // Row 8 of the synth tables is the voice count; it is set past its
  // maximum here, since the cost asked for is that of so many voices.
  // A monophonic card stays so.
  constexpr Integer kVoiceRow = 8;
  const auto Held = static_cast<Integer>(Card->FVoices.size());
  if (Held > 1 && Card->ParameterValue(kVoiceRow) == Held) {
    Card->FControllers[kVoiceRow].Value = Notes;
    Card->ParameterChanged(kVoiceRow);
    Card->RenderBlock();
  }
  auto Strike = [&] {
    TAppLockGuard Guard;
    for (Integer I = 0; I < Notes; ++I)
      Card->HandleEvent(MakeNoteEvent(kCardEventNoteOff, static_cast<SmallInt>(36 + 2 * I), 0, 1));
    for (Integer I = 0; I < Notes; ++I)
      Card->HandleEvent(MakeNoteEvent(kCardEventNoteOn, static_cast<SmallInt>(36 + 2 * I), 100, 1));
  };
  Strike();
  const Integer Frames = static_cast<Integer>(Card->FOutputs[0].OutputSum->FBlock.size()) / 2;
  Integer Blocks = 0;
  for (auto _ : State) {
    Card->RenderBlock();
    benchmark::DoNotOptimize(Card->FOutputs[0].OutputSum->FBlock.data());
    if (++Blocks % 100 == 0) {
      State.PauseTiming();
      Strike();
      State.ResumeTiming();
    }
  }
  State.counters["voices"] = static_cast<double>(Card->FVoices.size());
  const double AudioSeconds = static_cast<double>(State.iterations()) * Frames / 44100.0;
  State.counters["cpu_s_per_s"] =
      benchmark::Counter(AudioSeconds, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

const bool kSynthCardsRegistered = [] {
  RegisterInstrumentCards();
  for (const TBuiltinCardEntry& E : BuiltinCardTable()) {
    TToneCellFactory Factory = ToneCellFactory(E.FactoryName);
    if (!Factory) continue;
    std::unique_ptr<TToneCell> Probe(CardOf(Factory()));
    if (!IsSynthCard(Probe.get())) continue;
    const std::string Name = Probe->FName;
    for (Integer Notes : {8, 32})
      benchmark::RegisterBenchmark(
          ("SynthCard/" + Name + "/" + std::to_string(Notes)).c_str(),
          [Factory, Notes](benchmark::State& S) { RunSynthCard(S, Factory, Notes); });
  }
  return true;
}();

}  // namespace
