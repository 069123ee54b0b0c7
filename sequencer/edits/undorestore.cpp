// Undo and redo: each snapshot type puts its before or after copies back.
#include <utility>
#include <vector>

#include "foundation/base/qnmessages.h"
#include "sequencer/edits/edithelpers.h"
#include "sequencer/edits/undo.h"

// ---- Shared steps ---------------------------------------------------------------

bool SameTrackSettings(const TSequencerTrack& a, const TSequencerTrack& b) {
  // Compares the same fields that ApplyTrackSettings writes. A setting added to one must be added
  // to the other, or a change to it would go unrecorded or would not be put back. The track number
  // and the events are left out on purpose of the match by number.
  return a.TrackType() == b.TrackType() && a.Name() == b.Name() && a.Port() == b.Port() && a.Bank() == b.Bank() &&
         a.Patch() == b.Patch() && a.Channel() == b.Channel() && a.Volume() == b.Volume() && a.Pan() == b.Pan() &&
         a.TransPose() == b.TransPose() && a.TimeAdd() == b.TimeAdd() && a.VelAdd() == b.VelAdd() &&
         a.DrumTrack() == b.DrumTrack() && a.Mute() == b.Mute() && a.Solo() == b.Solo() && a.InPort() == b.InPort() &&
         a.InChannel() == b.InChannel() && a.InOn() == b.InOn();
}

namespace {

// Copies the settings but neither the number nor the events, so the song track keeps its place and
// its contents.
void ApplyTrackSettings(TSequencerTrack* t, const TSequencerTrack* s) {
  t->SetTrackType(s->TrackType());
  t->SetName(s->Name());
  t->SetPort(s->Port());
  t->SetBank(s->Bank());
  t->SetPatch(s->Patch());
  t->SetChannel(s->Channel());
  t->SetVolume(s->Volume());
  t->SetPan(s->Pan());
  t->SetTransPose(s->TransPose());
  t->SetTimeAdd(s->TimeAdd());
  t->SetVelAdd(s->VelAdd());
  t->SetDrumTrack(s->DrumTrack());
  t->SetMute(s->Mute());
  t->SetSolo(s->Solo());
  t->SetInPort(s->InPort());
  t->SetInChannel(s->InChannel());
  t->SetInOn(s->InOn());
  t->FChanged = 1;
  t->LoadInstrumentNames();
}

// Matches tracks by number and skips those the song no longer has. The solo state is refreshed
// once after the loop, when the solo settings of all listed tracks are in place.
void RestoreTrackSettings(TSequencer* s, const TSequencerTracks* listed) {
  if (!listed) return;
  for (Integer i = 0; i < listed->Count(); ++i) {
    const TSequencerTrack* o = listed->GetTrack(i);
    if (TSequencerTrack* t = s->Tracks()->FindTrack(o->TrackNUmber())) ApplyTrackSettings(t, o);
  }
  s->RefreshSoloState();
}

}  // namespace

// Collects the differing pairs first and takes the snapshot only if there is one, because
// TakeUndoSnapshot marks the song modified. Tracks found on just one side are ignored.
std::unique_ptr<TUndoClipboard> TrackSettingsSnapshot(TSequencer* s, const TSequencerTracks* before) {
  if (!s || !before) return nullptr;
  std::vector<std::pair<const TSequencerTrack*, const TSequencerTrack*>> changed;
  for (Integer i = 0; i < before->Count(); ++i) {
    const TSequencerTrack* b = before->GetTrack(i);
    const TSequencerTrack* t = s->Tracks()->FindTrack(b->TrackNUmber());
    if (t && !SameTrackSettings(*b, *t)) changed.emplace_back(b, t);
  }
  if (changed.empty()) return nullptr;
  auto u = TakeUndoSnapshot("Track Settings", utTracks, s);
  for (auto& [b, t] : changed) {
    u->Tracks()->AddTrackCopy(b, false);
    u->AfterTracks()->AddTrackCopy(t, false);
  }
  return u;
}

