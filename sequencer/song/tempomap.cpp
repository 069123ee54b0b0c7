/*
 * Builds bars from meter keys held in bar order, and converts between ticks, milliseconds and bar
 * positions by searching the tempo and bar lists. Keys name their bar by a number starting at 1
 * while bar list indexes start at 0, so lookups shift by one. RebuildBars stores the start ticks
 * that RecordAtTick, the conversions to bars and the range edits read, so it must run again after
 * keys or the number of bars change. The time conversions need tempo events in time order, each
 * with its start in milliseconds already stored.
 */
#include "sequencer/song/tempomap.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "foundation/base/qnmath.h"
#include "foundation/base/qnmusic.h"
#include "foundation/base/qnsysutils.h"
#include "sequencer/song/sequencer.h"

// ---- Tempo list -----------------------------------------------------------

void TTempoList::EnsureStartTempo() {
  // A tempo of 0 or less (from a damaged file or a careless caller) would
  // be divided by in every conversion: such events are refused here.
  for (Integer i = Count() - 1; i >= 0; --i)
    if (Event(i)->Data1 <= 0) {
      TEventRecord* e = Event(i);
      Delete(i);
      FreeEventRecord(e);
    }
  // The tests below take Event(0) as the earliest event, which holds only once the list is sorted.
  SortByTime();
  Integer startTempo = kDefaultStartTempo;
  bool insert = false;
  if (Count() == 0) {
    insert = true;
  } else if (Event(0)->Time > 0) {
    // The opening takes the tempo of the first event: with a single event of 12000 at tick 480, a
    // copy of 12000 goes in at tick 0 and the original stays.
    startTempo = Event(0)->Data1;
    insert = true;
  } else {
    // When several events lie at or before tick 0, the first in sorted order is kept and the
    // others go. Walking down from the end keeps the remaining indexes valid while deleting.
    for (Integer i = Count() - 1; i >= 1; --i)
      if (Event(i)->Time <= 0) {
        TEventRecord* e = Event(i);
        Delete(i);
        FreeEventRecord(e);
      }
    // The event kept may have had a negative time.
    Event(0)->Time = 0;
  }
  if (insert) {
    TEventRecord* e = NewEventRecord();
    e->Kind = ekTempo;
    e->Time = 0;
    e->Data1 = startTempo;
    Insert(0, e);
  }
  if (insert && FSequencer) FSequencer->SetStartTempo(startTempo);
  SortByTime();
}

// ---- Meter/key list -------------------------------------------------------

static bool ValidMeter(const TMeterKeyRecord& r) { return r.BeatsPerBar > 0 && r.BeatUnit > 0; }

// The records must be freed here, because a base class destructor can no longer reach this
// override. The qualified call makes plain which Clear runs.
TMeterKeys::~TMeterKeys() { TMeterKeys::Clear(); }

// The list owns its records. They are deleted through their real type, and the pointers dropped,
// before the base class clears, so that it meets an empty list.
void TMeterKeys::Clear() {
  for (void* p : FItems) delete static_cast<TMeterKeyRecord*>(p);
  FItems.clear();
  TSequencerList::Clear();
}

// Overwrites the record in place and leaves it untouched on a bad index or meter. The list is not
// sorted again, so a changed Bar needs SortByBar afterwards.
bool TMeterKeys::PutRecord(Integer index, const TMeterKeyRecord& record) {
  TMeterKeyRecord* r = GetRecord(index);
  if (!r || !ValidMeter(record)) return false;
  *r = record;
  return true;
}

// The list owns the copy; the returned pointer lasts until that record is deleted or the list
// cleared.
TMeterKeyRecord* TMeterKeys::AddRecord(const TMeterKeyRecord& record) {
  if (!ValidMeter(record)) return nullptr;  // a zero numerator or unit is never divided by
  auto* r = new TMeterKeyRecord(record);
  Add(r);
  return r;
}

