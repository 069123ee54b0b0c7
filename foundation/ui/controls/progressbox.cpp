/*
 * Runs a small progress window that keeps itself painted while the caller's loop holds the thread.
 * SetPosition stores the fraction and lets Refresh redraw only now and then, but pumps events on
 * each call, so a click on Cancel gets through and sets the flag the caller polls. The first Show
 * takes the modal lock and the destructor gives it back.
 */
#include "foundation/ui/controls/progressbox.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>

#include "foundation/base/qnmath.h"
#include "foundation/base/qnmessages.h"

TAForm_Progress::TAForm_Progress(TProgressBox* box) : QDialog(nullptr), FBox(box) {
  setObjectName("AForm_Progress");
  setWindowTitle("Working ...");
  // A tool window without the close, minimise and maximise boxes.
  setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  setFixedSize(337, 77);
  ProgressBar1 = new QProgressBar(this);
  ProgressBar1->setObjectName("ProgressBar1");
  ProgressBar1->setGeometry(8, 8, 281, 33);
  // The bar counts hundredths of a percent, the precision of the caption: a fraction of 0.425
  // becomes 4250.
  ProgressBar1->setRange(0, 10000);
  ProgressBar1->setValue(0);
  ProgressBar1->setTextVisible(false);
  Button1 = new QPushButton("---", this);
  Button1->setObjectName("Button1");
  Button1->setGeometry(304, 0, 33, 17);
  Button1->setAutoDefault(false);
  Button2 = new QPushButton("Cancel", this);
  Button2->setObjectName("Button2");
  Button2->setGeometry(8, 48, 75, 25);
  Button2->setAutoDefault(false);
  connect(Button2, &QPushButton::clicked, this, [this] {
    // The window stays until the operation ends and frees the box.
    if (FBox) FBox->SetCancelled(true);
  });
  connect(Button1, &QPushButton::clicked, this, [] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible()) w->showMinimized();
  });
  if (QScreen* s = QGuiApplication::primaryScreen()) {
    QRect g = s->availableGeometry();
    move(g.center() - QPoint(width() / 2, height() / 2));
  }
}

void TAForm_Progress::closeEvent(QCloseEvent* e) {
  if (FAllowClose) e->accept();
  else e->ignore();
}

void TAForm_Progress::reject() {
  // Escape would otherwise hide the window in the middle of the work.
  if (FAllowClose) QDialog::reject();
}

// The window has no Qt parent, so the box owns it and must delete it itself.
TProgressBox::TProgressBox(QObject* parent) : QObject(parent), FWindow(new TAForm_Progress(this)) {
  FWindow->SetAllowClose(false);
}

TProgressBox::~TProgressBox() {
  FWindow->SetAllowClose(true);
  delete FWindow;
  // FShown pairs the unlock with the lock: a box that was never shown must not release one.
  if (FShown) ModalLock(false, true);
}

void TProgressBox::Show() {
  if (!FShown) {
    ModalLock(true, true);
    FShown = true;
  }
  FWindow->setEnabled(true);  // the lock disables windows; this one must stay usable
  FWindow->show();
}

void TProgressBox::SetPosition(Single fraction) {
  FPosition = fraction;
  // With the default interval of 20 the first redraw comes on the 22nd call and later ones on
  // every 21st.
  if (FCounter > FUpdateInterval) {
    FCounter = 0;
    Refresh();
  }
  ++FCounter;
  QApplication::processEvents();
}

void TProgressBox::SetText(const QString& text) {
  FText = text.left(255);
  Refresh();
}

void TProgressBox::SetAllowClose(bool b) {
  FAllowClose = b;
  FWindow->SetAllowClose(b);
}

QString TProgressBox::CaptionFor(const QString& text, Single fraction) {
  return text + " :- " + QString::number(static_cast<double>(fraction) * 100.0, 'f', 2) + " % done";
}

void TProgressBox::Refresh() {
  // Pending events run first, then again after the changes so that the new value is painted before
  // the work resumes.
  QApplication::processEvents();
  FWindow->ProgressBar1->setValue(RoundToInt(FPosition * 10000.0f));
  FWindow->setWindowTitle(CaptionFor(FText, FPosition));
  FWindow->update();
  QApplication::processEvents();
}
