/*
 * Owns one song, meaning its tracks, tempo, meter, markers, banks, bars, positions and undo list,
 * and keeps what is derived from them in step. Edits change the lists first; then bars are
 * rebuilt, the tempo map is recalculated and listeners are told through FControls and the
 * callbacks. Conversions between ticks and milliseconds rest on the tempo list, which must be in
 * time order with its start times refreshed by RecalcTempoMap. Teardown stops recording, feeds and
 * the timer before any list is cleared. Defaults, author texts and edit parameters are kept in
 * tagged files in the Config folder, and loading starts from values that stay usable if the file
 * is missing or short.
 */
#include "sequencer/song/sequencer.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "foundation/app/vornaapp.h"
#include "foundation/base/qnmath.h"
#include "foundation/base/qnmessages.h"
#include "foundation/base/qnsystem.h"
#include "sequencer/edits/undo.h"
#include "sequencer/playback/metronome.h"
#include "sequencer/recording/audiorecorder.h"
#include "sequencer/project/soundfonts.h"

namespace {

// Each settings file opens with its tag; a loader that finds another one deletes the file.
constexpr std::string_view kProjSettingsTag = "DEFPSETT";
constexpr std::string_view kAuthorTag = "DEFAUTHR";

std::string ConfigFile(const char* name) {
  if (SystemDir.empty()) return std::string();  // folders not set up: nothing is read or written
  return SystemDir + "Config/" + name;
}

// The error_code form reports a file system error as a missing file instead of throwing; a
// directory does not count as existing.
bool Exists(const std::string& p) {
  std::error_code ec;
  return !p.empty() && std::filesystem::is_regular_file(p, ec);
}

// Best effort: a failure is swallowed and the file simply stays.
void RemoveFile(const std::string& p) {
  std::error_code ec;
  std::filesystem::remove(p, ec);
}

}  // namespace

// The parts receive this while the song is still being built, so their constructors must not rely
// on members that are created after them.
TSequencer::TSequencer(void* owner)
    : FOwner(owner),
      FControls(std::make_unique<TSequencerControls>()),
      FAudioFiles(std::make_unique<TAudioFilesList>(this)),
      FBars(std::make_unique<TBarList>()),
      FMeterKeys(std::make_unique<TMeterKeys>(this)),
      FTempoList(std::make_unique<TTempoList>(this)),
      FTracks(std::make_unique<TSequencerTracks>(this)),
      FMarkers(std::make_unique<TMarkers>(this)),
      FSysXBanks(std::make_unique<TSysXBanks>(this)),
      FRecordBuffer(std::make_unique<TSequencerTracks>(this)),
      FMainPos(std::make_unique<TSequencerPosition>(this)),
      FMidiPos(std::make_unique<TSequencerPosition>(this)),
      FMetronome(std::make_unique<TMetronome>(this)),
      FSoundFonts(std::make_unique<TSoundFonts>()) {
  FUndoList = std::make_unique<TUndoList>();
  // Shared by all songs of the process, so each gets its own number, starting at 1.
  static std::atomic<Integer> instances{0};
  FInstance = ++instances;
  // Only the main position reports its moves; the MIDI position has no callback set here.
  FMainPos->SetChangeCallback([this] { PositionChanged(); });
  InitEditParams(FEditParams);
  SetDefaultProjectSettings(FProjSettings);
  FTracks->SetOnTrackChange([this](TSequencerTrack* t) { TracksChangedCallback(t); });
  // Also rebuilds the bars, for which the meter keys must already exist.
  SetBarCount(kDefaultBarCount);
  // A new song plays at its start tempo at once: every conversion between
  // ticks and milliseconds needs a tempo event at tick 0.
  FTempoList->EnsureStartTempo();
  RecalcTempoMap();
  ApplyAppOptions();
}

