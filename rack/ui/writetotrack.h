// Card parameters as controller events of a song track: the track choice
// dialog, the event a parameter value becomes, the one-step write of every
// parameter at a chosen tick, and the recording of single moves.
//
// This file is the card windows' only road into the song model: the
// sequencer's and the rack's headers cannot meet in one translation unit,
// so the windows hold the song as an opaque TSequencer and call these.
#pragma once

#include <QDialog>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dsp/cardparams/cardcontroller.h"
#include "foundation/base/qntypes.h"

class QListWidget;
class QPushButton;
class TSequencer;
class TSequencerTrack;
class TSequencerTracks;
struct TEventRecord;

class TAForm_WriteTrack : public QDialog {
  Q_OBJECT
 public:
  explicit TAForm_WriteTrack(QWidget* Parent = nullptr);
  QListWidget* lbTracks;
  QPushButton* btnOk;
  QPushButton* btnCancel;
};

// Runs inside the dialog just before its modal loop (tests answer it).
using TWriteTrackDialogHook = std::function<void(TAForm_WriteTrack* Dialog)>;
void SetWriteTrackDialogHook(TWriteTrackDialogHook Hook);

// The line of a track in the dialog: "3-Bass", or "7-Track is not named ...".
std::string WriteTrackLine(Integer Number, const std::string& Name);
// The synth tracks on the card's port, in track-list order; none: no
// dialog and nullptr. nullptr too on Cancel and on OK without a line
// ("No Track selected ...").
TSequencerTrack* AskWriteTrack(TSequencer* Song, Integer CardID, QWidget* Parent = nullptr);

// Controller value of a parameter for the controller kind: 0..16383 for
// kinds 20 and 21, 0..127 for 176, 0 for any other kind. A parameter whose
// minimum equals its maximum has no position in its range and writes 0.
Integer ScaledControllerValue(const TToneCellController& P);
// A new event for parameter P at Tick (channel 1); the caller owns it.
TEventRecord* MakeControllerEvent(const TToneCellController& P, Integer Tick);

// The undo step of a write: a copy of the track's header holding the
// written events, for the undo history to keep. Until the history lands
// the write hands the step to this sink; with none installed the step is
// dropped and the write stands without undo.
struct TWriteControllersUndo {
  std::string Caption = "Write controllers";
  Integer TrackNumber = 0;
  std::unique_ptr<TSequencerTracks> Tracks;
};
using TWriteControllersUndoSink = std::function<void(TSequencer* Song, TWriteControllersUndo& Step)>;
void SetWriteControllersUndoSink(TWriteControllersUndoSink Sink);

// The "Write" button: track, position, undo step, the question whether
// Volume, Pan, Mute and Solo go too, then one event per parameter. False
// when nothing was written.
bool WriteParametersToTrack(TSequencer* Song, Integer CardID, const TToneCellControllers& Params,
                            QWidget* Parent = nullptr);
// Inserts the events into the track (under the application lock), after
// the events of the same tick, and copies them into the undo step; the
// step is pushed. Start is the first parameter written.
void WriteParametersAt(TSequencer* Song, TSequencerTrack* Track, const TToneCellControllers& Params,
                       Integer Start, Integer Tick);

// Controller recording: whether the song plays and records, has tracks; a
// recorded move goes in at the current play position.
bool SongPlaying(TSequencer* Song);
bool SongPlayingAndRecording(TSequencer* Song);
bool SongHasTracks(TSequencer* Song);
Integer TrackNumberOf(TSequencerTrack* Track);
TSequencerTrack* FindSongTrack(TSequencer* Song, Integer Number);
void RecordParameterMove(TSequencer* Song, TSequencerTrack* Track, const TToneCellController& P);

// Small song calls of the card window.
void SongSetModified(TSequencer* Song);
void SongSelectionChanged(TSequencer* Song);
void SongRefreshTracks(TSequencer* Song);
