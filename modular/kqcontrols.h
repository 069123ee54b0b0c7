// The panel controls a design exposes (faders, switches, multi-switches):
// which of them take part in presets and card parameters, and the
// properties that place them ("Control Order", "Midi Number") and hold
// their value ("Value" of a fader, "Switch Index" of the switches).
#pragma once

#include <string>

#include "modular/kqbase.h"

inline bool IsPanelControlType(const TKQBAse* M) {
  return M->TypeId == kTypeFader || M->TypeId == kTypeSwitch || M->TypeId == kTypeMultiSwitch;
}

// The module's property of that name, or null.
TSignalProcessorProperty* FindProperty(TKQBAse& M, const std::string& Name);

// A panel control whose "In Presets" is set.
bool IsPresetControl(TKQBAse* M);
Integer ControlOrder(TKQBAse& M);
void SetControlOrder(TKQBAse& M, Integer Order);
Integer MidiNumber(TKQBAse& M);
void SetMidiNumber(TKQBAse& M, Integer Number);
// The fader's "Value" or the switch's "Switch Index".
Double ControlValue(TKQBAse& M);
void SetControlValue(TKQBAse& M, Double Value);