// The order matters: outside callers are cut off first, running work is waited for, and only then
// are the lists freed that this work reads.
TSequencer::~TSequencer() {
  // Nothing may wake a GUI drain for a song that is going away.
  FControls->SetWakeCallback(nullptr);
  FPlaying = FRecording = false;
  FDestroying = true;
  // A capture still running ends without questions; its files are closed.
  FCapturing = false;
  while (FFeedsInFlight.load() > 0) std::this_thread::yield();
  // Reached only once no feed is in flight, so none can still be using the recorder that goes
  // next.
  FRecorderFeed = nullptr;
  FRecorder.reset();
  // Removing the callback before waiting on FTickLock keeps a new tick from starting behind that
  // wait.
  if (FTimerId != 0 && FEngine) FEngine->RemoveTimerCallback(FTimerId);
  FTimerId = 0;
  // A tick that was already running finishes before the lists go.
  { std::lock_guard<std::mutex> idle(FTickLock); }
  ClearSong();
  // ClearSong leaves the edit parameters alone, so they can still be written here.
  SaveEditParams();
}

// ---- Notices --------------------------------------------------------------

void TSequencer::TracksChanged() {
  FControls->Broadcast(kNoticeTracksChanged);
  if (OnTracksChange) OnTracksChange(this);
}

// A change within one track goes out as a selection notice, not as the tracks notice that
// TracksChanged sends.
void TSequencer::TracksChangedCallback(TSequencerTrack* track) {
  FControls->Broadcast(kNoticeSelectionChanged);
  if (OnTrackChange) OnTrackChange(track);
}

void TSequencer::SelectionChanged() {
  // Done before anyone is told, so listeners do not meet a current track that is gone.
  FTracks->RevalidateCurrent();
  FControls->Broadcast(kNoticeSelectionChanged);
  if (OnSelectionChange) OnSelectionChange(this);
}

void TSequencer::NotifySelection() { FControls->Broadcast(kNoticeSelectionChanged); }
void TSequencer::NotifyTransport() { FControls->Broadcast(kNoticeTransportChanged); }

// An empty path means there is no system folder, and the metronome then keeps its own values.
void TSequencer::LoadSettings() {
  LoadEditParams();
  // A missing or short file leaves the defaults.
  std::string metronome = ConfigFile("envMetronome.env");
  if (!metronome.empty()) FMetronome->LoadFromFile(metronome);
}

bool TSequencer::SaveMetronomeSettings() const {
  std::string path = ConfigFile("envMetronome.env");
  return !path.empty() && FMetronome->SaveToFile(path);
}

void TSequencer::ResetTransport() {
  FMainPos->Tick = FMidiPos->Tick = 0;
  FLoopStart = 0;
  // Four quarter notes, with the last tick included: at 480 ticks per quarter note the loop runs
  // from 0 to 1919.
  FLoopEnd = 4 * FTPQN - 1;
  FLeftBar = FRightBar = 0;
  FSelTop = FSelBottom = 1;
  FTempoPercentage = 100;
  FLoopOn = false;
  FGlobalTranspose = 0;
  FDrumsExempt = 1;
  SetVelocityScale(100);
}

// ---- Time axis ------------------------------------------------------------

bool TSequencer::SetTempoPercentage(Integer percentage) {
  if (percentage <= 0 || percentage > 32767) return false;
  FTempoPercentage = percentage;
  return true;
}

void TSequencer::ZoomValues(Integer& x, Integer& ctrl, Integer& tempo) const {
  x = FZoom[0];
  ctrl = FZoom[1];
  tempo = FZoom[2];
}

void TSequencer::SetZoomValues(Integer x, Integer ctrl, Integer tempo) {
  // Values below 1 become 1, so a zoom factor is never zero or negative.
  FZoom[0] = x > 0 ? x : 1;
  FZoom[1] = ctrl > 0 ? ctrl : 1;
  FZoom[2] = tempo > 0 ? tempo : 1;
}

// Length of one tick: 120 beats per minute at 100 percent and 480 ticks gives 60000 / 120 / 480,
// about 1.04 ms. A lower percentage makes ticks longer.
Single TSequencer::MsPerTick(Integer percentage, Integer tpqn, Single bpm) {
  Single effective = bpm * Single(percentage) / 100.0f;
  // Written as a negated comparison so that a NaN tempo also takes the fallback.
  if (!(effective > 0) || tpqn <= 0) return 1.0f;  // never divide by a zero tempo
  return 60000.0f / effective / Single(tpqn);
}

