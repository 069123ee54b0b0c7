// The program's wiring: every hook the lower layers offer the windows and
// the platform is installed from here, so one list shows what the program
// connects and a test can check that nothing is left unset.
#pragma once

// Everything the program installs at start-up, before the modules start:
// message boxes, dialogs, windows and the wave editor's host.
void InstallProgramWiring();

// The engine's side: the system's sound drivers and the setup dialogs a
// first start shows before the engine opens anything. Run by the engine
// connection, undone by its disconnection.
void InstallEngineWiring();
void RemoveEngineWiring();
