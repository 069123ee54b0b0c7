// The range engine: one numbered operation on every event of the locator
// range that passes the event limiter, inside an edit bracket with one undo
// snapshot.
#include <algorithm>
#include <vector>

#include "foundation/base/qnmath.h"
#include "foundation/base/qnmessages.h"
#include "foundation/base/qnmusic.h"
#include "foundation/base/qnsystem.h"
#include "sequencer/edits/editdialogs.h"
#include "sequencer/edits/edithelpers.h"
#include "sequencer/edits/undo.h"
#include "sequencer/edittools/builtinpresets.h"

namespace {

// Filters events, changes them in place and records what undo needs. ApplyEditOperation opens the
// edit, publishes its snapshot through FSnapshot and calls ProcessEventsInRange, which prepares
// grids or rhythm hits, handles the tempo, meter and marker lists for shift and cut, and then
// walks the selected tracks. Each event must pass PassesEventLimits before its old state is copied
// and the operation applied. The boolean result decides whether the snapshot is pushed or dropped,
// so a path that puts everything back has to return false.
constexpr const char* kPitchLoopText =
    "The loop that tries to find a Pitch for the notes during the randomize process has iterated 65000 times , "
    "this means that the criteria you chose have conflicts ... The operation will return to the application and "
    "cancel any changes made , please choose your search criteria carefully .";
constexpr const char* kCandidateLoopText =
    "The randomize procedure cannot continue due to conflicting Event Limiter data , please try again ...";

template <typename T, typename U>
bool Within(T v, U lo, U hi) {
  return v >= Integer(lo) && v <= Integer(hi);
}

Integer Round(Double x) { return RoundDoubleToInt(x); }

// Operations listed here skip everything but note-ons, even when the limiter lets other kinds
// through. The remaining operations take any kind that passes.
bool NoteOnly(TEditOperation op) {
  return op == eoScaleVelocity || op == eoFixedLength || op == eoLengthPercent || op == eoTranspose ||
         op == eoRandomPitch || op == eoRandomLength || op == eoForceToKey;
}

// A quantize cell [Start, End).
struct TCell {
  Integer Start, End;
};

}  // namespace

Integer ScaleIntoRange(Integer value, Integer sourceMin, Integer sourceMax, Integer targetMin, Integer targetMax) {
  // A source window of one value has no positions in it: everything in it
  // maps onto the target's start.
  if (sourceMax == sourceMin) return targetMin;
  // The position in the source window becomes a percentage and is laid over the target: 5 in 0 to
  // 10 is 50 percent, which gives 30 in 20 to 40. A value outside the source window is not clamped
  // and lands outside the target too.
  const Double q = 100.0 * Double(value - sourceMin) / Double(sourceMax - sourceMin);
  if (targetMax >= targetMin) return targetMin + Round(q * Double(targetMax - targetMin) / 100.0);
  // A target that runs downwards reverses the direction: 5 in 0 to 10 mapped onto 40 to 20 gives
  // 40 - 10 = 30, and 10 gives 20.
  return targetMin - Round(q * Double(targetMin - targetMax) / 100.0);
}

// Key 0 is the answer when no bar covers the tick, so callers need no check of their own.
ShortInt TSequencer::KeyAtTick(Integer tick) const {
  const TBarRecord* b = BarAtTick(tick, FBars.get());
  return b ? ShortInt(b->Key) : ShortInt(0);
}

// With no bars the end is 0, and the time shift, which requires the new time to lie below this
// end, then moves no event.
Integer TSequencer::LastBarEndTick() const {
  return FBars->Count() > 0 ? FBars->GetBar(FBars->Count() - 1)->EndTick : 0;
}

// Missing dialogs count as a cancel, so callers need only test the result.
bool TSequencer::RunEventLimiterDialog(Integer tool, TEventLimits& limits) {
  return EditDialogs() && EditDialogs()->EventLimiter(tool, limits);
}

