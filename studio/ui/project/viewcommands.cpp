/*
 * Opens the song's editors from the project window. Each command hands the window and its
 * sequencer to a function that returns the editor, and a null result counts as failure.
 */
#include "studio/ui/project/viewcommands.h"

#include "studio/ui/arrangement/sequencerwindow.h"
#include "studio/ui/eventtable/eventtable.h"
#include "studio/ui/project/projectwindow.h"
#include "studio/ui/views/trackeditor.h"

namespace ViewCommands {
bool CreateSequenceWindow(const TCommandContext& C) {
  // The leading :: names the function outside ViewCommands, not this command of the same name.
  return ::CreateSequenceWindow(C.Window, C.Window->Sequencer()) != nullptr;
}
bool ViewSequencer(const TCommandContext& C) { return ShowSequenceWindow(C.Window, C.Window->Sequencer()) != nullptr; }
bool NewTrackEditor(const TCommandContext& C) { return ShowTrackEditor(C.Window, C.Window->Sequencer()) != nullptr; }
bool EditTempos(const TCommandContext& C) { return ShowTempoEditor(C.Window, C.Window->Sequencer()) != nullptr; }
bool EventTable(const TCommandContext& C) { return ShowEventTable(C.Window, C.Window->Sequencer()) != nullptr; }
}  // namespace ViewCommands

void BindViewCommands(TAForm_Main* Window) { BindProjectCommands(*Window, TCommandBinder::View); }
