// The song of one project: every song list, the song texts and settings,
// the time axis and the track operations, and the notices to its views.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/base/qnprojsettings.h"
#include "sequencer/edits/editoperation.h"
#include "sequencer/edits/undotype.h"
#include "sequencer/edittools/edittoolrecords.h"
#include "sequencer/playback/position.h"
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
class TMetronome;
class TSoundFonts;
class TSampler;
struct TExportRequest;
struct TExportProgress;
class TUndoList;
class TSongAudioCapture;
struct TSoundEngineAudioBlock;
class TUndoClipboard;
class TAudioClipboard;
struct TEventLimits;

constexpr Integer kDefaultTPQN = 120;
constexpr Integer kDefaultStartTempo = 10000;  // 100.00 BPM
constexpr Integer kDefaultBarCount = 500;
// The longest bar list a song keeps: that of the longest imported MIDI
// file, beyond what the project settings offer, so no damaged count can make
// the bar list take the memory.
constexpr Integer kMaxBarCount = 100000;
constexpr Integer kDefaultSnap = 30;

class TSequencer : public TRackSequencer {
 public:
  using TNotifyEvent = std::function<void(TSequencer* sender)>;
  using TTrackChangeEvent = std::function<void(TSequencerTrack* track)>;
  // Asks for a number: caption, prompt, in out value; false on Cancel.
  using TAskIntegerHook = std::function<bool(const std::string& caption, const std::string& prompt, Integer& value)>;

  explicit TSequencer(void* owner = nullptr);
  ~TSequencer() override;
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
  // Every edit runs between the two. While playing, the outermost
  // BeginEdit keeps the timer's tick out (it waits for a running tick to
  // end) until the outermost EndEdit; recording refuses (false, and the
  // EndEdit is still owed).
  bool BeginEdit();
  bool EndEdit();
  Integer EditDepth() const { return FEditDepth; }
  // While an operation runs: the flag, its status text and the progress.
  bool Busy() const { return FBusy.load(); }
  std::string StatusText() const;
  void SetBusy(bool on, const std::string& text = std::string());
  void SetProgress(Integer percent) { FProgress = percent; }

  // ---- Clipboard and undo (edits/) ----
  TUndoList* UndoList() const { return FUndoList.get(); }
  // The program's one song clipboard.
  TAudioClipboard* Clipboard() const;
  // Undo puts the current snapshot's before state back and moves the index
  // down; Redo puts the next one's after state in and moves it up. False
  // when there is nothing to undo or redo.
  bool Undo();
  bool Redo();
  // Pushes an edit's snapshot (the history owns it from here).
  TUndoClipboard* PushUndo(std::unique_ptr<TUndoClipboard> snapshot);
  // Copies the selected tracks' events of [left, right) into the clipboard;
  // with a limiter only those that pass it, and tempo, markers and
  // meter/keys as its list switches say. The song is not changed.
  void CopyToClipboard(bool useLimiter, const TEventLimits* limiter);
  // The commands: with Ask the event limiter dialog is shown first.
  bool CopyToClipboardCmd(bool ask);
  bool CutToClipboard(bool ask);
  // Destination -1 pastes every clipboard track into the track of its own
  // number; false when cancelled or the clipboard is empty.
  bool PasteFromClipboard(Integer destination);
  void PasteEvents(Integer atTick, Integer destination, Integer repetitions);
  // The delete command: the delete dialog, then DeleteRange on the
  // locator range of the selected tracks.
  bool DeleteSelectionCmd();
  bool DeleteRange(Integer fromTick, Integer toTick, bool meterKeys, bool markers, bool tempo, bool tracks,
                   bool takeSnapshot, bool closeGap, Integer firstTrack, Integer lastTrack);
  void CopyRangeToTracks(Integer fromTick, Integer toTick, TMeterKeys* meterKeyList, bool takeMeterKeys,
                         TMarkers* markerList, bool takeMarkers, TTempoList* tempoList, bool takeTempo,
                         TSequencerTracks* trackList, bool takeTracks, Integer lastTrack, Integer firstTrack);
  // The first and last track numbers of the selection, and the latest time
  // of any event on a selected track (-1 without any).
  Integer FirstSelectedTrackNumber() const;
  Integer LastSelectedTrackNumber() const;
  Integer LastSelectedEventTime() const;

