// Copy, cut, paste and delete of the song's locator range.
#include <algorithm>

#include "foundation/base/qnmath.h"
#include "sequencer/edits/editdialogs.h"
#include "sequencer/edits/edithelpers.h"
#include "sequencer/edits/undo.h"

// The scan goes in list order, so the result is the number of the first selected track in the
// list, not the lowest number. With no track selected it falls back to FSelTop.
Integer TSequencer::FirstSelectedTrackNumber() const {
  for (Integer i = 0; i < FTracks->Count(); ++i)
    if (FTracks->GetTrack(i)->Selected) return FTracks->GetTrack(i)->TrackNUmber();
  return FSelTop;
}

// Mirror of FirstSelectedTrackNumber: scans from the end of the list and falls back to FSelBottom.
Integer TSequencer::LastSelectedTrackNumber() const {
  for (Integer i = FTracks->Count() - 1; i >= 0; --i)
    if (FTracks->GetTrack(i)->Selected) return FTracks->GetTrack(i)->TrackNUmber();
  return FSelBottom;
}

// Looks only at the last event of each selected track, so it relies on the event lists being
// sorted by time. Returns -1 when no selected track holds an event.
Integer TSequencer::LastSelectedEventTime() const {
  Integer last = -1;
  for (Integer i = 0; i < FTracks->Count(); ++i) {
    const TSequencerTrack* t = FTracks->GetTrack(i);
    if (t->Selected && t->Events()->Count() > 0) last = std::max(last, t->Events()->Event(t->Events()->Count() - 1)->Time);
  }
  return last;
}

// Only track events are cut to the range, as from <= time < to; the tempo, marker and meter/key
// lists are handed over whole. A track is copied only if trackList already holds one of the same
// number, so the caller chooses the tracks by what it puts there. Note the parameter order:
// lastTrack comes before firstTrack, the reverse of DeleteRange.
void TSequencer::CopyRangeToTracks(Integer from, Integer to, TMeterKeys* meterKeyList, bool takeMeterKeys,
                                   TMarkers* markerList, bool takeMarkers, TTempoList* tempoList, bool takeTempo,
                                   TSequencerTracks* trackList, bool takeTracks, Integer lastTrack,
                                   Integer firstTrack) {
  if (takeTracks && trackList) {
    const Integer width = std::max<Integer>(1, to - from);
    for (Integer i = 0; i < FTracks->Count(); ++i) {
      const TSequencerTrack* t = FTracks->GetTrack(i);
      const Integer n = t->TrackNUmber();
      if (n < firstTrack || n > lastTrack || t->Events()->Count() == 0) continue;
      TSequencerTrack* into = trackList->FindTrack(n);
      if (!into) continue;
      const TTrackEventList* ev = t->Events();
      for (Integer j = FindEventInsertIndex(ev, from - 1, this); j < ev->Count(); ++j) {
        const TEventRecord* e = ev->Event(j);
        // Leaving at the first event past the range needs a list sorted by time.
        if (e->Time >= to) break;
        if (e->Time < from) continue;
        into->Events()->Add(DuplicateEventRecord(e));
        // The product is formed in 64 bits: an event 30,000,000 ticks into the range gives
        // 3,000,000,000, which a 32-bit Integer cannot hold.
        FProgress = Integer(Int64(100) * (e->Time - from) / width);
      }
    }
  }
  if (takeTempo && tempoList) CopyListItems(FTempoList.get(), tempoList, clEvents);
  if (takeMarkers && markerList) CopyListItems(FMarkers.get(), markerList, clMarkers);
  if (takeMeterKeys && meterKeyList) CopyListItems(FMeterKeys.get(), meterKeyList, clMeterKeys);
}

// ---- Paste --------------------------------------------------------------------------------

