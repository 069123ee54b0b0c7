// The project window's commands that open the song's editors: "New Track
// Editor" (and "Track Editor" when none is open yet), "Tempos", "Event Table"
// and the arrangement window "Sequencer".
#pragma once

#include "studio/ui/project/projectcommands.h"

namespace ViewCommands {
bool CreateSequenceWindow(const TCommandContext& C);
bool ViewSequencer(const TCommandContext& C);
bool NewTrackEditor(const TCommandContext& C);
bool EditTempos(const TCommandContext& C);
bool EventTable(const TCommandContext& C);
}  // namespace ViewCommands

// Binds them to a window that has its song.
void BindViewCommands(TAForm_Main* Window);
