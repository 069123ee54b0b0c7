// Small helpers the module families use in their constructors: property
// records of the three plain kinds and the texts and range of a port.
#pragma once

#include <string_view>

#include "modular/kqbase.h"

// Appends to the end of M.Properties, so the order of these Add calls in a constructor fixes the
// index that PropBool, PropInt and PropFloat must later be given. Inserting a property in the
// middle shifts every index after it.
inline void AddBoolProperty(TKQBAse& M, std::string_view Name, bool Value, std::string_view Hint) {
  TSignalProcessorProperty P = EmptyProperty();
  P.Name.Assign(Name);
  P.Hint.Assign(Hint);
  P.Kind = kPropertyBoolean;
  P.BoolValue = Value ? 1 : 0;
  M.Properties.push_back(P);
}

inline void AddIntProperty(TKQBAse& M, std::string_view Name, Integer Value, std::string_view Hint) {
  M.Properties.push_back(MakeIntegerProperty(Name, Value, Hint));
}

// Starting from EmptyProperty leaves the fields that this kind does not set in a defined state.
inline void AddFloatProperty(TKQBAse& M, std::string_view Name, Double Value, std::string_view Hint) {
  TSignalProcessorProperty P = EmptyProperty();
  P.Name.Assign(Name);
  P.Hint.Assign(Hint);
  P.Kind = kPropertyFloat;
  P.FloatValue = Value;
  M.Properties.push_back(P);
}

struct TKQPortText {
  const char* Name;
  const char* ShortName;
  const char* Description;
  SmallInt Display;
  Single Minimum, Maximum, Default, Step;
};

// Texts and range; the port's value starts at its default.
inline void SetPort(TKQIOPort& P, const TKQPortText& T) {
  P.Name = T.Name;
  P.ShortName = T.ShortName;
  P.Description = T.Description;
  P.DisplayType = T.Display;
  P.Minimum = T.Minimum;
  P.Maximum = T.Maximum;
  P.Default = T.Default;
  P.Step = T.Step;
  P.Value = T.Default;
}

// Leaves range, display type and value as they were. Leaving out Description clears any earlier
// text.
inline void SetPortTexts(TKQIOPort& P, const char* Name, const char* ShortName,
                         const char* Description = "") {
  P.Name = Name;
  P.ShortName = ShortName;
  P.Description = Description;
}

inline bool PropBool(const TKQBAse& M, size_t I) {
  return I < M.Properties.size() && M.Properties[I].BoolValue != 0;
}
inline Integer PropInt(const TKQBAse& M, size_t I) {
  return I < M.Properties.size() ? M.Properties[I].IntValue : 0;
}
// The stored Double is narrowed to Single here.
inline Single PropFloat(const TKQBAse& M, size_t I) {
  return I < M.Properties.size() ? static_cast<Single>(M.Properties[I].FloatValue) : 0.0f;
}
