// The edit commands of a project window: clipboard, delete, undo steps of
// the card windows and the song's edit operations, bound to the window's
// actions by name.
#pragma once

#include "sequencer/song/sequencer.h"
#include "studio/ui/project/projectcommands.h"

// Runs an edit of the song; when it changed something the window shows it
// (and the new Undo caption).
bool RefreshAfterEdit(const TCommandContext& C, bool (*Edit)(TSequencer* Song));

namespace EditCommands {
// The song's edit operation Edit with the arguments Args.
template <auto Edit, auto... Args>
bool SongEdit(const TCommandContext& C) {
  return RefreshAfterEdit(C, [](TSequencer* S) { return (S->*Edit)(Args...); });
}
// Pastes onto the first track of the track selection.
bool PasteToOneTrack(const TCommandContext& C);
}  // namespace EditCommands

// Binds the commands to the window's actions; the window must have its
// sequencer. A command that changed the song refreshes the window (the
// Undo and Redo captions among it).
void InstallEditCommands(TAForm_Main& Window);
// The card windows' "Write" becomes one undo step of the song (installed
// once for the program by InstallEditCommands).
void InstallWriteControllersUndo();