// Tests run from coarse to fine: first the switch for the event's kind, then the ranges that are
// themselves switched on, then position and channel. One failed test rejects the event.
bool TSequencer::PassesEventLimits(const TEventRecord& e, const TEventLimits& L) const {
  switch (e.Kind) {
    case ekNoteOff:
      // Note-offs are refused whatever the limits say. They follow from the notes and are rebuilt
      // by ApplyEditOperation after edits that may move or resize them.
      return false;
    case ekText:
      if (!L.TextOn) return false;
      break;
    case ekLyric:
      if (!L.LyricOn) return false;
      break;
    case 7:
      if (!L.MciOn) return false;
      break;
    case ekSysEx:
      if (!L.SysExOn) return false;
      break;
    case ekNoteOn:
      if (!L.NotesOn) return false;
      if (L.NoteKeyOn && !Within(e.Data1, L.NoteKeyMin, L.NoteKeyMax)) return false;
      if (L.NoteVelocityOn && !Within(e.Data2, L.NoteVelocityMin, L.NoteVelocityMax)) return false;
      if (L.NoteDurationOn && !Within(e.Duration, L.NoteDurationMin, L.NoteDurationMax)) return false;
      if (L.NoteTableOn && !L.NoteTable.Get(e.Data1)) return false;
      // The chord test depends on where the note lies between the locators, so it uses the loop
      // bounds and the event's time as well as its pitch.
      if (L.ChordsOn && !NoteFitsChordSequence(FLoopStart, FLoopEnd, e.Time, L.Chords, e.Data1)) return false;
      break;
    case ekKeyAftertouch:
      if (!L.KeyAftOn) return false;
      if (L.KeyAftKeyOn && !Within(e.Data1, L.KeyAftKeyMin, L.KeyAftKeyMax)) return false;
      if (L.KeyAftPressureOn && !Within(e.Data2, L.KeyAftPressureMin, L.KeyAftPressureMax)) return false;
      break;
    case ekController:
      if (!L.ControllersOn) return false;
      if (L.CtrlNumberOn && !Within(e.Data1, L.CtrlNumberMin, L.CtrlNumberMax)) return false;
      if (L.CtrlValueOn && !Within(e.Data2, L.CtrlValueMin, L.CtrlValueMax)) return false;
      break;
    case ekChannelAftertouch:
      if (!L.ChanAftOn) return false;
      if (L.ChanAftPressureOn && !Within(e.Data1, L.ChanAftPressureMin, L.ChanAftPressureMax)) return false;
      break;
    case ekRPN:
      if (!L.RpnOn) return false;
      if (L.RpnNumberOn && !Within(e.Data1, L.RpnNumberMin, L.RpnNumberMax)) return false;
      if (L.RpnValueOn && !Within(e.Data2, L.RpnValueMin, L.RpnValueMax)) return false;
      break;
    case ekNRPN:
      if (!L.NrpnOn) return false;
      if (L.NrpnNumberOn && !Within(e.Data1, L.NrpnNumberMin, L.NrpnNumberMax)) return false;
      if (L.NrpnValueOn && !Within(e.Data2, L.NrpnValueMin, L.NrpnValueMax)) return false;
      break;
    case ekPitchBend:
      if (!L.WheelOn) return false;
      if (L.WheelAmountOn && !Within(e.Data2, L.WheelAmountMin, L.WheelAmountMax)) return false;
      break;
    default:
      break;
  }
  Integer bar, beat, tick;
  // Beat and tick are positions inside the bar, and the bar number itself is not tested. Equal
  // beat bounds therefore pick the same beat in each bar of the range.
  TickToBarBeat(e.Time, bar, beat, tick);
  return Within(tick, L.TickMin, L.TickMax) && Within(beat, L.BeatMin, L.BeatMax) &&
         Within(Integer(e.Channel), L.ChannelMin, L.ChannelMax);
}

