// Transport and playback of a song: the timer's tick, the two play
// positions, the synth tracks' events handed to the rack ahead with their
// time, locate, loop, chase, play, stop, pause and the edit bracket that
// keeps edits and the tick apart.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <mutex>

#include "foundation/app/vornaapp.h"
#include "foundation/base/qnmath.h"
#include "foundation/base/qnmessages.h"
#include "rack/cardevents.h"
#include "rack/rack/synth.h"
#include "sequencer/playback/eventoutput.h"
#include "sequencer/playback/metronome.h"
#include "sequencer/song/audiorepository.h"
#include "sequencer/song/sequencer.h"

namespace {

void TimerCallback(TSoundEngineCallbackArg* arg) {
  if (!arg || !arg->UserData || !arg->Payload) return;
  auto* info = static_cast<TSoundEngineTimerInfo*>(arg->Payload);
  try {
    static_cast<TSequencer*>(arg->UserData)->TimerTick(info->Elapsed);
  } catch (...) {
    // Nothing may cross the timer's callback.
  }
}

}  // namespace

// ---- The tick ---------------------------------------------------------------

void TSequencer::TimerTick(Integer elapsedMs) {
  // The player's clock runs with the device's while the song stands
  // (paused, locating, an edit): the frames go on being rendered.
  if (FTimedCards.load()) FPlayClockMs.fetch_add(elapsedMs);
  if (FLocating.load() || FDestroying.load()) return;
  // The timer thread never waits: an edit that holds the lock makes this
  // tick skip its work.
  std::unique_lock<std::mutex> busy(FTickLock, std::try_to_lock);
  if (!busy.owns_lock() || FLocating.load() || FDestroying.load()) return;
  if (FPlaying.load() && !FPaused.load() && FProjSettings.ClockSource == 0) AdvanceBy(Single(elapsedMs));
  MidiClockOut();
}

void TSequencer::AdvanceBy(Single elapsedMs) {
  FMainPos->Advance(elapsedMs);
  FMidiPos->Advance(elapsedMs);
  CheckLoop();
  FMetronome->Tick();
  SendTimeInfoToCards();
  PlayDueEvents(FTracks.get());
  if (FRecording.load()) PlayDueEvents(FRecordBuffer.get());
  if (FMainPos->Tick - FMainPos->LastNotifiedTick >= FTPQN) {
    // Never wait on the GUI here: a notice that cannot take the lock now
    // is given at the next step.
    std::unique_lock<TAppMutex> lock(AppLock, std::try_to_lock);
    if (lock.owns_lock()) {
      FMainPos->LastNotifiedTick = FMainPos->Tick;
      FControls->Broadcast(kNoticePositionMoved);
      AutoStopAtEnd();
    }
  }
}

void TSequencer::AdvanceWithoutOutput(Single elapsedMs) {
  FMainPos->Advance(elapsedMs);
  FMidiPos->Advance(elapsedMs);
  SendTimeInfoToCards();
  PlayDueEvents(FTracks.get());
}

