// The setup dialogs an engine can show, by objectName: the sound and engine
// options always, the MIDI setup with a MIDI driver, the device-list
// dialogs with a list audio driver. The window tests walk them all.
#pragma once

#include <functional>
#include <utility>
#include <vector>

#include <QWidget>

#include "engine/drivers/listaudiodriver.h"
#include "engine/soundengine.h"
#include "engine/ui/audiosetup.h"
#include "engine/ui/enginesetup.h"

inline std::vector<std::pair<const char*, std::function<QWidget*()>>> EngineSetupDialogCases(TKQSoundEngine* Engine) {
  std::vector<std::pair<const char*, std::function<QWidget*()>>> Cases = {
      {"AForm_SoundSetup", [Engine] { return new TAForm_SoundSetup(Engine); }},
      {"AForm_EngineOptions", [Engine] { return new TAForm_EngineOptions(Engine); }},
  };
  if (Engine->MidiDriver())
    Cases.push_back({"AForm_MidiSetup", [Engine] { return new TAForm_MidiSetup(Engine->MidiDriver()); }});
  if (auto* List = dynamic_cast<TKQListAudioDriver*>(Engine->AudioDriver())) {
    Cases.push_back({"AForm_MMESetup", [List] { return new TAForm_MMESetup(List); }});
    Cases.push_back({"AForm_DirectSound", [List] { return new TAForm_DirectSound(List); }});
  }
  return Cases;
}
