// The cost of an edit and of its undo on a long track: a quantize of
// 100,000 notes (with its snapshot and the note-offs it rebuilds), and the
// undo that puts them back.
#include <benchmark/benchmark.h>

#include "sequencer/edits/editdialogs.h"
#include "sequencer/edits/undo.h"
#include "sequencer/edittools/builtinpresets.h"
#include "sequencer/song/sequencer.h"

namespace {

constexpr Integer kEvents = 100000;

// 100,000 notes on track 1, none on the grid, with their note-offs; the
// whole song selected.
void FillTrack(TSequencer& s) {
  TSequencerTrack* t = s.Tracks()->AddTrack(1);
  for (Integer i = 0; i < kEvents; ++i) {
    TEventRecord* e = NewEventRecord();
    e->Kind = ekNoteOn;
    e->Time = i * 30 + 7;
    e->Data1 = 36 + i % 60;
    e->Data2 = 100;
    e->Duration = 20;
    e->Channel = 1;
    t->Events()->Add(e);
  }
  s.AddNoteOffs(t);
  s.SetBarCount(kEvents * 30 / 480 + 10);
  s.SetSelTop(1);
  s.SetSelBottom(1);
  s.UpdateTrackSelection();
  s.SetLoopStart(0);
  s.SetLoopEnd(kEvents * 30 + 100);
  s.UndoList()->SetMaxDepth(4);
  TQuantizeParams& q = s.QuantizeParams();
  q.Resolution = 120, q.Strength = 100, q.Swing = 50, q.Sensitivity = 100, q.StartTimes = 1, q.Durations = 1;
}

void Quantize(TSequencer& s) {
  TEventLimits& l = s.EventLimits();
  InitEventFilter(etlQuantize, l);
  s.ApplyEditOperation("Quantize", utQuantize, false, l, 0, eoQuantize);
}

void BM_QuantizeTrack(benchmark::State& state) {
  TSequencer s;
  FillTrack(s);
  for (auto _ : state) {
    Quantize(s);
    state.PauseTiming();
    s.Undo();
    s.UndoList()->Clear();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kEvents);
}
BENCHMARK(BM_QuantizeTrack)->Unit(benchmark::kMillisecond);

void BM_UndoQuantize(benchmark::State& state) {
  TSequencer s;
  FillTrack(s);
  for (auto _ : state) {
    state.PauseTiming();
    Quantize(s);
    state.ResumeTiming();
    s.BeginEdit();
    s.Undo();
    s.EndEdit();
    state.PauseTiming();
    s.UndoList()->Clear();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kEvents);
}
BENCHMARK(BM_UndoQuantize)->Unit(benchmark::kMillisecond);

}  // namespace
