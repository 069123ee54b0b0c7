// The property editor: one row per named property of a module (or a card)
// with an editing control chosen by the property's kind. It edits a copy;
// the dialog that holds it stores the copy on OK.
#pragma once

#include <QScrollArea>

#include "modular/kqproperties.h"

class TKQBAse;

class TKQPropertiesEditor : public QScrollArea {
  Q_OBJECT
 public:
  explicit TKQPropertiesEditor(QWidget* Parent = nullptr);
  // 0: the properties of Module; 1: a card's (CardProperties).
  Byte Mode = 0;
  TKQBAse* Module = nullptr;
  const TSignalProcessorProperties* CardProperties = nullptr;
  TSignalProcessorProperties Properties;
  int WantedHeight = 0;
  void LoadProperties();
  void BuildRows();
};
