// The song of one project: every song list, the song texts and settings,
// the time axis and the track operations, and the notices to its views.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "foundation/base/qnprojsettings.h"
#include "sequencer/song/audiorepository.h"
#include "sequencer/song/events.h"
#include "sequencer/song/markers.h"
#include "sequencer/song/songnotices.h"
#include "sequencer/song/songseams.h"
#include "sequencer/song/songsettings.h"
#include "sequencer/song/tempomap.h"
#include "sequencer/song/tracks.h"

class TInstrFile;
class TPortMapFile;

constexpr Integer kDefaultTPQN = 120;
constexpr Integer kDefaultStartTempo = 10000;  // 100.00 BPM
constexpr Integer kDefaultBarCount = 500;
constexpr Integer kDefaultSnap = 30;

// Kinds of undo snapshots the song operations here take.
enum TUndoType : Integer { utNone = 0, utTrackDelete, utTrackCopy, utNoteInsert };

class TSequencer {
 public:
  using TNotifyEvent = std::function<void(TSequencer* sender)>;
  using TTrackChangeEvent = std::function<void(TSequencerTrack* track)>;
  // Takes an undo snapshot of the given track copies (the undo history
  // installs it); the list is the snapshot's to keep.
  using TUndoSnapshotHook =
      std::function<void(TUndoType type, const std::string& caption, std::unique_ptr<TSequencerTracks> tracks)>;
  // Asks for a number: caption, prompt, in out value; false on Cancel.
  using TAskIntegerHook = std::function<bool(const std::string& caption, const std::string& prompt, Integer& value)>;

  explicit TSequencer(void* owner = nullptr);
  virtual ~TSequencer();
  TSequencer(const TSequencer&) = delete;
  TSequencer& operator=(const TSequencer&) = delete;

  // ---- Lists ----
  TTempoList* TempoList() const { return FTempoList.get(); }
  TMeterKeys* MeterKeys() const { return FMeterKeys.get(); }
  TBarList* Bars() const { return FBars.get(); }
  TSequencerTracks* Tracks() const { return FTracks.get(); }
  TSequencerTracks* RecordBuffer() const { return FRecordBuffer.get(); }
  TMarkers* Markers() const { return FMarkers.get(); }
  TSysXBanks* SysXBanks() const { return FSysXBanks.get(); }
  TAudioFilesList* AudioFiles() const { return FAudioFiles.get(); }
  TSequencerControls* Controls() const { return FControls.get(); }

  // ---- Seams to the engine, the rack and the undo history ----
  TSequencerEngine* Engine() const { return FEngine; }
  void SetEngine(TSequencerEngine* engine) { FEngine = engine; }
  TCustomSynthMaster* SynthMaster() const { return FSynthMaster; }
  void SetSynthMaster(TCustomSynthMaster* synth) { FSynthMaster = synth; }
  void SetUndoSnapshotHook(TUndoSnapshotHook hook) { FUndoHook = std::move(hook); }
  void SetAskIntegerHook(TAskIntegerHook hook) { FAskInteger = std::move(hook); }
  // The instrument definitions and the port map that MIDI tracks take their
  // names from: the ones set here, else the application object's (none
  // without one).
  TInstrFile* InstrumentFile() const;
  TPortMapFile* PortMapFile() const;
  void SetInstrumentSources(TInstrFile* instruments, TPortMapFile* portMap) {
    FInstruments = instruments;
    FPortMap = portMap;
  }

  // ---- Virtual operations ----
  virtual void TracksChanged();
  virtual void LoadSettings();
  virtual void ResetTransport();