void TSequencer::PlayDueEvents(TSequencerTracks* tracks) {
  if (!tracks || tracks->Count() == 0) return;
  // Events that find the lock taken stay due and play at the next step.
  std::unique_lock<TAppMutex> lock(AppLock, std::try_to_lock);
  if (!lock.owns_lock()) return;
  const Integer mainTick = FMainPos->Tick;
  const Single midiTick = Single(FMidiPos->Tick);
  const bool timed = FTimedCards.load();
  // The song's own tracks are handed to the rack ahead of their time (the
  // record buffer, which grows as it plays, is not).
  const bool ahead = timed && tracks == FTracks.get();
  for (Integer i = 0; i < tracks->Count(); ++i) {
    TSequencerTrack* t = tracks->GetTrack(i);
    TTrackEventList* ev = t->Events();
    const Integer n = ev->Count();
    if (t->TrackType() == ttSynth) {
      while (t->PlayIndex < n) {
        const TEventRecord* e = ev->Event(t->PlayIndex);
        const Integer at = e->Time + t->TimeAdd();
        if (mainTick < at) {
          // Never past a loop's end: the song jumps back there.
          if (!ahead || (FLoopOn && at >= FLoopEnd)) break;
          const Double until = FMainPos->MsUntil(at);
          if (until > Double(kCardLookAheadMs)) break;
          FCardDueMs = CardDueMs(until);
        } else {
          FCardDueMs = timed ? CardDueMs(FMainPos->MsUntil(at)) : -1;
        }
        PlayEvent(t, *e, this);
        ++t->PlayIndex;
      }
      FCardDueMs = -1;
    } else {
      while (t->PlayIndex < n) {
        const TEventRecord* e = ev->Event(t->PlayIndex);
        if (midiTick < Single(e->Time) + FMidiAdjust + Single(t->TimeAdd())) break;
        PlayEvent(t, *e, this);
        ++t->PlayIndex;
      }
    }
  }
}

// ---- Position -----------------------------------------------------------------

void TSequencer::Locate(bool wait, Single tick) {
  Integer target = RoundToInt(std::min(std::max(tick, 0.0f), Single(FSongEnd)));
  if (wait) {
    ++FLocatingDepth;
    FLocating = true;
    WaitForTickIdle();
  }
  FMainPos->SetTick(target);
  FMidiPos->SetTick(FMainPos->Tick);
  if (wait && --FLocatingDepth == 0) FLocating = FEditDepth > 0 && FEditLocked;
}

bool TSequencer::WaitForTickIdle() {
  // A tick that runs holds the lock until it ends; the locating flag keeps
  // the next one out.
  std::lock_guard<std::mutex> idle(FTickLock);
  return true;
}

void TSequencer::PositionChanged() {
  // What was handed ahead belongs to the old place; a loop's jump keeps it
  // (nothing past the loop's end was handed).
  if (!FLoopWrapping) DropHandedCardEvents();
  SeekTracks(FTracks.get(), FMainPos->Tick, false);
  if (FRecording.load()) SeekTracks(FRecordBuffer.get(), FLoopStart - 1, false);
  FMetronome->ResetToPosition();
  if (FSynthMaster) FSynthMaster->BroadcastMessage(kCardMsgSongPosition, std::bit_cast<Integer>(Single(FMainPos->Tick)));
  FControls->Broadcast(kNoticePositionMoved);
}

void TSequencer::SeekTracks(TSequencerTracks* tracks, Integer tick, bool) {
  if (!tracks) return;
  for (Integer i = 0; i < tracks->Count(); ++i) {
    TSequencerTrack* t = tracks->GetTrack(i);
    t->PlayIndex = FindEventInsertIndex(t->Events(), tick - 1, this);
  }
}

void TSequencer::CheckLoop() {
  if (!FLoopOn) return;
  if (FMainPos->Tick < FLoopStart || FMainPos->Tick >= FLoopEnd) {
    FLoopWrapping = true;
    Locate(false, Single(FLoopStart));
    AllNotesOff();
    FLoopWrapping = false;
  }
}

void TSequencer::UpdateAutoStopTick() {
  Integer end = 0;
  for (Integer i = 0; i < FTracks->Count(); ++i) {
    const TTrackEventList* ev = FTracks->GetTrack(i)->Events();
    for (Integer j = ev->Count() - 1; j >= 0; --j) {
      const TEventRecord* e = ev->Event(j);
      if (e->Kind != ekNoteOn) continue;
      end = std::max(end, e->Time + e->Duration);
      break;
    }
  }
  Integer beats = FProjSettings.StopAfterBeats > 0 ? FProjSettings.StopAfterBeats : 8;
  FAutoStopTick = end + beats * FTPQN;
}