// Returns the existing track unchanged if there is one; the header matters only for a new track.
// The copy may carry another number, so it is renumbered before the list is sorted. The change
// hook holds a plain pointer to the song's track list and so must not outlive it.
TSequencerTrack* EnsureSongTrack(TSequencer* s, Integer number, const TSequencerTrack* header) {
  TSequencerTracks* tracks = s->Tracks();
  if (TSequencerTrack* t = tracks->FindTrack(number)) return t;
  TSequencerTrack* t = header ? tracks->AddTrackCopy(header, false) : tracks->AddTrack(number);
  t->RenumberSilently(SmallInt(number));
  t->SetOnTrackChange([tracks](TSequencerTrack* x) { tracks->TrackChanged(x); });
  tracks->SortByNumber();
  tracks->RevalidateCurrent();
  return t;
}

void RemoveListedEvents(TSequencer* s, const TSequencerTracks* listed) {
  // The track list's own removal marks the tracks changed, which is what
  // rebuilds their note-offs.
  if (listed) s->Tracks()->RemoveEventsOfTracks(listed);
}

// Adds copies, so the snapshot keeps its own events for the next undo or redo. A listed track
// without events is skipped before EnsureSongTrack, otherwise a bare header would create an empty
// track in the song. The copies are added without regard to time, hence the sort.
void AddListedEvents(TSequencer* s, const TSequencerTracks* listed) {
  if (!listed) return;
  for (Integer i = 0; i < listed->Count(); ++i) {
    const TSequencerTrack* o = listed->GetTrack(i);
    if (o->Events()->Count() == 0) continue;
    TSequencerTrack* t = EnsureSongTrack(s, o->TrackNUmber(), o);
    CopyListItems(o->Events(), t->Events(), clEvents);
    t->Events()->SortByTime();
    MarkTrackChanged(t);
  }
}

// A missing source leaves the destination untouched instead of emptying it. The mode has to suit
// the kind of list, as clMarkers does for markers.
void ReplaceListItems(TList* dest, const TList* source, Integer mode) {
  if (!dest || !source) return;
  dest->Clear();
  CopyListItems(source, dest, mode);
}

// The end tick is excluded: with 480 and 960, an event at 480 or 959 goes and one at 960 stays.
// Deleted entries are set to null and packed away after the loop, so the indexes do not shift
// during the walk. A track without a hit is not marked changed.
void DeleteTrackRange(TSequencerTrack* t, Integer fromTick, Integer toTick) {
  TTrackEventList* ev = t->Events();
  bool any = false;
  for (Integer i = 0; i < ev->Count(); ++i) {
    TEventRecord* e = ev->Event(i);
    if (e->Time >= fromTick && e->Time < toTick) {
      delete e;
      ev->Put(i, nullptr);
      any = true;
    }
  }
  if (!any) return;
  ev->Pack();
  MarkTrackChanged(t);
}

// With a positive offset the time order holds without a sort, since the later events all move by
// the same amount and the earlier ones stay.
void ShiftSelectedFrom(TSequencer* s, Integer fromTick, Integer offset) {
  for (Integer i = 0; i < s->Tracks()->Count(); ++i) {
    TSequencerTrack* t = s->Tracks()->GetTrack(i);
    if (!t->Selected) continue;
    for (Integer j = 0; j < t->Events()->Count(); ++j) {
      TEventRecord* e = t->Events()->Event(j);
      if (e->Time >= fromTick) e->Time += offset;
    }
    MarkTrackChanged(t);
  }
}

// ---- Undo and redo ----------------------------------------------------------------