  // ---- Time axis ----
  Integer TPQN() const { return FTPQN; }
  Integer TempoPercentage() const { return FTempoPercentage; }
  // A percentage of 0 or less is refused (false).
  bool SetTempoPercentage(Integer percentage);
  Integer StartTempo() const { return FStartTempo; }
  void SetStartTempo(Integer tempo) { FStartTempo = tempo > 0 ? tempo : kDefaultStartTempo; }
  Integer SongEnd() const { return FSongEnd; }
  void SetSongEnd(Integer tick) { FSongEnd = tick; }
  void ZoomValues(Integer& x, Integer& ctrl, Integer& tempo) const;
  void SetZoomValues(Integer x, Integer ctrl, Integer tempo);
  void RecalcTempoMap();
  static Single MsPerTick(Integer percentage, Integer tpqn, Single bpm);
  Single MsPerTickAt(Single tick) const;
  void TickToBarBeat(Integer tick, Integer& bar, Integer& beat, Integer& tickInBeat) const;
  // Asks for the new timebase through the ask hook, then rescales.
  bool ChangeTimebase();
  // Rescales every event time, tempo event and marker; durations keep
  // their values. A timebase of 0 or less is refused.
  bool ChangeTimebaseTo(Integer newTPQN);
  void SetBarCount(Integer count);
  void RebuildBarsUnderEdit();
  // A tempo event of 0 or less is refused; true when added.
  bool AddTempoEvent(Integer tick, Integer bpm100);
  void PrepareTempoMap();

  // ---- Edits ----
  void BeginEdit();
  void EndEdit();
  Integer EditDepth() const { return FEditDepth; }

  // ---- Tracks ----
  bool DeleteTrack(Integer number);
  bool CopyTrackDialog(Integer number);
  bool CopyTrackTo(Integer source, Integer destination);
  Integer FirstFreeTrackNumber() const;
  void ShiftTrackNumbers(Integer from);
  bool TrackHasEventsInRange(Integer fromTick, Integer toTick, Integer mode, Integer number) const;
  void UpdateTrackSelection();
  void SelectTrack(Integer number);
  void ToggleSolo(Integer number);
  void RefreshSoloState();
  void SetEventsChannelFromTracks();
  Integer EventCount() const;
  Integer SelectedEventCount() const;
  void MuteAllTracks(Byte value);
  void SetAllTracksInput(Byte value);
  void TracksChangedCallback(TSequencerTrack* track);
  void SelectionChanged();
  void NotifySelection();
  void NotifyTransport();

  // ---- Settings and song texts ----
  TProjSettings& ProjSettings() { return FProjSettings; }
  TSongEditParams& EditParams() { return FEditParams; }
  TSongInfo& SongInfo() { return FSongInfo; }
  TCharString& SongData() { return FSongData; }
  void SetDefaultProjectSettings(TProjSettings& settings) const;
  void LoadDefaultProjectSettings(TProjSettings& settings) const;
  bool SaveDefaultProjectSettings(const TProjSettings& settings) const;
  void LoadAuthorInfo();
  bool SaveAuthorInfo() const;
  void LoadEditParams();
  bool SaveEditParams() const;
  void ClearSongTexts();
  void ApplyAppOptions();
  bool RememberEditParams() const { return FRememberEditParams; }
  void SetRememberEditParams(bool on) { FRememberEditParams = on; }
  Integer NumUndos() const { return FNumUndos; }

  // ---- Song values ----
  const ShortString& FileName() const { return FFileName; }
  void SetFileName(const ShortString& name) { FFileName = name; }
  bool Modified() const { return FModified; }
  void SetModified(bool m) { FModified = m; }
  Integer VelocityScale() const { return FVelocityScale; }
  Single VelocityFactor() const { return FVelocityFactor; }
  void SetVelocityScale(Integer percentage);
  ShortInt GlobalTranspose() const { return FGlobalTranspose; }
  void SetGlobalTranspose(Integer semitones);
  Byte DrumsExempt() const { return FDrumsExempt; }
  void SetDrumsExempt(Byte on) { FDrumsExempt = on; }
  Integer LoopStart() const { return FLoopStart; }
  Integer LoopEnd() const { return FLoopEnd; }
  void SetLoopStart(Integer tick);
  void SetLoopEnd(Integer tick);
  bool LoopOn() const { return FLoopOn; }
  void SetLoopOn(bool on) { FLoopOn = on; }
  Integer SelTop() const { return FSelTop; }
  Integer SelBottom() const { return FSelBottom; }
  Integer LeftBar() const { return FLeftBar; }
  Integer RightBar() const { return FRightBar; }
  void SetSelTop(Integer v) { FSelTop = v; }
  void SetSelBottom(Integer v) { FSelBottom = v; }
  void SetLeftBar(Integer v) { FLeftBar = v; }
  void SetRightBar(Integer v) { FRightBar = v; }
  Integer Snap() const { return FSnap; }
  void SetSnap(Integer ticks) { FSnap = ticks; }
  Integer SnapToGrid(Integer tick) const;
  void StoreSnapInParams() { FEditParams.NewNoteLength = FSnap; }
  bool SoloOn() const { return FSoloOn; }
  Integer SoloTrack() const { return FSoloTrack; }
  Integer Progress() const { return FProgress.load(); }