void TSequencer::AutoStopAtEnd() {
  if (FRecording.load() || FLoopOn || FMainPos->Tick <= FAutoStopTick) return;
  // On the timer thread the callback cannot unregister itself: playback
  // stops here and the idle registration goes with the next Play or Stop.
  FPlaying = false;
  FPaused = false;
  FStopped = true;
  SendMidiStop();
  StopTimedCardEvents();
  AllNotesOff();
  if (FProjSettings.ResetControllers) SendControllerToAll(121);
  UpdateMetronomeSwitch();
  NotifyTransport();
}

// ---- Card events at their time ----------------------------------------------------

void TSequencer::PostCardEvent(TToneCell* card, const TToneCellEvent& event) {
  if (!card) return;
  if (FCardDueMs >= 0 && FSynthMaster && FSynthMaster->PostTimedEvent(card, event, FCardDueMs)) return;
  card->PostEvent(event);
}

Int64 TSequencer::CardDueMs(Double msAhead) const {
  // The export plays an event in the first whole millisecond of song time
  // at or after the moment its tick is reached; the thousandth keeps a tick
  // that is reached exactly on a millisecond in that millisecond.
  const Int64 due = FPlayClockMs.load() + Int64(std::ceil(msAhead - 1e-3));
  return std::max<Int64>(due, 1);
}

void TSequencer::StartTimedCardEvents() {
  FPlayClockMs = 0;
  FTimedCards = FProjSettings.ClockSource == 0 && FSynthMaster && FSynthMaster->BeginTimedEvents(0);
  // The first stretch goes now, before the timer's first tick can be late;
  // unlike the timer, this thread may wait for the lock.
  if (FTimedCards.load()) {
    std::lock_guard<TAppMutex> lock(AppLock);
    PlayDueEvents(FTracks.get());
  }
}

void TSequencer::StopTimedCardEvents() {
  if (!FTimedCards.exchange(false)) return;
  if (FSynthMaster) FSynthMaster->EndTimedEvents();
}

void TSequencer::DropHandedCardEvents() {
  if (FTimedCards.load() && FSynthMaster) FSynthMaster->ClearTimedEvents();
}

// ---- Song time to the cards ---------------------------------------------------------

void TSequencer::SendTimeInfoToCards() {
  if (!FSynthMaster) return;
  if (FMainPos->MsPerTick() != FTimeInfo.MsPerTick) {
    FTimeInfo.BPM = FMainPos->EffectiveBPM;
    FTimeInfo.MsPerTick = FMainPos->MsPerTick();
    FTimeInfo.TempoPercent = Single(FTempoPercentage);
    FSynthMaster->SendCardMessage(kCardMsgTempoChanged, SongTimeToRecord(FTimeInfo));
  }
  if (Byte(FMainPos->KeyOfBar()) != FTimeInfo.Key) {
    FTimeInfo.Key = Byte(FMainPos->KeyOfBar());
    FSynthMaster->SendCardMessage(kCardMsgKeyChanged, SongTimeToRecord(FTimeInfo));
  }
  if (Byte(FMainPos->BarBeats()) != FTimeInfo.BeatsPerBar) {
    FTimeInfo.BeatsPerBar = Byte(FMainPos->BarBeats());
    FSynthMaster->SendCardMessage(kCardMsgBeatsPerBarChanged, SongTimeToRecord(FTimeInfo));
  }
  if (Byte(FMainPos->BarBeatUnit()) != FTimeInfo.BeatUnit) {
    FTimeInfo.BeatUnit = Byte(FMainPos->BarBeatUnit());
    FSynthMaster->SendCardMessage(kCardMsgBeatUnitChanged, SongTimeToRecord(FTimeInfo));
  }
}

