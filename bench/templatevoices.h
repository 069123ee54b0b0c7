// The voice-sample cost of a card built on the subtractive templates, at its
// default settings with every voice sounding.
#pragma once

#include <benchmark/benchmark.h>

#include <memory>

#include "foundation/app/vornaapp.h"
#include "instruments/templates/instrtemplate1osc.h"
#include "rack/cardevents.h"
#include "rack/channelsums.h"

template <TToneCellHandle (*Factory)()>
inline void BM_TemplateVoices(benchmark::State& State) {
  std::unique_ptr<TToneCell> Cell(CardOf(Factory()));
  auto* Card = static_cast<TTCInstr1Osc*>(Cell.get());
  Card->SetSampleRate(44100, 1);
  Card->SetupParameters();
  Card->ApplyAllParameters(false);
  Card->RenderBlock();  // the voices come into being at the first block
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
}
