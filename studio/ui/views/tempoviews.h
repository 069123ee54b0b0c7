// The tempo editor: the song's tempo map as a step curve of BPM against
// song time, drawn freehand, erased, drawn as a ramp, or used to set the
// locators. Values are BPM x 100, the unit of tempo events.
#pragma once

#include "studio/ui/views/ctrlviews.h"

class TCustomTempoWindow : public TCustomControllerWindow {
  Q_OBJECT
 public:
  explicit TCustomTempoWindow(QWidget* Parent = nullptr);
  // The tempos of a ramp from (FromTick, FromValue) to (ToTick, ToValue),
  // thinned by Precision; the last one a step beyond the end, held to the
  // song (0 .. LastTick).
  static std::vector<TRampPoint> TempoRamp(Double FromTick, Double FromValue, Double ToTick, Double ToValue,
                                           Integer Precision, Integer LastTick);
};

class TTempoWindow : public TCustomTempoWindow {
  Q_OBJECT
 public:
  explicit TTempoWindow(QWidget* Parent = nullptr);
  void DrawView(QPainter& Canvas) override;
  // A tempo at the mouse: round(MoveTick), round(CurrentValue) within
  // 1..25500; the caller prepares the tempo map.
  void InsertTempoAtMouse();

 protected:
  void mousePressEvent(QMouseEvent* Event) override;
  void mouseMoveEvent(QMouseEvent* Event) override;
  void mouseReleaseEvent(QMouseEvent* Event) override;

 private:
  void RemoveBetween(Integer A, Integer B);
  void DrawCurve(QPainter& Canvas);
};

class TTempoLegend : public TCustomTempoWindow {
  Q_OBJECT
 public:
  using TCustomTempoWindow::TCustomTempoWindow;
  void DrawView(QPainter& Canvas) override;
};

// The tempo pane; it keeps its zooms in the settings while the layout is
// remembered.
class TTempoView : public TCtrlSequencerPort {
  Q_OBJECT
 public:
  explicit TTempoView(QWidget* Parent = nullptr);
  ~TTempoView() override;
  TTempoWindow* TempoWindow() const;
  void RestoreZoom() override;
};
