// Speed buttons shared by the studio's controls: one that keeps clicking
// while it is held (the zoom buttons of the scroll bars) and one that never
// shows a caption, only its glyph.
#pragma once

#include <QToolButton>

#include <functional>

#include "foundation/base/qntypes.h"

class QTimer;

class TTimerButton : public QToolButton {
  Q_OBJECT
 public:
  explicit TTimerButton(QWidget* parent = nullptr);

  // Clicks repeat once a press has lasted longer than this.
  static constexpr Cardinal kRepeatDelayMs = 400;
  static constexpr int kTickMs = 10;

  QTimer* Timer() const { return FTimer; }
  // The millisecond counter the press time is read from; replaceable so the
  // repeat rule can be driven without waiting.
  void SetTickSource(std::function<Cardinal()> source) { FTickSource = std::move(source); }
  Cardinal PressTime() const { return FPressTime; }

 public slots:
  void TimerTick();

 protected:
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  Cardinal Now() const;

  QTimer* FTimer;
  Cardinal FPressTime = 0;
  std::function<Cardinal()> FTickSource;
};

// Whatever text it is given, it shows none.
class TQNSpeedButton : public QToolButton {
  Q_OBJECT
 public:
  explicit TQNSpeedButton(QWidget* parent = nullptr);
  void setText(const QString& text);

 protected:
  void paintEvent(QPaintEvent* e) override;
  bool event(QEvent* e) override;
};
