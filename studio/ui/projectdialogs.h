// The projects' questions and file dialogs as Qt dialogs.
#pragma once

void InstallProjectDialogs();
// The design master's questions and its ".tcd" / ".tci" dialogs, which
// start in and remember the PATHS folders TCDFILES and TCIFILES. Part of
// InstallProjectDialogs.
void InstallDesignDialogs();
