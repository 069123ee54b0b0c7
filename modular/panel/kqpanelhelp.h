// Constructor helpers of the panel modules: identity, node look and the
// properties whose integer is chosen from a list.
#pragma once

#include <string_view>

#include "modular/kqbase.h"

// Property kinds chosen from a list.
enum : SmallInt {
  kChoiceControlStyle = 5,
  kChoiceDisplayType = 6,
  kChoiceMidiType = 7,
  kChoiceSize = 8,
  kChoiceControllerNumber = 9,
  kChoiceTimeUnit = 10,
  kChoicePictureMode = 11,
  kChoiceOrientation = 12,
  kChoiceVUType = 13,
  kChoiceLedColor = 14,
  kChoiceVUMethod = 15,
  kChoiceDenormalMode = 16,
};

inline void AddChoiceProperty(TKQBAse& M, std::string_view Name, SmallInt Kind, Integer Value,
                              std::string_view Hint) {
  TSignalProcessorProperty P = MakeIntegerProperty(Name, Value, Hint);
  P.Kind = Kind;
  M.Properties.push_back(P);
}

// Panel modules draw as the panel node and show no voice LED.
inline void PanelIdentity(TKQBAse& M, const char* Name, const char* Caption, Integer Help,
                          const char* Description) {
  M.Name = Name;
  M.Caption = Caption;
  M.HelpId = Help;
  M.Description = Description;
  M.NodeStyle = 2;
  M.ShowVoiceLed = 0;
  M.HasPanelControl = 1;
}
