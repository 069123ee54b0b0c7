// Installs the system's audio (wave devices, index 0) and MIDI device
// drivers with the engine. The program calls it once before the engine
// starts; without it the engine runs on the null audio driver and a MIDI
// driver without devices.
#pragma once

void InstallSystemSoundDrivers();
void RemoveSystemSoundDrivers();
