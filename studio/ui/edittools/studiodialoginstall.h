// Where the chord, note-table, harmonizer, tools, keyboard and synthesizer
// dialogs meet the program: the program-wide hooks once at start, the
// project window's commands once per window.
#pragma once

class TAForm_Main;

// The limiter's "Edit" buttons, the main window's "Customize Tools" and
// the rack's settings dialog.
void InstallStudioDialogs();
// "Keyboard", "Audio Repository" and "SoundFonts" of the window (after the
// edit commands were bound).
void BindStudioDialogs(TAForm_Main& Window);
