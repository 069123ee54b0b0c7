#include "studio/ui/project/editcommands.h"

#include "rack/ui/writetotrack.h"
#include "sequencer/edits/undo.h"
#include "sequencer/song/sequencer.h"
#include "studio/ui/project/projectwindow.h"

void InstallWriteControllersUndo() {
  SetWriteControllersUndoSink([](TSequencer* Song, TWriteControllersUndo& Step) {
    if (!Song || !Step.Tracks) return;
    auto U = TakeUndoSnapshot(Step.Caption, utWriteControllers, Song);
    U->SetTrack(SmallInt(Step.TrackNumber));
    // The written events are the before copies: undo removes them, redo
    // adds them again.
    U->Tracks()->CopyTracksFrom(Step.Tracks.get(), false, true);
    Song->PushUndo(std::move(U));
  });
}

void InstallEditCommands(TAForm_Main& Window) {
  InstallWriteControllersUndo();
  TSequencer* Song = Window.Sequencer();
  if (!Song) return;
  TAForm_Main* W = &Window;
  // Runs an edit of the song; when it changed something the window shows
  // it (and the new Undo caption).
  auto Bind = [W](const char* Name, std::function<bool()> Edit) {
    W->SetCommand(Name, [W, Edit] {
      const bool Changed = Edit();
      if (Changed) W->RefreshAll();
      return Changed;
    });
  };
  Bind("actPaste", [Song] { return Song->PasteFromClipboard(-1); });
  Bind("actPasteToOneTrack", [Song] {
    Song->UpdateTrackSelection();
    return Song->PasteFromClipboard(Song->FirstSelectedTrackNumber());
  });
  Bind("actDeleteSelection", [Song] { return Song->DeleteSelectionCmd(); });
}