  // ---- Edit operations (edits/) ----
  // The edit bracket, a snapshot whose list flags are the limiter's, the
  // operation on the locator range; the snapshot is kept when something
  // changed.
  bool ApplyEditOperation(const std::string& description, TUndoType undoType, bool flag, TEventLimits& limiter,
                          Integer value, TEditOperation operation);
  // Applies the operation to every event of the selected tracks with
  // From <= time < To that passes the limiter; true when one changed or a
  // list was processed.
  bool ProcessEventsInRange(Integer fromTick, Integer toTick, bool flag, const TEventLimits& limiter, Integer value,
                            TEditOperation operation);
  bool PassesEventLimits(const TEventRecord& event, const TEventLimits& limiter) const;
  // The values of an event mapped from the source windows of one limiter
  // to the target windows of the other.
  void InterpolateEvent(TEventRecord& event, const TEventLimits& source, const TEventLimits& target) const;
  bool ThinData(Integer every, const TEventLimits& limiter);
  bool Harmonize(const THarmonyParams& harmony, const TEventLimits& limiter);
  bool GenerateRandomSequence(const TEventLimits& limiter, const TRandomizerStruct& randomizer);
  bool AddControllers(const TAddCtrlParams& params, const TEventLimits& limiter);
  // Mode 0 fills each note up to the next one, mode 1 a random length
  // within that; the command with its own snapshot.
  bool FormatDurations(Integer mode);
  // The key signature in force at the tick (-7..7).
  ShortInt KeyAtTick(Integer tick) const;
  // The end tick of the last bar.
  Integer LastBarEndTick() const;

  // The commands of the edit menu: each asks its values (and the limiter
  // where it says so) and returns whether the song changed.
  bool ScaleVelocitiesDialog();
  bool FixedLengthDialog();
  bool LengthPercentDialog();
  bool TimeShiftDialog();
  bool TransposeDialog();
  bool RandomizeDialog();
  bool QuantizeDialog();
  bool RhythmQuantizeDialog();
  bool ForceToKeyDialog();
  bool InterpolateDialog();
  bool ThinDataDialog();
  bool HarmonizeDialog();
  bool RandomSequenceDialog();
  bool AddControllersDialog();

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
  // The edit tools' records (quantize, rhythm, randomizer, harmonizer,
  // add controllers and the two limiters).
  TEditToolRecords& EditTools() { return FEditTools; }
  TEventLimits& EventLimits() { return FEditTools.Limits; }
  TQuantizeParams& QuantizeParams() { return FEditTools.Quantize; }
  TRhythmQuantizeParams& RhythmQuantizeParams() { return FEditTools.RhythmQuantize; }
  TRandomizerStruct& RandomizerParams() { return FEditTools.Randomizer; }
  THarmonyParams& HarmonyParams() { return FEditTools.Harmony; }
  TAddCtrlParams& AddCtrlParams() { return FEditTools.AddCtrl; }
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
  bool Paused() const { return FPaused; }
  bool Stopped() const { return FStopped; }
  void SetPlaying(bool on) { FPlaying = on; }
  void SetRecording(bool on) { FRecording = on; }
  bool CheckNotRecording() const;
  // The main play position in ticks (kept by playback).
  Integer PlayPositionTick() const { return FMainPos->Tick; }
  void SetPlayPositionTick(Integer tick) { FMainPos->Tick = tick; }

