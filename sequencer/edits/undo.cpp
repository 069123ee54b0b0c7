/*
 * Keeps the song clipboard and the undo history, and builds the snapshots the history stores.
 * TakeUndoSnapshot records the selection and makes the before and after lists an edit type needs;
 * once filled, the snapshot goes to TUndoList::Push, which takes ownership. The history index
 * marks the snapshot to undo next, and whatever lies above it is the redo branch, dropped by the
 * next Push. A list that was freed or never made is a null pointer, so code that reads a snapshot
 * must test for it. The has-flags decide what PruneSnapshotLists keeps, so they have to be right
 * before it runs.
 */
#include "sequencer/edits/undo.h"

#include <algorithm>

#include "sequencer/song/sequencer.h"

// ---- Clipboard ----------------------------------------------------------------

TAudioClipboard::TAudioClipboard() { MakeLists(true, true, true, true); }

// The calls name their class because a virtual call inside a destructor does not reach a derived
// override anyway. A derived class releases its own lists in its own destructor, which runs before
// this one.
TAudioClipboard::~TAudioClipboard() {
  TAudioClipboard::Clear();
  TAudioClipboard::FreeSTuff();
}

// Makes a list only where the pointer is null, so an existing list keeps its contents. A false
// argument leaves that list as it is; it does not free it.
void TAudioClipboard::MakeLists(bool tracks, bool tempo, bool markers, bool meterKeys) {
  if (tracks && !FTracks) FTracks = std::make_unique<TSequencerTracks>(nullptr);
  if (tempo && !FTempoList) FTempoList = std::make_unique<TTempoList>(nullptr);
  if (markers && !FMarkers) FMarkers = std::make_unique<TMarkers>(nullptr);
  if (meterKeys && !FMeterKeys) FMeterKeys = std::make_unique<TMeterKeys>(nullptr);
}

void TAudioClipboard::Clear() {
  if (FTracks) FTracks->Clear();
  if (FTempoList) FTempoList->Clear();
  if (FMarkers) FMarkers->Clear();
  if (FMeterKeys) FMeterKeys->Clear();
}

void TAudioClipboard::FreeSTuff() {
  FTracks.reset();
  FTempoList.reset();
  FMarkers.reset();
  FMeterKeys.reset();
}

bool TAudioClipboard::HaveData() const {
  if (FTempoList && FTempoList->Count() > 0) return true;
  if (FMarkers && FMarkers->Count() > 0) return true;
  if (FMeterKeys && FMeterKeys->Count() > 0) return true;
  // Track headers alone do not count as data: three copied tracks without events still give false.
  if (FTracks)
    for (Integer i = 0; i < FTracks->Count(); ++i)
      if (FTracks->GetTrack(i)->Events()->Count() > 0) return true;
  return false;
}

bool TAudioClipboard::HaveNotes() const { return FTracks && TracksHaveNotes(FTracks.get()); }

void TAudioClipboard::TakeRange(TSequencer* s) {
  // The lists may have been freed one by one since the last use, and FTracks is used below without
  // a test, so the missing ones are made again first.
  MakeLists(true, true, true, true);
  Clear();
  if (!s) return;
  FLoopStart = s->LoopStart();
  FLoopEnd = s->LoopEnd();
  FSelTop = SmallInt(s->SelTop());
  FSelBottom = SmallInt(s->SelBottom());
  FTPQN = SmallInt(s->TPQN());
  FLeftBar = SmallInt(s->LeftBar());
  FRightBar = SmallInt(s->RightBar());
  FTracks->CopyTracksFrom(s->Tracks(), true, false);
  HasTempo = HasMarkers = HasMeterKeys = HasEvents = false;
}

TAudioClipboard* SongClipboard() {
  // Made on first use and freed when the program ends.
  static TAudioClipboard clipboard;
  return &clipboard;
}

// ---- Snapshot -------------------------------------------------------------------

TUndoClipboard::TUndoClipboard() = default;

TUndoClipboard::~TUndoClipboard() {
  TUndoClipboard::Clear();
  TUndoClipboard::FreeSTuff();
}

void TUndoClipboard::Clear() {
  TAudioClipboard::Clear();
  if (FAfterTracks) FAfterTracks->Clear();
  if (FAfterTempoList) FAfterTempoList->Clear();
  if (FAfterMarkers) FAfterMarkers->Clear();
  if (FAfterMeterKeys) FAfterMeterKeys->Clear();
}

void TUndoClipboard::FreeSTuff() {
  TAudioClipboard::FreeSTuff();
  FAfterTracks.reset();
  FAfterTempoList.reset();
  FAfterMarkers.reset();
  FAfterMeterKeys.reset();
}

