// Puts the options, new-project and project-settings dialogs behind the
// main window's "Application Options", the songs' New and the project
// window's Options > Project > "Options".
#pragma once

void InstallOptionsDialogs();