  // ---- Transport (playback/transport.cpp) ----
  TSequencerPosition* MainPosition() const { return FMainPos.get(); }
  TSequencerPosition* MidiPosition() const { return FMidiPos.get(); }
  // The engine timer's callback: one step of playback by the elapsed ms.
  void TimerTick(Integer elapsedMs);
  void AdvanceBy(Single elapsedMs);
  // Both positions move, the cards get the time and the due events play;
  // no loop, metronome, record buffer or notices (the offline export).
  void AdvanceWithoutOutput(Single elapsedMs);
  void PlayDueEvents(TSequencerTracks* tracks);
  // A synth track's event to its card: during live playback at the due
  // time PlayDueEvents gave it, through the rack's timed events, so that it
  // sounds at the sample time the export gives it; otherwise now.
  void PostCardEvent(TToneCell* card, const TToneCellEvent& event);
  // How far ahead of its time live playback hands a card event to the
  // rack: the longest the timer may come late without a note landing late.
  static constexpr Integer kCardLookAheadMs = 250;
  void Locate(bool wait, Single tick);
  bool WaitForTickIdle();
  void CheckLoop();
  void AutoStopAtEnd();
  // Auto-stop tick := end of the last note + the end beats x TPQN.
  void UpdateAutoStopTick();
  Integer AutoStopTick() const { return FAutoStopTick; }
  void SeekTracks(TSequencerTracks* tracks, Integer tick, bool wait);
  // The main position's change callback (after every SetTick).
  void PositionChanged();
  void PreparePlayback();
  // True when playback started; Play while playing stops.
  bool Play();
  bool Stop();
  void StopAndRewind();
  void TogglePause();
  void Rewind();
  void FastForward();
  void ChaseOnStart();
  void ChaseControllers();
  void ResetTransportFlags();
  bool HasSynthTracks() const;
  Integer OutputLatency();
  Single CurrentTempo() const;
  void SendTimeInfoToCards();
  void SendTimeInfoAt(Integer tick);
  const TSongTimeInfo& TimeInfo() const { return FTimeInfo; }
  Single MidiAdjust() const { return FMidiAdjust; }
  void SetMidiAdjust(Single ticks) { FMidiAdjust = ticks; }
  // The count-in form: asked with the metronome, the TPQN and the ms per
  // tick; true when playback may start. Without one the count-in is
  // skipped.
  using TCountInHook = std::function<bool(TMetronome* metronome, Integer tpqn, Single msPerTick)>;
  void SetCountInHook(TCountInHook hook) { FCountIn = std::move(hook); }
  bool CountIn();

  // ---- Event output (playback/eventoutput.cpp) ----
  void SendControllerToTrack(TSequencerTrack* track, Integer controller);
  void SendControllerToAll(Integer controller);
  void AllNotesOff();
  void SendProgramChanges();
  // Controllers 120 and 121 to every track, with the cards resolved again.
  void ResetTracksOutput();

  // ---- Note-offs (playback/noteoffs.cpp) ----
  void RemoveNoteOffs(TSequencerTrack* track);
  // Removes them, then adds one per note-on at time + duration.
  void AddNoteOffs(TSequencerTrack* track);
  // AddNoteOffs on every track marked as needing it; clears the mark.
  void RebuildNoteOffs();
  void RemoveChangedNoteOffs();
  void NoteOffsToDurations(TSequencerTracks* tracks);

