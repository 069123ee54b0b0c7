// The edit commands of a project window: clipboard, delete, undo steps of
// the card windows and the song's edit operations, bound to the window's
// actions by name.
#pragma once

class TAForm_Main;

// Binds the commands to the window's actions; the window must have its
// sequencer. A command that changed the song refreshes the window (the
// Undo and Redo captions among it).
void InstallEditCommands(TAForm_Main& Window);
// The card windows' "Write" becomes one undo step of the song (installed
// once for the program by InstallEditCommands).
void InstallWriteControllersUndo();
