#include <algorithm>

#include "foundation/app/vornaapp.h"
#include "sequencer/song/sequencer.h"
#include "studio/ui/project/projectseams.h"

// The steps of the wind buttons: one beat back, one beat forward.
namespace {
Integer WindStep(TSequencer* S) { return S->TPQN(); }
}  // namespace

bool TSongTransport::Play() {
  if (FSequencer->Playing()) return false;
  FSequencer->SetPlaying(true);
  FPaused = false;
  FSequencer->NotifyTransport();
  return true;
}

bool TSongTransport::Stop() {
  {
    TAppLockGuard Lock;
    FOpenNotes.clear();
  }
  bool Was = FSequencer->Playing() || FSequencer->Recording();
  FSequencer->SetPlaying(false);
  FSequencer->SetRecording(false);
  FPaused = false;
  FSequencer->NotifyTransport();
  return Was;
}

void TSongTransport::StopAndRewind() {
  Stop();
  Locate(false, Single(FSequencer->LoopOn() ? FSequencer->LoopStart() : 0));
  FSequencer->NotifyTransport();
}

void TSongTransport::TogglePause() {
  FPaused = !FPaused;
  FSequencer->NotifyTransport();
}

void TSongTransport::ToggleRecord() {
  bool On = !FSequencer->Recording();
  FSequencer->SetRecording(On);
  FSequencer->SetPlaying(On);
  FSequencer->NotifyTransport();
}

void TSongTransport::Rewind() {
  Integer Target = std::max<Integer>(FSequencer->PlayPositionTick() - WindStep(FSequencer), 0);
  if (FSequencer->LoopOn()) Target = std::max(Target, FSequencer->LoopStart());
  Locate(true, Single(Target));
}

void TSongTransport::FastForward() {
  Integer Target = FSequencer->PlayPositionTick() + WindStep(FSequencer);
  Integer End = FSequencer->SongEnd();
  if (End > 0 && Target > End) Target = std::max<Integer>(End - 16 * FSequencer->TPQN(), 0);
  if (FSequencer->LoopOn()) Target = std::min(Target, FSequencer->LoopEnd());
  Locate(true, Single(Target));
}

void TSongTransport::Locate(bool, Single Tick) {
  Integer T = std::max<Integer>(0, Integer(Tick + 0.5f));
  if (FSequencer->SongEnd() > 0) T = std::min(T, FSequencer->SongEnd());
  FSequencer->SetPlayPositionTick(T);
  FSequencer->Controls()->Broadcast(kNoticePositionMoved);
}

Single TSongTransport::CurrentTempo() {
  return Single(TempoAtTick(FSequencer, FSequencer->PlayPositionTick())) * 0.01f;
}

void TSongTransport::SendControllerToAll(Integer Controller) {
  SentControllers.push_back(Controller);
  if (!FSequencer->Engine()) return;
  for (Integer I = 0; I < FSequencer->Tracks()->Count(); ++I) {
    TSequencerTrack* T = FSequencer->Tracks()->GetTrack(I);
    Integer Ch = std::clamp<Integer>(T->Channel(), 1, 16) - 1;
    FSequencer->Engine()->SendShortMidi(T->Port(), Cardinal(0xB0 | Ch) | (Cardinal(Controller) << 8));
  }
}

void TSongTransport::NewSong() {
  FSequencer->ClearSong();
  FSequencer->PrepareTempoMap();
  FSequencer->RebuildBarsUnderEdit();
  FSequencer->SetPlayPositionTick(0);
}

void TSongTransport::MidiInput(TSequencerTrack* Track, const TEventRecord& Event) {
  if (!FSequencer->Recording() || !Track || !Track->Events()) return;
  // Only channel messages go into the song.
  if (Event.Kind < ekNoteOff || Event.Kind >= ekSysEx) return;
  TAppLockGuard Lock;
  if (Event.Kind == ekNoteOff) {
    // The note's length is known at its release.
    for (auto It = FOpenNotes.begin(); It != FOpenNotes.end(); ++It)
      if (It->Track == Track && It->Event->Data1 == Event.Data1 && It->Event->Channel == Event.Channel) {
        It->Event->Duration = std::max<Integer>(Event.Time - It->Event->Time, 1);
        FOpenNotes.erase(It);
        break;
      }
    return;
  }
  TEventRecord* E = NewEventRecord();
  *E = Event;
  if (E->Kind == ekNoteOn) {
    E->Duration = 1;
    FOpenNotes.push_back({Track, E});
  }
  Track->Events()->Insert(FindEventInsertIndex(Track->Events(), E->Time, FSequencer), E);
}