bool TMeterKeys::DeleteRecord(Integer index) {
  TMeterKeyRecord* r = GetRecord(index);
  if (!r) return false;
  Delete(index);
  delete r;
  return true;
}

void TMeterKeys::SortByBar() {
  Sort([](void* a, void* b) {
    // Comparing instead of subtracting keeps extreme bar numbers from overflowing.
    Integer x = static_cast<TMeterKeyRecord*>(a)->Bar, y = static_cast<TMeterKeyRecord*>(b)->Bar;
    return x < y ? -1 : (x > y ? 1 : 0);
  });
}

// Drops keys with an unusable meter, then makes sure some key stands at bar 1. When one is already
// there the order is left as found, so a caller that appended keys must still sort.
void TMeterKeys::EnsureFirstBar() {
  for (Integer i = Count() - 1; i >= 0; --i)
    if (!ValidMeter(*GetRecord(i))) DeleteRecord(i);
  for (Integer i = 0; i < Count(); ++i)
    if (GetRecord(i)->Bar == 1) return;
  Insert(0, new TMeterKeyRecord());
  SortByBar();
}

void TMeterKeys::RemoveDuplicates() {
  for (Integer i = 0; i < Count(); ++i) {
    Integer bar = GetRecord(i)->Bar;
    for (Integer j = i + 1; j < Count(); ++j)
      if (GetRecord(j)->Bar == bar) {
        DeleteRecord(j);
        break;
      }
  }
}

// Finds the last key whose bar starts at or before the tick, so the keys must be in bar order.
// With 1920-tick bars and keys at bars 1 and 5, tick 7679 gives the first key and tick 7680 the
// second. A key whose bar is not in the bar list is passed over.
TMeterKeyRecord* TMeterKeys::RecordAtTick(Integer tick) const {
  if (!FSequencer || Count() == 0) return nullptr;
  const TBarList* bars = FSequencer->Bars();
  for (Integer i = Count() - 1; i >= 0; --i) {
    TBarRecord* bar = bars->GetBar(GetRecord(i)->Bar - 1);
    if (bar && bar->StartTick <= tick) return GetRecord(i);
  }
  return GetRecord(0);
}

// The index starts at 0, so index 4 accepts keys up to bar 5. The scan stops at the first later
// key and therefore needs bar order; 0 means that no valid meter was found.
Integer TMeterKeys::NumeratorOfBar(Integer barIndex) const {
  Integer v = 0;
  for (Integer i = 0; i < Count(); ++i) {
    const TMeterKeyRecord* r = GetRecord(i);
    if (r->Bar > barIndex + 1) break;
    if (ValidMeter(*r)) v = r->BeatsPerBar;
  }
  return v;
}

Integer TMeterKeys::DenominatorOfBar(Integer barIndex) const {
  Integer v = 0;
  for (Integer i = 0; i < Count(); ++i) {
    const TMeterKeyRecord* r = GetRecord(i);
    if (r->Bar > barIndex + 1) break;
    if (ValidMeter(*r)) v = r->BeatUnit;
  }
  return v;
}

// Asking for a description can change the list: when no record is found, a key at bar 1 is ensured
// before the fixed text is returned.
std::string TMeterKeys::DescribeBar(Integer tick) {
  const TMeterKeyRecord* r = RecordAtTick(tick);
  if (!r) {
    EnsureFirstBar();
    return "4/4 - C";
  }
  ShortString key;
  KeyShortName(r->Key, key);
  return std::to_string(r->BeatsPerBar) + "/" + std::to_string(r->BeatUnit) + " - " + key;
}

// With no bars the answer is 1, so range edits on an empty bar list act on the first bar.
static Integer BarNumberAt(Integer tick, const TSequencer* sequencer) {
  const TBarRecord* b = BarAtTick(tick, sequencer->Bars());
  return b ? b->BarNumber : 1;
}