// Tempo values are hundredths of a beat per minute, so 12000 means 120. An empty list falls back
// to the start tempo, since there is no event to index.
Single TSequencer::MsPerTickAt(Single tick) const {
  if (FTempoList->Count() == 0) return MsPerTick(FTempoPercentage, FTPQN, Single(FStartTempo) / 100.0f);
  const TEventRecord* e = FTempoList->Event(FTempoList->IndexAtTick(RoundToInt(tick)));
  return MsPerTick(FTempoPercentage, FTPQN, Single(e->Data1) / 100.0f);
}

// Stores in each tempo event the millisecond at which it begins, adding up the stretches between
// events. At 480 ticks per quarter note, a tempo of 120 at tick 0 puts an event at tick 960 at
// 1000 ms. Run it after each change to the tempo events, the percentage or the timebase.
void TSequencer::RecalcTempoMap() {
  Integer prevTick = 0;
  Single prevMs = 0;
  const TEventRecord* prev = nullptr;
  for (Integer i = 0; i < FTempoList->Count(); ++i) {
    TEventRecord* e = FTempoList->Event(i);
    Single ms = 0;
    if (e->Time > 0) {
      // The stretch before an event runs at the previous event's tempo. If the first event lies
      // after tick 0, its own tempo is used for the time leading up to it.
      Integer bpm100 = prev ? prev->Data1 : e->Data1;
      ms = prevMs + Single(e->Time - prevTick) * MsPerTick(FTempoPercentage, FTPQN, Single(bpm100) / 100.0f);
    }
    SetAuxMs(*e, ms);
    prevTick = e->Time;
    prevMs = ms;
    prev = e;
  }
}

// Bars and beats count from 1, ticks within the beat from 0. In a bar starting at 1920 with 480
// ticks per beat, tick 2500 is offset 580, which gives beat 2, tick 100. Without a bar record the
// answer is bar 1, beat 1 and the raw tick.
void TSequencer::TickToBarBeat(Integer tick, Integer& bar, Integer& beat, Integer& tickInBeat) const {
  const TBarRecord* b = BarAtTick(tick, FBars.get());
  if (!b) {
    bar = 1, beat = 1, tickInBeat = tick;
    return;
  }
  Integer offset = tick - b->StartTick;
  // Guards the division below against a bar record with no beat length.
  Integer perBeat = b->TicksPerBeat > 0 ? b->TicksPerBeat : 1;
  Integer j = offset / perBeat;
  // A tick beyond the last beat of its bar is reported as the start of the next bar.
  if (j >= b->BeatsPerBar) {
    bar = b->BarNumber + 1, beat = 1, tickInBeat = 0;
    return;
  }
  bar = b->BarNumber;
  beat = j + 1;
  tickInBeat = offset - j * perBeat;
}

bool TSequencer::ChangeTimebase() {
  Integer value = FTPQN;
  // The dialog starts from the current value; no dialog function or a cancelled one leaves the
  // song untouched.
  if (!FAskInteger || !FAskInteger("Timebase", "Ticks per quarter note", value)) return false;
  return ChangeTimebaseTo(value);
}

// Converts the song to a new number of ticks per quarter note, keeping the musical positions of
// events, tempo changes and markers. An unchanged value succeeds without opening an edit.
bool TSequencer::ChangeTimebaseTo(Integer newTPQN) {
  if (newTPQN <= 0 || newTPQN > 32767) return false;
  if (newTPQN == FTPQN) return true;
  BeginEdit();
  ScaleTrackEventTimes(FTPQN, newTPQN, FTracks.get());
  ScaleEventTimes(FTPQN, newTPQN, FTempoList.get());
  ScaleMarkerTimes(FTPQN, newTPQN, FMarkers.get());
  // Set only after the three scalings, which need the old value, and before the bars and tempo
  // map, which are worked out from the new one.
  FTPQN = newTPQN;
  RebuildBars(FBars.get(), FMeterKeys.get(), this);
  RecalcTempoMap();
  TracksChanged();
  EndEdit();
  return true;
}

void TSequencer::SetBarCount(Integer count) {
  // Counts outside 1 to kMaxBarCount are pulled to the nearer end instead of refused.
  count = std::clamp(count, 1, kMaxBarCount);
  // The records there are kept: RebuildBars sets every field of each.
  while (FBars->Count() > count) {
    const Integer last = FBars->Count() - 1;
    // Surplus bars are taken from the end, each record freed by hand along with its slot.
    delete FBars->GetBar(last);
    FBars->Delete(last);
  }
  while (FBars->Count() < count) FBars->Add(new TBarRecord());
  RebuildBars(FBars.get(), FMeterKeys.get(), this);
}

