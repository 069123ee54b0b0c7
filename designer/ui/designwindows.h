// What the windows of one design share: the design's window list (the
// structure and panel windows open on it, for their window menus), the
// count of its open module dialogs, the computer keyboard that plays the
// design, and bringing a window to the front.
#pragma once

#include <memory>
#include <vector>

#include "foundation/base/qntypes.h"

class QKeyEvent;
class QMenu;
class QWidget;
class TKQMaster;
class TauMidiKeyboard;

// ---- Window list ---------------------------------------------------------------------

// A window joins its design's list when it is set up and leaves it when it
// goes (or moves to another design).
void RegisterDesignWindow(const TKQMaster* Master, QWidget* Window);
void UnregisterDesignWindow(QWidget* Window);
// The design's open windows in the order they joined.
std::vector<QWidget*> DesignWindows(const TKQMaster* Master);
// Clears Menu and gives it one item per window of the list, captioned with
// the window's caption, the index as its data; choosing one brings that
// window to the front.
void FillWindowMenu(QMenu& Menu, const TKQMaster* Master);

void BringWindowForward(QWidget* Window);
// A window takes the bounds its design stored: the size when there is one,
// the position only when some screen shows it (else the window is lost).
void PlaceWindow(QWidget* Window, Integer Left, Integer Top, Integer Width, Integer Height);

// ---- Open module dialogs -------------------------------------------------------------

// While a module dialog of a design is open, its windows play no notes from
// the computer keyboard. The scope counts one dialog for its lifetime.
class TOpenDialogScope {
 public:
  explicit TOpenDialogScope(const TKQMaster* Master);
  ~TOpenDialogScope();
  TOpenDialogScope(const TOpenDialogScope&) = delete;
  TOpenDialogScope& operator=(const TOpenDialogScope&) = delete;

 private:
  const TKQMaster* FMaster;
};
Integer OpenModuleDialogs(const TKQMaster* Master);

// ---- Computer keyboard ---------------------------------------------------------------

// The letter rows as a MIDI keyboard that plays the design of a window:
// notes go to its master under the application lock.
class TDesignKeyboard {
 public:
  explicit TDesignKeyboard(TKQMaster* const* MasterCell);
  ~TDesignKeyboard();
  TDesignKeyboard(const TDesignKeyboard&) = delete;
  TDesignKeyboard& operator=(const TDesignKeyboard&) = delete;

  // Plays a key press or release; false (and nothing played) for other
  // events or while a module dialog of the design is open.
  bool Play(QKeyEvent* E);
  TauMidiKeyboard& Keys() { return *FKeys; }

 private:
  TKQMaster* Master() const { return FMasterCell ? *FMasterCell : nullptr; }
  TKQMaster* const* FMasterCell;
  std::unique_ptr<TauMidiKeyboard> FKeys;
};