void TSequencer::SendTimeInfoAt(Integer tick) {
  const TBarRecord* bar = BarAtTick(tick, FBars.get());
  Integer bpm100 = FStartTempo;
  if (FTempoList->Count() > 0) bpm100 = FTempoList->Event(FTempoList->IndexAtTick(tick))->Data1;
  Single bpm = Single(bpm100) * 0.01f;
  FTimeInfo.MsPerTick = MsPerTick(FTempoPercentage, FTPQN, bpm);
  FTimeInfo.Key = bar ? bar->Key : 0;
  FTimeInfo.BeatsPerBar = bar ? bar->BeatsPerBar : 4;
  FTimeInfo.BeatUnit = bar ? bar->BeatUnit : 4;
  FTimeInfo.TPQN = SmallInt(FTPQN);
  FTimeInfo.TempoPercent = Single(FTempoPercentage);
  FTimeInfo.BPM = bpm;
  FTimeInfo.Tick = Single(tick);
  if (!FSynthMaster) return;
  const TSongPositionRecord r = SongTimeToRecord(FTimeInfo);
  FSynthMaster->SendCardMessage(kCardMsgTempoChanged, r);
  FSynthMaster->SendCardMessage(kCardMsgBeatUnitChanged, r);
  FSynthMaster->SendCardMessage(kCardMsgBeatsPerBarChanged, r);
  FSynthMaster->SendCardMessage(kCardMsgKeyChanged, r);
}

// ---- Play and stop --------------------------------------------------------------

bool TSequencer::HasSynthTracks() const {
  for (Integer i = 0; i < FTracks->Count(); ++i)
    if (FTracks->GetTrack(i)->TrackType() == ttSynth) return true;
  return false;
}

Integer TSequencer::OutputLatency() { return FEngine ? FEngine->OutputLatency() : 0; }

void TSequencer::PreparePlayback() {
  FTracks->ResolveCards();
  FMainPos->StartDelay = 0;
  FMidiPos->StartDelay = HasSynthTracks() ? OutputLatency() : 0;
  PrepareTempoMap();
  // The tempo map may have changed since the positions were set.
  for (TSequencerPosition* p : {FMainPos.get(), FMidiPos.get()}) {
    p->TempoIndex = FTempoList->IndexAtTick(p->Tick);
    p->UpdateTempo();
  }
  RemoveChangedNoteOffs();
  RebuildNoteOffs();
  SetEventsChannelFromTracks();
  FTracks->SortChangedTracks();
  SendProgramChanges();
  SendVolumePan(this);
  ChaseOnStart();
  UpdateAutoStopTick();
}

void TSequencer::ChaseOnStart() {
  if (FProjSettings.ChaseEvents) ChaseControllers();
  if (FProjSettings.ChaseAudio) FTracks->ChaseAudioNotes();
}

void TSequencer::ChaseControllers() {
  std::vector<Byte> rpn(16384), nrpn(16384);
  for (Integer i = 0; i < FTracks->Count(); ++i) {
    TSequencerTrack* t = FTracks->GetTrack(i);
    const TTrackEventList* ev = t->Events();
    if (t->TrackType() != ttMidi || ev->Count() == 0) continue;
    std::fill(rpn.begin(), rpn.end(), 0);
    std::fill(nrpn.begin(), nrpn.end(), 0);
    bool ctrl[128] = {}, program = false, bend = false;
    Integer from = std::min(t->PlayIndex, ev->Count() - 1);
    for (Integer j = from; j >= 0; --j) {
      const TEventRecord* e = ev->Event(j);
      bool play = false;
      switch (e->Kind) {
        case ekRPN:
          if (e->Data1 >= 0 && e->Data1 < 16384 && !rpn[size_t(e->Data1)]) play = rpn[size_t(e->Data1)] = 1;
          break;
        case ekNRPN:
          if (e->Data1 >= 0 && e->Data1 < 16384 && !nrpn[size_t(e->Data1)]) play = nrpn[size_t(e->Data1)] = 1;
          break;
        case ekController:
          if (e->Data1 >= 0 && e->Data1 < 128 && !ctrl[e->Data1]) play = ctrl[e->Data1] = true;
          break;
        case ekProgramChange:
          if (!program) play = program = true;
          break;
        case ekPitchBend:
          if (!bend) play = bend = true;
          break;
        default: break;
      }
      if (play) PlayEvent(t, *e, this);
    }
  }
}