// Both end bars are included whole, even when the ticks fall inside them. Copies keep their bar
// numbers and are appended unsorted.
void TMeterKeys::CopyRange(Integer fromTick, Integer toTick, TSequencer* sequencer, const TMeterKeys* source) {
  if (!sequencer || !source) return;
  Integer b1 = BarNumberAt(fromTick, sequencer), b2 = BarNumberAt(toTick, sequencer);
  for (Integer i = 0; i < source->Count(); ++i) {
    const TMeterKeyRecord* r = source->GetRecord(i);
    if (r->Bar >= b1 && r->Bar <= b2) Add(new TMeterKeyRecord(*r));
  }
}

// ---- Bars -----------------------------------------------------------------

TBarList::~TBarList() { TBarList::Clear(); }

void TBarList::Clear() {
  for (void* p : FItems) delete static_cast<TBarRecord*>(p);
  FItems.clear();
  TQNList::Clear();
}

// The caller sets the number of bars by sizing the list; empty slots are filled here. Each bar
// starts where the one before ended, so one changed meter moves all that follow and the whole list
// is recomputed.
void RebuildBars(TBarList* bars, TMeterKeys* meterKeys, TSequencer* sequencer) {
  if (!bars || !meterKeys || !sequencer) return;
  meterKeys->EnsureFirstBar();
  Integer tpqn = sequencer->TPQN() > 0 ? sequencer->TPQN() : kDefaultTPQN;
  Integer zoom[3];
  // The zoom values divide lengths below, so any of 0 or less becomes 1.
  sequencer->ZoomValues(zoom[0], zoom[1], zoom[2]);
  for (Integer& z : zoom)
    if (z <= 0) z = 1;
  Integer s = 0, x = 0;
  // The keys are in bar order: the meter in force walks along with the
  // bars (as NumeratorOfBar and DenominatorOfBar find it), so a song of
  // many bars and many keys costs their sum, not their product.
  const Integer keys = meterKeys->Count();
  Integer k = 0, beatsNow = 0, unitNow = 0;
  for (Integer i = 0; i < bars->Count(); ++i) {
    TBarRecord* b = bars->GetBar(i);
    if (!b) {
      b = new TBarRecord();
      bars->Put(i, b);
    }
    for (; k < keys && meterKeys->GetRecord(k)->Bar <= i + 1; ++k)
      if (ValidMeter(*meterKeys->GetRecord(k))) {
        beatsNow = meterKeys->GetRecord(k)->BeatsPerBar;
        unitNow = meterKeys->GetRecord(k)->BeatUnit;
      }
    Integer beats = beatsNow, unit = unitNow;
    if (beats <= 0) beats = 4;
    if (unit <= 0) unit = 4;
    // At 480 ticks per quarter note, 6/8 gives 480 * 4 / 8 = 240 ticks per beat and 1440 per bar.
    Integer perBeat = tpqn * 4 / unit;
    if (perBeat < 1) perBeat = 1;  // a very coarse timebase still gives bars a length
    b->BeatsPerBar = Byte(beats);
    b->BeatUnit = Byte(unit);
    b->Length = perBeat * beats;
    b->StartTick = s;
    // A song's ticks are integers: bars past the last tick one holds (a
    // long meter times a great many bars) all end there.
    b->EndTick = Integer(std::min<Int64>(Int64(s) + b->Length, INT32_MAX));
    b->TicksPerBeat = b->Length / beats;
    b->BarNumber = i + 1;
    b->Width = b->Length / zoom[0];
    b->CtrlWidth = b->Length / zoom[1];
    b->TempoWidth = b->Length / zoom[2];
    // Positions add up the truncated widths, so neighbouring bars meet without gaps or overlaps.
    b->XPosition = x;
    x = Integer(std::min<Int64>(Int64(x) + b->Width, INT32_MAX));
    s = b->EndTick;
  }
  // Keys after the starts are known: each bar takes the last key of a bar
  // up to its own (what RecordAtTick finds at its start), the first key
  // before any.
  const TMeterKeyRecord* inForce = keys > 0 ? meterKeys->GetRecord(0) : nullptr;
  // The first pass has used up the key index, so it restarts for the second.
  k = 0;
  for (Integer i = 0; i < bars->Count(); ++i) {
    TBarRecord* b = bars->GetBar(i);
    // Keys numbered below bar 1 are skipped, as RecordAtTick finds no bar for them.
    for (; k < keys && meterKeys->GetRecord(k)->Bar <= i + 1; ++k)
      if (meterKeys->GetRecord(k)->Bar >= 1) inForce = meterKeys->GetRecord(k);
    b->Key = inForce ? inForce->Key : 0;
  }
  // The song ends with its last bar, so this waits until the end ticks are known; without bars it
  // ends at 0.
  sequencer->SetSongEnd(bars->Count() ? bars->GetBar(bars->Count() - 1)->EndTick : 0);
}

