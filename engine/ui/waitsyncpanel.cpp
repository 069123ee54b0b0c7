/*
 * Covers its owner with an animated panel during a wait and turns Escape into a call of OnCancel.
 * StartWaiting shows the panel, starts the timer and filters the whole application's events;
 * StopWaiting undoes this. Each timeout runs Tick, which lets Segment draw eight lines into
 * FBitmap, shifts FColor and requests a repaint, and paintEvent then puts both on screen. Cancel
 * doesn't end the wait itself: the panel stays up until StopWaiting is called.
 */
#include "engine/ui/waitsyncpanel.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QTimer>

#include "foundation/base/qnmessages.h"


TWaitSyncPanel::TWaitSyncPanel(QWidget* Owner) : QWidget(Owner), FBitmap(75, 75, QImage::Format_RGB32) {
  setObjectName("WaitSyncPanel");
  resize(435, 135);
  setFocusPolicy(Qt::StrongFocus);
  FBitmap.fill(Qt::black);
  FMoving = QPoint(0, FBitmap.height());
  FFixed = QPoint(0, 0);
  // The GUI thread animates the panel; the Part's system timer would draw
  // from another thread into what the GUI paints.
  FTimer = new QTimer(this);
  FTimer->setObjectName("WaitSyncTimer");
  FTimer->setInterval(30);
  connect(FTimer, &QTimer::timeout, this, [this] { Tick(); });
  lower();
  hide();
}

TWaitSyncPanel::~TWaitSyncPanel() {
  FTimer->stop();
  if (FWaiting) qApp->removeEventFilter(this);
}

bool TWaitSyncPanel::StartWaiting() {
  if (FWaiting) return true;
  // Centres in the owner's coordinates: an owner of 835 x 535 puts the 435 x 135 panel at (200,
  // 200). Without an owner the position is left alone.
  if (QWidget* p = parentWidget()) move((p->width() - width()) / 2, (p->height() - height()) / 2);
  show();
  raise();
  FTimer->start();
  FWaiting = true;
  qApp->installEventFilter(this);
  setFocus(Qt::OtherFocusReason);
  return true;
}

void TWaitSyncPanel::StopWaiting() {
  if (!FWaiting) return;
  FWaiting = false;
  qApp->removeEventFilter(this);
  FTimer->stop();
  lower();
  hide();
}

void TWaitSyncPanel::Cancel() {
  // FWaiting stays true, so a StopWaiting called from OnCancel still stops the timer and hides the
  // panel.
  if (FWaiting) qApp->removeEventFilter(this);
  if (OnCancel) OnCancel(this);
}

void TWaitSyncPanel::keyPressEvent(QKeyEvent* Event) {
  if (Event->key() == Qt::Key_Escape) {
    Cancel();
    return;
  }
  QWidget::keyPressEvent(Event);
}

bool TWaitSyncPanel::eventFilter(QObject* Watched, QEvent* Event) {
  // Keys sent to the panel itself are left to keyPressEvent. Elsewhere Escape is consumed, so it
  // doesn't also close the dialog it was typed in.
  if (FWaiting && Watched != this && Event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(Event)->key() == Qt::Key_Escape) {
    Cancel();
    return true;
  }
  return QWidget::eventFilter(Watched, Event);
}

void TWaitSyncPanel::PhaseChange(int Phase, QPoint Moving, QPoint Fixed) {
  FPhase = Phase;
  FMoving = Moving;
  FFixed = Fixed;
  std::uniform_int_distribution<int> r(0, 19);
  // The difference of two draws from 0 to 19 starts the new pen between 109 and 147, most often
  // near 128.
  const int blue = std::clamp(128 + r(FRandom) - r(FRandom), 0, 255);
  FPen = qRgb(0, 0, blue);
}