void TUndoClipboard::MakeBothLists(bool tracks, bool tempo, bool markers, bool meterKeys) {
  MakeLists(tracks, tempo, markers, meterKeys);
  if (tracks && !FAfterTracks) FAfterTracks = std::make_unique<TSequencerTracks>(nullptr);
  if (tempo && !FAfterTempoList) FAfterTempoList = std::make_unique<TTempoList>(nullptr);
  if (markers && !FAfterMarkers) FAfterMarkers = std::make_unique<TMarkers>(nullptr);
  if (meterKeys && !FAfterMeterKeys) FAfterMeterKeys = std::make_unique<TMeterKeys>(nullptr);
}

// ---- History --------------------------------------------------------------------

TUndoList::~TUndoList() { Clear(); }

// Gives null for an index outside the list, including the -1 that stands for nothing to undo. The
// history keeps ownership of the returned snapshot.
TUndoClipboard* TUndoList::GetItem(Integer index) const {
  if (index < 0 || index >= Count()) return nullptr;
  return FItems[size_t(index)].get();
}

// With an empty history both bounds are -1, so the index can only become -1.
void TUndoList::SetIndex(Integer index) { FIndex = SmallInt(std::clamp<Integer>(index, -1, Count() - 1)); }

void TUndoList::SetMaxDepth(Integer depth) {
  FMaxDepth = std::max<Integer>(1, depth);
  TrimToLimit();
}

// The redo branch must go before the append, or stale snapshots would lie below the new one. With
// 5 snapshots and index 2, numbers 3 and 4 are freed and the new one becomes number 3 with index
// 3. The returned pointer survives the trimming, since that removes from the front and the depth
// is at least 1.
TUndoClipboard* TUndoList::Push(std::unique_ptr<TUndoClipboard> snapshot) {
  if (!snapshot) return nullptr;
  DiscardRedo();
  FItems.push_back(std::move(snapshot));
  TUndoClipboard* pushed = FItems.back().get();
  FIndex = SmallInt(Count() - 1);
  TrimToLimit();
  return pushed;
}

// Takes the bounds in either order and clips them to the list. With 6 snapshots and index 5,
// DeleteRange(3, 1) erases 1 to 3 and the index becomes 2; an index of 2 would have become 0. An
// index below the range, -1 included, stays.
void TUndoList::DeleteRange(Integer from, Integer to) {
  Integer hi = std::min(std::max(from, to), Count() - 1);
  Integer lo = std::max<Integer>(std::min(from, to), 0);
  if (hi < lo) return;
  FItems.erase(FItems.begin() + lo, FItems.begin() + hi + 1);
  // The index keeps pointing at the same snapshot when it lay above the
  // removed ones, and at the one before them when it lay inside.
  if (FIndex > hi)
    FIndex = SmallInt(FIndex - (hi - lo + 1));
  else if (FIndex >= lo)
    FIndex = SmallInt(lo - 1);
}

void TUndoList::DiscardRedo() {
  if (FIndex + 1 < Count()) DeleteRange(Count() - 1, FIndex + 1);
}

// Each removal at the front moves the rest down by one, so the index follows to stay on the same
// snapshot. If the index was 0, its snapshot is the one removed and it becomes -1.
void TUndoList::TrimToLimit() {
  while (Count() > FMaxDepth) {
    FItems.erase(FItems.begin());
    if (FIndex >= 0) --FIndex;
  }
}

void TUndoList::Clear() {
  FItems.clear();
  FIndex = -1;
}

// ---- Taking a snapshot ----------------------------------------------------------

namespace {

void HeaderCopies(TSequencerTracks* into, const TSequencerTracks* from, bool selectedOnly) {
  if (into && from) into->CopyTracksFrom(from, selectedOnly, false);
}

}  // namespace

