// The preset box of the tool dialogs: a sorted combo box of preset names
// where a name typed or chosen that equals a preset (ignoring case and
// blanks at either end) loads it; save overwrites a preset of that name or
// appends one; delete removes the preset of exactly that name. The file is
// written only by the dialog's OK.
#pragma once

#include <QComboBox>

#include <algorithm>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include "foundation/base/qnsysutils.h"
#include "foundation/ui/qnforms.h"
#include "sequencer/edittools/presetfile.h"

// The box's text trimmed and cut to the preset name's 64 characters.
inline ShortString PresetBoxName(const QComboBox* Box) {
  return Trim(QStringToAnsi(Box->currentText())).substr(0, kToolPresetNameMax);
}

// Fills the box with the names of the presets Keep accepts, sorted; the
// text stays.
template <class T>
void FillPresetBox(QComboBox* Box, const TPresetList<T>& List, const std::function<bool(const std::type_identity_t<T>&)>& Keep = nullptr) {
  std::vector<std::string> Names;
  for (const auto& P : List.List())
    if (!Keep || Keep(*P)) Names.push_back(P->Name);
  std::sort(Names.begin(), Names.end());
  const QString Text = Box->currentText();
  const QSignalBlocker Quiet(Box);
  Box->clear();
  for (const std::string& N : Names) Box->addItem(AnsiToQString(N));
  Box->setCurrentIndex(-1);
  Box->setEditText(Text);
}

// The preset the box names (ignoring case and blanks), -1 when none.
template <class T>
Integer MatchPresetBox(const QComboBox* Box, const TPresetList<T>& List,
                       const std::function<bool(const std::type_identity_t<T>&)>& Keep = nullptr) {
  const ShortString Name = PresetBoxName(Box);
  for (Integer i = 0; i < List.Count(); ++i)
    if (SamePresetName(List.Items(i)->Name, Name) && (!Keep || Keep(*List.Items(i)))) return i;
  return -1;
}

// Stores Record under the box's name: over a preset of that name, else as
// a new one (the box is then refilled). False for an empty name.
template <class T>
bool SavePresetFromBox(QComboBox* Box, TPresetList<T>& List, T Record,
                       const std::function<bool(const std::type_identity_t<T>&)>& Keep = nullptr) {
  const ShortString Name = PresetBoxName(Box);
  if (Name.empty()) return false;
  Record.Name = Name;
  Integer At = MatchPresetBox(Box, List, Keep);
  if (At >= 0) {
    *List.Items(At) = Record;
  } else {
    List.Add(Record);
    FillPresetBox(Box, List, Keep);
  }
  return true;
}

// Removes the preset of exactly the box's name; true when one went. The
// box is refilled and cleared, and the previous entry (the first when the
// removed one was first) is chosen; Load is given its index in the list.
template <class T>
bool DeletePresetFromBox(QComboBox* Box, TPresetList<T>& List, const std::function<void(Integer Index)>& Load,
                         const std::function<bool(const std::type_identity_t<T>&)>& Keep = nullptr) {
  const ShortString Name = PresetBoxName(Box);
  Integer At = -1;
  for (Integer i = 0; i < List.Count() && At < 0; ++i)
    if (List.Items(i)->Name == Name && (!Keep || Keep(*List.Items(i)))) At = i;
  if (At < 0) return false;
  const Integer Row = Box->findText(AnsiToQString(Name));
  List.Delete(At);
  Box->setEditText(QString());
  FillPresetBox(Box, List, Keep);
  if (Box->count() == 0) return true;
  const Integer Pick = std::max(0, Row - 1);
  Box->setCurrentIndex(Pick);
  Integer Index = MatchPresetBox(Box, List, Keep);
  if (Index >= 0 && Load) Load(Index);
  return true;
}
