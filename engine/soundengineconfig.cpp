// The engine's own keys of Config/SoundEngine.CFG. The drivers keep their
// device sections in the same file.
#include <memory>
#include <string>

#include "engine/soundengine.h"
#include "foundation/app/inifile.h"

namespace {

// The file version written into every versioned file of this release.
constexpr const char* kConfigVersion = "1.51";

// Timer values are used as bytes (1..255 ms). A value outside that range
// can only come from a damaged file and would stop the timer; it reads as
// the default.
Integer ReadTimerValue(const TIniFile& ini, const char* key) {
  Integer v = ini.ReadInteger("TIMERS", key, 3);
  return (v >= 1 && v <= 255) ? v : 3;
}

}  // namespace

void TKQSoundEngine::LoadConfig() {
  auto ini = std::make_unique<TIniFile>(SoundEngineConfigPath());
  Integer index = ini->ReadInteger("AUDIO", "DRIVERINDEX", kAudioDriverWindowsMM);
  if (IsValidAudioDriverIndex(index)) {
    fAudioDriverIndex = static_cast<Byte>(index);
  } else {
    // A damaged or foreign file must not leave the engine without a driver.
    ShowErrorMessage(std::string(kBadDriverIndexText) + std::to_string(index));
    fAudioDriverIndex = kAudioDriverNull;
  }
  SetMidiInterval(ReadTimerValue(*ini, "MIDI_INTERVAL"));
  SetMidiResolution(ReadTimerValue(*ini, "MIDI_RESOLUTION"));
  SetQuantize(ini->ReadBool("DATA", "QUANTIZEDATA", false));
  SetDither(ini->ReadBool("DATA", "DITHERDATA", false));
  SetDitherDepth(ini->ReadInteger("DATA", "DITHERDEPTH", 1000));
  SetAudioEnabled(ini->ReadBool("ENABLED", "AUDIO", true));
  SetMidiEnabled(ini->ReadBool("ENABLED", "MIDI", true));
  SetOpenInputFirst(ini->ReadBool("ENABLED", "OPENINPUTFIRST", true));
  SetStartInputFirst(ini->ReadBool("ENABLED", "STARTINPUTFIRST", true));
}

void TKQSoundEngine::SaveConfig() {
  auto ini = std::make_unique<TIniFile>(SoundEngineConfigPath());
  ini->BeginUpdate();
  ini->WriteString("VERSION", "VERSION", kConfigVersion);
  ini->WriteInteger("AUDIO", "DRIVERINDEX", fAudioDriverIndex);
  ini->WriteInteger("TIMERS", "MIDI_INTERVAL", fMidiInterval);
  ini->WriteInteger("TIMERS", "MIDI_RESOLUTION", fMidiResolution);
  ini->WriteBool("DATA", "QUANTIZEDATA", fQuantize);
  ini->WriteBool("DATA", "DITHERDATA", fDither);
  ini->WriteInteger("DATA", "DITHERDEPTH", fDitherDepth);
  ini->WriteBool("ENABLED", "AUDIO", fAudioEnabled);
  ini->WriteBool("ENABLED", "MIDI", fMidiEnabled);
  ini->WriteBool("ENABLED", "OPENINPUTFIRST", fOpenInputFirst);
  ini->WriteBool("ENABLED", "STARTINPUTFIRST", fStartInputFirst);
  if (!ini->EndUpdate())
    ShowErrorMessage("The sound engine configuration could not be written : " + ini->LastError());
}