void TSequencer::PasteEvents(Integer at, Integer destination, Integer n) {
  TAudioClipboard* c = Clipboard();
  // The clipboard's right locator is its last tick, so the length counts both ends: 1920 to 3839
  // is 1920 ticks.
  const Integer L = c->LoopEnd() - c->LoopStart() + 1;
  const Integer start = c->LoopStart();
  for (Integer i = 0; i < n; ++i) {
    // Moves clipboard time to song time for repetition i. With a clipboard range of 1920 to 3839
    // pasted at 7680, the second repetition (i = 1) has the offset 7680 + 1920 - 1920 = 7680, so
    // an event at 2000 lands on 9680, 80 ticks into that repetition.
    const Integer offset = at + i * L - start;
    for (Integer k = 0; k < c->Tracks()->Count(); ++k) {
      const TSequencerTrack* ct = c->Tracks()->GetTrack(k);
      // A negative destination sends each clipboard track to the song track of its own number,
      // made from its header when missing. Otherwise all of them merge into the one destination
      // track.
      TSequencerTrack* t = destination < 0 ? EnsureSongTrack(this, ct->TrackNUmber(), ct)
                                           : EnsureSongTrack(this, destination, nullptr);
      for (Integer j = 0; j < ct->Events()->Count(); ++j) {
        TEventRecord* e = DuplicateEventRecord(ct->Events()->Event(j));
        e->Time += offset;
        t->Events()->Add(e);
      }
      MarkTrackChanged(t);
    }
    if (c->HasTempo) {
      for (Integer j = 0; j < c->TempoList()->Count(); ++j) {
        TEventRecord* e = DuplicateEventRecord(c->TempoList()->Event(j));
        e->Time += offset;
        FTempoList->Add(e);
      }
    }
    if (c->HasMeterKeys) {
      const TBarRecord* bar = BarAtTick(at, FBars.get());
      const Integer barOfA = bar ? bar->BarNumber : 1;
      const Integer move = barOfA + i * (c->RightBar() - c->LeftBar() + 1) - c->LeftBar() - 1;
      for (Integer j = 0; j < c->MeterKeys()->Count(); ++j) {
        TMeterKeyRecord r = *c->MeterKeys()->GetRecord(j);
        r.Bar += move;
        FMeterKeys->AddRecord(r);
      }
    }
    if (c->HasMarkers) {
      for (Integer j = 0; j < c->Markers()->Count(); ++j) {
        const TMarkerRecord* m = c->Markers()->GetMarker(j);
        AddMarkerRecord(m->Tick + offset, m->Name, FMarkers.get());
      }
    }
  }
  if (c->HasTempo) {
    FTempoList->SortByTime();
    RecalcTempoMap();
  }
  if (c->HasMeterKeys) {
    FMeterKeys->SortByBar();
    FMeterKeys->RemoveDuplicates();
  }
  if (c->HasMarkers) SortMarkers(FMarkers.get());
  // The events were appended out of order. They must be sorted before PasteFromClipboard takes its
  // after copy, because CopyRangeToTracks stops at the first event past the range.
  FTracks->SortChangedTracks();
}

