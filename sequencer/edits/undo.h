// The song clipboard and the undo history: what a cut or copy took, and the
// before and after copies of every edit, so that undo puts the before state
// back and redo the after state.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "sequencer/edits/undotype.h"
#include "sequencer/song/markers.h"
#include "sequencer/song/tempomap.h"
#include "sequencer/song/tracks.h"

class TSequencer;

// Copied events grouped in tracks that carry their source track's number
// and settings, with copied tempo events, markers and meter/keys.
class TAudioClipboard {
 public:
  TAudioClipboard();
  virtual ~TAudioClipboard();
  TAudioClipboard(const TAudioClipboard&) = delete;
  TAudioClipboard& operator=(const TAudioClipboard&) = delete;

  // Empties the four lists.
  virtual void Clear();
  // Frees the four lists (a pruned snapshot keeps only what it needs).
  virtual void FreeSTuff();
  // Any list holds an item.
  bool HaveData() const;
  // Some track holds a note-on.
  bool HaveNotes() const;
  // Clear, then the locators, track and bar selection and TPQN of the
  // song, header copies of its selected tracks; the has-flags cleared.
  void TakeRange(TSequencer* sequencer);

  TSequencerTracks* Tracks() const { return FTracks.get(); }
  TTempoList* TempoList() const { return FTempoList.get(); }
  TMarkers* Markers() const { return FMarkers.get(); }
  TMeterKeys* MeterKeys() const { return FMeterKeys.get(); }
  // Frees one list and forgets it (nullptr afterwards).
  void FreeTracks() { FTracks.reset(); }
  void FreeTempoList() { FTempoList.reset(); }
  void FreeMarkers() { FMarkers.reset(); }
  void FreeMeterKeys() { FMeterKeys.reset(); }
  // Makes the lists that are missing.
  void MakeLists(bool tracks, bool tempo, bool markers, bool meterKeys);

  bool HasTempo = false;
  bool HasMarkers = false;
  bool HasMeterKeys = false;
  bool HasEvents = false;

  Integer LoopStart() const { return FLoopStart; }
  Integer LoopEnd() const { return FLoopEnd; }
  SmallInt SelTop() const { return FSelTop; }
  SmallInt SelBottom() const { return FSelBottom; }
  SmallInt TPQN() const { return FTPQN; }
  SmallInt LeftBar() const { return FLeftBar; }
  SmallInt RightBar() const { return FRightBar; }
  void SetLoopStart(Integer v) { FLoopStart = v; }
  void SetLoopEnd(Integer v) { FLoopEnd = v; }
  void SetSelTop(SmallInt v) { FSelTop = v; }
  void SetSelBottom(SmallInt v) { FSelBottom = v; }
  void SetTPQN(SmallInt v) { FTPQN = v; }
  void SetLeftBar(SmallInt v) { FLeftBar = v; }
  void SetRightBar(SmallInt v) { FRightBar = v; }

 protected:
  std::unique_ptr<TSequencerTracks> FTracks;
  std::unique_ptr<TTempoList> FTempoList;
  std::unique_ptr<TMarkers> FMarkers;
  std::unique_ptr<TMeterKeys> FMeterKeys;
  Integer FLoopStart = 0;
  Integer FLoopEnd = 0;
  SmallInt FSelTop = 0;
  SmallInt FSelBottom = 0;
  SmallInt FTPQN = 120;
  SmallInt FLeftBar = 0;
  SmallInt FRightBar = 0;
};

// The one song clipboard of the program: every project cuts into it and
// pastes from it (a paste into a song of another TPQN scales the times).
TAudioClipboard* SongClipboard();

// One undo step: the inherited lists are the before copies, the After ones
// what the edit left.
class TUndoClipboard : public TAudioClipboard {
 public:
  TUndoClipboard();
  ~TUndoClipboard() override;
  void Clear() override;
  void FreeSTuff() override;

  TSequencerTracks* AfterTracks() const { return FAfterTracks.get(); }
  TTempoList* AfterTempoList() const { return FAfterTempoList.get(); }
  TMarkers* AfterMarkers() const { return FAfterMarkers.get(); }
  TMeterKeys* AfterMeterKeys() const { return FAfterMeterKeys.get(); }
  void FreeAfterTracks() { FAfterTracks.reset(); }
  void FreeAfterTempoList() { FAfterTempoList.reset(); }
  void FreeAfterMarkers() { FAfterMarkers.reset(); }
  void FreeAfterMeterKeys() { FAfterMeterKeys.reset(); }
  // Makes both copies of the lists asked for (those missing).
  void MakeBothLists(bool tracks, bool tempo, bool markers, bool meterKeys);