void TSequencer::RebuildBarsUnderEdit() {
  BeginEdit();
  RebuildBars(FBars.get(), FMeterKeys.get(), this);
  TracksChanged();
  EndEdit();
}

// Refuses a tempo of zero or less and a negative tick. The event's start time stays 0 until
// RecalcTempoMap fills it in, and that function expects the events in time order.
bool TSequencer::AddTempoEvent(Integer tick, Integer bpm100) {
  if (bpm100 <= 0 || tick < 0) return false;
  TEventRecord* e = NewEventRecord();
  e->Kind = ekTempo;
  e->Time = tick;
  e->Data1 = bpm100;
  FTempoList->Add(e);
  return true;
}

// Order matters: the start tempo must be in the list before start times are worked out, and the
// audio events are updated only once those times are current.
void TSequencer::PrepareTempoMap() {
  FTempoList->EnsureStartTempo();
  RecalcTempoMap();
  if (FProjSettings.AutoNoteDurations) FTracks->UpdateAllAudioFileEvents();
}

// ---- Edits ----------------------------------------------------------------

std::string TSequencer::StatusText() const {
  // The text is copied while the lock is held, since SetBusy may replace it from another thread.
  std::lock_guard<std::mutex> g(FStatusLock);
  return FStatusText;
}

void TSequencer::SetBusy(bool on, const std::string& text) {
  {
    std::lock_guard<std::mutex> g(FStatusLock);
    if (on) FStatusText = text;
  }
  // Progress restarts before the busy flag goes up. Switching busy off keeps the last text and
  // progress.
  if (on) FProgress = 0;
  FBusy = on;
}

TAudioClipboard* TSequencer::Clipboard() const { return SongClipboard(); }

TUndoClipboard* TSequencer::PushUndo(std::unique_ptr<TUndoClipboard> snapshot) {
  // The undo list takes ownership of the snapshot, so the caller's pointer is empty afterwards.
  return FUndoList->Push(std::move(snapshot));
}

// ---- Tracks ---------------------------------------------------------------

bool TSequencer::DeleteTrack(Integer number) {
  TSequencerTrack* t = FTracks->FindTrack(number);
  if (!t) return false;
  BeginEdit();
  // The snapshot copies the track before the deletion, after which t must not be used.
  auto u = TakeUndoSnapshot("Delete Track", utTrackDelete, this);
  u->SetTrack(SmallInt(number));
  u->Tracks()->AddTrackCopy(t, true);
  PushUndo(std::move(u));
  FTracks->DeleteTrack(number);
  for (Integer i = 0; i < FTracks->Count(); ++i) {
    TSequencerTrack* o = FTracks->GetTrack(i);
    // Closes the gap in the numbering: after deleting track 3, tracks 4 and 5 become 3 and 4.
    if (o->TrackNUmber() >= number) o->RenumberSilently(SmallInt(o->TrackNUmber() - 1));
  }
  FTracks->RevalidateCurrent();
  EndEdit();
  return true;
}

// Asks for a destination, offering the first free number, and records the undo step before
// copying. False means that a track or dialog was missing, the user cancelled, or the destination
// was refused.
bool TSequencer::CopyTrackDialog(Integer number) {
  if (!FTracks->FindTrack(number) || !FAskInteger) return false;
  Integer destination = FirstFreeTrackNumber();
  std::string prompt = "Copy Track \"" + std::to_string(number) + "\" To Track \"?\"";
  if (!FAskInteger("Copy Track", prompt, destination)) return false;
  if (destination < 1 || destination > kMaxTracks) {
    ShowErrorMessage("Valid range is 1 thru " + std::to_string(kMaxTracks));
    return false;
  }
  TSequencerTrack* existing = FTracks->FindTrack(destination);
  // An existing destination is accepted only without events, because CopyTrackTo replaces that
  // track.
  if (existing && existing->Events()->Count() > 0) {
    ShowErrorMessage("You can only copy a track to a track with no events ...");
    return false;
  }
  auto u = TakeUndoSnapshot("Copy Track", utTrackCopy, this);
  u->SetTrack(SmallInt(number));
  u->SetDestTrack(SmallInt(destination));
  // Undo has to tell the two cases apart: bring back the empty track that was replaced, or remove
  // one that did not exist before.
  if (existing)
    u->Tracks()->AddTrackCopy(existing, true);
  else
    u->SetDestCreated(true);
  PushUndo(std::move(u));
  return CopyTrackTo(number, destination);
}