// Draws a line from the fixed corner to the moving point, then moves that point one pixel along
// two edges. Phase 1 goes from (0, 75) to (75, 75) and up to (75, 0), with (0, 0) fixed. That
// takes 150 steps and one more to change phase, about 19 ticks.
void TWaitSyncPanel::Segment() {
  int blue = qBlue(FPen) + FBlueStep;
  if (blue >= 255) {
    blue = 255;
    FBlueStep = -1;
  } else if (blue < 128) {
    FBlueStep = 1;
  }
  FPen = qRgb(qRed(FPen), qGreen(FPen), std::clamp(blue, 0, 255));
  {
    QPainter p(&FBitmap);
    p.setPen(QColor::fromRgb(FPen));
    p.drawLine(FFixed, FMoving);
  }
  const int w = FBitmap.width(), h = FBitmap.height();
  switch (FPhase) {
    case 1:
      if (FMoving.x() < w) FMoving.rx()++;
      else if (FMoving.y() > 0) FMoving.ry()--;
      else PhaseChange(2, QPoint(w, h), QPoint(0, h));
      break;
    case 2:
      if (FMoving.y() > 0) FMoving.ry()--;
      else if (FMoving.x() > 0) FMoving.rx()--;
      else PhaseChange(3, QPoint(w, 0), QPoint(w, h));
      break;
    case 3:
      if (FMoving.x() > 0) FMoving.rx()--;
      else if (FMoving.y() < h) FMoving.ry()++;
      else PhaseChange(4, QPoint(0, 0), QPoint(w, 0));
      break;
    default:
      if (FMoving.y() < h) FMoving.ry()++;
      else if (FMoving.x() < w) FMoving.rx()++;
      else PhaseChange(1, QPoint(0, h), QPoint(0, 0));
      break;
  }
}

void TWaitSyncPanel::Tick() {
  for (int i = 0; i < 8; ++i) Segment();
  FPulse += FPulseStep;
  // The pulse swings between 0 and 127, which keeps blue between 128 and 255.
  if (FPulse >= 127 || FPulse <= 0) FPulseStep = -FPulseStep;
  FPulse = std::clamp(FPulse, 0, 127);
  FColor.setBlue(FPulse + 128);
  std::uniform_int_distribution<int> chance(0, 999), ten(0, 9);
  int red = FColor.red();
  // Happens in about 2 of 100 ticks. With FRedDir at 1 and a draw of 5, 5 - 128 = -123 wraps to
  // 133 as a byte.
  if (chance(FRandom) < 20) red = Byte(FRedDir * ten(FRandom) - 128);
  red = std::clamp(red, 128, 255);
  if (red >= 255) FRedDir = -1;
  if (red <= 128) FRedDir = 1;
  FColor.setRed(red);
  update();
}

void TWaitSyncPanel::paintEvent(QPaintEvent*) {
  if (!isVisible()) return;
  QPainter p(this);
  p.fillRect(rect(), FColor);
  p.setPen(QPen(QColor(0, 128, 128), 10));
  // Half the 10-pixel pen lies on either side of the line, so an inset of 5 keeps the frame's
  // outer edge on the panel's edge.
  p.drawRect(rect().adjusted(5, 5, -5, -5));
  // At 435 x 135 this gives one row of five tiles, from x = 30 to exactly 405.
  for (int y = 30; y < height() - 30; y += FBitmap.height())
    for (int x = 30; x < width() - 30; x += FBitmap.width()) p.drawImage(x, y, FBitmap);
  struct Text {
    const char* S;
    int Size, X, Y;
  } texts[] = {{"Waiting for MIDI Start or Continue ...", 14, 42, 40},
               {"Start or Resume playback on Master , or press ESC to cancel .", 8, 42, 66},
               {"Activate with mouse from taskbar if disabled ...", 8, 42, 78}};
  for (const Text& t : texts) {
    QFont f = font();
    f.setPointSize(t.Size);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::black);
    // The black copy goes first, 2 pixels down and right, as a shadow under the white one.
    // drawText takes the baseline, so the point size is added to Y.
    p.drawText(t.X + 2, t.Y + 2 + f.pointSize(), QString::fromLatin1(t.S));
    p.setPen(Qt::white);
    p.drawText(t.X, t.Y + f.pointSize(), QString::fromLatin1(t.S));
  }
}