  const std::string& Description() const { return FDescription; }
  TUndoType UndoType() const { return FUndoType; }
  Integer RangeMin() const { return FRangeMin; }
  Integer RangeMax() const { return FRangeMax; }
  Integer CtrlNum() const { return FCtrlNum; }
  Integer CtrlType() const { return FCtrlType; }
  SmallInt Track() const { return FTrack; }
  SmallInt DestTrack() const { return FDestTrack; }
  // Ticks a delete closed (0 when the gap stayed); for a paste the repeat
  // count; for a track insert 1 when it opened a slot (tracks moved up).
  Integer ShiftDownTIme() const { return FShiftDownTIme; }
  // Set by the track copy when the destination track had to be created.
  bool DestCreated() const { return FDestCreated; }
  void SetDescription(const std::string& v) { FDescription = v; }
  void SetUndoType(TUndoType v) { FUndoType = v; }
  void SetRangeMin(Integer v) { FRangeMin = v; }
  void SetRangeMax(Integer v) { FRangeMax = v; }
  void SetCtrlNum(Integer v) { FCtrlNum = v; }
  void SetCtrlType(Integer v) { FCtrlType = v; }
  void SetTrack(SmallInt v) { FTrack = v; }
  void SetDestTrack(SmallInt v) { FDestTrack = v; }
  void SetShiftDownTIme(Integer v) { FShiftDownTIme = v; }
  void SetDestCreated(bool v) { FDestCreated = v; }

 private:
  std::unique_ptr<TSequencerTracks> FAfterTracks;
  std::unique_ptr<TTempoList> FAfterTempoList;
  std::unique_ptr<TMarkers> FAfterMarkers;
  std::unique_ptr<TMeterKeys> FAfterMeterKeys;
  std::string FDescription;
  TUndoType FUndoType = utNoteModify;
  Integer FRangeMin = 0;
  Integer FRangeMax = 0;
  Integer FCtrlNum = 0;
  Integer FCtrlType = 0;
  SmallInt FTrack = 0;
  SmallInt FDestTrack = 0;
  Integer FShiftDownTIme = 0;
  bool FDestCreated = false;
};

// The history: Index is the snapshot Undo would undo (-1 when none).
class TUndoList {
 public:
  TUndoList() = default;
  ~TUndoList();
  TUndoList(const TUndoList&) = delete;
  TUndoList& operator=(const TUndoList&) = delete;

  Integer Count() const { return static_cast<Integer>(FItems.size()); }
  TUndoClipboard* GetItem(Integer index) const;
  SmallInt Index() const { return FIndex; }
  // Undo and Redo move the index; it stays within -1..Count - 1.
  void SetIndex(Integer index);
  Integer MaxDepth() const { return FMaxDepth; }
  // At least 1; the history is trimmed to it at once.
  void SetMaxDepth(Integer depth);
  bool CanUndo() const { return FIndex >= 0 && FIndex < Count(); }
  bool CanRedo() const { return FIndex + 1 < Count(); }

  // Frees the redo branch, appends the snapshot and makes it current, then
  // frees the oldest beyond the maximum depth. The list owns it afterwards.
  TUndoClipboard* Push(std::unique_ptr<TUndoClipboard> snapshot);
  // Frees and removes the snapshots from index From down to index To.
  void DeleteRange(Integer from, Integer to);
  void DiscardRedo();
  void TrimToLimit();
  void Clear();

 private:
  std::vector<std::unique_ptr<TUndoClipboard>> FItems;
  SmallInt FIndex = -1;
  Integer FMaxDepth = 42;
};

// A new snapshot of the song for an edit of that type: the song is marked
// modified, the selection is stored, and the lists the type needs are made
// (with the header copies the type asks for). The caller sets the
// has-flags, fills the lists while it edits and pushes the snapshot, or
// drops it when nothing changed.
std::unique_ptr<TUndoClipboard> TakeUndoSnapshot(const std::string& description, TUndoType undoType,
                                                 TSequencer* sequencer);
// Settings edits of tracks (name, port, channel, patch, mixing, input):
// a "Track Settings" snapshot holding the before and after settings of
// every song track whose settings differ from its copy in Before (header
// copies, matched by number), or nullptr when none differs. Undo puts the
// before settings back, redo the after ones; events are not touched.
std::unique_ptr<TUndoClipboard> TrackSettingsSnapshot(TSequencer* sequencer, const TSequencerTracks* before);
bool SameTrackSettings(const TSequencerTrack& a, const TSequencerTrack& b);
// The song's markers as they are now against the list Before (copies made
// when the edit began): a "Markers" snapshot with both lists, or nullptr
// when nothing differs. Undo puts Before back, redo the edited list.
std::unique_ptr<TUndoClipboard> MarkersSnapshot(TSequencer* sequencer, const TMarkers* before);
// Frees both copies of each list whose has-flag is clear.
void PruneSnapshotLists(TUndoClipboard* snapshot);
// Puts the snapshot's selection, locators, bars and current track back.
void RestoreSelection(TUndoClipboard* snapshot, TSequencer* sequencer);