void TSequencer::ResetTransportFlags() {
  FPlaying = FRecording = false;
  FSyncWaiting = FSyncRunning = false;
  FStopped = true;
  FPaused = false;
}

bool TSequencer::CountIn() {
  if (FPlaying.load() || FRecording.load() || FMetronome->CountInLength() == 0) return false;
  if (!FCountIn) return true;
  return FCountIn(FMetronome.get(), FTPQN, MsPerTickAt(Single(FMainPos->Tick)));
}

bool TSequencer::Play() {
  if (FPlaying.load() || FTracks->Count() == 0) {
    Stop();
    return false;
  }
  if (FTimerId != 0 && FEngine) {
    // An auto-stop left its idle registration behind.
    FEngine->RemoveTimerCallback(FTimerId);
    FTimerId = 0;
  }
  FClickOn = FMetronome->ClickWhilePlaying() != 0;
  bool started = false;
  if (FProjSettings.ClockSource == 0) {
    PreparePlayback();
    FClockLastTick = 0;
    bool go = true;
    if (FCountInAllowed.load() && FMetronome->CountInLength() != 0 && FMetronome->ClickWhileRecording())
      go = CountIn();
    if (go) {
      SendMidiStart();
      FMainPos->Elapsed = FMidiPos->Elapsed = 0;
      FPlaying = true;
      FStopped = false;
      FPaused = false;
      StartTimedCardEvents();
      if (FEngine) FTimerId = FEngine->AddTimerCallback(&TimerCallback, this);
      started = true;
    }
  } else {
    FSyncStartReceived = false;
    FSyncRunning = false;
    if (WaitForSync()) {
      if (!FSyncStartReceived.load()) PreparePlayback();
      FPlaying = true;
      FStopped = false;
      FSyncRunning = true;
      started = true;
    }
  }
  UpdateMetronomeSwitch();
  NotifyTransport();
  return started;
}

bool TSequencer::Stop() {
  if (FTimerId != 0 && FEngine && !FPlaying.load()) {
    FEngine->RemoveTimerCallback(FTimerId);
    FTimerId = 0;
  }
  if (!FPlaying.load()) {
    NotifyTransport();
    return false;
  }
  if (FProjSettings.ClockSource == 1) {
    if (!FSyncRunning.load() && !FSyncCancel.load()) {
      NotifyTransport();
      return false;
    }
    FSyncRunning = false;
    SendControllerToAll(123);
    SendControllerToAll(120);
  } else {
    SendMidiStop();
    if (FEngine && FTimerId != 0) FEngine->RemoveTimerCallback(FTimerId);
    FTimerId = 0;
    // The callback may still be inside its tick: let it end first.
    WaitForTickIdle();
    StopTimedCardEvents();
    AllNotesOff();
  }
  if (FProjSettings.ResetControllers) SendControllerToAll(121);
  if (FRecording.load()) StopRecording();
  FPlaying = false;
  FPaused = false;
  FStopped = true;
  UpdateMetronomeSwitch();
  NotifyTransport();
  return true;
}

void TSequencer::StopAndRewind() {
  Stop();
  Locate(false, FLoopOn ? Single(FLoopStart) : 0.0f);
  NotifyTransport();
}

void TSequencer::TogglePause() {
  FPaused = !FPaused.load();
  if (FPaused.load() && FTimedCards.load()) {
    // What was handed ahead is dropped and handed again on resuming.
    WaitForTickIdle();
    DropHandedCardEvents();
    SeekTracks(FTracks.get(), FMainPos->Tick + 1, false);
  }
  if (FPaused.load()) AllNotesOff();
  NotifyTransport();
}

void TSequencer::Rewind() {
  Integer target = std::max(0, FMainPos->Tick - FProjSettings.RewindStep);
  if (FLoopOn) target = std::max(target, FLoopStart);
  Locate(true, Single(target));
  AllNotesOff();
}