  // ---- Metronome, sync, thru and recording (playback/metronome.cpp) ----
  TMetronome* Metronome() const { return FMetronome.get(); }
  // Writes the metronome's settings as the ones every song starts with
  // ("Config/envMetronome.env", read by LoadSettings).
  bool SaveMetronomeSettings() const;
  bool ClickOn() const { return FClickOn; }
  void UpdateMetronomeSwitch();
  void SendMidiStart();
  void SendMidiStop();
  void SendSongPosition();
  void MidiClockOut();
  void SongPositionReceived(Integer sixteenths);
  void StartReceived();
  void ContinueReceived();
  bool StopReceived();
  void MidiClockReceived();
  void MidiClockReceivedAt(Cardinal nowMs);
  // Runs the wait for a start, continue or song position; true when one
  // of them ended it. The hook runs the GUI's message loop while the
  // waiting flag is set (and may cancel with CancelSync).
  bool WaitForSync();
  using TSyncWaitHook = std::function<void(TSequencer* sequencer)>;
  void SetSyncWaitHook(TSyncWaitHook hook) { FSyncWait = std::move(hook); }
  void CancelSync() { FSyncCancel = true; }
  bool SyncWaiting() const { return FSyncWaiting; }
  bool SyncRunning() const { return FSyncRunning; }
  Single MeasuredBPM() const { return FMeasuredBPM; }
  void HandleMidiInput(TSequencerTrack* track, TEventRecord& event);
  void RecordShortMessage(Integer trackNumber, Cardinal message);
  bool StartRecording();

  // ---- Recording completion and audio capture (recording/) ----
  // Stops a running recording (playback goes on), else starts one; false
  // in a song without tracks.
  bool ToggleRecord();
  // Merges the record buffer into the tracks as one "Record" undo step and
  // finishes the audio capture; false when not recording.
  bool StopRecording();
  // With audio input on, one WAV file per input port asked in the file
  // dialog; false when that is refused. True without audio input.
  bool StartAudioCapture();
  // Audio device thread: the block goes to the file of its port while
  // capturing and recording.
  void FeedAudioRecorder(const TSoundEngineAudioBlock& block);
  // Closes the files, asks whether to keep them and files them in the
  // audio repository with an event on each audio record track.
  void FinishAudioCapture();
  bool Capturing() const { return FCapturing.load(); }
  // Whether a recording takes the audio input too.
  bool RecordsAudioInput() const { return FProjSettings.Hidden88 != 0 && FProjSettings.AudioInMode != 0; }
  Integer RecordStartTick() const { return FRecordStartTick; }

  // ---- Project file (project/projectfile.cpp) ----
  // Writes the song, the sampler part (chosen by the extension), the rack's
  // configuration and the SoundFont slots through a temporary file beside
  // the target, renamed over it only when complete. Final marks a user
  // save (the stored times and the song's name move on). False with Error.
  bool SaveToFile(const std::string& fileName, bool final, std::string* error = nullptr);
  // Reads a project into the song, the rack, the sampler and the slots. A
  // file that is not a project, or is damaged, changes nothing and gives
  // false with Error (nothing is shown; the questions of older and newer
  // versions are asked). A declined question gives false with Error empty.
  bool LoadFromFile(const std::string& fileName, std::string* error = nullptr);
  // The same from the file's bytes; the name gives the messages and the
  // extension (".cmw" embeds the sampler's banks).
  bool LoadFromMemory(std::vector<Byte> bytes, const std::string& fileName, std::string* error = nullptr);
  // After every load: marks, bars, time to the cards, repository, locate,
  // cards and names, notices.
  void SongLoaded();
  // LoadFromFile with the client paused, the error shown, SongLoaded.
  bool LoadProject(const std::string& fileName);
  // SaveToFile (final) with the client paused and the error shown; clears
  // the modified and untitled marks.
  bool SaveProject(const std::string& fileName);
  // This song's own autosave file in the user's data folder.
  std::string AutosaveFileName() const;
  // Writes the autosave file (and with SecondCopy one beside a titled
  // song); marks, name and times stay.
  bool Autosave(bool secondCopy);

  // ---- MIDI file import (midifile/midiimport.cpp) ----
  // Reads a Standard MIDI File (or a RIFF "RMID" file) into a new song that
  // replaces this one. A damaged file, or one whose values cannot be
  // converted, changes nothing and gives false with Error (nothing shown).
  bool ImportMidiFile(const std::string& fileName, std::string* error);
  // The same from the file's bytes; the name gives the song its name and
  // the extension chooses RIFF mode.
  bool ImportMidiFromMemory(const std::vector<Byte>& bytes, const std::string& fileName, std::string* error);
  // The import with the client paused and the error shown, then
  // SongLoaded; the song stays untitled.
  bool ImportMidiFile(const std::string& fileName);

