// The property editor of a module: one row per named property with an
// editing control chosen by the property's kind, lists of names for the
// choice kinds. It edits a copy; the dialog that holds it stores the copy
// on OK. (The rack's card properties have their own, simpler editor.)
#pragma once

#include <QScrollArea>

#include "modular/kqproperties.h"

class TKQBAse;

class TKQModulePropertiesEditor : public QScrollArea {
  Q_OBJECT
 public:
  explicit TKQModulePropertiesEditor(QWidget* Parent = nullptr);
  TKQBAse* Module = nullptr;
  TSignalProcessorProperties Properties;
  int WantedHeight = 0;
  void LoadProperties();
  void BuildRows();
};
