// What the project window asks of the parts of a project it does not build
// itself: the song's transport and input roads, the project list, the rack
// and the windows and dialogs that other windows of the studio provide.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "foundation/base/qntypes.h"

class TSequencer;
class TSequencerTrack;
struct TEventRecord;
class QMenu;

// Transport, locate, song files and the MIDI-input operations of the song.
// TSongTransport (below) is the one the project window uses unless it is
// given another.
class TProjectTransport {
 public:
  virtual ~TProjectTransport() = default;
  virtual bool Play() = 0;
  virtual bool Stop() = 0;
  virtual void StopAndRewind() = 0;
  virtual void TogglePause() = 0;
  virtual void ToggleRecord() = 0;
  virtual void Rewind() = 0;
  virtual void FastForward() = 0;
  virtual void Locate(bool Wait, Single Tick) = 0;
  virtual void AllNotesOff() = 0;
  // BPM in force at the main play position.
  virtual Single CurrentTempo() = 0;
  virtual void SendControllerToAll(Integer Controller) = 0;
  virtual bool Paused() = 0;
  virtual bool Rewinding() = 0;
  virtual bool FastForwarding() = 0;
  // A description of the work in progress, empty when there is none.
  virtual std::string WorkInProgress() { return std::string(); }

  // Song files.
  virtual void NewSong() = 0;
  virtual bool LoadProject(const std::string& FileName) = 0;
  virtual bool Autosave(bool PowerSafe) = 0;
  virtual bool CheckCanReplaceSong() { return true; }

  // The undo history: -1 when there is nothing to undo.
  virtual Integer UndoIndex() { return -1; }
  virtual Integer UndoCount() { return 0; }
  virtual std::string UndoDescription(Integer Index) { return std::string(); }
  virtual bool Undo() { return false; }
  virtual bool Redo() { return false; }
  virtual void ClearUndos() {}

  // The MIDI-input road; called on the MIDI-input callback thread.
  virtual void MidiInput(TSequencerTrack* Track, const TEventRecord& Event) = 0;
  virtual void SongPositionReceived(Integer Beats) {}
  virtual void MidiClockReceived() {}
  virtual void StartReceived() {}
  virtual void ContinueReceived() {}
  // On the GUI thread (the window's deferred-stop message).
  virtual void StopReceived() {}
};

// The song's own transport: every operation is the sequencer's.
class TSongTransport : public TProjectTransport {
 public:
  explicit TSongTransport(TSequencer* Sequencer) : FSequencer(Sequencer) {}
  bool Play() override;
  bool Stop() override;
  void StopAndRewind() override;
  void TogglePause() override;
  void ToggleRecord() override;
  void Rewind() override;
  void FastForward() override;
  void Locate(bool Wait, Single Tick) override;
  void AllNotesOff() override;
  Single CurrentTempo() override;
  void SendControllerToAll(Integer Controller) override;
  bool Paused() override;
  // The song keeps no wind state: a wind is one locate.
  bool Rewinding() override { return false; }
  bool FastForwarding() override { return false; }
  void NewSong() override;
  bool LoadProject(const std::string& FileName) override;
  bool Autosave(bool PowerSafe) override;
  Integer UndoIndex() override;
  Integer UndoCount() override;
  std::string UndoDescription(Integer Index) override;
  bool Undo() override;
  bool Redo() override;
  void ClearUndos() override;
  void MidiInput(TSequencerTrack* Track, const TEventRecord& Event) override;
  void SongPositionReceived(Integer Beats) override;
  void MidiClockReceived() override;
  void StartReceived() override;
  void ContinueReceived() override;
  void StopReceived() override;

  // Controllers sent to every track, in order (tests).
  std::vector<Integer> SentControllers;

 private:
  TSequencer* FSequencer;
};

// The tempo event in force at a tick (the BPM x 100 of the last tempo event
// at or before it), 0 without any.
Integer TempoAtTick(const TSequencer* Sequencer, Integer Tick);

// The project the window belongs to, as the project list answers for it.
class TProjectHost {
 public:
  virtual ~TProjectHost() = default;
  virtual bool Save() { return false; }
  virtual bool SaveAs() { return false; }
  virtual void SetActive() {}
  virtual void FillProjectsMenu(QMenu* Menu) {}
  virtual void RefreshMainWindow() {}
  virtual void ShowMainWindow() {}
  // The song history, most recent first.
  virtual std::vector<std::string> SongHistory() { return {}; }
  virtual void AddToSongHistory(const std::string& FileName) {}
  // Whether the project's engine client has an active audio-input port.
  virtual bool AudioInputAvailable() { return false; }
  virtual void PauseEngineClient() {}
  virtual void ResumeEngineClient() {}
};

// The windows and dialogs that other windows of the studio provide, bound
// to the project window by action name ("actTranspose", "actEditTempos").
// A command answers true when the user confirmed (OK) or something
// changed, which is what the window's follow-up (a refresh) waits for. An
// action whose command is not bound stays disabled.
using TProjectCommand = std::function<bool()>;
using TProjectCommands = std::map<std::string, TProjectCommand>;
