// The undo steps of the mouse gestures in the views: each gesture takes its
// snapshot through the song's undo history before it changes the song and
// adds the after copy at the release; a gesture that changed nothing leaves
// no step.
#pragma once

#include <string>

#include "foundation/base/qntypes.h"
#include "sequencer/edits/undo.h"

class TSequencer;
class TSequencerTrack;
struct TEventRecord;

// A gesture's snapshot while the mouse is held.
class TGestureSnapshot {
 public:
  // One note: a copy of it before the change (modify and insert).
  void BeginNote(TSequencer* Sequencer, const std::string& Description, TUndoType Type, TSequencerTrack* Track,
                 const TEventRecord& Note);
  // The notes of the track with a start in [From, To].
  void BeginNotes(TSequencer* Sequencer, const std::string& Description, TSequencerTrack* Track, Integer From,
                  Integer To);
  // The events of one lane (kind and data1) of the track in [From, To].
  void BeginLane(TSequencer* Sequencer, const std::string& Description, TSequencerTrack* Track, Byte Kind,
                 Integer Number, Integer From, Integer To);
  // The whole tempo list.
  void BeginTempo(TSequencer* Sequencer, const std::string& Description);

  // The after copy: the note as it is now; the range as it is now.
  void EndNote(const TEventRecord& Note);
  void EndRange();
  bool Active() const { return FSnapshot != nullptr; }
  TUndoClipboard* Snapshot() const { return FSnapshot; }

 private:
  void Push(std::unique_ptr<TUndoClipboard> Snapshot);
  // Takes the step back out of the history when the after copy equals the
  // before copy.
  void DropWhenUnchanged();

  TSequencer* FSequencer = nullptr;
  TUndoClipboard* FSnapshot = nullptr;
  Integer FTrack = 0;
  Byte FKind = 0;
  Integer FNumber = 0;
  Integer FFrom = 0, FTo = 0;
  enum { None, Note, Notes, Lane, Tempo } FShape = None;
};

// The data1 a lane's events carry: the channel-wide kinds have none.
Integer LaneData1(Byte Kind, Integer Number);