  // ---- Offline export (export/audioexport.cpp) ----
  // Renders the first..last tick through the rack into the file, with the
  // client paused, the modal lock on and the rack at the format's rate;
  // all of it is restored on every way out. False with Error (empty when
  // the progress callback cancelled).
  bool ExportToAudio(const TExportRequest& request, std::function<bool(const TExportProgress&)> progress, std::string* error = nullptr);
  // The export command: the dialog hook, then the export; errors shown.
  bool ExportToAudio();

  // ---- Project parts owned elsewhere ----
  TSoundFonts* SoundFonts() const { return FSoundFonts.get(); }
  TSampler* Sampler() const { return FSampler; }
  void SetSampler(TSampler* sampler) { FSampler = sampler; }

  // ---- What the rack asks of the song ----
  TSongPositionRecord SongPosition() override { return SongTimeToRecord(FTimeInfo); }
  void RefreshTracks() override { FTracks->ResolveCards(); }
  Integer AudioTrackCount() override;
  bool AudioTrackAt(Integer index, TToneCell*& card, Integer& inputPort) override;
  bool AudioFileEntry(Integer key, TAudioFileRef& ref) override;

  void ClearSong();
  // The song takes the lists a reader built (the old ones go back in the
  // arguments), wiring the tracks' change events and keeping the tempo
  // list's editor; the caller holds the song's locks.
  void TakeSongLists(std::unique_ptr<TSequencerTracks>& tracks, std::unique_ptr<TTempoList>& tempo,
                     std::unique_ptr<TMeterKeys>& meterKeys, std::unique_ptr<TMarkers>& markers);
  void LockSequencer();
  void UnlockSequencer();
  // ClearSong, then the start of a new song (start tempo, first bar,
  // locators, default slots and settings).
  void NewSong();
  // ---- New songs from templates (project/newsong.cpp) ----
  // With Ask the New Project dialog offers the blank song and the
  // templates; false when it was cancelled (the song is kept). A missing
  // folder or an unreadable template gives a message and a blank song.
  bool NewFromTemplate(bool ask);
  // The rack's cards, or the sampler's banks, go when the application's
  // clear-on-new settings say so.
  void ClearRackOnNewSong();
  void ClearSamplerOnNewSong();
  // The project settings dialog on a copy of the record; on OK the song
  // takes it and a changed bar count rebuilds the bars.
  bool ProjectSettingsDialog();
  const ShortString& SongName() const { return FFileName; }
  bool Untitled() const { return FUntitled; }
  void SetUntitled(bool on) { FUntitled = on; }
  const ShortString& FileVersion() const { return FFileVersion; }
  void SetFileVersion(const ShortString& v) { FFileVersion = v; }
  // What a project file held after its last section (a later version's
  // additions): kept and written back as it was.
  std::vector<Byte>& TrailingBytes() { return FTrailingBytes; }
  // Days (the stored times of a project).
  Double EditingTime() const { return FEditingTime; }
  Double CreationTime() const { return FCreationTime; }
  Double SavedTime() const { return FSavedTime; }
  Double StartMark() const { return FStartMark; }
  void SetEditingTime(Double days) { FEditingTime = days; }
  void SetCreationTime(Double days) { FCreationTime = days; }
  void SetSavedTime(Double days) { FSavedTime = days; }
  void SetStartMark(Double days) { FStartMark = days; }
  void SetTPQN(Integer tpqn) { FTPQN = tpqn > 0 ? tpqn : kDefaultTPQN; }

  // Events (method pointers) the windows set.
  TNotifyEvent OnTracksChange;
  TTrackChangeEvent OnTrackChange;
  TNotifyEvent OnGlobalTransposeChange;
  TNotifyEvent OnSongLoaded;
  TNotifyEvent OnBeginEdit;
  TNotifyEvent OnSelectionChange;
  TNotifyEvent OnSyncWaitBegin;
  TNotifyEvent OnSyncWaitEnd;