  // Transport flags (set by playback and recording).
  bool Playing() const { return FPlaying; }
  bool Recording() const { return FRecording; }
  void SetPlaying(bool on) { FPlaying = on; }
  void SetRecording(bool on) { FRecording = on; }
  bool CheckNotRecording() const;
  // The main play position in ticks (kept by playback).
  Integer PlayPositionTick() const { return FPlayTick; }
  void SetPlayPositionTick(Integer tick) { FPlayTick = tick; }

  void ClearSong();
  void LockSequencer();
  void UnlockSequencer();

  // Events (method pointers) the windows set.
  TNotifyEvent OnTracksChange;
  TTrackChangeEvent OnTrackChange;
  TNotifyEvent OnGlobalTransposeChange;
  TNotifyEvent OnSongLoaded;
  TNotifyEvent OnBeginEdit;
  TNotifyEvent OnSelectionChange;

 private:
  void TakeUndoSnapshot(TUndoType type, const std::string& caption, const TSequencerTrack* copyOf);

  void* FOwner;
  std::unique_ptr<TSequencerControls> FControls;
  std::unique_ptr<TAudioFilesList> FAudioFiles;
  std::unique_ptr<TBarList> FBars;
  std::unique_ptr<TMeterKeys> FMeterKeys;
  std::unique_ptr<TTempoList> FTempoList;
  std::unique_ptr<TSequencerTracks> FTracks;
  std::unique_ptr<TMarkers> FMarkers;
  std::unique_ptr<TSysXBanks> FSysXBanks;
  std::unique_ptr<TSequencerTracks> FRecordBuffer;

  TSequencerEngine* FEngine = nullptr;
  TCustomSynthMaster* FSynthMaster = nullptr;
  TUndoSnapshotHook FUndoHook;
  TAskIntegerHook FAskInteger;
  TInstrFile* FInstruments = nullptr;
  TPortMapFile* FPortMap = nullptr;

  ShortString FFileName = "Untitled1.cmc";
  bool FModified = false;
  Integer FTPQN = kDefaultTPQN;
  Integer FTempoPercentage = 100;
  Integer FStartTempo = kDefaultStartTempo;
  Integer FSongEnd = 0;
  Integer FZoom[3] = {2, 2, 2};
  Integer FVelocityScale = 100;
  Single FVelocityFactor = 1.0f;
  ShortInt FGlobalTranspose = 0;
  Byte FDrumsExempt = 1;
  Integer FLoopStart = 0;
  Integer FLoopEnd = 1;
  bool FLoopOn = false;
  Integer FSelTop = 1, FSelBottom = 1;
  Integer FLeftBar = 0, FRightBar = 0;
  Integer FSnap = kDefaultSnap;
  bool FSoloOn = false;
  Integer FSoloTrack = 0;
  bool FPlaying = false;
  bool FRecording = false;
  Integer FPlayTick = 0;
  Integer FEditDepth = 0;
  std::atomic<Integer> FProgress{0};
  bool FRememberEditParams = true;
  Integer FNumUndos = 42;

  TProjSettings FProjSettings;
  TSongEditParams FEditParams;
  TSongInfo FSongInfo;
  TCharString FSongData;
};