namespace {

// Null means the song has no matching event; callers then skip that one.
TEventRecord* FindEqual(TSequencerTrack* t, const TEventRecord* e, TSequencer* s) {
  Integer i = FindMatchingEvent(t->Events(), e, s);
  return i >= 0 ? t->Events()->Event(i) : nullptr;
}

// Removes the song track's events with Lo <= time < Hi (or <= Hi with
// Inclusive) that the test accepts.
template <typename Test>
void DeleteWhere(TSequencerTrack* t, Integer lo, Integer hi, bool inclusive, Test test) {
  TTrackEventList* ev = t->Events();
  for (Integer i = 0; i < ev->Count(); ++i) {
    TEventRecord* e = ev->Event(i);
    bool in = e->Time >= lo && (inclusive ? e->Time <= hi : e->Time < hi);
    if (in && test(e)) {
      delete e;
      ev->Put(i, nullptr);
    }
  }
  ev->Pack();
  // Marks the track even when nothing matched, because the callers add copies right afterwards and
  // do not mark it themselves.
  MarkTrackChanged(t);
}

// Walks backwards so that removing an entry does not shift the ones still to be visited.
void DeleteTempoWhere(TTempoList* list, Integer lo, Integer hi, bool inclusive) {
  for (Integer i = list->Count() - 1; i >= 0; --i) {
    TEventRecord* e = list->Event(i);
    if (e->Time >= lo && (inclusive ? e->Time <= hi : e->Time < hi)) {
      list->Delete(i);
      delete e;
    }
  }
}

// Tempo, markers and meter/keys as their has-flags say, from the before
// (undo) or after (redo) copies.
void ReplaceSongLists(TSequencer* s, const TUndoClipboard* u, bool before) {
  // A clear flag means the edit did not concern that list, so the song's own list stays as it is.
  if (u->HasTempo) {
    ReplaceListItems(s->TempoList(), before ? u->TempoList() : u->AfterTempoList(), clEvents);
    s->TempoList()->SortByTime();
  }
  if (u->HasMarkers) ReplaceListItems(s->Markers(), before ? u->Markers() : u->AfterMarkers(), clMarkers);
  if (u->HasMeterKeys) ReplaceListItems(s->MeterKeys(), before ? u->MeterKeys() : u->AfterMeterKeys(), clMeterKeys);
}

// The pasted range: the repetitions times the clipboard range from the
// left locator, on the pasted tracks.
void DeletePastedRange(TSequencer* s, const TUndoClipboard* u) {
  // This type reuses snapshot fields: ShiftDownTIme is the repeat count, and CtrlNum to CtrlType
  // are the first and last track number. With RangeMin 0, RangeMax 1920, one repetition and the
  // locator at 3840, the end is 5760, which DeleteTrackRange excludes. The locator must already be
  // restored from the snapshot.
  const Integer from = s->LoopStart();
  const Integer to = from + u->ShiftDownTIme() * (u->RangeMax() - u->RangeMin() + 1) - 1;
  for (Integer n = u->CtrlNum(); n <= u->CtrlType(); ++n)
    if (TSequencerTrack* t = s->Tracks()->FindTrack(n)) DeleteTrackRange(t, from, to);
}

void DeleteSelectedRange(TSequencer* s, Integer from, Integer to) {
  for (Integer i = 0; i < s->Tracks()->Count(); ++i) {
    TSequencerTrack* t = s->Tracks()->GetTrack(i);
    if (t->Selected) DeleteTrackRange(t, from, to);
  }
}

}  // namespace

// Undo applies the current snapshot and then steps down, while Redo steps up first and then
// applies. With index 2, Undo works on snapshot 2 and leaves index 1; Redo returns to 2 and
// applies that same snapshot. Swapping either order would apply the neighbour.
bool TSequencer::Undo() {
  if (!FUndoList->CanUndo()) return false;
  UndoRedo(true);
  FUndoList->SetIndex(FUndoList->Index() - 1);
  return true;
}

bool TSequencer::Redo() {
  if (!FUndoList->CanRedo()) return false;
  FUndoList->SetIndex(FUndoList->Index() + 1);
  UndoRedo(false);
  return true;
}

