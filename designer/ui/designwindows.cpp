/*
 * Keeps two tables keyed by master, the open windows and the counts of open module dialogs, and
 * serves the window menus and computer-keyboard playing from them. Windows are held through
 * QPointer, so a destroyed one reads as null and is skipped until the next removal sweeps it out.
 * TDesignKeyboard checks the dialog count before it plays a key.
 */
#include "designer/ui/designwindows.h"

#include <QKeyEvent>
#include <QMenu>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <map>
#include <utility>

#include "foundation/app/vornaapp.h"
#include "foundation/ui/controls/midikeyboard.h"
#include "modular/kqmaster.h"

namespace {

std::vector<std::pair<const TKQMaster*, QPointer<QWidget>>>& WindowList() {
  static std::vector<std::pair<const TKQMaster*, QPointer<QWidget>>> L;
  return L;
}

std::map<const TKQMaster*, Integer>& DialogCounts() {
  static std::map<const TKQMaster*, Integer> C;
  return C;
}

}  // namespace

void RegisterDesignWindow(const TKQMaster* Master, QWidget* Window) {
  if (!Master || !Window) return;
  // Dropping the old entry first keeps a window in one place; registering it again moves it to the
  // end of the list.
  UnregisterDesignWindow(Window);
  WindowList().emplace_back(Master, Window);
}

void UnregisterDesignWindow(QWidget* Window) {
  std::erase_if(WindowList(), [Window](const auto& E) { return E.second.isNull() || E.second == Window; });
}

std::vector<QWidget*> DesignWindows(const TKQMaster* Master) {
  std::vector<QWidget*> Found;
  for (const auto& [M, W] : WindowList())
    if (M == Master && W) Found.push_back(W.data());
  return Found;
}

void FillWindowMenu(QMenu& Menu, const TKQMaster* Master) {
  Menu.clear();
  int Index = 0;
  for (QWidget* W : DesignWindows(Master)) {
    QAction* A = Menu.addAction(W->windowTitle());
    A->setData(Index++);
    // The action can outlive its window, so it holds a guarded pointer and does nothing once the
    // window is gone.
    QPointer<QWidget> Target = W;
    QObject::connect(A, &QAction::triggered, [Target] {
      if (Target) BringWindowForward(Target);
    });
  }
}

void BringWindowForward(QWidget* W) {
  W->show();
  W->raise();
  W->activateWindow();
}

void PlaceWindow(QWidget* W, Integer Left, Integer Top, Integer Width, Integer Height) {
  if (Width <= 0 || Height <= 0) return;
  const QRect Want(Left, Top, Width, Height);
  bool OnScreen = false;
  // Bounds stored for a monitor that is no longer attached touch no screen: the window takes the
  // size and keeps its own position.
  for (QScreen* S : QGuiApplication::screens()) OnScreen = OnScreen || S->geometry().intersects(Want);
  W->resize(Want.size());
  if (OnScreen) W->move(Want.topLeft());
}

TOpenDialogScope::TOpenDialogScope(const TKQMaster* Master) : FMaster(Master) { ++DialogCounts()[FMaster]; }

TOpenDialogScope::~TOpenDialogScope() {
  // Erasing at zero keeps a later master at the same address from inheriting a count.
  if (--DialogCounts()[FMaster] <= 0) DialogCounts().erase(FMaster);
}

Integer OpenModuleDialogs(const TKQMaster* Master) {
  auto It = DialogCounts().find(Master);
  return It == DialogCounts().end() ? 0 : It->second;
}

// Takes the address of the owner's pointer, so each key goes to the master held there at that
// moment.
TDesignKeyboard::TDesignKeyboard(TKQMaster* const* MasterCell)
    : FMasterCell(MasterCell), FKeys(std::make_unique<TauMidiKeyboard>()) {
  FKeys->OnNoteOn = [this](Integer Note, Integer Velocity) {
    if (TKQMaster* M = Master()) {
      TAppLockGuard G;
      M->KeyboardKeyDown(Note, Velocity);
    }
  };
  FKeys->OnNoteOff = [this](Integer Note, Integer) {
    if (TKQMaster* M = Master()) {
      TAppLockGuard G;
      M->KeyboardKeyUp(Note);
    }
  };
}

TDesignKeyboard::~TDesignKeyboard() = default;

bool TDesignKeyboard::Play(QKeyEvent* E) {
  if (!E || (E->type() != QEvent::KeyPress && E->type() != QEvent::KeyRelease)) return false;
  if (OpenModuleDialogs(Master()) > 0) return false;
  if (E->type() == QEvent::KeyPress)
    FKeys->HandleKeyPress(E);
  else
    FKeys->HandleKeyRelease(E);
  return true;
}