void TSequencer::FastForward() {
  Integer target = FMainPos->Tick + FProjSettings.FastForwardStep;
  if (target > FSongEnd) target = FSongEnd - 16 * FTPQN;
  if (FLoopOn) target = std::min(target, FLoopEnd);
  Locate(true, Single(target));
  AllNotesOff();
}

Single TSequencer::CurrentTempo() const {
  if (FProjSettings.ClockSource == 0) {
    if (FTempoList->Count() == 0) return Single(FStartTempo) * 0.01f;
    const TEventRecord* e = FTempoList->Event(std::min(FMainPos->TempoIndex, FTempoList->Count() - 1));
    return Single(e->Data1) * 0.01f;
  }
  if (FProjSettings.ClockSource == 1) return FMeasuredBPM;
  return 0;
}

// ---- The edit bracket ---------------------------------------------------------------

bool TSequencer::BeginEdit() {
  bool ok = true;
  if (FEditDepth == 0 && FPlaying.load()) {
    if (FRecording.load()) {
      ShowErrorMessage("Editing functions not available during recording !");
      ok = false;
    } else if (FProjSettings.Hidden88) {
      ShowErrorMessage("Editing functions not available during Audio-In streaming !");
      ok = false;
    } else {
      FEditLocked = true;
      FLocating = true;
      WaitForTickIdle();
      // The edit's end hands the song again from where it stands.
      DropHandedCardEvents();
      SendControllerToAll(120);
    }
  }
  if (FEditDepth == 0) FEditRefused = !ok;
  if (FEditDepth++ == 0 && OnBeginEdit) OnBeginEdit(this);
  return ok;
}

bool TSequencer::EndEdit() {
  if (FEditDepth <= 0) return false;
  if (--FEditDepth != 0) return false;
  if (FEditRefused) {
    // Nothing was edited: the outputs of the running recording keep
    // sounding and the song keeps its marks.
    FEditRefused = false;
    return true;
  }
  ResetTracksOutput();
  FModified = true;
  RebuildNoteOffs();
  FTracks->SortChangedTracks();
  if (FPlaying.load()) SeekTracks(FTracks.get(), FMainPos->Tick, false);
  FEditLocked = false;
  if (FLocatingDepth == 0) FLocating = false;
  SelectionChanged();
  return true;
}

// ---- The rack's view of the audio tracks ------------------------------------------------

Integer TSequencer::AudioTrackCount() { return FTracks->Count(); }

bool TSequencer::AudioTrackAt(Integer index, TToneCell*& card, Integer& inputPort) {
  TSequencerTrack* t = FTracks->GetTrack(index);
  if (!t || !t->IsAudioTrack() || !t->InOn()) return false;
  card = t->Card();
  inputPort = t->InPort();
  return true;
}

bool TSequencer::AudioFileEntry(Integer key, TAudioFileRef& ref) {
  const TAudioFileItem* e = FAudioFiles ? FAudioFiles->FindEntry(key) : nullptr;
  if (!e) return false;
  const std::string& name = e->FileName();
  const size_t n = std::min(name.size(), sizeof(ref.FileName) - 1);
  std::copy_n(name.data(), n, ref.FileName);
  ref.FileName[n] = 0;
  const TAudioFileInfo& info = e->FileInfo();
  ref.Valid = info.Valid && e->IsOpen();
  ref.RootNote = e->BaseNote;
  ref.Tune = e->Pitch();
  ref.FormatTag = info.Format.wFormatTag;
  ref.Channels = info.Format.nChannels;
  ref.SampleRate = Integer(info.Format.nSamplesPerSec);
  ref.BitsPerSample = info.Format.wBitsPerSample;
  ref.DataOffset = info.DataOffset;
  ref.Frames = Integer(std::min<Cardinal>(info.Frames, Cardinal(INT32_MAX)));
  return true;
}
