#include "sequencer/playback/position.h"

#include <bit>
#include <cmath>
#include <cstring>

#include "foundation/base/qnmath.h"
#include "sequencer/song/sequencer.h"

TSongPositionRecord SongTimeToRecord(const TSongTimeInfo& info) {
  TSongPositionRecord r;
  r.Values[0] = std::bit_cast<Integer>(info.MsPerTick);
  r.Values[1] = Integer(info.Key);
  r.Values[2] = std::bit_cast<Integer>(info.Tick);
  r.Values[3] = Integer(Word(info.TPQN)) | (Integer(info.BeatsPerBar) << 16) | (Integer(info.BeatUnit) << 24);
  r.Values[4] = std::bit_cast<Integer>(info.BPM);
  r.Values[5] = std::bit_cast<Integer>(info.TempoPercent);
  return r;
}

TSequencerPosition::TSequencerPosition(TSequencer* sequencer) : FSequencer(sequencer) { Reset(); }

void TSequencerPosition::Reset() {
  LastNotifiedTick = Tick;
  Tick = Ms = BarIndex = TempoIndex = 0;
  Fraction = 0;
  StartDelay = 0;
  FMsPerTick = 1.2f;
}

void TSequencerPosition::SetTick(Integer tick) {
  Elapsed = 0;
  Fraction = 0;
  Tick = LastNotifiedTick = tick;
  Ms = TicksToMilliseconds(tick, FSequencer);
  TTempoList* tempo = FSequencer->TempoList();
  // Always true off the timer thread; on it (a loop's locate) the list
  // already holds its start tempo, so nothing is allocated there.
  if (tempo->Count() == 0 || tempo->Event(0)->Time != 0) tempo->EnsureStartTempo();
  TempoIndex = tempo->IndexAtTick(tick);
  UpdateTempo();
  BarIndex = BarIndexAtTick(Tick, FSequencer->Bars());
  if (FOnChange) FOnChange();
}

namespace {

// The tempo of a tempo event (nil: the song's start tempo) as the
// position counts it: in BPM, with the tempo percentage, and per tick.
struct TPositionTempo {
  Single BPM, EffectiveBPM, MsPerTick;
};

TPositionTempo TempoOf(const TSequencer* s, const TEventRecord* e) {
  Integer bpm100 = e && e->Data1 > 0 ? e->Data1 : s->StartTempo();
  TPositionTempo t;
  t.BPM = Single(bpm100) * 0.01f;
  t.EffectiveBPM = t.BPM * Single(s->TempoPercentage()) * 0.01f;
  Integer tpqn = s->TPQN() > 0 ? s->TPQN() : kDefaultTPQN;
  t.MsPerTick = t.EffectiveBPM > 0 ? 60000.0f / t.EffectiveBPM / Single(tpqn) : 1.2f;
  return t;
}

}  // namespace

void TSequencerPosition::UpdateTempo() {
  const TTempoList* tempo = FSequencer->TempoList();
  const TPositionTempo t = TempoOf(FSequencer, tempo->Count() ? tempo->Event(TempoIndex) : nullptr);
  BPM = t.BPM;
  EffectiveBPM = t.EffectiveBPM;
  FMsPerTick = t.MsPerTick;
}

Double TSequencerPosition::MsUntil(Integer tick) const {
  const TTempoList* tempo = FSequencer->TempoList();
  Double at = Double(Tick) + Double(Fraction), ms = 0;
  Double msPerTick = FMsPerTick;
  // Through the tempo changes on the way, as Advance will take them.
  for (Integer i = TempoIndex + 1; i < tempo->Count() && tempo->Event(i)->Time <= tick; ++i) {
    const TEventRecord* e = tempo->Event(i);
    if (Double(e->Time) > at) {
      ms += (Double(e->Time) - at) * msPerTick;
      at = e->Time;
    }
    msPerTick = TempoOf(FSequencer, e).MsPerTick;
  }
  return ms + (Double(tick) - at) * msPerTick;
}

void TSequencerPosition::Advance(Single ms) {
  Elapsed += ms;
  if (Single(StartDelay) > Elapsed) return;
  // A step that crosses a tempo change takes the part after it at the new
  // tempo, so that the song's time does not hang on the step's length (the
  // export steps a millisecond at a time, live playback by the timer's).
  const Single whole = ms;
  const TTempoList* tempo = FSequencer->TempoList();
  while (TempoIndex + 1 < tempo->Count()) {
    const Integer next = tempo->Event(TempoIndex + 1)->Time;
    if (next <= Tick) break;  // the change is taken below as before
    const Single toNext = (Single(next - Tick) - Fraction) * FMsPerTick;
    if (toNext > ms) break;
    ms -= toNext;
    Tick = next;
    Fraction = 0;
    ++TempoIndex;
    UpdateTempo();
  }
  Fraction += ms / FMsPerTick;
  Integer n = Integer(std::trunc(Fraction));
  Fraction -= Single(n);
  Tick += n;
  Ms = RoundDoubleToInt(Double(Ms) + Double(whole));
  UpdateTempoIndex();
  UpdateBar();
}

void TSequencerPosition::UpdateTempoIndex() {
  const TTempoList* tempo = FSequencer->TempoList();
  Integer i = TempoIndex;
  while (i + 1 < tempo->Count() && tempo->Event(i + 1)->Time <= Tick) ++i;
  if (i != TempoIndex) {
    TempoIndex = i;
    UpdateTempo();
  }
}

void TSequencerPosition::UpdateBar() {
  const TBarList* bars = FSequencer->Bars();
  const TBarRecord* b = bars->GetBar(BarIndex);
  if (!b || Tick >= b->EndTick || Tick < b->StartTick) BarIndex = BarIndexAtTick(Tick, bars);
}

bool TSequencerPosition::NotifyEveryQuarter() {
  if (Tick - LastNotifiedTick < FSequencer->TPQN()) return false;
  LastNotifiedTick = Tick;
  return true;
}

void TSequencerPosition::GetBarBeatTick(Integer& bar, Integer& beat, Integer& tick) const {
  const TBarRecord* b = FSequencer->Bars()->GetBar(BarIndex);
  if (!b) {
    bar = 1, beat = 1, tick = Tick;
    return;
  }
  if (Tick >= b->EndTick) {
    bar = b->BarNumber + 1, beat = 1, tick = 0;
    return;
  }
  Integer per = b->TicksPerBeat > 0 ? b->TicksPerBeat : 1;
  bar = b->BarNumber;
  beat = (Tick - b->StartTick) / per + 1;
  tick = (Tick - b->StartTick) % per;
}

Integer TSequencerPosition::BarBeats() const {
  const TBarRecord* b = FSequencer->Bars()->GetBar(BarIndex);
  return b ? b->BeatsPerBar : 4;
}

Integer TSequencerPosition::BarBeatUnit() const {
  const TBarRecord* b = FSequencer->Bars()->GetBar(BarIndex);
  return b ? b->BeatUnit : 4;
}

Integer TSequencerPosition::KeyOfBar() const {
  const TBarRecord* b = FSequencer->Bars()->GetBar(BarIndex);
  return b ? b->Key : 0;
}
