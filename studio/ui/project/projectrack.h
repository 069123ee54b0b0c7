// The project window's calls into the card rack. They sit in a file of
// their own because the rack's and the song model's headers each declare
// their own view of the other and cannot meet in one translation unit.
#pragma once

#include "foundation/base/qntypes.h"

class TSynth;
struct TSoundEngineAudioBlock;

namespace ProjectRack {
void Initialize(TSynth* Synth);
void SetRendering(TSynth* Synth, bool On);
void ShowRack(TSynth* Synth);
void CloseRack(TSynth* Synth);
void ShowCPUUsage(TSynth* Synth);
bool SettingsDialog(TSynth* Synth);
void PeriodicRefresh(TSynth* Synth);
// Status kind without channel bits, the data bytes and the channel 1..16.
void RouteMidiEvent(TSynth* Synth, Byte Kind, Integer Data1, Integer Data2, Integer Channel);
void SetAudioInput(TSynth* Synth, bool On);
void WriteAudioInput(TSynth* Synth, const TSoundEngineAudioBlock& Block);
void SyncSampleRate(TSynth* Synth);
void ApplyCPUGuardSettings(TSynth* Synth);
// The CPU guard's load; Overloaded while the guard is over its ratio.
Single CPULoad(TSynth* Synth, bool& Overloaded);
}  // namespace ProjectRack
