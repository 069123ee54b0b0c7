// The edits with loops of their own: thinning, harmonies, the random
// sequence, controllers for notes and note durations. Each fills the
// snapshot of the edit in progress (FSnapshot) with its before and after
// copies.
#include <algorithm>
#include <vector>

#include "foundation/base/qnmath.h"
#include "foundation/base/qnmessages.h"
#include "foundation/base/qnmusic.h"
#include "foundation/base/qnsystem.h"
#include "sequencer/edits/edithelpers.h"
#include "sequencer/edits/undo.h"
#include "sequencer/edittools/eventlimits.h"

namespace {

// Accepts a null list, so that callers can look up a snapshot track without first checking that a
// snapshot exists.
TSequencerTrack* ListTrack(TSequencerTracks* list, Integer number) {
  return list ? list->FindTrack(number) : nullptr;
}

}  // namespace

// Does not test Selected: the track bounds passed are the widest, and the tracks present in the
// target list decide what is copied. The end is exclusive, so callers that also change notes on
// the right locator pass one tick more.
void TSequencer::CopySelectedRange(Integer from, Integer to, TSequencerTracks* into) {
  if (!into) return;
  CopyRangeToTracks(from, to, nullptr, false, nullptr, false, nullptr, false, into, true, kMaxTracks, 0);
}

// Thins by counting matching events from the end of each track towards its start. The count runs
// on from track to track and returns to 0 only on a removal, so once it reaches the limit, each
// further event is a candidate until one goes. With every at 3, the last two events stay and the
// third from the end is tried; if that one lies on a beat, the fourth is tried.
bool TSequencer::ThinData(Integer every, const TEventLimits& L) {
  SetBusy(true, "Thinning Data");
  TUndoClipboard* u = FSnapshot;
  Integer counted = 0, inRange = 0, removed = 0;
  if (every < 1) every = 1;
  for (Integer ti = 0; ti < FTracks->Count(); ++ti) {
    TSequencerTrack* t = FTracks->GetTrack(ti);
    if (!t->Selected) continue;
    TTrackEventList* ev = t->Events();
    bool any = false;
    for (Integer j = ev->Count() - 1; j >= 0; --j) {
      TEventRecord* e = ev->Event(j);
      if (e->Time < FLoopStart || e->Time >= FLoopEnd || !PassesEventLimits(*e, L)) continue;
      // Counted apart from the removals so that an empty range and a range with nothing removable
      // get different messages.
      ++inRange;
      if (++counted < every) continue;
      Integer bar, beat, tick;
      TickToBarBeat(e->Time, bar, beat, tick);
      if (tick == 0) continue;  // on the beat: kept, and the next one is a candidate
      const Integer v = e->Data2;
      bool remove = false;
      // Events at the ends or the middle of their value range are kept, so a thinned curve still
      // reaches those points. A controller at 64 stays while one at 65 may go. Kinds not listed,
      // such as notes, are never removed, but they do count towards the limit if they pass the
      // filter.
      switch (e->Kind) {
        case ekKeyAftertouch:
        case ekController:
        case ekChannelAftertouch:
          remove = v != 0 && v != 64 && v != 127;
          break;
        case ekRPN:
        case ekNRPN:
          remove = v != 0 && v != 8191 && v != 16383;
          break;
        case ekPitchBend:
          remove = v != -8192 && v != 0 && v != 8191;
          break;
        default:
          break;
      }
      if (!remove) continue;
      // The snapshot gets its copy before the record is freed, and only of events that are really
      // removed.
      if (TSequencerTrack* b = ListTrack(u ? u->Tracks() : nullptr, t->TrackNUmber()))
        b->Events()->Add(DuplicateEventRecord(e));
      ev->Delete(j);
      delete e;
      ++removed;
      counted = 0;
      any = true;
    }
    if (any) MarkTrackChanged(t);
  }
  SetBusy(false);
  if (inRange == 0) {
    ShowErrorMessage("Nothing In Range , check selection ?");
    return false;
  }
  if (removed == 0) {
    ShowErrorMessage("Nothing To Do , Check Selection ?");
    return false;
  }
  return true;
}

