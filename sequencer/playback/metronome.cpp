// The metronome, MIDI clock out and in, MIDI thru and the capture of
// recorded events.
#include "sequencer/playback/metronome.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <cstring>

#include "foundation/app/vornaapp.h"
#include "foundation/base/qnmath.h"
#include "foundation/base/qnstreams.h"
#include "sequencer/playback/eventoutput.h"
#include "sequencer/song/sequencer.h"

namespace {

// Turns the main position's tick into metronome clicks and outgoing MIDI clock, and turns incoming
// MIDI into transport moves, thru output and recorded events. Under an external clock, WaitForSync
// holds the caller until a Start, a Continue or a cancel; after that each clock pulse moves the
// song through AdvanceBy, as the timer does under the internal clock. The atomic flags
// FSyncWaiting, FSyncStartReceived and FSyncRunning carry this handshake between threads. AppLock
// guards the event lists during input and capture, while FTickLock keeps a pulse apart from
// another step.
Cardinal NowMs() {
  using namespace std::chrono;
  return Cardinal(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

}  // namespace

TMetronome::TMetronome(TSequencer* sequencer) : FSequencer(sequencer) { SetDefaults(); }

void TMetronome::SetDefaults() {
  FClickWhileRecording = 1;
  FClickWhilePlaying = 0;
  FThirdSwitch = 1;
  FCountInLength = 4;
  FNote = 42;
  FChannel = 10;
  FPort = 1;
  FVelocity = 100;
  FLength = 10;
  FReserved.fill(0);
}

// Offsets are fixed: single bytes at 0 to 2 and 5 to 8, 16-bit little-endian values at 3 and 9,
// and 32 reserved bytes from 11, which makes 43. FromBytes must mirror any change.
void TMetronome::ToBytes(Byte b[kMetronomeFileSize]) const {
  b[0] = FClickWhileRecording;
  b[1] = FClickWhilePlaying;
  b[2] = FThirdSwitch;
  PutLE16(b + 3, Word(FCountInLength));
  b[5] = FNote;
  b[6] = FChannel;
  b[7] = FPort;
  b[8] = FVelocity;
  PutLE16(b + 9, Word(FLength));
  std::memcpy(b + 11, FReserved.data(), 32);
}

void TMetronome::FromBytes(const Byte b[kMetronomeFileSize]) {
  FClickWhileRecording = b[0];
  FClickWhilePlaying = b[1];
  FThirdSwitch = b[2];
  FCountInLength = SmallInt(GetLE16(b + 3));
  FNote = b[5];
  FChannel = b[6];
  FPort = b[7];
  FVelocity = b[8];
  FLength = SmallInt(GetLE16(b + 9));
  std::memcpy(FReserved.data(), b + 11, 32);
}

bool TMetronome::LoadFromFile(const std::string& path) {
  TFileStream f(path, fmOpenRead);
  if (!f.IsOpen()) return false;
  Byte b[kMetronomeFileSize];
  // The whole block is read before any field changes, so a short file leaves the settings as they
  // were.
  if (!StreamReadBytes(f, b, sizeof b)) return false;
  FromBytes(b);
  return true;
}

bool TMetronome::SaveToFile(const std::string& path) const {
  TSafeFileStream f(path);
  if (!f.IsOpen()) return false;
  Byte b[kMetronomeFileSize];
  ToBytes(b);
  return StreamWriteBytes(f, b, sizeof b) && f.Commit();
}

// Both marks start equal, so the first Tick past this position sends a click and moves the
// note-off mark ahead before testing it.
void TMetronome::ResetToPosition() { FNextClick = FClickOff = FSequencer->MainPosition()->Tick; }

void TMetronome::Tick() {
  if (!FSequencer->ClickOn()) return;
  TSequencerEngine* engine = FSequencer->Engine();
  const Integer tick = FSequencer->MainPosition()->Tick;
  const Integer tpqn = FSequencer->TPQN();
  // Channels 1 to 16 become the status nibble 0 to 15; a value outside that range falls back to
  // channel 10, nibble 9.
  const Integer status = (FChannel >= 1 && FChannel <= 16 ? FChannel : 10) - 1;
  if (FNextClick < tick) {
    // A length that would reach the next click is cut to end 10 ticks before it. At 480 ticks per
    // quarter, length 10 ends at +10 and length 500 at +470.
    FClickOff = FLength < tpqn - 1 ? FNextClick + FLength : FNextClick + tpqn - 10;
    FNextClick += tpqn;
    if (engine) engine->SendShortMidi(FPort, Cardinal(0x90 + status) | (Cardinal(FNote & 0x7F) << 8) | (Cardinal(FVelocity & 0x7F) << 16));
  }
  if (FClickOff < tick) {
    if (engine) engine->SendShortMidi(FPort, Cardinal(0x80 + status) | (Cardinal(FNote & 0x7F) << 8));
    // Parking the mark on the next click prevents repeated note-offs: once the tick passes it, the
    // branch above runs first and moves it on.
    FClickOff = FNextClick;
  }
}

// ---- The sequencer's side ---------------------------------------------------------

void TSequencer::UpdateMetronomeSwitch() {
  // The result is stored, so this must run again whenever playing or recording changes.
  FClickOn = (FPlaying.load() && FMetronome->ClickWhilePlaying()) || (FRecording.load() && FMetronome->ClickWhileRecording());
}

void TSequencer::SendSongPosition() {
  if (!FEngine) return;
  // The unit is a sixteenth, six clocks of 24 per quarter: tick 960 at 480 per quarter gives 8.
  Integer pos = RoundDoubleToInt(Double(FMainPos->Tick) / Double(FTPQN) * 24.0 / 6.0);
  // The message holds 14 bits, sent as two 7-bit halves with the low one first; 200 goes out as 72
  // and 1.
  pos = std::min(std::max(pos, 0), 16383);
  FEngine->SendShortMidi(FProjSettings.SyncOutPort, 0xF2u | (Cardinal(pos & 0x7F) << 8) | (Cardinal((pos >> 7) & 0x7F) << 16));
}

void TSequencer::SendMidiStart() {
  if (!FProjSettings.SendSync || !FEngine) return;
  if (FProjSettings.DelaySongPosition) {
    SendSongPosition();
    Integer delay = FProjSettings.LocalDelay;
    if (delay >= 1 && delay <= 1999) {
      // The receiver needs time to locate before the start.
      Cardinal until = NowMs() + Cardinal(delay);
      // The signed difference keeps the comparison right when the millisecond counter wraps.
      while (Integer(NowMs() - until) < 0) {
        if (FSyncWait) FSyncWait(this);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    }
  }
  FEngine->SendShortMidi(FProjSettings.SyncOutPort,
                         (FMainPos->Tick == 0 || FProjSettings.SendStartNotContinue) ? 0xFAu : 0xFBu);
}

void TSequencer::SendMidiStop() {
  if (FProjSettings.SendSync && FEngine) FEngine->SendShortMidi(FProjSettings.SyncOutPort, 0xFCu);
}

void TSequencer::MidiClockOut() {
  if (FProjSettings.ClockSource != 0 || !FProjSettings.SendSync || !FEngine) return;
  const Single tick = Single(FMainPos->Tick);
  // Zero means that no earlier tick is known; Play resets it so that a new start does not count
  // the distance from the old place.
  if (FClockLastTick != 0) FClockRemainder += tick - FClockLastTick;
  FClockLastTick = tick;
  const Integer step = FTPQN / 24;
  // Below 24 ticks per quarter the step is 0, and the loop below would never end.
  if (step <= 0) return;
  // Whole clocks are sent and the rest is carried over: at 480 per quarter the step is 20, so 50
  // ticks give two clocks and leave 10.
  while (FClockRemainder > Single(step)) {
    FEngine->SendShortMidi(FProjSettings.SyncOutPort, 0xF8u);
    FClockRemainder -= Single(step);
  }
}

void TSequencer::SongPositionReceived(Integer sixteenths) {
  if (!FSyncWaiting.load()) return;
  Integer tick = RoundDoubleToInt(Double(sixteenths) * 6.0 / 24.0 * Double(FTPQN));
  Locate(false, Single(tick + FProjSettings.SongPosOffset));
  PreparePlayback();
  // This tells Play that the song is already prepared at this place. The wait itself goes on until
  // a Start or Continue arrives.
  FSyncStartReceived = true;
}

void TSequencer::StartReceived() {
  if (!FSyncWaiting.load()) return;
  Locate(false, 0);
  PreparePlayback();
  FSyncStartReceived = true;
  // Cleared last, because it releases WaitForSync and Play then starts from the position prepared
  // above.
  FSyncWaiting = false;
}

void TSequencer::ContinueReceived() { FSyncWaiting = false; }

bool TSequencer::StopReceived() {
  if (FSyncRunning.load()) {
    // Pulses stop moving the song while it waits for the next Start or Continue. False means that
    // playback resumed; a cancelled wait falls through to Stop, which accepts it because
    // FSyncCancel is still set.
    FSyncRunning = false;
    if (WaitForSync()) {
      FSyncRunning = true;
      return false;
    }
  }
  return Stop();
}

bool TSequencer::WaitForSync() {
  FSyncWaiting = true;
  FSyncStartReceived = false;
  // The flags are reset before the callback, so a cancel made from inside it is kept.
  FSyncCancel = false;
  if (OnSyncWaitBegin) OnSyncWaitBegin(this);
  while (FSyncWaiting.load() && !FSyncCancel.load()) {
    if (FSyncWait)
      FSyncWait(this);
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  bool started = !FSyncCancel.load();
  FSyncWaiting = false;
  if (OnSyncWaitEnd) OnSyncWaitEnd(this);
  return started;
}

void TSequencer::MidiClockReceived() { MidiClockReceivedAt(NowMs()); }

void TSequencer::MidiClockReceivedAt(Cardinal now) {
  Cardinal interval = FHadClock ? now - FLastClockTime : 0;
  FHadClock = true;
  FLastClockTime = now;
  // 24 clocks make a quarter: 20 ms between clocks gives 480 ms, or 125 BPM. A first clock or a
  // zero interval counts as 600 ms, or 100 BPM.
  Single d = Single(interval) * 24.0f;
  if (d == 0) d = 600.0f;
  FMeasuredBPM = 60000.0f / d;
  // The tempo is measured even while the song stands; only the advance needs running playback.
  if (!FPlaying.load() || FPaused.load() || !FSyncRunning.load()) return;
  std::unique_lock<std::mutex> busy(FTickLock, std::try_to_lock);
  if (!busy.owns_lock() || FLocating.load()) return;
  Single mspt = 60000.0f / FMeasuredBPM / Single(FTPQN);
  // One pulse is worth TPQN / 24 ticks. At 125 BPM and 480 per quarter a tick lasts 1 ms, so the
  // pulse advances 20 ms, or 20 ticks.
  FMsPerClock = Single(FTPQN) / 24.0f * mspt;
  FMainPos->SetMsPerTick(mspt);
  FMidiPos->SetMsPerTick(mspt);
  FMainPos->SetEffectiveBPM(FMeasuredBPM);
  AdvanceBy(FMsPerClock);
}

// ---- Thru and capture ---------------------------------------------------------------

void TSequencer::HandleMidiInput(TSequencerTrack* track, TEventRecord& e) {
  if (!track) return;
  // The MIDI thread keeps off the lists while the timer plays them.
  std::lock_guard<TAppMutex> lists(AppLock);
  switch (FProjSettings.ThruMode) {
    case 1: {
      Integer ch = FProjSettings.ThruChannel != 0 ? FProjSettings.ThruChannel : e.Channel;
      Integer port = FProjSettings.ThruPort != 0 ? FProjSettings.ThruPort : track->Port();
      // This changes the caller's event, so the copy recorded below is a note-off too.
      if (e.Kind == ekNoteOn && e.Data2 == 0) e.Kind = ekNoteOff;
      Cardinal m[4];
      Integer n = BuildThruMessages(e, ch, FProjSettings.ThruTranspose, FProjSettings.ThruVelocity, m);
      for (Integer i = 0; i < n && FEngine; ++i) FEngine->SendShortMidi(port, m[i]);
      break;
    }
    case 2: PlayEvent(track, e, this); break;
    default: break;
  }
  if (FPlaying.load() && FRecording.load() && !FPaused.load()) {
    if (TSequencerTrack* r = FRecordBuffer->FindTrack(track->TrackNUmber())) {
      TEventRecord* copy = DuplicateEventRecord(&e);
      r->Events()->Add(copy);
      // The new event is the latest one; only equal times need the order
      // of the list, which a stable insert keeps.
      TTrackEventList* ev = r->Events();
      // Appending 20 to 10, 20, 30 takes one exchange and stops at the equal time, so the earlier
      // arrival stays first.
      for (Integer i = ev->Count() - 1; i > 0 && ev->Event(i - 1)->Time > copy->Time; --i) ev->Exchange(i - 1, i);
      track->FChanged = 1;
    }
  }
}

void TSequencer::RecordShortMessage(Integer trackNumber, Cardinal message) {
  if (!FRecording.load() || !FPlaying.load()) return;
  std::lock_guard<TAppMutex> lists(AppLock);
  TSequencerTrack* r = FRecordBuffer->FindTrack(trackNumber);
  if (!r) return;
  TEventRecord* e = NewEventRecord();
  e->Kind = Byte(message & 0xFF);
  e->Data1 = Integer((message >> 8) & 0xFF);
  e->Data2 = Integer((message >> 16) & 0xFF);
  // A provisional length; NoteOffsToDurations replaces it only when a later note-off of the same
  // pitch exists.
  e->Duration = 30;
  e->Channel = r->Channel();
  e->Time = FMainPos->Tick;
  r->Events()->Insert(FindEventInsertIndex(r->Events(), e->Time, this), e);
  r->FChanged = 1;
}

bool TSequencer::StartRecording() {
  FCountInAllowed = true;
  bool started = false;
  // The buffer must be filled before FRecording is set, since from then on AdvanceBy plays it too.
  auto refill = [this] {
    std::lock_guard<TAppMutex> lists(AppLock);
    FRecordBuffer->Clear();
    FRecordBuffer->CopyTracksFrom(FTracks.get(), false, false);
  };
  if (FPlaying.load() && !FRecording.load()) {
    if (StartAudioCapture()) {
      refill();
      started = true;
    }
  } else if (!FPlaying.load() && !FRecording.load()) {
    if (StartAudioCapture()) {
      refill();
      // Play reads FCountInAllowed for the count-in, and CountIn refuses when FRecording is
      // already set, so that flag waits until Play succeeds.
      if (Play()) {
        started = true;
      } else {
        {
          // The inner block releases the lock before the audio capture is finished.
          std::lock_guard<TAppMutex> lists(AppLock);
          FRecordBuffer->Clear();
        }
        FinishAudioCapture();
      }
    }
  }
  if (started) {
    FRecording = true;
    FRecordStartTick = FMainPos->Tick;
  }
  FCountInAllowed = false;
  // Play set the click switch before FRecording was true, so it is worked out again here.
  UpdateMetronomeSwitch();
  return started;
}
