// What a design level needs of the panel it is built on: the panel window
// and its controls live in the designer's ui, the design only says what
// goes where.
#pragma once

#include "foundation/base/qntypes.h"

class TKQBAse;
class TKQList;

class TKQPanelSink {
 public:
  virtual ~TKQPanelSink() = default;
  virtual void SetPanelSize(Integer Width, Integer Height) = 0;
  // A child panel for an inner level, at the level's PanelLeft, PanelTop
  // and of its size; null when the panel takes no children.
  virtual TKQPanelSink* AddChildPanel(TKQList& Level) = 0;
  // A control for Module at its PanelX, PanelY.
  virtual void AddPanelControl(TKQBAse& Module) = 0;
  // The level's appearance changed: draw again.
  virtual void Refresh() {}
};