// Maps each field of the event from its window in S to its window in T. The switches of T alone
// decide which fields move; S only supplies the source bounds, and a field whose switch is off
// keeps its value.
void TSequencer::InterpolateEvent(TEventRecord& e, const TEventLimits& S, const TEventLimits& T) const {
  auto map = [](Integer& v, Byte on, Integer smin, Integer smax, Integer tmin, Integer tmax) {
    if (on) v = ScaleIntoRange(v, smin, smax, tmin, tmax);
  };
  switch (e.Kind) {
    case ekRPN:
      if (!T.RpnOn) break;
      map(e.Data1, T.RpnNumberOn, S.RpnNumberMin, S.RpnNumberMax, T.RpnNumberMin, T.RpnNumberMax);
      map(e.Data2, T.RpnValueOn, S.RpnValueMin, S.RpnValueMax, T.RpnValueMin, T.RpnValueMax);
      break;
    case ekNRPN:
      if (!T.NrpnOn) break;
      map(e.Data1, T.NrpnNumberOn, S.NrpnNumberMin, S.NrpnNumberMax, T.NrpnNumberMin, T.NrpnNumberMax);
      map(e.Data2, T.NrpnValueOn, S.NrpnValueMin, S.NrpnValueMax, T.NrpnValueMin, T.NrpnValueMax);
      break;
    case ekKeyAftertouch:
      if (!T.KeyAftOn) break;
      map(e.Data1, T.KeyAftKeyOn, S.KeyAftKeyMin, S.KeyAftKeyMax, T.KeyAftKeyMin, T.KeyAftKeyMax);
      map(e.Data2, T.KeyAftPressureOn, S.KeyAftPressureMin, S.KeyAftPressureMax, T.KeyAftPressureMin,
          T.KeyAftPressureMax);
      break;
    case ekController:
      if (!T.ControllersOn) break;
      map(e.Data1, T.CtrlNumberOn, S.CtrlNumberMin, S.CtrlNumberMax, T.CtrlNumberMin, T.CtrlNumberMax);
      map(e.Data2, T.CtrlValueOn, S.CtrlValueMin, S.CtrlValueMax, T.CtrlValueMin, T.CtrlValueMax);
      break;
    case ekProgramChange:
      if (!T.PatchesOn) break;
      map(e.Data1, T.PatchBankOn, S.PatchBankMin, S.PatchBankMax, T.PatchBankMin, T.PatchBankMax);
      map(e.Data2, T.PatchNumberOn, S.PatchNumberMin, S.PatchNumberMax, T.PatchNumberMin, T.PatchNumberMax);
      break;
    case ekChannelAftertouch:
      if (!T.ChanAftOn) break;
      map(e.Data1, T.ChanAftPressureOn, S.ChanAftPressureMin, S.ChanAftPressureMax, T.ChanAftPressureMin,
          T.ChanAftPressureMax);
      break;
    case ekPitchBend:
      if (!T.WheelOn) break;
      map(e.Data2, T.WheelAmountOn, S.WheelAmountMin, S.WheelAmountMax, T.WheelAmountMin, T.WheelAmountMax);
      break;
    case ekNoteOn:
      if (!T.NotesOn) break;
      map(e.Data1, T.NoteKeyOn, S.NoteKeyMin, S.NoteKeyMax, T.NoteKeyMin, T.NoteKeyMax);
      map(e.Data2, T.NoteVelocityOn, S.NoteVelocityMin, S.NoteVelocityMax, T.NoteVelocityMin, T.NoteVelocityMax);
      map(e.Duration, T.NoteDurationOn, S.NoteDurationMin, S.NoteDurationMax, T.NoteDurationMin,
          T.NoteDurationMax);
      break;
    default:
      break;
  }
  Integer ch = e.Channel;
  // The channel has no switch, so it is mapped even for kinds left alone above. If S names a
  // single channel, the event goes to T.ChannelMin, because a window of one value has no
  // positions.
  ch = ScaleIntoRange(ch, S.ChannelMin, S.ChannelMax, T.ChannelMin, T.ChannelMax);
  e.Channel = SmallInt(ch);
}