bool TSequencer::CopyTrackTo(Integer source, Integer destination) {
  TSequencerTrack* s = FTracks->FindTrack(source);
  if (!s || destination < 1 || destination > kMaxTracks) return false;
  FProgress = 0;
  if (source != destination) FTracks->DeleteTrack(destination);
  // Looked up again after the deletion has changed the list, rather than trusting the earlier
  // pointer.
  s = FTracks->FindTrack(source);
  if (!s) return false;
  TSequencerTrack* t = FTracks->AddTrackCopy(s, true);
  t->RenumberSilently(SmallInt(destination));
  // Points the copy's change notice at this song's track list.
  t->SetOnTrackChange([this](TSequencerTrack* x) { FTracks->TrackChanged(x); });
  FProgress = 50;
  // The copy does not arrive in its numbered place, and FirstFreeTrackNumber reads the list as
  // ordered by number.
  FTracks->SortByNumber();
  FTracks->RevalidateCurrent();
  FProgress = 100;
  FModified = true;
  return true;
}

// Finds the first gap in tracks ordered by number: with 1, 2, 4 the third track has number 4, so 3
// is free. Without a gap it returns the count plus one, which can exceed kMaxTracks, so
// CopyTrackDialog checks the range.
Integer TSequencer::FirstFreeTrackNumber() const {
  for (Integer p = 1; p <= FTracks->Count(); ++p)
    if (FTracks->GetTrack(p - 1)->TrackNUmber() > p) return p;
  return FTracks->Count() + 1;
}

// Makes room at a number: with tracks 1, 2, 3 and from 2 they become 1, 3, 4.
void TSequencer::ShiftTrackNumbers(Integer from) {
  for (Integer i = 0; i < FTracks->Count(); ++i) {
    TSequencerTrack* t = FTracks->GetTrack(i);
    if (t->TrackNUmber() >= from && t->TrackNUmber() < kMaxTracks - 1) t->RenumberSilently(SmallInt(t->TrackNUmber() + 1));
  }
}

// The range includes fromTick but not toTick, and note-offs do not count as content. The third
// argument is not used, and a missing track has no events.
bool TSequencer::TrackHasEventsInRange(Integer fromTick, Integer toTick, Integer, Integer number) const {
  const TSequencerTrack* t = FTracks->FindTrack(number);
  if (!t) return false;
  const TTrackEventList* ev = t->Events();
  for (Integer i = FindEventInsertIndex(ev, fromTick - 1); i < ev->Count(); ++i) {
    const TEventRecord* e = ev->Event(i);
    if (e->Time >= toTick) break;
    if (e->Time >= fromTick && e->Kind != ekNoteOff) return true;
  }
  return false;
}

void TSequencer::UpdateTrackSelection() {
  for (Integer i = 0; i < FTracks->Count(); ++i) {
    TSequencerTrack* t = FTracks->GetTrack(i);
    // Both ends belong to the selection; with FSelTop greater than FSelBottom no track is
    // selected.
    Byte sel = (FSelTop <= t->TrackNUmber() && t->TrackNUmber() <= FSelBottom) ? 1 : 0;
    // The selection is kept in the file but choosing rows is no edit: it
    // does not make the song ask to be saved.
    if (sel != t->Selected) t->Selected = sel;
  }
}

void TSequencer::SelectTrack(Integer number) {
  FTracks->SetCurrentTrack(number);
  // Set before UpdateTrackSelection, which reads these two fields to mark the tracks.
  FSelTop = FSelBottom = number;
  UpdateTrackSelection();
  NotifySelection();
}

void TSequencer::ToggleSolo(Integer number) {
  FTracks->ToggleSolo(number);
  RefreshSoloState();
}

// Works the flags out anew from the tracks, so it is also right after changes made elsewhere. With
// several solo tracks, the first in list order is the one reported.
void TSequencer::RefreshSoloState() {
  FSoloOn = false;
  FSoloTrack = 0;
  for (Integer i = 0; i < FTracks->Count(); ++i)
    if (FTracks->GetTrack(i)->Solo()) {
      FSoloOn = true;
      FSoloTrack = FTracks->GetTrack(i)->TrackNUmber();
      return;
    }
}