// Adds up to HarmonyCount notes for each matching note, with the original's time, length and
// velocity. The snapshot holds the whole range before and after. Returns whether any note was
// added.
bool TSequencer::Harmonize(const THarmonyParams& H, const TEventLimits& L) {
  TUndoClipboard* u = FSnapshot;
  if (u) CopySelectedRange(FLoopStart, FLoopEnd, u->Tracks());
  TSequencerTracks added(nullptr);
  bool any = false;
  for (Integer ti = 0; ti < FTracks->Count(); ++ti) {
    TSequencerTrack* t = FTracks->GetTrack(ti);
    if (!t->Selected) continue;
    TSequencerTrack* into = nullptr;
    const TTrackEventList* ev = t->Events();
    for (Integer j = FindEventInsertIndex(ev, FLoopStart - 1, this); j < ev->Count(); ++j) {
      const TEventRecord* e = ev->Event(j);
      if (e->Time >= FLoopEnd) break;
      if (e->Kind != ekNoteOn || e->Time < FLoopStart || !PassesEventLimits(*e, L)) continue;
      for (Integer i = 1; i <= H.HarmonyCount(); ++i) {
        const Integer step = H.HarmonyValue(i);
        // A diatonic step is worked out in the key at the note's own time, so one setting can give
        // different intervals across a key change. Otherwise the step is added as semitones.
        const Integer offset = H.Diatonic ? DiatonicStep(KeyAtTick(e->Time), SmallInt(step), SmallInt(e->Data1)) : step;
        const Integer p = e->Data1 + offset;
        // Pitches outside the range are dropped, not clamped: 120 with a step of 12 gives 132 and
        // adds no note.
        if (p < -24 || p > 127) continue;
        // The collecting track is made at the first new note, so tracks without any stay out of
        // the list.
        if (!into) into = added.AddTrackCopy(t, false);
        TEventRecord* c = DuplicateEventRecord(e);
        c->Data1 = p;
        into->Events()->Add(c);
        any = true;
      }
    }
  }
  // Added only now, so that no new note is harmonized again.
  AddListedEvents(this, &added);
  if (u) CopySelectedRange(FLoopStart, FLoopEnd, u->AfterTracks());
  return any;
}

// Replaces the chosen controller in the range: first the existing events of that kind and number
// are removed from the selected tracks, then one is added at each time where a matching note
// starts. The snapshot gets only the removed events as before and the new ones as after.
bool TSequencer::AddControllers(const TAddCtrlParams& A, const TEventLimits& L) {
  TUndoClipboard* u = FSnapshot;
  TSequencerTracks added(nullptr);
  bool any = false;
  for (Integer ti = 0; ti < FTracks->Count(); ++ti) {
    TSequencerTrack* t = FTracks->GetTrack(ti);
    if (!t->Selected) continue;
    TTrackEventList* ev = t->Events();
    bool removed = false;
    for (Integer j = ev->Count() - 1; j >= 0; --j) {
      TEventRecord* e = ev->Event(j);
      // The right locator is included when removing, although notes starting on it get no new
      // event below.
      if (e->Kind != A.Kind || e->Data1 != A.Number || e->Time < FLoopStart || e->Time > FLoopEnd) continue;
      if (TSequencerTrack* b = ListTrack(u ? u->Tracks() : nullptr, t->TrackNUmber()))
        b->Events()->Add(DuplicateEventRecord(e));
      ev->Delete(j);
      delete e;
      removed = true;
    }
    if (removed) MarkTrackChanged(t);
    TSequencerTrack* into = nullptr;
    Integer lastTime = -1;
    for (Integer j = FindEventInsertIndex(ev, FLoopEnd + 2, this) - 1; j >= 0; --j) {
      const TEventRecord* e = ev->Event(j);
      if (e->Time < FLoopStart) break;
      // A chord gets a single controller: three notes at 960 give one event, with the channel of
      // the last listed one that passes the limits. A note that fails the limits does not set
      // lastTime, so another note of the same chord can still count.
      if (e->Kind != ekNoteOn || e->Time >= FLoopEnd || e->Time == lastTime || !PassesEventLimits(*e, L)) continue;
      lastTime = e->Time;
      if (!into) into = added.AddTrackCopy(t, false);
      TEventRecord* c = NewEventRecord();
      c->Kind = Byte(A.Kind);
      c->Time = e->Time;
      c->Data1 = A.Number;
      c->Duration = 0;
      c->Channel = e->Channel;
      c->Data2 = A.Randomize ? RandomInRange(A.MinValue, A.MaxValue) : A.MinValue;
      into->Events()->Add(c);
      any = true;
    }
  }
  // The backward walk appended the new events latest first.
  for (Integer i = 0; i < added.Count(); ++i) added.GetTrack(i)->Events()->SortByTime();
  AddListedEvents(this, &added);
  if (u && u->AfterTracks())
    for (Integer i = 0; i < added.Count(); ++i)
      if (TSequencerTrack* a = u->AfterTracks()->FindTrack(added.GetTrack(i)->TrackNUmber()))
        CopyListItems(added.GetTrack(i)->Events(), a->Events(), clEvents);
  return any;
}

