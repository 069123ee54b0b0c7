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

void TSequencerPosition::UpdateTempo() {
  const TTempoList* tempo = FSequencer->TempoList();
  const TEventRecord* e = tempo->Count() ? tempo->Event(TempoIndex) : nullptr;
  Integer bpm100 = e && e->Data1 > 0 ? e->Data1 : FSequencer->StartTempo();
  BPM = Single(bpm100) * 0.01f;
  EffectiveBPM = BPM * Single(FSequencer->TempoPercentage()) * 0.01f;
  Integer tpqn = FSequencer->TPQN() > 0 ? FSequencer->TPQN() : kDefaultTPQN;
  FMsPerTick = EffectiveBPM > 0 ? 60000.0f / EffectiveBPM / Single(tpqn) : 1.2f;
}

void TSequencerPosition::Advance(Single ms) {
  Elapsed += ms;
  if (Single(StartDelay) > Elapsed) return;
  Fraction += ms / FMsPerTick;
  Integer n = Integer(std::trunc(Fraction));
  Fraction -= Single(n);
  Tick += n;
  Ms = RoundDoubleToInt(Double(Ms) + Double(ms));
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