std::unique_ptr<TUndoClipboard> TakeUndoSnapshot(const std::string& description, TUndoType undoType,
                                                 TSequencer* s) {
  auto u = std::make_unique<TUndoClipboard>();
  // The constructor made the before lists; the type says which it keeps.
  u->FreeSTuff();
  u->SetDescription(description);
  u->SetUndoType(undoType);
  // Without a song the result has a description and type but no lists, and its selection fields
  // keep their defaults.
  if (!s) return u;
  s->SetBusy(true, "Preparing Undo Data ...");
  s->SetModified(true);
  u->SetLoopStart(s->LoopStart());
  u->SetLoopEnd(s->LoopEnd());
  u->SetSelTop(SmallInt(s->SelTop()));
  u->SetSelBottom(SmallInt(s->SelBottom()));
  u->SetLeftBar(SmallInt(s->LeftBar()));
  u->SetRightBar(SmallInt(s->RightBar()));
  u->SetTPQN(SmallInt(s->TPQN()));
  TSequencerTracks* tracks = s->Tracks();
  // A song without a current track edits track 1; a snapshot never adds a
  // track to the song on its own.
  if (!tracks->CurrentTrack() && tracks->FindTrack(1)) tracks->SetCurrentTrack(1);
  u->SetTrack(SmallInt(tracks->CurrentTrack() ? tracks->CurrentTrackNumber() : 1));

  // Gives both sides one track at position 0, which is where UndoRedo looks for the events of the
  // single-track types.
  auto oneEmptyTrack = [&] {
    u->Tracks()->AddTrack(u->Track());
    u->AfterTracks()->AddTrack(u->Track());
  };
  switch (undoType) {
    case utNoteModify:
    case utNoteInsert:
    case utEventDelete:
    case utEraseNotes:
    case utCtrlDraw:
      u->MakeBothLists(true, false, false, false);
      oneEmptyTrack();
      u->HasEvents = true;
      break;
    // HasEvents stays clear here, and UndoRedo leaves the events alone for a paste unless it is
    // set.
    case utPasteToTrack:
      u->MakeBothLists(true, true, true, true);
      oneEmptyTrack();
      break;
    case utTempoDraw:
      u->MakeBothLists(false, true, false, false);
      break;
    // The headers come from the clipboard and not from the song, because the pasted tracks are the
    // clipboard's.
    case utPaste:
      u->MakeBothLists(true, true, true, true);
      HeaderCopies(u->Tracks(), SongClipboard()->Tracks(), false);
      HeaderCopies(u->AfterTracks(), SongClipboard()->Tracks(), false);
      u->HasEvents = true;
      break;
    case utCut:
    case utDelete:
    case utTimeShift:
      u->MakeBothLists(true, true, true, true);
      HeaderCopies(u->Tracks(), tracks, true);
      HeaderCopies(u->AfterTracks(), tracks, true);
      u->HasEvents = true;
      break;
    // Only the before side gets headers: for a recording UndoRedo reads that side in both
    // directions, removing its events on undo and adding them on redo.
    case utRecord:
      u->MakeBothLists(true, true, false, false);
      HeaderCopies(u->Tracks(), tracks, false);
      u->HasEvents = true;
      break;
    case utWriteControllers:
      u->MakeBothLists(true, false, false, false);
      u->HasEvents = true;
      break;
    case utMarkers:
      u->MakeBothLists(false, false, true, false);
      u->HasMarkers = true;
      break;
    // These types start with empty track lists and HasEvents clear, so pruning them in this state
    // would free the lists.
    case utNoteDelete:
    case utTrackDelete:
    case utTrackCopy:
    case utTrackInsert:
    case utEvents:
    case utTracks:
    case utNoteFormat:
      u->MakeBothLists(true, false, false, false);
      break;
    default:  // utThinData .. utFormatDurations
      u->MakeBothLists(true, false, false, false);
      HeaderCopies(u->Tracks(), tracks, true);
      HeaderCopies(u->AfterTracks(), tracks, true);
      u->HasEvents = true;
      break;
  }
  s->SetBusy(false);
  return u;
}

// Markers are compared position by position on tick and name, and differing counts settle the
// matter before any item is read. The comparison comes before TakeUndoSnapshot because that call
// marks the song modified, which an edit without effect must not do.
std::unique_ptr<TUndoClipboard> MarkersSnapshot(TSequencer* s, const TMarkers* before) {
  if (!s || !before) return nullptr;
  const TMarkers* now = s->Markers();
  bool same = now->Count() == before->Count();
  for (Integer i = 0; same && i < now->Count(); ++i)
    same = now->GetMarker(i)->Tick == before->GetMarker(i)->Tick && now->GetMarker(i)->Name == before->GetMarker(i)->Name;
  if (same) return nullptr;
  auto u = TakeUndoSnapshot("Markers", utMarkers, s);
  CopyListItems(before, u->Markers(), clMarkers);
  CopyListItems(now, u->AfterMarkers(), clMarkers);
  return u;
}

void PruneSnapshotLists(TUndoClipboard* u) {
  if (!u) return;
  if (!u->HasEvents) u->FreeTracks(), u->FreeAfterTracks();
  if (!u->HasTempo) u->FreeTempoList(), u->FreeAfterTempoList();
  if (!u->HasMarkers) u->FreeMarkers(), u->FreeAfterMarkers();
  if (!u->HasMeterKeys) u->FreeMeterKeys(), u->FreeAfterMeterKeys();
}

void RestoreSelection(TUndoClipboard* u, TSequencer* s) {
  if (!u || !s) return;
  // Raises unset values to 1 in the snapshot itself, so later readers of the same snapshot, such
  // as UndoRedo's track lookup, see the corrected numbers.
  if (u->SelTop() < 1) u->SetSelTop(1);
  if (u->SelBottom() < 1) u->SetSelBottom(1);
  if (u->Track() < 1) u->SetTrack(1);
  s->SetSelTop(u->SelTop());
  s->SetSelBottom(u->SelBottom());
  s->SetLoopStart(u->LoopStart());
  s->SetLoopEnd(u->LoopEnd());
  s->SetLeftBar(u->LeftBar());
  s->SetRightBar(u->RightBar());
  // The track may be absent at this moment, for instance when its deletion is about to be undone;
  // the current track is then left as it is.
  if (s->Tracks()->FindTrack(u->Track())) s->Tracks()->SetCurrentTrack(u->Track());
}