namespace {

// Durations of the notes of one track with From <= time <= To: each up to
// the next later note (To for the latest), less a tick; mode 1 a random
// length up to that.
bool FormatTrackDurations(TSequencer* s, TSequencerTrack* t, Integer from, Integer to, Integer mode) {
  TTrackEventList* ev = t->Events();
  Integer next = to;
  Integer nextStart = -1;  // the start of the latest note seen so far
  bool any = false;
  for (Integer j = FindEventInsertIndex(ev, to + 10, s) - 1; j >= 0; --j) {
    TEventRecord* e = ev->Event(j);
    if (e->Time < from) break;
    if (e->Kind != ekNoteOn || e->Time > to) continue;
    // Notes starting together share the same next start. With notes at 0, 480 and 480 and an end
    // of 1920, both notes at 480 get 1920 - 480 - 1 = 1439 ticks and the one at 0 gets 479.
    if (nextStart >= 0 && e->Time != nextStart) next = nextStart;
    const Integer room = next - e->Time - 1;
    // A note on the range's last tick has no room before the end: its
    // length stays at 0 rather than below it.
    Integer d = mode == 1 ? RandomInRange(10, room) : room;
    // Also bounds the random length when there is less room than its minimum of 10: with a room of
    // 4 the result lies between 0 and 4.
    e->Duration = std::max(0, std::min(d, std::max(0, room)));
    if (nextStart != e->Time) nextStart = e->Time;
    any = true;
  }
  if (any) MarkTrackChanged(t);
  return any;
}

}  // namespace

bool TSequencer::FormatDurations(Integer mode) {
  if (!BeginEdit()) {
    EndEdit();
    return false;
  }
  auto u = TakeUndoSnapshot("Format Note Durations", utFormatDurations, this);
  // The range reaches one tick further because notes on the right locator are changed too, and the
  // copy leaves out its end.
  CopySelectedRange(FLoopStart, FLoopEnd + 1, u->Tracks());
  bool any = false;
  // The call stands before "|| any", so it runs for each selected track; the other way round, the
  // first changed track would stop the rest from being formatted.
  for (Integer i = 0; i < FTracks->Count(); ++i)
    if (FTracks->GetTrack(i)->Selected) any = FormatTrackDurations(this, FTracks->GetTrack(i), FLoopStart, FLoopEnd, mode) || any;
  CopySelectedRange(FLoopStart, FLoopEnd + 1, u->AfterTracks());
  // When no note was found, the snapshot is dropped and no undo step appears.
  if (any) PushUndo(std::move(u));
  TracksChanged();
  EndEdit();
  return any;
}