// Applies the snapshot at the current index in the given direction and does not move the index.
// The switch changes the song's lists according to the type, and the steps after it bring the
// derived data up to date for all types alike.
void TSequencer::UndoRedo(bool undo) {
  TUndoClipboard* u = FUndoList->GetItem(FUndoList->Index());
  if (!u) return;
  SetBusy(true, undo ? "Undo ..." : "Redo ...");
  // Comes before everything else because the cases below rely on the restored locators and track
  // selection, and because it raises a track number below 1 to 1 before the lookup.
  RestoreSelection(u, this);
  UpdateTrackSelection();
  TSequencerTrack* track = FTracks->FindTrack(u->Track());
  const TSequencerTracks* before = u->Tracks();
  const TSequencerTracks* after = u->AfterTracks();
  // Gives null for a missing list as well as for one without tracks, so one test covers pruned and
  // empty snapshots.
  auto firstOf = [](const TSequencerTracks* l) -> const TTrackEventList* {
    return l && l->Count() > 0 ? l->GetTrack(0)->Events() : nullptr;
  };

  switch (u->UndoType()) {
    case utNoteModify:
      // The single-event types act on the snapshot's track, whatever number
      // its list track carries.
      if (track && firstOf(before) && firstOf(after)) {
        // The two lists are paired by position: event j of the state now in the song is looked up
        // and overwritten with event j of the other state. Both must therefore keep the same
        // order. The sort follows because the overwritten times may differ.
        const TTrackEventList* find = undo ? firstOf(after) : firstOf(before);
        const TTrackEventList* with = undo ? firstOf(before) : firstOf(after);
        for (Integer j = 0; j < find->Count() && j < with->Count(); ++j)
          if (TEventRecord* e = FindEqual(track, find->Event(j), this)) CopyEventRecord(with->Event(j), e);
        track->Events()->SortByTime();
        MarkTrackChanged(track);
      }
      break;
    case utNoteInsert:
      // The before list holds the inserted notes, and the after list is not read. Redo inserts
      // duplicates, so the snapshot keeps its own records, and puts each at the index found for
      // its time instead of sorting afterwards.
      if (track && firstOf(before)) {
        if (undo) {
          RemoveEvents(track->Events(), firstOf(before), this);
        } else {
          for (Integer j = 0; j < firstOf(before)->Count(); ++j) {
            const TEventRecord* e = firstOf(before)->Event(j);
            track->Events()->Insert(FindEventInsertIndex(track->Events(), e->Time, this), DuplicateEventRecord(e));
          }
        }
        MarkTrackChanged(track);
      }
      break;
    case utEventDelete:
      // The mirror image of an insert: the before list holds the deleted events, which undo adds
      // and redo removes.
      if (track && firstOf(before)) {
        if (undo) {
          CopyListItems(firstOf(before), track->Events(), clEvents);
          track->Events()->SortByTime();
        } else {
          RemoveEvents(track->Events(), firstOf(before), this);
        }
        MarkTrackChanged(track);
      }
      break;
    case utEraseNotes:
      if (track) {
        // Removes every note-on from RangeMin to RangeMax, both included, in either direction. The
        // lists must therefore hold all the notes of the range for their side, not just those the
        // edit touched.
        DeleteWhere(track, u->RangeMin(), u->RangeMax(), true, [](TEventRecord* e) { return e->Kind == ekNoteOn; });
        if (const TTrackEventList* l = undo ? firstOf(before) : firstOf(after)) {
          CopyListItems(l, track->Events(), clEvents);
          track->Events()->SortByTime();
        }
      }
      break;
    case utCtrlDraw:
      if (track) {
        // Here CtrlType is compared with the event kind and CtrlNum with its first data value, so
        // other controllers in the range stay.
        const Integer kind = u->CtrlType(), number = u->CtrlNum();
        DeleteWhere(track, u->RangeMin(), u->RangeMax(), !undo,
                    [&](TEventRecord* e) { return e->Kind == kind && e->Data1 == number; });
        if (const TTrackEventList* l = undo ? firstOf(before) : firstOf(after)) {
          CopyListItems(l, track->Events(), clEvents);
          track->Events()->SortByTime();
        }
      }
      break;
    case utTempoDraw:
      // The list is tested before anything is deleted, so a snapshot without tempo copies leaves
      // the song's tempo alone.
      if (const TTempoList* l = undo ? u->TempoList() : u->AfterTempoList()) {
        DeleteTempoWhere(FTempoList.get(), u->RangeMin(), u->RangeMax(), !undo);
        CopyListItems(l, FTempoList.get(), clEvents);
        FTempoList->SortByTime();
      }
      break;
    case utPaste:
    case utPasteToTrack:
      // Both directions clear the pasted range first. Undo then adds what was there before the
      // paste, redo what the paste left.
      if (u->HasEvents) DeletePastedRange(this, u);
      if (undo) {
        if (u->HasEvents) AddListedEvents(this, before);
        ReplaceSongLists(this, u, true);
      } else {
        if (u->HasEvents) AddListedEvents(this, after);
        ReplaceSongLists(this, u, false);
      }
      break;
    case utCut:
      // The before list holds the cut events and serves both directions; only the tempo, marker
      // and meter/key lists have a separate after state.
      if (undo) {
        AddListedEvents(this, before);
        ReplaceSongLists(this, u, true);
      } else {
        RemoveListedEvents(this, before);
        ReplaceSongLists(this, u, false);
      }
      break;
    case utDelete: {
      const Integer gap = u->ShiftDownTIme();
      if (undo) {
        if (u->HasEvents) {
          // The events a closed gap moved onto the range start go first,
          // then the gap opens again and the deleted ones come back.
          RemoveListedEvents(this, after);
          // Must run before the deleted events return, as they lie at or after the range start and
          // would be moved too. With a range from 960 to 1920 and a gap of 960, an event now at
          // 1000 goes back to 1960, and the deleted one at 1000 then returns to its place.
          if (gap != 0) ShiftSelectedFrom(this, FLoopStart, gap);
          AddListedEvents(this, before);
        }
        ReplaceSongLists(this, u, true);
      } else {
        // Redo runs the song's own DeleteRange again instead of removing copies, so it depends on
        // the restored locators and track selection. The gap is passed on only as closed or not.
        if (u->HasEvents) DeleteRange(FLoopStart, FLoopEnd, false, false, false, true, false, gap != 0,
                                      FirstSelectedTrackNumber(), LastSelectedTrackNumber());
        ReplaceSongLists(this, u, false);
      }
      FTracks->SortChangedTracks();
      break;
    }
    case utTrackDelete:
      if (undo) {
        if (before && before->Count() > 0) {
          // The slot is opened first, so the returning track does not share its number with the
          // one that moved into its place.
          ShiftTrackNumbers(u->Track());
          TSequencerTrack* t = FTracks->AddTrackCopy(before->GetTrack(0), true);
          t->RenumberSilently(u->Track());
          t->SetOnTrackChange([this](TSequencerTrack* x) { FTracks->TrackChanged(x); });
          FTracks->SortByNumber();
          FTracks->RevalidateCurrent();
        }
      } else if (FTracks->DeleteTrack(u->Track())) {
        // Closes the hole in the numbering: after track 3 is deleted, tracks 4 and 5 become 3 and
        // 4.
        for (Integer i = 0; i < FTracks->Count(); ++i) {
          TSequencerTrack* o = FTracks->GetTrack(i);
          if (o->TrackNUmber() > u->Track()) o->RenumberSilently(SmallInt(o->TrackNUmber() - 1));
        }
        FTracks->RevalidateCurrent();
      }
      break;
    case utTrackCopy:
      if (undo) {
        // The destination goes in any case. If it existed before the copy, its old state returns
        // from the before list under the destination's number.
        FTracks->DeleteTrack(u->DestTrack());
        if (!u->DestCreated() && before && before->Count() > 0) {
          TSequencerTrack* t = FTracks->AddTrackCopy(before->GetTrack(0), true);
          t->RenumberSilently(u->DestTrack());
          t->SetOnTrackChange([this](TSequencerTrack* x) { FTracks->TrackChanged(x); });
          FTracks->SortByNumber();
        }
        FTracks->RevalidateCurrent();
        if (FTracks->FindTrack(u->Track())) FTracks->SetCurrentTrack(u->Track());
      } else {
        // Copies from the song's source track as it is now, not from the snapshot; stepping
        // through the history in order is what brings the source to the right state.
        CopyTrackTo(u->Track(), u->DestTrack());
      }
      break;
    case utTrackInsert:
      // An insert into an empty row opened no slot (ShiftDownTIme 0): its
      // undo must not renumber the tracks above it.
      if (undo) {
        if (FTracks->DeleteTrack(u->Track()) && u->ShiftDownTIme() != 0) {
          for (Integer i = 0; i < FTracks->Count(); ++i) {
            TSequencerTrack* o = FTracks->GetTrack(i);
            if (o->TrackNUmber() > u->Track()) o->RenumberSilently(SmallInt(o->TrackNUmber() - 1));
          }
        }
        FTracks->RevalidateCurrent();
      } else {
        // Opens the slot before adding, so two tracks never carry the same number here.
        if (u->ShiftDownTIme() != 0) ShiftTrackNumbers(u->Track());
        FTracks->AddTrack(u->Track());
        FTracks->SetCurrentTrack(u->Track());
      }
      break;
    case utNoteFormat:
      // Clears the whole locator range on the selected tracks in both directions, so each list has
      // to hold all events of that range, including those the edit left unchanged.
      DeleteSelectedRange(this, FLoopStart, FLoopEnd);
      AddListedEvents(this, undo ? before : after);
      break;
    case utThinData:
      // Thinning takes events away and adds none, so the before list of removed events is enough
      // for both directions.
      if (undo)
        AddListedEvents(this, before);
      else
        RemoveListedEvents(this, before);
      break;
    case utTimeShift:
      if (u->HasEvents) {
        // Removal comes first, so that it cannot match an event that has just been put back.
        RemoveListedEvents(this, undo ? after : before);
        AddListedEvents(this, undo ? before : after);
      }
      ReplaceSongLists(this, u, undo);
      break;
    case utRecord:
    case utWriteControllers:
      // The reverse of a cut: the before list holds what the edit added, so undo removes it and
      // redo adds it.
      if (undo)
        RemoveListedEvents(this, before);
      else
        AddListedEvents(this, before);
      break;
    case utTracks:
      // Only settings are written here, and has-flags are not consulted.
      RestoreTrackSettings(this, undo ? before : after);
      break;
    case utMarkers:
      ReplaceSongLists(this, u, undo);
      break;
    case utNoteDelete:
    case utEvents:
      break;  // no operation takes these; only the index moves
    default:  // the range edits: scale velocity .. format durations
      // These edits store the affected events in both states, so one state is exchanged for the
      // other; as above, the old one is removed before the new one is added.
      RemoveListedEvents(this, undo ? after : before);
      AddListedEvents(this, undo ? before : after);
      break;
  }
  // Every type passes through these steps, since the cases change only the source lists. The
  // changed tracks are sorted before the note-offs are rebuilt, and the bars are rebuilt from the
  // meter/keys that may just have been replaced. A new case must therefore not return early, which
  // would also leave the busy state on.
  FTracks->SortChangedTracks();
  RecalcTempoMap();
  RebuildBars(FBars.get(), FMeterKeys.get(), this);
  RebuildNoteOffs();
  TracksChanged();
  SetBusy(false);
}
