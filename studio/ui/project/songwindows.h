// The song's small windows on a project window's actions: markers,
// metronome, globals, project information, beat calculator, the song file
// commands and the help commands; and the song's questions (a number, the
// count-in) answered by their dialogs.
#pragma once

class TAForm_Main;
class TVornaProject;

void BindSongWindows(TAForm_Main& Window, TVornaProject& Project);
// The ones that need only the window's song (tests of bare windows).
void BindSongWindows(TAForm_Main& Window);