 private:
  void UndoRedo(bool undo);
  // The snapshot of the edit in progress (the range engine fills it).
  TUndoClipboard* FSnapshot = nullptr;
  bool RunEventLimiterDialog(Integer tool, TEventLimits& limits);
  // Copies the selected tracks' events of [From, To) into the track list.
  void CopySelectedRange(Integer fromTick, Integer toTick, TSequencerTracks* into);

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
  std::unique_ptr<TUndoList> FUndoList;
  std::atomic<bool> FBusy{false};
  mutable std::mutex FStatusLock;
  std::string FStatusText;
  bool FEditRefused = false;  // the outermost BeginEdit refused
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
  std::atomic<bool> FPlaying{false};
  std::atomic<bool> FRecording{false};
  std::atomic<bool> FPaused{false};
  std::atomic<bool> FStopped{true};
  std::atomic<bool> FLocating{false};
  Integer FLocatingDepth = 0;  // locates with wait in progress (GUI thread)
  bool FEditLocked = false;    // an edit keeps the tick out
  std::atomic<bool> FCountInAllowed{false};
  std::atomic<bool> FClickOn{false};
  std::atomic<bool> FDestroying{false};
  // Live playback's card events carry their time (PostCardEvent): the
  // player's clock (ms of timer ticks since Play, paused or not), whether
  // the rack takes timed events, and the due time of the event being played
  // (-1: now).
  std::atomic<Int64> FPlayClockMs{0};
  std::atomic<bool> FTimedCards{false};
  Int64 FCardDueMs = -1;
  bool FLoopWrapping = false;  // a loop's jump back: the reset is timed too
  void StartTimedCardEvents();
  void StopTimedCardEvents();
  void DropHandedCardEvents();
  Int64 CardDueMs(Double msAhead) const;
  // Held by the timer's tick while it works; an edit takes it to wait for
  // a running tick to end.
  std::mutex FTickLock;
  Integer FTimerId = 0;
  Integer FAutoStopTick = 0;
  std::atomic<bool> FAutoStopPending{false};
  Single FMidiAdjust = 0;
  Integer FEditDepth = 0;
  std::unique_ptr<TSequencerPosition> FMainPos;
  std::unique_ptr<TSequencerPosition> FMidiPos;
  TSongTimeInfo FTimeInfo;
  TCountInHook FCountIn;
  std::unique_ptr<TMetronome> FMetronome;
  Single FClockLastTick = 0, FClockRemainder = 0;
  std::atomic<bool> FSyncWaiting{false}, FSyncStartReceived{false}, FSyncRunning{false}, FSyncCancel{false};
  Cardinal FLastClockTime = 0;
  bool FHadClock = false;
  Single FMeasuredBPM = 0, FMsPerClock = 0;
  TSyncWaitHook FSyncWait;
  std::unique_ptr<TSongAudioCapture> FRecorder;
  std::atomic<TSongAudioCapture*> FRecorderFeed{nullptr};
  std::atomic<bool> FCapturing{false};
  std::atomic<Integer> FFeedsInFlight{0};
  Integer FRecordStartTick = 0;
  std::unique_ptr<TSoundFonts> FSoundFonts;
  TSampler* FSampler = nullptr;
  bool FUntitled = true;
  ShortString FFileVersion = "1.51";
  std::vector<Byte> FTrailingBytes;
  Double FEditingTime = 0, FCreationTime = 0, FSavedTime = 0, FStartMark = 0;
  Integer FInstance = 0;  // numbers this song's autosave file
  std::atomic<Integer> FProgress{0};
  bool FRememberEditParams = true;
  Integer FNumUndos = 42;

  TProjSettings FProjSettings;
  TSongEditParams FEditParams;
  TEditToolRecords FEditTools;
  TSongInfo FSongInfo;
  TCharString FSongData;
};