// Overwrites the channel of each event with that of its track, so channels that differ within a
// track are lost.
void TSequencer::SetEventsChannelFromTracks() {
  for (Integer i = 0; i < FTracks->Count(); ++i) {
    TSequencerTrack* t = FTracks->GetTrack(i);
    for (Integer j = 0; j < t->Events()->Count(); ++j) t->Events()->Event(j)->Channel = t->Channel();
  }
}

Integer TSequencer::EventCount() const {
  Integer n = 0;
  for (Integer i = 0; i < FTracks->Count(); ++i) n += FTracks->GetTrack(i)->Events()->Count();
  return n;
}

Integer TSequencer::SelectedEventCount() const {
  Integer n = 0;
  for (Integer i = 0; i < FTracks->Count(); ++i)
    if (FTracks->GetTrack(i)->Selected) n += FTracks->GetTrack(i)->Events()->Count();
  return n;
}

void TSequencer::MuteAllTracks(Byte value) {
  for (Integer i = 0; i < FTracks->Count(); ++i) FTracks->GetTrack(i)->SetMute(value);
}

void TSequencer::SetAllTracksInput(Byte value) {
  for (Integer i = 0; i < FTracks->Count(); ++i) FTracks->GetTrack(i)->SetInOn(value);
}

// ---- Song values ----------------------------------------------------------

void TSequencer::SetVelocityScale(Integer percentage) {
  if (percentage == FVelocityScale) return;
  FVelocityScale = percentage;
  // Kept beside the percentage so that the two always agree; 80 gives a factor of 0.8.
  FVelocityFactor = Single(percentage) / 100.0f;
}

// The value is narrowed to ShortInt, so it must fit that type. The callback fires even if nothing
// changed.
void TSequencer::SetGlobalTranspose(Integer semitones) {
  FGlobalTranspose = ShortInt(semitones);
  if (OnGlobalTransposeChange) OnGlobalTransposeChange(this);
}

// Setting the same tick again sends no notice, which keeps listeners that write the value back
// from looping.
void TSequencer::SetLoopStart(Integer tick) {
  if (tick == FLoopStart) return;
  FLoopStart = tick;
  FControls->Broadcast(kNoticeLocatorsChanged);
}

void TSequencer::SetLoopEnd(Integer tick) {
  if (tick == FLoopEnd) return;
  FLoopEnd = tick;
  FControls->Broadcast(kNoticeLocatorsChanged);
}

// Rounds to the nearest grid line, halves upwards: with a grid of 120, tick 170 goes to 120 and
// tick 180 to 240. A grid of zero or less returns the tick as it is.
Integer TSequencer::SnapToGrid(Integer tick) const {
  const Integer s = FSnap;
  if (s <= 0) return tick;
  const Integer h = s / 2;
  Integer r;
  if (tick < s) {
    r = tick < h ? 0 : s;
  } else {
    Integer rest = tick % s;
    r = tick - rest + (rest < h ? 0 : s);
  }
  // A result at or beyond the song's end moves back by one grid step.
  if (r >= FSongEnd) r -= s;
  return r;
}

// Shows the message itself, so a caller only has to stop when it gets false.
bool TSequencer::CheckNotRecording() const {
  if (FProjSettings.Hidden88) {
    ShowErrorMessage("Not while AUDIO-INPUT is enabled .");
    return false;
  }
  if (FRecording) {
    ShowErrorMessage("NOT WHILE RECORDING .");
    return false;
  }
  return true;
}

void TSequencer::ApplyAppOptions() {
  // Without an application object the current values stay, but the notice still goes out.
  if (VornaApp) {
    FNumUndos = VornaApp->NumUndos;
    FUndoList->SetMaxDepth(FNumUndos);
    FRememberEditParams = VornaApp->RememberEditParams;
    SetZoomValues(VornaApp->XZoomValue, VornaApp->CtrlXZoomValue, VornaApp->TempoXZoomValue);
  }
  FControls->Broadcast(kNoticeOptionsApplied);
}