// Returns false, with the song unchanged, when the dialog is cancelled, the clipboard is empty,
// the repetitions are not positive or the edit cannot begin. A negative destination pastes to the
// tracks' own numbers, any other value to that single track.
bool TSequencer::PasteFromClipboard(Integer destination) {
  TAudioClipboard* c = Clipboard();
  Integer n = FEditParams.PasteRepetitions;
  Byte mix = FEditParams.PasteMix;
  if (!EditDialogs() || !EditDialogs()->Paste(n, mix)) return false;
  // Stored before the clipboard is checked, so confirmed values are remembered even when there is
  // nothing to paste.
  FEditParams.PasteRepetitions = n;
  FEditParams.PasteMix = mix;
  if (!c->HaveData() || n <= 0) return false;
  if (!BeginEdit()) {
    // EndEdit is called even after a refused BeginEdit, as in the other commands here.
    EndEdit();
    return false;
  }
  if (c->TPQN() != FTPQN && c->TPQN() > 0) {
    // The locators scale with the material, or the range would no longer
    // fit the events in it; the right locator is the range's last tick.
    const Integer old = c->TPQN();
    ScaleTrackEventTimes(old, FTPQN, c->Tracks());
    ScaleEventTimes(old, FTPQN, c->TempoList());
    ScaleMarkerTimes(old, FTPQN, c->Markers());
    const Integer start = ScaleTickValue(old, FTPQN, c->LoopStart());
    // The end is scaled as the tick after the range, then stepped back by one. From 96 to 480
    // ticks a quarter, the end 383 becomes 384 x 5 - 1 = 1919; scaling 383 itself would give 1915
    // and shorten each repetition.
    const Integer end = ScaleTickValue(old, FTPQN, c->LoopEnd() + 1) - 1;
    c->SetLoopStart(start);
    // Scaling down can shrink a very short range to nothing, which would put the end before the
    // start; the length then stays at 1 tick.
    c->SetLoopEnd(std::max(start, end));
    // The clipboard itself now has the song's resolution, so pasting again does not scale it
    // twice.
    c->SetTPQN(SmallInt(FTPQN));
  }
  std::unique_ptr<TUndoClipboard> u;
  if (destination < 0) {
    u = TakeUndoSnapshot("Paste", utPaste, this);
    // For a paste, CtrlNum and CtrlType carry the first and last track number of the edit. The
    // copies and the clearing below read their track range from them.
    u->SetCtrlNum(c->SelTop());
    u->SetCtrlType(c->SelBottom());
  } else {
    u = TakeUndoSnapshot("Paste All Data To Single Track", utPasteToTrack, this);
    u->SetCtrlNum(destination);
    u->SetCtrlType(destination);
    // The snapshot's track must bear the destination's number in both lists before the copies
    // below, since CopyRangeToTracks finds its targets by number.
    u->Tracks()->GetTrack(0)->RenumberSilently(SmallInt(destination));
    u->AfterTracks()->GetTrack(0)->RenumberSilently(SmallInt(destination));
  }
  // Here the field holds the number of repetitions; DeleteRange keeps the width of the closed gap
  // in it.
  u->SetShiftDownTIme(n);
  u->SetRangeMin(c->LoopStart());
  u->SetRangeMax(c->LoopEnd());
  u->HasEvents = c->HasEvents;
  u->HasTempo = c->HasTempo;
  u->HasMarkers = c->HasMarkers;
  u->HasMeterKeys = c->HasMeterKeys;
  PruneSnapshotLists(u.get());

  const Integer L = c->LoopEnd() - c->LoopStart() + 1;
  const Integer A = FLoopStart;
  // The pasted events all lie before A + n x L - 1, so the snapshot, the
  // clearing and the undo share that one range.
  const Integer end = A + n * L - 1;
  // The before copy has to precede the clearing, and the after copy further down has to follow the
  // paste.
  CopyRangeToTracks(A, end, u->MeterKeys(), u->HasMeterKeys, u->Markers(), u->HasMarkers, u->TempoList(),
                    u->HasTempo, u->Tracks(), u->HasEvents, u->CtrlType(), u->CtrlNum());
  // Without mixing, the target range is emptied first. DeleteRange takes no snapshot of its own
  // here, because this one already covers the range, and closes no gap.
  if (!mix)
    DeleteRange(A, end, c->HasMeterKeys, c->HasMarkers, c->HasTempo, c->HasEvents, false, false, u->CtrlNum(),
                u->CtrlType());
  PasteEvents(A, destination, n);
  CopyRangeToTracks(A, end, u->AfterMeterKeys(), u->HasMeterKeys, u->AfterMarkers(), u->HasMarkers,
                    u->AfterTempoList(), u->HasTempo, u->AfterTracks(), u->HasEvents, u->CtrlType(), u->CtrlNum());
  PushUndo(std::move(u));
  // Comes after the paste because PasteEvents still looks up the target bar in the old bar list.
  RebuildBars(FBars.get(), FMeterKeys.get(), this);
  TracksChanged();
  EndEdit();
  return true;
}

// ---- Delete ------------------------------------------------------------------------------------

