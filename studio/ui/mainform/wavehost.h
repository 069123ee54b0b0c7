// The wave editor's window as the wave project sees it, and the program's
// side of the wave editor's hooks (the main window, the projects menu).
#pragma once

// Makes the wave project's windows TAForm_WaveEditors and binds the
// window's View and Options items to the studio.
void InstallWaveEditorHost();
