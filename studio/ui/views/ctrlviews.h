// The controller lane: one lane of controller-like events of a track (one
// controller number, pitch bend, channel aftertouch, RPN, NRPN or program
// change) as value lines against song time, drawn freehand, erased, drawn
// as straight ramps, or used to set the locators. Its value geometry also
// serves the tempo view.
#pragma once

#include <QPixmap>
#include <vector>

#include "sequencer/song/events.h"
#include "studio/ui/views/barviews.h"
#include "studio/ui/views/viewports.h"
#include "studio/ui/views/viewundo.h"

class TCustomControllerWindow : public TBarViewWindow {
  Q_OBJECT
 public:
  explicit TCustomControllerWindow(QWidget* Parent = nullptr);

  Integer LaneKind() const { return FLaneKind; }
  Integer LaneNumber() const { return FLaneNumber; }
  void SetLaneKind(Integer Kind);
  void SetLaneController(Integer Number);
  Integer MinValue() const { return FMinValue; }
  Integer MaxValue() const { return FMaxValue; }
  Double PixelsPerValue() const { return FPixelsPerValue; }
  Double LaneTop() const { return FLaneTop; }
  Double LaneBottom() const { return FLaneBottom; }
  Double LaneHeight() const { return FLaneHeight; }
  Double CurrentValue() const { return FCurrentValue; }
  bool FreehandDrawing() const { return FFreehandDrawing; }
  bool LineDrawing() const { return FLineDrawing; }

  // The value at a y, within MinValue..MaxValue; the y of a value.
  Double ValueAtY(Double Y) const;
  Double YOfValue(Double Value) const { return FLaneBottom - Value * FPixelsPerValue; }

  void UpdateView() override;
  void CaptureView();

  // The events of a ramp from (FromTick, FromValue) to (ToTick, ToValue):
  // their ticks and values, thinned by Precision. The walk never steps
  // beyond the song (0 .. LastTick); where the end lies on that limit the
  // ramp ends there.
  struct TRampPoint {
    Integer Tick;
    Double Value;
  };
  static std::vector<TRampPoint> ControllerRamp(Integer Kind, Double FromTick, Double FromValue, Double ToTick,
                                                Double ToValue, Integer Precision, Integer LastTick);

 protected:
  void mousePressEvent(QMouseEvent* Event) override;
  void mouseMoveEvent(QMouseEvent* Event) override;
  void mouseReleaseEvent(QMouseEvent* Event) override;
  // The clamped point of a move.
  QPointF ClampPoint(const QPointF& P) const;
  // Draws the captured image with the rubber band (line or path); false
  // when neither is being drawn.
  bool DrawRubberBand(QPainter& Canvas);
  // Opens the song's edit for a gesture: false, and nothing is changed,
  // when the song refuses it. Closing ends the edit and the gesture's step.
  bool OpenGestureEdit();
  void CloseGestureEdit();
  // Starts the rubber band of a line at the point.
  void StartLine(QPoint At);

  TGestureSnapshot FSnapshot;
  bool FInEdit = false;
  Integer FPressTick = 0;

  Integer FLaneKind = ekController;
  Integer FLaneNumber = 0;
  Integer FMinValue = 0, FMaxValue = 127;
  Double FPixelsPerValue = 1, FValuesPerPixel = 1, FLaneHeight = 128, FLaneTop = 0, FLaneBottom = 128;
  Double FCurrentValue = 0, FDownValue = 0, FUpValue = 0;
  QPixmap FViewBitmap;
  std::vector<QPoint> FPath;
  QPoint FLineStart, FLineEnd;
  bool FFreehandDrawing = false, FLineDrawing = false;
};

class TControllerWindow : public TCustomControllerWindow {
  Q_OBJECT
 public:
  explicit TControllerWindow(QWidget* Parent = nullptr);

  void UpdateView() override;
  void DrawView(QPainter& Canvas) override;
  void UpdateValueText();
  // A new lane event at the mouse (sorted into the track, or appended).
  void InsertLaneEvent(bool Sorted);

 protected:
  void mousePressEvent(QMouseEvent* Event) override;
  void mouseMoveEvent(QMouseEvent* Event) override;
  void mouseReleaseEvent(QMouseEvent* Event) override;

 private:
  void DeleteLane(Integer From, Integer To);
  void DeleteBetween(Integer A, Integer B);
  void DrawLine();

  TEventRecord FProbeEvent;
};

class TControllerLegend : public TCustomControllerWindow {
  Q_OBJECT
 public:
  using TCustomControllerWindow::TCustomControllerWindow;
  void DrawView(QPainter& Canvas) override;
  // The five labels of a lane kind, top to bottom.
  static std::vector<QString> Labels(Integer Kind);
};

// The controller pane of the track editor: it shares the note pane's tool
// bar, info bar and time bar and gives up its own.
class TControllerView : public TCtrlSequencerPort {
  Q_OBJECT
 public:
  explicit TControllerView(QWidget* Parent = nullptr);
  TControllerWindow* CtrlWindow() const;
  TControllerLegend* CtrlLegend() const;

 protected:
  bool NotifiesSharedViews() const override { return false; }
};
