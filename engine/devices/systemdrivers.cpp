#include "engine/devices/systemdrivers.h"

#include "engine/devices/mididevices.h"
#include "engine/directsound/dsoundaudio.h"
#include "engine/devices/mmaudio.h"
#include "foundation/base/qnmessages.h"

namespace {

TKQAudioDriver* MakeWaveDriver(TKQSoundEngine* Engine) {
  // With no wave device at all the engine keeps its index and runs on the
  // null driver.
  if (WaveOutGetNumDevs() == 0 && WaveInGetNumDevs() == 0) {
    ShowErrorMessage(kNullDriverSetupText);
    return nullptr;
  }
  return new TKQWindowsMMDriver(Engine);
}

TKQAudioDriver* MakeDSoundDriver(TKQSoundEngine* Engine) { return new TKQDirectSoundDriver(Engine); }

TKQMidiDriver* MakeMidiDriver(TKQSoundEngine* Engine) { return new TKQSystemMidiDriver(Engine); }

}  // namespace

void InstallSystemSoundDrivers() {
  RegisterAudioDriverClass(kAudioDriverWindowsMM, &MakeWaveDriver);
  // The second driver is offered only where its layer can be used.
  if (DirectSoundPresent()) RegisterAudioDriverClass(kAudioDriverDirectSound, &MakeDSoundDriver);
  SetMidiDriverFactory(&MakeMidiDriver);
}

void RemoveSystemSoundDrivers() {
  RegisterAudioDriverClass(kAudioDriverWindowsMM, nullptr);
  RegisterAudioDriverClass(kAudioDriverDirectSound, nullptr);
  SetMidiDriverFactory(nullptr);
}
