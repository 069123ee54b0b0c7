// The panel a project window shows over its client area while it waits for
// a MIDI Start or Continue from an external master: an animated sweep and
// a pulsing colour. Escape cancels the wait; the panel takes the keyboard
// while it is shown (in place of a system keyboard hook) and also catches
// Escape pressed in any other window of the program.
#pragma once

#include <QImage>
#include <QWidget>
#include <functional>
#include <random>

class TWaitSyncPanel : public QWidget {
  Q_OBJECT
 public:
  explicit TWaitSyncPanel(QWidget* Owner);
  ~TWaitSyncPanel() override;

  // Fired by the cancel step (Escape).
  std::function<void(TWaitSyncPanel* Sender)> OnCancel;

  // Shows the panel centred in its owner, starts the animation and takes
  // the keyboard; false when it could not (the wait is then cancelled).
  bool StartWaiting();
  void StopWaiting();
  bool Waiting() const { return FWaiting; }
  void Cancel();

  // One tick of the animation (the 30-ms timer; tests step it).
  void Tick();
  QColor PanelColor() const { return FColor; }
  const QImage& Bitmap() const { return FBitmap; }
  int Phase() const { return FPhase; }

 protected:
  void paintEvent(QPaintEvent* Event) override;
  void keyPressEvent(QKeyEvent* Event) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  void Segment();
  void PhaseChange(int Phase, QPoint Moving, QPoint Fixed);

  class QTimer* FTimer;
  QImage FBitmap;
  QPoint FMoving, FFixed;
  int FPhase = 1;
  QRgb FPen = 0;
  int FBlueStep = 1;
  QColor FColor{192, 192, 192};
  int FPulse = 0, FPulseStep = 1, FRedDir = 1;
  bool FWaiting = false;
  std::mt19937 FRandom{12345};
};
