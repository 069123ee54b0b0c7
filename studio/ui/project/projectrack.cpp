/*
 * Passes the project window's requests on to the card rack. A null rack makes each call do nothing
 * or answer false or 0, so the window calls in without checking first. Nothing is kept between
 * calls.
 */
#include "studio/ui/project/projectrack.h"

#include "rack/rack/synth.h"
#include "rack/rack/synthmidi.h"
#include "sequencer/song/sequencer.h"

namespace ProjectRack {

void ConnectSequencer(TSynth* Synth, TSequencer* Sequencer) {
  if (!Synth || !Sequencer) return;
  // A synth master the song already has stays in place; the rack is given this song in either
  // case.
  if (!Sequencer->SynthMaster()) Sequencer->SetSynthMaster(Synth);
  Synth->SetSequencer(Sequencer);
}

void Initialize(TSynth* Synth) {
  if (Synth) Synth->Initialize();
}

void SetRendering(TSynth* Synth, bool On) {
  if (Synth) Synth->SetRendering(On);
}

void ShowRack(TSynth* Synth) {
  if (Synth) Synth->ShowRack();
}

void CloseRack(TSynth* Synth) {
  if (Synth) Synth->CloseRack();
}

void ShowCPUUsage(TSynth* Synth) {
  if (Synth) Synth->ShowCPUUsage();
}

bool SettingsDialog(TSynth* Synth) { return Synth && Synth->SettingsDialog(); }

void PeriodicRefresh(TSynth* Synth) {
  if (Synth) Synth->PeriodicRefresh();
}

void RouteMidiEvent(TSynth* Synth, Byte Kind, Integer Data1, Integer Data2, Integer Channel) {
  if (!Synth) return;
  TRackMidiEvent E;
  E.Kind = Kind;
  E.Data1 = Data1;
  E.Data2 = Data2;
  // Channels 1..16 become 0..15: channel 10 goes on as 9. Channel 0, which system messages carry,
  // stays 0.
  E.Channel = Channel > 0 ? Channel - 1 : 0;
  Synth->RouteMidiEvent(E);
}

void SetAudioInput(TSynth* Synth, bool On) {
  if (Synth) Synth->SetAudioInput(On);
}

void WriteAudioInput(TSynth* Synth, const TSoundEngineAudioBlock& Block) {
  if (Synth) Synth->WriteAudioInput(Block);
}

void SyncSampleRate(TSynth* Synth) {
  if (Synth) Synth->SyncSampleRate();
}

void ApplyCPUGuardSettings(TSynth* Synth) {
  if (Synth) Synth->ApplyCPUGuardSettings();
}

Single CPULoad(TSynth* Synth, bool& Overloaded) {
  Overloaded = false;
  if (!Synth) return 0;
  TCPUGuard& Guard = Synth->CPUGuard();
  // A disabled guard never counts as overloaded, whatever its ratio says.
  Overloaded = Guard.Enabled() && Guard.Ratio() >= Guard.OverloadRatio();
  return Guard.Load();
}

}  // namespace ProjectRack