// Empties the song but leaves bars, edit parameters and project settings alone. The tempo list
// ends up empty too, so a song filled afterwards needs PrepareTempoMap before tick and millisecond
// conversions are used.
void TSequencer::ClearSong() {
  FUndoList->Clear();
  FTempoList->Clear();
  FMarkers->Clear();
  FMeterKeys->Clear();
  FTracks->Clear();
  FRecordBuffer->Clear();
  FSysXBanks->Clear();
  ClearSongTexts();
  FAudioFiles->Clear();
  FTrailingBytes.clear();
  FSoloOn = false;
  FSoloTrack = 0;
  FMainPos->Tick = FMidiPos->Tick = 0;
  FControls->Broadcast(kNoticeSongCleared);
}

// Exchanges the song's lists for the caller's; on return the caller's pointers own the previous
// lists and decide how long they live.
void TSequencer::TakeSongLists(std::unique_ptr<TSequencerTracks>& tracks, std::unique_ptr<TTempoList>& tempo,
                               std::unique_ptr<TMeterKeys>& meterKeys, std::unique_ptr<TMarkers>& markers) {
  // The editor belongs to the song's place, not to one list, so it is carried over to the incoming
  // one.
  void* tempoEditor = FTempoList->Editor();
  std::swap(FTempoList, tempo);
  FTempoList->SetEditor(tempoEditor);
  std::swap(FMeterKeys, meterKeys);
  std::swap(FMarkers, markers);
  std::swap(FTracks, tracks);
  // Callbacks are stored in the track list and its tracks, so incoming ones must be connected to
  // this song or their changes would go unnoticed.
  FTracks->SetOnTrackChange([this](TSequencerTrack* t) { TracksChangedCallback(t); });
  for (Integer i = 0; i < FTracks->Count(); ++i) {
    TSequencerTrack* t = FTracks->GetTrack(i);
    t->SetOnTrackChange([this](TSequencerTrack* x) { FTracks->TrackChanged(x); });
  }
}

// Each call needs a matching UnlockSequencer on every way out, as nothing releases the lock
// automatically.
void TSequencer::LockSequencer() { AppLock.lock(); }
void TSequencer::UnlockSequencer() { AppLock.unlock(); }

// ---- Settings files -------------------------------------------------------

void TSequencer::SetDefaultProjectSettings(TProjSettings& p) const {
  // A fresh object first, so fields not named below also lose their old values.
  p = TProjSettings();
  for (TProjSettingsEntry& e : p.Entries) e.Value = 0, e.Value16 = 1;
  p.MidiInMode = 1;
  p.SendSync = 0;
  p.SendStartNotContinue = 0;
  p.DelaySongPosition = 0;
  p.LocalDelay = 1;
  p.SyncOutPort = 1;
  p.ChaseEvents = 1;
  p.ResetControllers = 1;
  p.BroadcastMMC = 0;
  p.MMCUnit = 0;
  // Both steps are four quarter notes at the current timebase, 1920 ticks at 480, so they depend
  // on when this function is called.
  p.FastForwardStep = SmallInt(4 * FTPQN);
  p.RewindStep = SmallInt(4 * FTPQN);
  p.NumBars = kDefaultBarCount;
  p.Hidden88 = 0;
  p.AudioInMode = 1;
  ClearAudioInMap(p.AudioInMap);
  p.ClockSource = 0;
  p.SmpteFormat = 2;
  p.SmpteOffset = 0;
  p.SongPosOffset = 0;
  p.ThruMode = 1;
  p.ThruPort = 1;
  p.ThruChannel = 1;
  p.ThruTranspose = 0;
  p.ThruVelocity = 0;
  p.BufferResolution = 1;
  p.AudioOutEnabled = 1;
  p.ChaseAudio = 1;
  p.AutoNoteDurations = 0;
  p.StopAfterBeats = 8;
}

void TSequencer::LoadDefaultProjectSettings(TProjSettings& settings) const {
  SetDefaultProjectSettings(settings);
  std::string path = ConfigFile("envProjSettings.env");
  if (!Exists(path)) return;
  bool wrongTag = false;
  {
    TFileStream f(path, fmOpenRead);
    if (!f.IsOpen()) return;
    if (!StreamCheckSignature(f, kProjSettingsTag)) {
      wrongTag = true;
    } else {
      // Reading goes into a copy that replaces the defaults only when the whole record was read.
      TProjSettings read = settings;
      // The reader checks the map's counts against what the file holds; a
      // damaged file leaves the defaults.
      if (ReadProjSettings(f, read)) settings = std::move(read);
    }
  }
  // Deleted only after the inner block has closed the stream, because an open file may refuse
  // removal.
  if (wrongTag) RemoveFile(path);
}

