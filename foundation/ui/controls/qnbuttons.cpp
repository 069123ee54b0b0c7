#include "foundation/ui/controls/qnbuttons.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QMouseEvent>
#include <QStyleOptionToolButton>
#include <QStylePainter>
#include <QTimer>

TTimerButton::TTimerButton(QWidget* parent) : QToolButton(parent), FTimer(new QTimer(this)) {
  FTimer->setObjectName("Timer");
  FTimer->setInterval(kTickMs);
  connect(FTimer, &QTimer::timeout, this, &TTimerButton::TimerTick);
}

Cardinal TTimerButton::Now() const {
  if (FTickSource) return FTickSource();
  static QElapsedTimer clock;
  if (!clock.isValid()) clock.start();
  return static_cast<Cardinal>(clock.elapsed());
}

void TTimerButton::mousePressEvent(QMouseEvent* e) {
  QToolButton::mousePressEvent(e);
  if (e->button() == Qt::LeftButton) {
    FPressTime = Now();
    FTimer->start();
  }
}

void TTimerButton::mouseReleaseEvent(QMouseEvent* e) {
  QToolButton::mouseReleaseEvent(e);  // the ordinary click on release
  FTimer->stop();
}

void TTimerButton::TimerTick() {
  // Unsigned difference: correct across the counter's wrap.
  if (static_cast<Cardinal>(Now() - FPressTime) > kRepeatDelayMs) emit clicked(false);
}

TQNSpeedButton::TQNSpeedButton(QWidget* parent) : QToolButton(parent) {}

void TQNSpeedButton::setText(const QString&) { QToolButton::setText(QString()); }

bool TQNSpeedButton::event(QEvent* e) {
  // Text set through the base class or a property write ends up here on the
  // next polish or paint; drop it before it can be shown.
  if (!text().isEmpty()) QToolButton::setText(QString());
  return QToolButton::event(e);
}

void TQNSpeedButton::paintEvent(QPaintEvent*) {
  QStylePainter p(this);
  QStyleOptionToolButton opt;
  initStyleOption(&opt);
  opt.text.clear();
  p.drawComplexControl(QStyle::CC_ToolButton, opt);
}
