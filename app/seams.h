// Start-up steps of the program's modules, each called where the start-up
// order needs it.
#pragma once

// The open-command service other launches talk to; created first of all.
void CreateFileServer();
void FreeFileServer();

// Splash window: shown before the slow steps, freed once the main window is up.
void ShowSplash();
void FreeSplash();

// Desktop integration run by the application's start-up steps (install
// information and file associations); part of the program's wiring.
void InstallShellStartup();

// Every built-in card of the program, so the rack offers them.
void RegisterBuiltinCards();
