#include "foundation/ui/activetopform.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QPointer>
#include <QWidget>

namespace {

QPointer<QWidget> gActiveTopForm;

// Sets the window it watches as ActiveTopForm on show and activation.
class TTopFormTracker : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* Watched, QEvent* E) override {
    if (E->type() == QEvent::Show || E->type() == QEvent::WindowActivate)
      if (auto* W = qobject_cast<QWidget*>(Watched)) SetActiveTopForm(W);
    return false;
  }
};

// Sees every key press on its way up a window's widgets: one that reaches
// the top-level window of a window other than ActiveTopForm was taken by
// nothing inside it, and goes to ActiveTopForm's shortcuts.
class TShortcutForwarder : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* Watched, QEvent* E) override {
    if (E->type() != QEvent::KeyPress) return false;
    auto* W = qobject_cast<QWidget*>(Watched);
    if (!W || !W->isWindow() || W == gActiveTopForm.data()) return false;
    auto* Key = static_cast<QKeyEvent*>(E);
    if (!ActiveTopFormShortCut(*Key)) return false;
    Key->accept();
    return true;
  }
};

QPointer<TShortcutForwarder> gForwarder;

bool Matches(const QAction& A, const QKeySequence& Key) {
  for (const QKeySequence& S : A.shortcuts())
    if (S.matches(Key) == QKeySequence::ExactMatch) return true;
  return false;
}

}  // namespace

QWidget* ActiveTopForm() { return gActiveTopForm.data(); }

void SetActiveTopForm(QWidget* Window) { gActiveTopForm = Window; }

void TrackActiveTopForm(QWidget* Window) {
  if (!Window) return;
  Window->installEventFilter(new TTopFormTracker(Window));
}

bool ActiveTopFormShortCut(const QKeyEvent& Key) {
  QWidget* Top = gActiveTopForm.data();
  if (!Top || !Top->isEnabled()) return false;
  // A modal window keeps the keys to itself, as it keeps the mouse.
  if (QWidget* Modal = QApplication::activeModalWidget(); Modal && Modal != Top) return false;
  const int K = Key.key();
  if (K == Qt::Key_unknown || K == Qt::Key_Shift || K == Qt::Key_Control || K == Qt::Key_Alt || K == Qt::Key_Meta)
    return false;
  const QKeySequence Seq(Key.keyCombination());
  QList<QAction*> Actions = Top->actions();
  Actions += Top->findChildren<QAction*>();
  for (QAction* A : Actions)
    if (A && A->isEnabled() && Matches(*A, Seq)) {
      A->trigger();
      return true;
    }
  return false;
}

void InstallActiveTopFormShortcuts() {
  if (gForwarder || !qApp) return;
  gForwarder = new TShortcutForwarder(qApp);
  qApp->installEventFilter(gForwarder);
}

void RemoveActiveTopFormShortcuts() { delete gForwarder.data(); }