// Replaces the notes of each selected track between the locators with generated ones. TimeSource
// chooses where they start: 0 takes random gaps, 1 the hits of a rhythm pattern, any other value
// the step grid. The pitch is then drawn from the note table, the fitting chord notes or the plain
// key window, in that order of precedence. Returns true even if no note was made.
bool TSequencer::GenerateRandomSequence(const TEventLimits& L, const TRandomizerStruct& R) {
  TUndoClipboard* u = FSnapshot;
  const Integer left = FLoopStart, right = FLoopEnd;
  // The notes on the right locator go too, so the copies reach it.
  if (u) CopySelectedRange(left, right + 1, u->Tracks());
  std::vector<TRhythmHitItem> hits;
  if (R.TimeSource == 1) {
    // Rescaled as a copy, since R is constant. The expanded hits serve all tracks; each track
    // starts reading them from the first.
    TRhythmQuantizeParams pattern = R.Pattern;
    RescaleRhythmPattern(kRhythmTPQN, FTPQN, pattern);
    ExpandRhythmPattern(left, right, pattern, FTPQN, hits);
  }
  // The pitches the note table allows in the pitch window; drawing among
  // them is the same as drawing until one is allowed, and ends also when
  // none is.
  std::vector<Integer> tablePitches;
  if (L.NoteTableOn)
    for (Integer p = L.NoteKeyMin; p <= L.NoteKeyMax; ++p)
      if (L.NoteTable.Get(p)) tablePitches.push_back(p);
  // Keeps the index into R.Steps within its array.
  const Integer steps = std::clamp<Integer>(R.StepCount, 1, TRandomizerStruct::kMaxSteps);
  // At least one tick, or the position would stand still and the step loop might never end.
  const Integer stepDuration = std::max<Integer>(1, R.StepDuration);
  for (Integer ti = 0; ti < FTracks->Count(); ++ti) {
    TSequencerTrack* t = FTracks->GetTrack(ti);
    if (!t->Selected) continue;
    TTrackEventList* ev = t->Events();
    for (Integer j = ev->Count() - 1; j >= 0; --j) {
      TEventRecord* e = ev->Event(j);
      if (e->Kind == ekNoteOn && e->Time >= left && e->Time <= right) {
        ev->Delete(j);
        delete e;
      }
    }
    // Marked even if no new note follows, because the old ones are gone.
    MarkTrackChanged(t);
    Integer pos = left, step = 1;
    size_t hit = 0;
    for (;;) {
      // The velocity of 100 holds for the random and step sources; only pattern hits bring their
      // own.
      Integer time = 0, duration = 1, velocity = 100;
      bool used = false;
      if (R.TimeSource == 0) {
        time = pos;
        // At least one tick, so that the loop moves on towards the right locator.
        const Integer gap = std::max(1, RandomInRange(R.MinRandomDuration, R.MaxRandomDuration));
        pos += gap;
        // Only the length is held to the limits, while the position moves by the full gap. With a
        // gap of 300 and a maximum of 240, the note lasts 240 and the next start is still 300
        // later.
        duration = std::clamp<Integer>(SmallInt(gap), L.NoteDurationMin, L.NoteDurationMax);
        // The position has already moved on, so a failed chance leaves a rest.
        used = RandomPercentChance(ShortInt(R.Probability));
      } else if (R.TimeSource == 1) {
        // A pattern without hits, or one that ran out, ends the track.
        if (hit >= hits.size()) break;
        time = hits[hit].Time;
        duration = hits[hit].Duration;
        velocity = hits[hit].Velocity;
        ++hit;
        used = true;
      } else {
        if (R.Steps[size_t(step - 1)]) {
          time = pos;
          // Ends a tick before the next step: a step of 120 gives 119.
          duration = stepDuration - 1;
          used = true;
        } else if (pos >= right) {
          break;  // no step left that could lie in the range
        }
        // The step number wraps while the position runs on, which repeats the steps through the
        // range.
        step = step >= steps ? 1 : step + 1;
        pos += stepDuration;
      }
      // An unused step leaves time at 0, which says nothing of its position, so the step source
      // ends here only on a used step.
      if (time >= right && (used || R.TimeSource != 2)) break;
      if (!used) continue;
      Integer pitch;
      if (L.NoteTableOn) {
        if (tablePitches.empty()) break;
        pitch = tablePitches[size_t(RandomInRange(0, Integer(tablePitches.size())))];
      } else if (L.ChordsOn) {
        // Built anew for each note, since the chord in force depends on its time. When nothing
        // fits, only this start is skipped, whereas an empty note table ends the track.
        std::vector<Integer> fit;
        for (Integer p = L.NoteKeyMin; p <= L.NoteKeyMax; ++p)
          if (NoteFitsChordSequence(left, right, time, L.Chords, p)) fit.push_back(p);
        if (fit.empty()) continue;
        pitch = fit[size_t(RandomInRange(0, Integer(fit.size())))];
      } else {
        pitch = RandomInRange(L.NoteKeyMin, L.NoteKeyMax + 1);
      }
      if (R.Diatonic) pitch = SnapToKey(KeyAtTick(time), pitch);
      TEventRecord* n = NewEventRecord();
      n->Kind = ekNoteOn;
      n->Time = time;
      n->Data1 = pitch;
      n->Data2 = velocity;
      n->Duration = duration;
      n->Channel = t->Channel();
      ev->Add(n);
    }
    // FormatTrackDurations walks the list by time, so the sort must come first.
    ev->SortByTime();
    // Both options replace the durations set above; filling wins when both are on.
    if (R.FillDurations)
      FormatTrackDurations(this, t, left, right, 0);
    else if (R.RandomDurations)
      FormatTrackDurations(this, t, left, right, 1);
  }
  if (u) CopySelectedRange(left, right + 1, u->AfterTracks());
  return true;
}