bool TSequencer::ApplyEditOperation(const std::string& description, TUndoType undoType, bool flag,
                                    TEventLimits& L, Integer value, TEditOperation op) {
  if (!BeginEdit()) {
    EndEdit();
    return false;
  }
  auto u = TakeUndoSnapshot(description, undoType, this);
  // These flags tell the snapshot which parts the edit can touch, and they must be set before
  // PruneSnapshotLists trims it. EventsOn is also written back into the limits because the shift
  // and the cut read it to decide whether to walk the tracks.
  u->HasTempo = L.TemposOn;
  u->HasMeterKeys = L.MeterKeysOn;
  u->HasMarkers = L.MarkersOn;
  L.EventsOn = AnyEventFilterActive(L) ? 1 : 0;
  u->HasEvents = L.EventsOn;
  PruneSnapshotLists(u.get());
  // A borrowed pointer, valid only while u owns the snapshot. It is cleared before u is moved or
  // goes out of scope, so nothing can write to a snapshot that has been handed over.
  FSnapshot = u.get();
  const bool changed = ProcessEventsInRange(FLoopStart, FLoopEnd, flag, L, value, op);
  FSnapshot = nullptr;
  if (changed) {
    PushUndo(std::move(u));
    // Note-offs depend on pitch, start and length. Scaling velocities changes none of these, so
    // the rebuild is skipped for it.
    if (op != eoScaleVelocity && op != eoCut) RebuildNoteOffs();
  }
  EndEdit();
  return changed;
}

