// Start-up steps of areas that are not in the program yet. Each is called
// where the start-up order needs it, so the area drops in without moving
// anything.
#pragma once

// The open-file service other programs talk to; created first of all.
void CreateFileServer();
void FreeFileServer();

// Splash window: shown before the slow steps, freed once the main window is up.
void ShowSplash();
void FreeSplash();

// Desktop integration run by the application's start-up steps (file
// associations, context menu, install information).
void InstallShellStartup();
