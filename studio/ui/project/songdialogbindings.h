// The song-data dialogs and the MIDI file import on a project window's
// actions.
#pragma once

class TAForm_Main;
class TVornaProject;

void BindSongDialogs(TAForm_Main& Window, TVornaProject& Project);
