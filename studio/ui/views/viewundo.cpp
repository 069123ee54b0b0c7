/*
 * Records an editing gesture as one undo step. A Begin method copies the state before the gesture
 * into a snapshot and pushes it on the song's undo list; EndNote or EndRange adds the state after
 * it, and DropWhenUnchanged takes the step out again when both copies are equal. The End methods
 * rely on the song, track, range and shape that Begin stored, so Begin has to run first.
 */
#include "studio/ui/views/viewundo.h"

#include <limits>

#include "sequencer/song/sequencer.h"

// For the listed kinds the number picks the lane: controller 7 gives 7. Any other kind gives 0
// whatever Number was, and CopyLane then matches only events whose Data1 is 0.
Integer LaneData1(Byte Kind, Integer Number) {
  return Kind == ekRPN || Kind == ekNRPN || Kind == ekController || Kind == ekProgramChange ? Number : 0;
}

namespace {

// Works on the first track of a snapshot list, adding it when the list is empty, so repeated calls
// for one list return the same track. A null list gives null.
TSequencerTrack* SnapshotTrack(TSequencerTracks* Tracks, Integer Number) {
  if (!Tracks) return nullptr;
  if (Tracks->Count() == 0) Tracks->AddTrack(Number);
  TSequencerTrack* T = Tracks->GetTrack(0);
  T->RenumberSilently(SmallInt(Number));
  return T;
}

// Copies of the lane's events (kind and data1) of the list in [From, To].
void CopyLane(const TCustomEventList* From, TCustomEventList* To, Byte Kind, Integer Data1, Integer First,
              Integer Last) {
  for (Integer I = 0; I < From->Count(); ++I) {
    const TEventRecord* E = From->Event(I);
    if (E->Kind == Kind && E->Data1 == Data1 && E->Time >= First && E->Time <= Last)
      To->Add(DuplicateEventRecord(E));
  }
}

// Compares position by position, so equal events in another order count as different and both
// lists must be sorted first. Two null lists are equal; one null list is not.
bool SameEvents(const TCustomEventList* A, const TCustomEventList* B) {
  if (!A || !B) return A == B;
  if (A->Count() != B->Count()) return false;
  for (Integer I = 0; I < A->Count(); ++I) {
    const TEventRecord *X = A->Event(I), *Y = B->Event(I);
    if (X->Kind != Y->Kind || X->Time != Y->Time || X->Data1 != Y->Data1 || X->Data2 != Y->Data2 ||
        X->Duration != Y->Duration)
      return false;
  }
  return true;
}

}  // namespace

// Hands the snapshot over to the undo list and keeps a plain pointer, through which the End method
// fills in the after side. FSequencer must be set by then.
void TGestureSnapshot::Push(std::unique_ptr<TUndoClipboard> Snapshot) {
  FSnapshot = FSequencer->UndoList()->Push(std::move(Snapshot));
}

void TGestureSnapshot::BeginNote(TSequencer* Sequencer, const std::string& Description, TUndoType Type,
                                 TSequencerTrack* Track, const TEventRecord& Note) {
  FSequencer = Sequencer;
  // Qualified because the parameter Note hides the shape of the same name.
  FShape = TGestureSnapshot::Note;
  FTrack = Track->TrackNUmber();
  Sequencer->UndoList()->DiscardRedo();
  auto S = TakeUndoSnapshot(Description, Type, Sequencer);
  S->SetTrack(SmallInt(FTrack));
  S->HasEvents = true;
  // The before side is the note as the caller passes it, not looked up in the track; the after
  // track stays empty until EndNote.
  SnapshotTrack(S->Tracks(), FTrack)->Events()->Add(DuplicateEventRecord(&Note));
  SnapshotTrack(S->AfterTracks(), FTrack);
  Push(std::move(S));
}

void TGestureSnapshot::BeginNotes(TSequencer* Sequencer, const std::string& Description, TSequencerTrack* Track,
                                  Integer From, Integer To) {
  FSequencer = Sequencer;
  FShape = Notes;
  FTrack = Track->TrackNUmber();
  FKind = ekNoteOn;
  FFrom = From;
  FTo = To;
  Sequencer->UndoList()->DiscardRedo();
  auto S = TakeUndoSnapshot(Description, utEraseNotes, Sequencer);
  S->SetTrack(SmallInt(FTrack));
  S->SetRangeMin(From);
  S->SetRangeMax(To);
  S->HasEvents = true;
  // EndRange repeats this copy with the same bounds, so both sides cover the same stretch of the
  // track.
  CopyEventsOfKind(Track->Events(), SnapshotTrack(S->Tracks(), FTrack)->Events(), From, Sequencer, ekNoteOn, To);
  SnapshotTrack(S->AfterTracks(), FTrack);
  Push(std::move(S));
}