bool TSequencer::DeleteRange(Integer from, Integer to, bool meterKeys, bool markers, bool tempo, bool tracks,
                             bool takeSnapshot, bool closeGap, Integer firstTrack, Integer lastTrack) {
  SetBusy(true, "Deleting Events");
  // The range's width with both ends counted, or 0 to leave the gap open. For 1920 to 3839 it is
  // 1920, so an event at 3840 moves to 1920.
  const Integer G = closeGap ? to - from + 1 : 0;
  std::unique_ptr<TUndoClipboard> u;
  if (takeSnapshot) {
    u = TakeUndoSnapshot("Delete Selection", utDelete, this);
    u->SetShiftDownTIme(G);
    u->HasEvents = tracks;
    u->HasTempo = tempo;
    u->HasMarkers = markers;
    u->HasMeterKeys = meterKeys;
    PruneSnapshotLists(u.get());
    CopyRangeToTracks(from, to, u->MeterKeys(), meterKeys, u->Markers(), markers, u->TempoList(), tempo,
                      u->Tracks(), tracks, lastTrack, firstTrack);
  }
  if (tracks) {
    for (Integer i = 0; i < FTracks->Count(); ++i) {
      TSequencerTrack* t = FTracks->GetTrack(i);
      if (t->TrackNUmber() < firstTrack || t->TrackNUmber() > lastTrack) continue;
      TSequencerTrack* beforeT = u && u->Tracks() ? u->Tracks()->FindTrack(t->TrackNUmber()) : nullptr;
      TSequencerTrack* afterT = u && u->AfterTracks() ? u->AfterTracks()->FindTrack(t->TrackNUmber()) : nullptr;
      TTrackEventList* ev = t->Events();
      bool touched = false;
      // Runs backwards so that deleting an entry does not shift the ones still to be visited.
      for (Integer j = ev->Count() - 1; j >= 0; --j) {
        TEventRecord* e = ev->Event(j);
        if (e->Time >= from && e->Time < to) {
          // The list gives up only its pointer; the record is freed separately.
          ev->Delete(j);
          delete e;
          touched = true;
        } else if (G > 0 && e->Time >= to) {
          // An event on the range's last tick closes up onto its start,
          // before the events that followed it; undo takes it back from
          // there and puts the one it recorded in its place.
          if (e->Time == to) {
            if (beforeT) beforeT->Events()->Add(DuplicateEventRecord(e));
            e->Time = from;
            if (afterT) afterT->Events()->Add(DuplicateEventRecord(e));
          } else {
            e->Time = std::max(0, e->Time - G);
          }
          touched = true;
        }
      }
      if (touched) {
        ev->SortByTime();
        MarkTrackChanged(t);
      }
    }
  }
  if (tempo) {
    for (Integer i = FTempoList->Count() - 1; i >= 0; --i) {
      TEventRecord* e = FTempoList->Event(i);
      // Tempo events on the last tick are deleted too, whereas track events there are kept. With G
      // at 0 the later ones stay where they are.
      if (e->Time >= from && e->Time <= to) {
        FTempoList->Delete(i);
        delete e;
      } else if (e->Time > to && e->Time - G >= 0) {
        e->Time -= G;
      }
    }
  }
  if (markers) {
    DeleteMarkersInRange(from, to, FMarkers.get());
    if (G > 0) {
      const Integer last = FBars->Count() > 0 ? FBars->GetBar(FBars->Count() - 1)->EndTick : to;
      ShiftMarkers(to, last, -G, FMarkers.get());
    }
  }
  if (meterKeys) {
    // The bar list still describes the song before the deletion; the callers rebuild it
    // afterwards.
    const TBarRecord* b1 = BarAtTick(from, FBars.get());
    const TBarRecord* b2 = BarAtTick(to, FBars.get());
    const Integer first = b1 ? b1->BarNumber : 1, last = b2 ? b2->BarNumber : first;
    DeleteMeterKeysInRange(from, to, FMeterKeys.get(), this);
    if (G > 0)
      for (Integer i = 0; i < FMeterKeys->Count(); ++i) {
        TMeterKeyRecord* r = FMeterKeys->GetRecord(i);
        // Meter and key records move by whole bars. If the range touches bars 5 and 6, a record at
        // bar 7 moves down by 2 to bar 5.
        if (r->Bar > last) r->Bar -= last - first + 1;
      }
  }
  if (u) {
    if (tempo) CopyListItems(FTempoList.get(), u->AfterTempoList(), clEvents);
    if (markers) CopyListItems(FMarkers.get(), u->AfterMarkers(), clMarkers);
    if (meterKeys) CopyListItems(FMeterKeys.get(), u->AfterMeterKeys(), clMeterKeys);
    PushUndo(std::move(u));
  }
  FMeterKeys->EnsureFirstBar();
  FTempoList->SortByTime();
  RecalcTempoMap();
  SetBusy(false);
  // Tells whether any kind of data was chosen, not whether anything was found and deleted.
  return meterKeys || markers || tempo || tracks;
}

// The dialog works on a copy of the parameters, which replaces the stored ones only on OK.
bool TSequencer::DeleteSelectionCmd() {
  TSongEditParams p = FEditParams;
  if (!EditDialogs() || !EditDialogs()->DeleteOptions(p)) return false;
  FEditParams = p;
  bool done = false;
  if (BeginEdit()) {
    // Must come before the call below, whose track bounds are read from the selection. DeleteRange
    // takes every track numbered between those bounds without testing Selected itself.
    UpdateTrackSelection();
    done = DeleteRange(FLoopStart, FLoopEnd, p.DeleteMeterKeys, p.DeleteMarkers, p.DeleteTempos, p.DeleteEvents, true,
                       p.DeleteEmptySpace, FirstSelectedTrackNumber(), LastSelectedTrackNumber());
    RebuildBars(FBars.get(), FMeterKeys.get(), this);
    TracksChanged();
  }
  EndEdit();
  return done;
}
