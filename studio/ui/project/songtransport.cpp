/*
 * Carries transport, recording, undo and MIDI clock calls over to one sequencer, mostly one to
 * one. The sequencer holds the playing and recording state, so the answers given here are read
 * from it at the time of the call. FSequencer is used without a null test and must be set before
 * the first call.
 */
#include "sequencer/edits/undo.h"
#include "sequencer/song/sequencer.h"
#include "studio/ui/project/projectseams.h"

bool TSongTransport::Play() { return FSequencer->Play(); }
bool TSongTransport::Stop() { return FSequencer->Stop(); }
void TSongTransport::StopAndRewind() { FSequencer->StopAndRewind(); }
void TSongTransport::TogglePause() { FSequencer->TogglePause(); }

// Asks the sequencer whether it is recording instead of keeping a flag, so a recording begun or
// ended by another route still toggles the right way.
void TSongTransport::ToggleRecord() {
  if (FSequencer->Recording())
    FSequencer->Stop();
  else
    FSequencer->StartRecording();
}

void TSongTransport::Rewind() { FSequencer->Rewind(); }
void TSongTransport::FastForward() { FSequencer->FastForward(); }
void TSongTransport::Locate(bool Wait, Single Tick) { FSequencer->Locate(Wait, Tick); }
void TSongTransport::AllNotesOff() { FSequencer->AllNotesOff(); }
Single TSongTransport::CurrentTempo() { return FSequencer->CurrentTempo(); }

void TSongTransport::SendControllerToAll(Integer Controller) {
  // The number is noted before it is sent, and the list grows with each call, repeats included.
  SentControllers.push_back(Controller);
  FSequencer->SendControllerToAll(Controller);
}

bool TSongTransport::Paused() { return FSequencer->Paused(); }
void TSongTransport::NewSong() { FSequencer->NewSong(); }
bool TSongTransport::LoadProject(const std::string& FileName) { return FSequencer->LoadProject(FileName); }
bool TSongTransport::Autosave(bool PowerSafe) { return FSequencer->Autosave(PowerSafe); }

Integer TSongTransport::UndoIndex() { return FSequencer->UndoList()->Index(); }
Integer TSongTransport::UndoCount() { return FSequencer->UndoList()->Count(); }
std::string TSongTransport::UndoDescription(Integer Index) {
  const TUndoClipboard* U = FSequencer->UndoList()->GetItem(Index);
  // An index without an undo item gives an empty description.
  return U ? U->Description() : std::string();
}
bool TSongTransport::Undo() { return FSequencer->Undo(); }
bool TSongTransport::Redo() { return FSequencer->Redo(); }
void TSongTransport::ClearUndos() { FSequencer->UndoList()->Clear(); }

void TSongTransport::MidiInput(TSequencerTrack* Track, const TEventRecord& Event) {
  // The caller's event is const, so the sequencer gets a local copy to work on.
  TEventRecord E = Event;
  FSequencer->HandleMidiInput(Track, E);
}

void TSongTransport::SongPositionReceived(Integer Beats) { FSequencer->SongPositionReceived(Beats); }
void TSongTransport::MidiClockReceived() { FSequencer->MidiClockReceived(); }
void TSongTransport::StartReceived() { FSequencer->StartReceived(); }
void TSongTransport::ContinueReceived() { FSequencer->ContinueReceived(); }
void TSongTransport::StopReceived() { FSequencer->StopReceived(); }
