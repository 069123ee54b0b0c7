#include "foundation/ui/topmost.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <vector>

namespace {

class TTopMostGuard : public QObject {
 public:
  using QObject::QObject;

  bool Holds(const QWidget* W) const {
    return std::any_of(FLowered.begin(), FLowered.end(), [W](const QPointer<QWidget>& P) { return P == W; });
  }

 protected:
  bool eventFilter(QObject* Object, QEvent* Event) override {
    const QEvent::Type T = Event->type();
    if ((T == QEvent::Show || T == QEvent::Hide) && Object->isWidgetType()) {
      auto* W = static_cast<QWidget*>(Object);
      if (W->isWindow() && W->isModal()) {
        if (T == QEvent::Show)
          ModalShown(W);
        else
          ModalHidden(W);
      }
    } else if (T == QEvent::Destroy && !FModals.empty()) {
      // A modal deleted while shown sends no Hide to the filter.
      if (std::erase_if(FModals, [Object](const QPointer<QWidget>& P) { return !P || P == Object; }) &&
          FModals.empty())
        RestoreAll();
    }
    return false;
  }

 private:
  // The modal dialogs now shown, and the windows lowered for them.
  std::vector<QPointer<QWidget>> FModals;
  std::vector<QPointer<QWidget>> FLowered;

  static bool Owns(const QWidget* Owner, const QWidget* W) {
    for (const QWidget* P = W; P; P = P->parentWidget())
      if (P == Owner) return true;
    return false;
  }

  void ModalShown(QWidget* Modal) {
    std::erase_if(FModals, [](const QPointer<QWidget>& P) { return !P; });
    if (std::find(FModals.begin(), FModals.end(), Modal) == FModals.end()) FModals.push_back(Modal);
    for (QWidget* W : QApplication::topLevelWidgets()) {
      // The dialog's own owners stay as they are: the window manager keeps a
      // dialog above the window it belongs to.
      if (W == Modal || !W->isVisible() || Owns(W, Modal) || Holds(W)) continue;
      QWindow* Handle = W->windowHandle();
      if (!Handle || !(Handle->flags() & Qt::WindowStaysOnTopHint)) continue;
      // The native window's flags change in place; QWidget::setWindowFlags
      // would hide and re-create the window.
      Handle->setFlags(Handle->flags() & ~Qt::WindowStaysOnTopHint);
      Handle->lower();
      FLowered.push_back(W);
    }
    Modal->raise();
  }

  void ModalHidden(QWidget* Modal) {
    std::erase_if(FModals, [Modal](const QPointer<QWidget>& P) { return !P || P == Modal; });
    if (FModals.empty()) RestoreAll();
  }

  void RestoreAll() {
    std::vector<QPointer<QWidget>> Lowered;
    Lowered.swap(FLowered);
    for (const QPointer<QWidget>& W : Lowered) {
      if (!W) continue;
      if (QWindow* Handle = W->windowHandle()) Handle->setFlags(Handle->flags() | Qt::WindowStaysOnTopHint);
      if (W->isVisible()) W->raise();
    }
  }
};

QPointer<TTopMostGuard>& Guard() {
  static QPointer<TTopMostGuard> G;
  return G;
}

}  // namespace

void InstallTopMostGuard() {
  if (Guard() || !qApp) return;
  Guard() = new TTopMostGuard(qApp);
  qApp->installEventFilter(Guard());
}

bool TopMostLoweredForModal(const QWidget* Window) { return Guard() && Guard()->Holds(Window); }
