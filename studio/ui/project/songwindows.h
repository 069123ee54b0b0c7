// The song's small windows on a project window's actions: markers,
// metronome, globals, project information, beat calculator, the song file
// commands and the help commands; and the song's questions (a number, the
// count-in) answered by their dialogs.
#pragma once

#include "studio/ui/project/projectcommands.h"

namespace SongWindowCommands {
bool Markers(const TCommandContext& C);
bool Metronome(const TCommandContext& C);
bool Globals(const TCommandContext& C);
bool BeatCalculator(const TCommandContext& C);
bool ProjInfo(const TCommandContext& C);
bool RandomSequence(const TCommandContext& C);
bool Mail(const TCommandContext& C);
bool Homepage(const TCommandContext& C);
bool HelpContents(const TCommandContext& C);
// The song file commands; they need the project.
bool FileNew(const TCommandContext& C);
bool FileOpen(const TCommandContext& C);
}  // namespace SongWindowCommands

void BindSongWindows(TAForm_Main& Window, TVornaProject& Project);
// The ones that need only the window's song (tests of bare windows).
void BindSongWindows(TAForm_Main& Window);