bool TSequencer::ProcessEventsInRange(Integer from, Integer to, bool flag, const TEventLimits& L, Integer value,
                                      TEditOperation op) {
  SetBusy(true, "Formatting Events");
  TUndoClipboard* u = FSnapshot;
  bool changed = false;

  // ---- Preparation ----
  TEventLimits L2 = L;
  // These two operations need a second set of limits that describes the result instead of the
  // selection. It starts as a copy of the first. A cancel leaves before any event is touched, but
  // must still switch the busy state off.
  if (op == eoRandomize || op == eoInterpolate) {
    if (!RunEventLimiterDialog(op == eoRandomize ? 0 : 16, L2)) {
      SetBusy(false);
      return false;
    }
    FEditTools.Limits2 = L2;
  }
  std::vector<TCell> cells;
  const TQuantizeParams& Q = FEditTools.Quantize;
  if (op == eoQuantize) {
    const Integer R = Q.Resolution > 0 ? Q.Resolution : 1;
    // Swing divides a pair of cells while keeping their sum: a resolution of 120 gives 120 and 120
    // at swing 50, but 158 and 82 at swing 66. The minimum of 1 keeps the loop below advancing at
    // the extremes.
    const Integer a = std::max(1, Round(2.0 * R * Q.Swing / 100.0));
    const Integer b = std::max(1, Round(2.0 * R * (100 - Q.Swing) / 100.0));
    // The grid starts at the range start, not at tick 0, and runs well past the range end because
    // the ends of long notes are looked up in it too.
    for (Integer start = from, i = 0; start <= to + 256 * FTPQN; ++i) {
      const Integer len = i % 2 == 0 ? a : b;
      cells.push_back({start, start + len});
      start += len;
    }
  }
  TRhythmQuantizeParams RQ = FEditTools.RhythmQuantize;
  std::vector<TRhythmHitItem> hits;
  if (op == eoRhythmQuantize) {
    // RQ is a local copy, so the stored pattern keeps its own resolution. Rescaling the stored one
    // would scale it again on the next run.
    RescaleRhythmPattern(kRhythmTPQN, FTPQN, RQ);
    FEditTools.RhythmQuantizeWork = RQ;
    ExpandRhythmPattern(from, to, RQ, FTPQN, hits);
  }
  const bool hitsSorted = std::is_sorted(hits.begin(), hits.end(), [](const TRhythmHitItem& a, const TRhythmHitItem& b) {
    return a.Time < b.Time;
  });
  // Finds the cell holding tick k: the search stops at the first cell that starts after k and
  // steps back one. With cells 0 to 120 and 120 to 240, tick 120 belongs to the second. The result
  // cells.size() means no cell was found.
  auto cellAt = [&](Integer k, size_t first) -> size_t {
    auto it = std::upper_bound(cells.begin() + long(first), cells.end(), k,
                               [](Integer v, const TCell& c) { return v < c.Start; });
    if (it == cells.begin()) return cells.size();
    --it;
    return k < it->End ? size_t(it - cells.begin()) : cells.size();
  };

  // ---- The lists of the time shift and the cut ----
  if ((op == eoTimeShift && flag) || op == eoCut) {
    TAudioClipboard* clip = Clipboard();
    // The before copies must be taken ahead of the changes below and the after copies once the
    // lists are sorted again. Each list is tested because the snapshot may not carry it.
    if (u && u->TempoList()) CopyListItems(FTempoList.get(), u->TempoList(), clEvents);
    if (u && u->Markers()) CopyListItems(FMarkers.get(), u->Markers(), clMarkers);
    if (u && u->MeterKeys()) CopyListItems(FMeterKeys.get(), u->MeterKeys(), clMeterKeys);
    if (L.TemposOn) {
      // Walking backwards keeps the remaining indexes valid after a deletion, and inserting at the
      // front then leaves the cut tempos in time order on the clipboard.
      for (Integer i = FTempoList->Count() - 1; i >= 0; --i) {
        TEventRecord* e = FTempoList->Event(i);
        if (e->Time < from || e->Time > to) continue;
        if (op == eoCut) {
          clip->TempoList()->Insert(0, DuplicateEventRecord(e));
          FTempoList->Delete(i);
          delete e;
        } else if (e->Time + value >= 0) {
          e->Time += value;
        }
      }
      FTempoList->SortByTime();
      if (op == eoCut) clip->HasTempo = true;
      changed = true;
    }
    if (L.MeterKeysOn) {
      if (op == eoCut) {
        // The copy to the clipboard has to come before the deletion, as both read the same list.
        clip->MeterKeys()->CopyRange(from, to, this, FMeterKeys.get());
        DeleteMeterKeysInRange(from, to, FMeterKeys.get(), this);
        FMeterKeys->EnsureFirstBar();
        clip->HasMeterKeys = true;
      } else {
        ShiftMeterKeys(from, to, value, this, FMeterKeys.get());
        FMeterKeys->SortByBar();
      }
      changed = true;
    }
    if (L.MarkersOn) {
      if (op == eoCut) {
        CopyMarkersInRange(clip->Markers(), from, to, FMarkers.get());
        DeleteMarkersInRange(from, to, FMarkers.get());
        clip->HasMarkers = true;
      } else {
        ShiftMarkers(from, to, value, FMarkers.get());
        SortMarkers(FMarkers.get());
      }
      changed = true;
    }
    if (u && u->AfterTempoList()) CopyListItems(FTempoList.get(), u->AfterTempoList(), clEvents);
    if (u && u->AfterMarkers()) CopyListItems(FMarkers.get(), u->AfterMarkers(), clMarkers);
    if (u && u->AfterMeterKeys()) CopyListItems(FMeterKeys.get(), u->AfterMeterKeys(), clMeterKeys);
    // Tempo events may have moved or gone, so the map is recalculated once here, before the tracks
    // are walked.
    if (FTempoList->Count() > 0) RecalcTempoMap();
  }

  // ---- The events ----
  const bool skipEvents = (op == eoTimeShift || op == eoCut) && !L.EventsOn;
  const bool keepBefore = op != eoTimeShift || flag;
  // A cut records no after copies, since its result is that the events are gone. A shift without
  // the flag records neither side, which leaves its undo to the caller.
  const bool keepAfter = (op != eoTimeShift && op != eoCut) || (op == eoTimeShift && flag);
  const Integer songEnd = LastBarEndTick();
  const TSongEditParams& P = FEditParams;
  // Randomize: the changed events and what they were, to put back when it
  // gives up.
  std::vector<std::pair<TEventRecord*, TEventRecord>> touched;
  bool failed = false;
  Integer trackCount = std::max<Integer>(1, FTracks->Count());
  for (Integer ti = 0; ti < FTracks->Count() && !skipEvents && !failed; ++ti) {
    TSequencerTrack* t = FTracks->GetTrack(ti);
    if (!t->Selected) continue;
    FProgress = Round(100.0 / trackCount * ti);
    TSequencerTrack* before = u && u->Tracks() ? u->Tracks()->FindTrack(t->TrackNUmber()) : nullptr;
    TSequencerTrack* after = u && u->AfterTracks() ? u->AfterTracks()->FindTrack(t->TrackNUmber()) : nullptr;
    TSequencerTrack* clipTrack = op == eoCut ? Clipboard()->Tracks()->FindTrack(t->TrackNUmber()) : nullptr;
    TTrackEventList* ev = t->Events();
    bool removed = false;
    // The search begins just ahead of the range, so events before it are skipped by the test
    // below. Times are changed in place and the list is not sorted during the walk; sorting here
    // could make an event come up twice or not at all.
    for (Integer j = FindEventInsertIndex(ev, from - 1, this); j < ev->Count() && !failed; ++j) {
      TEventRecord* e = ev->Event(j);
      if (!e) continue;
      if (e->Time >= to) break;
      if (e->Time < from || !PassesEventLimits(*e, L)) continue;
      if (NoteOnly(op) && e->Kind != ekNoteOn) continue;
      MarkTrackChanged(t);
      changed = true;
      // Must stay ahead of the switch: after it the event holds its new values, or has been
      // deleted by the cut.
      if (keepBefore && before) before->Events()->Add(DuplicateEventRecord(e));
      switch (op) {
        case eoScaleVelocity: {
          const Integer S = P.ScaleVelStart, E = P.ScaleVelEnd;
          Integer v;
          if (P.ScaleVelRandom) {
            v = RandomInRange(S, E);
          } else {
            // The event's position as a percentage of the range. At tick 480 of 0 to 1920 it is
            // 25, so a ramp from 40 to 80 gives 40 + 10 = 50.
            const Single p = 100.0f / Single(std::max(1, to - from)) * Single(e->Time - from);
            if (!P.ScaleVelPercent) {
              if (S < E)
                v = S + Round(p * Single(E - S) / 100.0f);
              else if (E < S)
                v = S - Round(Single(S - E) / 100.0f * p);
              else
                v = S;
            } else if (S < E) {
              // In percent mode the ramp scales the old velocity instead of replacing it: a
              // quarter of the way from 50 to 100 is 62.5 percent, which turns 80 into 50.
              v = Round((p * Single(E - S) / 100.0f + Single(S)) * Single(e->Data2) / 100.0f);
            } else if (E < S) {
              v = Round((Single(S) - Single(S - E) / 100.0f * p) * Single(e->Data2) / 100.0f);
            } else {
              v = Round(Double(e->Data2) * S / 100.0);
            }
          }
          e->Data2 = std::min(v, 127);
          break;
        }
        case eoFixedLength:
          e->Duration = value;
          break;
        case eoLengthPercent:
          if (P.ScaleDurations) e->Duration = Round(Double(e->Duration) * value / 100.0);
          // Start times stretch around the range start, which stays fixed: with a range from 1000,
          // a note at 1480 scaled by 50 percent moves to 1240.
          if (P.ScaleStartTimes) e->Time = Round(value / 100.0 * (e->Time - from)) + from;
          break;
        case eoTimeShift:
          // The sum is formed in 64 bits so that a large shift cannot overflow. An event that
          // would leave the song keeps its time instead of being clamped to the edge, which would
          // pile events up there.
          if (Int64(e->Time) + value >= 0 && Int64(e->Time) + value < songEnd) e->Time += value;
          break;
        case eoTranspose: {
          const Integer offset = flag ? DiatonicStep(KeyAtTick(e->Time), SmallInt(value), SmallInt(e->Data1)) : value;
          const Integer p = e->Data1 + offset;
          // A note pushed outside the limits keeps its old pitch: 120 raised by 12 would be 132,
          // so it stays 120.
          if (p >= -24 && p <= 127) e->Data1 = p;
          break;
        }
        case eoRandomPitch: {
          // The number of tries is bounded because the chosen pitches may hold no note of the key;
          // in that case the note keeps its pitch.
          for (Integer n = 0; n < 65000; ++n) {
            const Integer p = RandomInRange(L.NoteKeyMin, L.NoteKeyMax + 1);
            if (!flag || IsNoteInKey(p, KeyAtTick(e->Time))) {
              e->Data1 = p;
              break;
            }
          }
          break;
        }
        case eoRandomLength:
          e->Duration = RandomInRange(5, 4 * FTPQN);
          break;
        case eoRandomize: {
          touched.emplace_back(e, *e);
          // Values are drawn into a copy, and the event itself is overwritten only when a valid
          // candidate was found.
          TEventRecord c = *e;
          auto draw = [](Integer& v, Byte on, Integer lo, Integer hi) {
            if (on) v = RandomInRange(lo, hi);
          };
          switch (e->Kind) {
            case ekRPN:
              if (!L2.RpnOn) break;
              draw(c.Data1, L2.RpnNumberOn, L2.RpnNumberMin, L2.RpnNumberMax);
              draw(c.Data2, L2.RpnValueOn, L2.RpnValueMin, L2.RpnValueMax);
              break;
            case ekNRPN:
              if (!L2.NrpnOn) break;
              draw(c.Data1, L2.NrpnNumberOn, L2.NrpnNumberMin, L2.NrpnNumberMax);
              draw(c.Data2, L2.NrpnValueOn, L2.NrpnValueMin, L2.NrpnValueMax);
              break;
            case ekKeyAftertouch:
              if (!L2.KeyAftOn) break;
              draw(c.Data1, L2.KeyAftKeyOn, L2.KeyAftKeyMin, L2.KeyAftKeyMax);
              draw(c.Data2, L2.KeyAftPressureOn, L2.KeyAftPressureMin, L2.KeyAftPressureMax);
              break;
            case ekController:
              if (!L2.ControllersOn) break;
              draw(c.Data1, L2.CtrlNumberOn, L2.CtrlNumberMin, L2.CtrlNumberMax);
              draw(c.Data2, L2.CtrlValueOn, L2.CtrlValueMin, L2.CtrlValueMax);
              break;
            case ekChannelAftertouch:
              if (L2.ChanAftOn) draw(c.Data1, L2.ChanAftPressureOn, L2.ChanAftPressureMin, L2.ChanAftPressureMax);
              break;
            case ekPitchBend:
              if (L2.WheelOn) draw(c.Data2, L2.WheelAmountOn, L2.WheelAmountMin, L2.WheelAmountMax);
              break;
            case ekNoteOn: {
              if (!L2.NotesOn || !L2.NoteKeyOn) break;
              const ShortInt key = KeyAtTick(e->Time);
              // Two bounds guard against limits that cannot be met: the inner one counts pitches
              // outside the key, the outer one whole candidates that L2 rejects. Setting failed
              // ends the event loop and the track loop as well.
              for (Integer rejected = 0;; ++rejected) {
                if (rejected >= 91234) {
                  ShowErrorMessage(kCandidateLoopText);
                  failed = true;
                  break;
                }
                Integer draws = 0;
                do {
                  if (++draws > 65000) break;
                  c.Data1 = RandomInRange(L2.NoteKeyMin, L2.NoteKeyMax + 1);
                } while (L2.RandomizeDiatonic && !IsNoteInKey(c.Data1, key));
                if (draws > 65000) {
                  ShowErrorMessage(kPitchLoopText);
                  failed = true;
                  break;
                }
                draw(c.Data2, L2.NoteVelocityOn, L2.NoteVelocityMin, L2.NoteVelocityMax);
                draw(c.Duration, L2.NoteDurationOn, L2.NoteDurationMin, L2.NoteDurationMax);
                // The whole filter is applied, including the note table, the chords and the
                // position. Redrawing does not alter beat or channel, so a note outside those
                // bounds in L2 uses up all its tries and fails the operation.
                if (PassesEventLimits(c, L2)) break;
              }
              break;
            }
            default:
              break;
          }
          if (!failed) *e = c;
          break;
        }
        case eoQuantize: {
          const size_t ci = cellAt(e->Time, 0);
          if (ci >= cells.size()) break;
          const Integer K = e->Time, J = cells[ci].Start, T = cells[ci].End;
          const Integer half = (T - J) / 2;
          const Integer w = Round(half * 0.01 * Q.Sensitivity);
          // Only events close to a cell edge are moved. In a cell of 120 with sensitivity 50 the
          // reach is 30 ticks, so anything more than 30 ticks from both edges is left alone.
          if (J + w < K && K < T - w) break;
          if (Q.StartTimes) {
            if (K - J < half)
              e->Time -= Round(Q.Strength * 0.01 * (K - J));
            else
              e->Time += Round(Q.Strength * 0.01 * (T - K));
          }
          if (Q.Durations) {
            // The end is computed from the start as already moved, so the length absorbs that
            // move. In a cell from 120 to 240, a note now at 120 with length 115 ends at 235; full
            // strength pulls the end to 240 and the length becomes 120.
            const Integer X = e->Time + e->Duration;
            const size_t di = cellAt(X, ci);
            if (di < cells.size()) {
              const Integer D = cells[di].Start, F = cells[di].End;
              if (X - D < (F - D) / 2)
                e->Duration -= Round(Q.Strength * 0.01 * (X - D));
              else
                e->Duration += Round(Q.Strength * 0.01 * (F - X));
            }
          }
          // The offset comes last so that it shifts the note as a whole without changing the
          // length just set. Offset 10 at strength 50 adds 5 ticks, and it is dropped if the event
          // would land below tick 1.
          if (Q.StartTimes) {
            const Integer d = Round(Q.Offset * 0.01 * Q.Strength);
            if (e->Time + d >= 1) e->Time += d;
          }
          break;
        }
        case eoRhythmQuantize: {
          const Double w = RQ.Sensitivity * 0.01 * RQ.Resolution;
          const Integer K = e->Time;
          // Hits in time order (a pattern of one track) are searched; a
          // pattern of several tracks keeps the first hit in list order.
          auto it = hitsSorted ? std::partition_point(hits.begin(), hits.end(),
                                                      [&](const TRhythmHitItem& h) { return !(K < h.Time + w); })
                               : hits.begin();
          for (; it != hits.end(); ++it) {
            const TRhythmHitItem& h = *it;
            const Integer C = h.Time;
            if (!(C - w <= K && K < C + w)) {
              // In sorted hits the later ones lie even further ahead, so none can match. An
              // unsorted list has to be searched to its end.
              if (hitsSorted) break;
              continue;
            }
            if (K < C)
              e->Time += Round(RQ.TimeStrength * 0.01 * (C - K));
            else
              e->Time -= Round(RQ.TimeStrength * 0.01 * (K - C));
            // Length and velocity move towards the hit by their own strengths: a length of 100 and
            // a hit of 60 at strength 50 give 80.
            e->Duration = Round(e->Duration + (h.Duration - e->Duration) * RQ.DurationStrength / 100.0);
            e->Data2 = Round(e->Data2 + (Integer(h.Velocity) - e->Data2) * RQ.VelocityStrength / 100.0);
            break;
          }
          break;
        }
        case eoCut:
          if (clipTrack) clipTrack->Events()->Add(DuplicateEventRecord(e));
          // The slot is emptied rather than removed so that the index of the walk stays valid;
          // Pack closes the gaps after the track is done. The clipboard and the snapshot hold
          // duplicates, so the original can be freed here.
          ev->Put(j, nullptr);
          delete e;
          e = nullptr;
          removed = true;
          break;
        case eoInterpolate:
          InterpolateEvent(*e, L, L2);
          break;
        case eoForceToKey:
          e->Data1 = SnapToKey(KeyAtTick(e->Time), e->Data1);
          break;
      }
      // The cut has set e to null by now, and a failed event is not recorded.
      if (e && keepAfter && after && !failed) after->Events()->Add(DuplicateEventRecord(e));
    }
    if (removed) ev->Pack();
  }
  if (op == eoCut && !skipEvents) Clipboard()->HasEvents = true;
  if (failed) {
    // Everything the randomizer changed goes back as it was.
    for (auto& [e, was] : touched) *e = was;
    // Reporting no change makes the caller drop the snapshot, so no undo step is left for an edit
    // that was taken back.
    changed = false;
  }
  SetBusy(false);
  return changed;
}