// Returns -1 only when there are no bars. A negative tick counts as 0, and a tick past the end
// belongs to the last bar.
Integer BarIndexAtTick(Integer tick, const TBarList* bars) {
  if (!bars || bars->Count() == 0) return -1;
  if (tick < 0) tick = 0;
  const Integer last = bars->Count() - 1;
  if (tick >= bars->GetBar(last)->StartTick) return last;
  Integer lo = 0, hi = last;  // the bar holding the tick lies in [lo, hi]
  while (lo < hi) {
    // Rounding up is what ends the loop: with lo 3 and hi 4 it tests 4, while rounding down would
    // test 3 and could leave lo at 3 forever.
    Integer mid = lo + (hi - lo + 1) / 2;
    if (bars->GetBar(mid)->StartTick <= tick)
      lo = mid;
    else
      hi = mid - 1;
  }
  return lo;
}

TBarRecord* BarAtTick(Integer tick, const TBarList* bars) {
  Integer i = BarIndexAtTick(tick, bars);
  return i >= 0 ? bars->GetBar(i) : nullptr;
}

// ---- Conversions ----------------------------------------------------------

static Single EffectiveMsPerTick(const TSequencer* s, Integer bpm100, Integer tpqnIfZero) {
  // A stored tempo of 12000 at 100 percent is 120 beats per minute, and at 480 ticks per quarter
  // note a tick lasts 60000 / 120 / 480, about 1.04 ms.
  Single bpm = Single(s->TempoPercentage()) * 0.01f * (Single(bpm100) * 0.01f);
  Integer tpqn = s->TPQN() != 0 ? s->TPQN() : tpqnIfZero;
  // The negated test also catches a tempo that is not a number. The fallback of 1 ms per tick
  // gives MillisecondsToTicks a nonzero divisor.
  if (!(bpm > 0) || tpqn <= 0) return 1.0f;
  return 60000.0f / bpm / Single(tpqn);
}

Integer TicksToMilliseconds(Integer tick, const TSequencer* sequencer) {
  if (!sequencer) return 0;
  const TTempoList* tempo = sequencer->TempoList();
  if (tempo->Count() == 0) return 0;
  // The insert index can lie past the last event or on one after the tick, so it is clamped and
  // then walked back to the tempo in force.
  Integer i = std::min(FindEventInsertIndex(tempo, tick), tempo->Count() - 1);
  while (i >= 0 && tempo->Event(i)->Time > tick) --i;
  if (i < 0) return 0;
  const TEventRecord* e = tempo->Event(i);
  Single mspt = EffectiveMsPerTick(sequencer, e->Data1, kDefaultTPQN);
  // Only the stretch since the last tempo event is computed; earlier ones are in its stored
  // milliseconds. At 480 ticks per quarter note, with an event of 6000 at tick 960 stored as 1000
  // ms, tick 1440 gives 480 * 2.083 + 1000 = 2000 ms.
  return RoundDoubleToInt(Double(mspt) * Double(tick - e->Time) + Double(GetAuxMs(*e)));
}

