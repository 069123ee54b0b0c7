// The end of a recording: the record toggle, the merge of the recorded
// events into the song as one undo step, and the capture of audio input
// into WAV files that become entries of the audio repository.
#include <filesystem>
#include <thread>

#include "foundation/app/vornaapp.h"
#include "foundation/base/qnmessages.h"
#include "sequencer/edits/edithelpers.h"
#include "sequencer/edits/undo.h"
#include "sequencer/playback/metronome.h"
#include "sequencer/recording/audiorecorder.h"

bool TSequencer::ToggleRecord() {
  if (FTracks->Count() == 0) return false;
  bool result;
  if (FPlaying.load() && FRecording.load())
    result = StopRecording();
  else
    result = StartRecording();
  NotifyTransport();
  return result;
}

bool TSequencer::StopRecording() {
  if (!FRecording.load()) return false;
  FRecording = false;
  FinishAudioCapture();
  {
    // The MIDI-input thread writes the record buffer under the same lock.
    std::lock_guard<TAppMutex> lists(AppLock);
    NoteOffsToDurations(FRecordBuffer.get());
    auto u = TakeUndoSnapshot("Record", utRecord, this);
    for (Integer i = 0; i < FRecordBuffer->Count(); ++i) {
      TSequencerTrack* r = FRecordBuffer->GetTrack(i);
      TSequencerTrack* t = FTracks->FindTrack(r->TrackNUmber());
      if (!t || r->Events()->Count() == 0) continue;
      TSequencerTrack* kept = u->Tracks()->FindTrack(r->TrackNUmber());
      for (Integer j = 0; j < r->Events()->Count(); ++j) {
        const TEventRecord* e = r->Events()->Event(j);
        // The ends of the notes are in their durations now; the note-offs
        // come back from them.
        if (e->Kind == ekNoteOff || (e->Kind == ekNoteOn && e->Data2 == 0)) continue;
        t->Events()->Add(DuplicateEventRecord(e));
        if (kept) kept->Events()->Add(DuplicateEventRecord(e));
      }
      MarkTrackChanged(t);
    }
    FRecordBuffer->Clear();
    PushUndo(std::move(u));
    FTracks->SortChangedTracks();
    RebuildNoteOffs();
    FModified = true;
  }
  if (FSynthMaster) FSynthMaster->RecordingDone();
  UpdateMetronomeSwitch();
  SelectionChanged();
  NotifyTransport();
  TracksChanged();
  return true;
}

bool TSequencer::StartAudioCapture() {
  FinishAudioCapture();
  if (!RecordsAudioInput()) return true;
  std::string folder;
  if (!FUntitled && !FFileName.empty()) {
    folder = std::filesystem::path(FFileName).parent_path().string();
  } else {
    ShortString wave = WavesPath;
    if (VornaApp) VornaApp->ReadIniString("PATHS", "WAVE", WavesPath, wave);
    folder = wave;
  }
  if (!folder.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
  }
  auto recorder = std::make_unique<TSongAudioCapture>();
  if (!recorder->OpenFilesWithDialog(FEngine ? FEngine->EngineClient() : nullptr, folder)) return false;
  FRecorder = std::move(recorder);
  FRecorderFeed = FRecorder.get();
  FCapturing = true;
  return true;
}

void TSequencer::FeedAudioRecorder(const TSoundEngineAudioBlock& block) {
  // Announced before the flags are read: the closing side clears the flag
  // and then waits until no feed is under way (both in one total order),
  // so a block is either written before the files close or not at all.
  FFeedsInFlight.fetch_add(1);
  if (FCapturing.load() && FRecording.load())
    if (TSongAudioCapture* r = FRecorderFeed.load()) r->WriteBlock(block);
  FFeedsInFlight.fetch_sub(1);
}

void TSequencer::FinishAudioCapture() {
  if (!FCapturing.exchange(false)) return;
  while (FFeedsInFlight.load() > 0) std::this_thread::yield();
  FRecorderFeed = nullptr;
  std::unique_ptr<TSongAudioCapture> recorder = std::move(FRecorder);
  if (!recorder) return;
  if (!recorder->CloseFiles()) ShowErrorMessage("The recorded audio could not be written completely .");
  if (!ShowConfirmation("Keep Recorded Audio ?")) return;
  const std::vector<std::string>& files = recorder->FileNames();
  for (Integer i = 0; i < Integer(files.size()); ++i) {
    const Integer key = FAudioFiles->FirstFreeKey();
    if (key < 0) {
      ShowErrorMessage("No space for recorded audio in audio repository");
      break;
    }
    if (!FAudioFiles->AddFile(key, files[size_t(i)])) continue;
    FTracks->AddAudioRecordEvents(FRecordStartTick, key, i);
  }
  FTracks->SortChangedTracks();
  RebuildNoteOffs();
  FModified = true;
}