bool TSequencer::SaveDefaultProjectSettings(const TProjSettings& settings) const {
  std::string path = ConfigFile("envProjSettings.env");
  if (path.empty()) return false;
  TSafeFileStream f(path);
  if (!f.IsOpen()) return false;
  // Commit comes last in the chain, so it is reached only when both writes succeeded.
  return StreamWriteSignature(f, kProjSettingsTag) && WriteProjSettings(f, settings) && f.Commit();
}

void TSequencer::LoadAuthorInfo() {
  std::string path = ConfigFile("envAuthor.env");
  if (!Exists(path)) return;
  bool wrongTag = false;
  {
    TFileStream f(path, fmOpenRead);
    if (!f.IsOpen()) return;
    if (!StreamCheckSignature(f, kAuthorTag)) {
      wrongTag = true;
    } else {
      std::array<ShortString, kAuthorTextCount> texts;
      bool ok = true;
      // Once one text fails, the short circuit stops further reads, and the song's texts stay
      // untouched unless all were read.
      for (ShortString& t : texts) ok = ok && StreamReadShortString(f, t);
      if (ok)
        for (Integer i = 0; i < kAuthorTextCount; ++i) FSongInfo[size_t(i)] = texts[size_t(i)];
    }
  }
  if (wrongTag) RemoveFile(path);
}

bool TSequencer::SaveAuthorInfo() const {
  std::string path = ConfigFile("envAuthor.env");
  if (path.empty()) return false;
  TSafeFileStream f(path);
  if (!f.IsOpen() || !StreamWriteSignature(f, kAuthorTag)) return false;
  // The texts carry no index in the file, so this order must match the one LoadAuthorInfo reads.
  for (Integer i = 0; i < kAuthorTextCount; ++i)
    if (!StreamWriteShortString(f, FSongInfo[size_t(i)])) return false;
  return f.Commit();
}

// Defaults are set first, so each early return leaves usable parameters, also when remembering is
// switched off.
void TSequencer::LoadEditParams() {
  InitEditParams(FEditParams);
  std::string path = ConfigFile("envSongEditparams.env");
  if (!FRememberEditParams || !Exists(path)) return;
  bool wrongTag = false;
  {
    TFileStream f(path, fmOpenRead);
    if (!f.IsOpen()) return;
    std::string version;
    if (!StreamCheckSignature(f, kSignatureEditParams)) {
      wrongTag = true;
    } else if (StreamReadVersion(f, version)) {
      Byte b[kSongEditParamsSize] = {};
      // A short file keeps the defaults rather than a half-read record.
      if (StreamReadBytes(f, b, sizeof b)) {
        SongEditParamsFromBytes(b, FEditParams);
        // Files from before this version get fixed values for new notes. This must follow the
        // decoding, which would otherwise overwrite them.
        if (CompareVersions(version, kVersion1_43) < 0) {
          FEditParams.NewNoteVelocity = 100;
          FEditParams.NewNoteLength = 100;
        }
      }
    }
  }
  if (wrongTag) RemoveFile(path);
}

bool TSequencer::SaveEditParams() const {
  std::string path = ConfigFile("envSongEditparams.env");
  if (!FRememberEditParams || path.empty()) return false;
  TSafeFileStream f(path);
  if (!f.IsOpen()) return false;
  Byte b[kSongEditParamsSize];
  SongEditParamsToBytes(FEditParams, b);
  // Signature, version and record must stay in this order, which LoadEditParams expects.
  return StreamWriteSignature(f, kSignatureEditParams) && StreamWriteVersion(f) && StreamWriteBytes(f, b, sizeof b) &&
         f.Commit();
}

// Entries 5 and 9 survive a clear, and ClearSong therefore keeps them as well.
void TSequencer::ClearSongTexts() {
  for (size_t i = 0; i < FSongInfo.size(); ++i)
    if (i != 5 && i != 9) FSongInfo[i].clear();
  FSongData.clear();
}