// The reverse search goes by stored start milliseconds, from the last event down. A time before
// the first event's start gives tick 0.
Integer MillisecondsToTicks(Integer ms, const TSequencer* sequencer) {
  if (!sequencer) return 0;
  const TTempoList* tempo = sequencer->TempoList();
  for (Integer i = tempo->Count() - 1; i >= 0; --i) {
    const TEventRecord* e = tempo->Event(i);
    if (GetAuxMs(*e) <= Single(ms)) {
      Single mspt = EffectiveMsPerTick(sequencer, e->Data1, kDefaultTPQN);
      return RoundDoubleToInt((Double(ms) - Double(GetAuxMs(*e))) / Double(mspt)) + e->Time;
    }
  }
  return 0;
}

std::string FormatBarBeatTick(Integer tick, const TSequencer* sequencer) {
  Integer bar = 1, beat = 1, t = 0;
  if (sequencer) sequencer->TickToBarBeat(tick, bar, beat, t);
  return ZeroPadInt(bar, 3) + ":" + ZeroPadInt(beat, 2) + ":" + ZeroPadInt(t, 3);
}

// Fields are hours, minutes, seconds and hundredths. At 48000 Hz there are 48 samples per ms, so
// 3000000 samples are 62500 ms and print as 0000:01:02.50.
std::string FormatSampleTime(Int64 samples, Integer sampleRate) {
  Integer perMs = sampleRate / 1000;
  if (perMs <= 0) perMs = 1;
  Int64 ms = samples / perMs;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04lld:%02lld:%02lld.%02lld", (long long)(ms / 3600000),
                (long long)(ms / 60000 % 60), (long long)(ms / 1000 % 60), (long long)(ms / 10 % 100));
  return buf;
}

// ---- Meter/key range edits ------------------------------------------------

void DeleteMeterKeysInRange(Integer fromTick, Integer toTick, TMeterKeys* list, TSequencer* sequencer) {
  if (!list || !sequencer) return;
  Integer b1 = BarNumberAt(fromTick, sequencer), b2 = BarNumberAt(toTick, sequencer);
  // Going backwards, a deletion does not move the keys still to be checked.
  for (Integer i = list->Count() - 1; i >= 0; --i) {
    Integer bar = list->GetRecord(i)->Bar;
    if (bar >= b1 && bar <= b2) list->DeleteRecord(i);
  }
}

// Keys move by whole bars, and those in the stretch being moved into are deleted first. With
// 1920-tick bars, shifting ticks 0 to 1919 by 3840 clears bars 2 and 3 and moves a key from bar 1
// to bar 3. All bar numbers come from the bar list as it stood before the shift. Neither the keys
// are sorted nor the bars rebuilt here.
void ShiftMeterKeys(Integer fromTick, Integer toTick, Integer offset, TSequencer* sequencer, TMeterKeys* list) {
  if (!list || !sequencer || offset == 0) return;
  Integer bars;
  if (offset > 0) {
    DeleteMeterKeysInRange(toTick + 1, toTick + offset, list, sequencer);
    bars = BarNumberAt(toTick + offset, sequencer) - BarNumberAt(toTick, sequencer);
  } else {
    DeleteMeterKeysInRange(fromTick + offset, fromTick - 1, list, sequencer);
    bars = BarNumberAt(fromTick + offset, sequencer) - BarNumberAt(fromTick, sequencer);
  }
  Integer b1 = BarNumberAt(fromTick, sequencer), b2 = BarNumberAt(toTick, sequencer);
  for (Integer i = 0; i < list->Count(); ++i) {
    TMeterKeyRecord* r = list->GetRecord(i);
    if (r->Bar >= b1 && r->Bar <= b2) r->Bar += bars;
  }
}