void TGestureSnapshot::BeginLane(TSequencer* Sequencer, const std::string& Description, TSequencerTrack* Track,
                                 Byte Kind, Integer Number, Integer From, Integer To) {
  FSequencer = Sequencer;
  FShape = Lane;
  FTrack = Track->TrackNUmber();
  FKind = Kind;
  FNumber = LaneData1(Kind, Number);
  FFrom = From;
  FTo = To;
  Sequencer->UndoList()->DiscardRedo();
  auto S = TakeUndoSnapshot(Description, utCtrlDraw, Sequencer);
  S->SetTrack(SmallInt(FTrack));
  S->SetRangeMin(From);
  S->SetRangeMax(To);
  S->SetCtrlNum(FNumber);
  S->SetCtrlType(Kind);
  S->HasEvents = true;
  // Undo takes the lane out of [RangeMin, RangeMax) and redo out of
  // [RangeMin, RangeMax]: the before copy ends a tick short of the after
  // copy, so that an event on RangeMax is neither doubled nor lost.
  CopyLane(Track->Events(), SnapshotTrack(S->Tracks(), FTrack)->Events(), Kind, FNumber, From, To - 1);
  SnapshotTrack(S->AfterTracks(), FTrack);
  Push(std::move(S));
}

void TGestureSnapshot::BeginTempo(TSequencer* Sequencer, const std::string& Description) {
  FSequencer = Sequencer;
  FShape = Tempo;
  // The whole tempo list: it is short, and a ramp may write beyond the
  // visible range.
  FFrom = 0;
  // One below the largest Integer, so that adding 1 to the bound still fits.
  FTo = std::numeric_limits<Integer>::max() - 1;
  Sequencer->UndoList()->DiscardRedo();
  auto S = TakeUndoSnapshot(Description, utTempoDraw, Sequencer);
  S->SetRangeMin(FFrom);
  S->SetRangeMax(FTo);
  S->SetCtrlNum(0);
  S->SetCtrlType(0);
  S->SetTrack(0);
  S->HasTempo = true;
  S->MakeBothLists(false, true, false, false);
  CopyListItems(Sequencer->TempoList(), S->TempoList(), clEvents);
  Push(std::move(S));
}

// Acts only on a gesture opened by BeginNote. A note dragged from tick 480 to 600 and back leaves
// equal copies, and the step disappears.
void TGestureSnapshot::EndNote(const TEventRecord& Note) {
  if (!FSnapshot || FShape != TGestureSnapshot::Note) return;
  if (TSequencerTracks* After = FSnapshot->AfterTracks())
    SnapshotTrack(After, FTrack)->Events()->Add(DuplicateEventRecord(&Note));
  DropWhenUnchanged();
}

void TGestureSnapshot::EndRange() {
  if (!FSnapshot) return;
  if (FShape == Tempo) {
    CopyListItems(FSequencer->TempoList(), FSnapshot->AfterTempoList(), clEvents);
  } else if (FShape == Notes || FShape == Lane) {
    // Looked up again by number, not kept as a pointer from Begin: if the track has gone
    // meanwhile, the result is null and the after copy stays empty.
    TSequencerTrack* Song = FSequencer->Tracks()->FindTrack(FTrack);
    TSequencerTrack* After = SnapshotTrack(FSnapshot->AfterTracks(), FTrack);
    if (Song && After) {
      if (FShape == Notes)
        CopyEventsOfKind(Song->Events(), After->Events(), FFrom, FSequencer, ekNoteOn, FTo);
      else
        CopyLane(Song->Events(), After->Events(), FKind, FNumber, FFrom, FTo);
    }
  }
  DropWhenUnchanged();
}

void TGestureSnapshot::DropWhenUnchanged() {
  bool Same;
  if (FShape == Tempo) {
    // Sorting is done on local copies, so the snapshot's own tempo lists keep their order; the
    // track lists below are sorted in place.
    TTempoList Before(FSequencer), After(FSequencer);
    CopyListItems(FSnapshot->TempoList(), &Before, clEvents);
    CopyListItems(FSnapshot->AfterTempoList(), &After, clEvents);
    Before.SortByTime();
    After.SortByTime();
    Same = SameEvents(&Before, &After);
  } else {
    TSequencerTrack* B = SnapshotTrack(FSnapshot->Tracks(), FTrack);
    TSequencerTrack* A = SnapshotTrack(FSnapshot->AfterTracks(), FTrack);
    B->Events()->SortByTime();
    A->Events()->SortByTime();
    // The before copy of a lane ends at FTo - 1 and the after copy at FTo, so events on FTo are
    // left out here. With FTo at 960, an untouched event on tick 960 would otherwise look like a
    // change.
    TEventList Compared(FSequencer);
    for (Integer I = 0; I < A->Events()->Count(); ++I)
      if (FShape != Lane || A->Events()->Event(I)->Time < FTo)
        Compared.Add(DuplicateEventRecord(A->Events()->Event(I)));
    Same = SameEvents(B->Events(), &Compared);
  }
  if (!Same) return;
  // Nothing changed: the step is taken back out of the history.
  TUndoList* L = FSequencer->UndoList();
  // Only a snapshot that is still the current step is removed. At index 2 the index goes back to
  // 1, and DiscardRedo then drops the step above it.
  if (L->Index() >= 0 && L->GetItem(L->Index()) == FSnapshot) {
    L->SetIndex(L->Index() - 1);
    L->DiscardRedo();
  }
  // The snapshot may be gone by now; with null, a further End call returns at once.
  FSnapshot = nullptr;
}
