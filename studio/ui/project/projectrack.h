// The project window's calls into the card rack.
#pragma once

#include "foundation/base/qntypes.h"

class TSynth;
class TSequencer;
struct TSoundEngineAudioBlock;

namespace ProjectRack {
// The rack plays the song's synth tracks and the song renders into the
// rack: each is given the other unless it has one already.
void ConnectSequencer(TSynth* Synth, TSequencer* Sequencer);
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
