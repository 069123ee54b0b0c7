// A scroll bar with two zoom buttons, and a framed drawing area with one
// such bar along its bottom and one along its right side. The view port
// keeps the horizontal and vertical zoom and turns the bars' scroll and
// zoom clicks into virtual operations and signals; data views derive from
// it and draw.
#pragma once

#include <QWidget>

#include "foundation/base/qntypes.h"

class QScrollBar;
class TTimerButton;

class TZoomScrollBar : public QWidget {
  Q_OBJECT
 public:
  explicit TZoomScrollBar(QWidget* parent = nullptr);
  ~TZoomScrollBar() override;

  Qt::Orientation Kind() const { return FKind; }
  void SetKind(Qt::Orientation kind);
  Integer GetPosition() const { return FPosition; }
  Integer Position() const { return FPosition; }
  void SetPosition(Integer pos);
  QScrollBar* ScrollBar() const { return FScrollBar; }
  TTimerButton* ZoomInButton() const { return FZoomIn; }
  TTimerButton* ZoomOutButton() const { return FZoomOut; }

 signals:
  // Code is the QAbstractSlider action that moved the bar.
  void OnScroll(TZoomScrollBar* sender, int code, int position);
  void OnZoomIn(QObject* sender);
  void OnZoomOut(QObject* sender);

 protected:
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  void Arrange();

  Qt::Orientation FKind = Qt::Vertical;
  Integer FPosition = 0;
  TTimerButton* FZoomIn;
  TTimerButton* FZoomOut;
  QScrollBar* FScrollBar;
};

class TDataViewPort : public QWidget {
  Q_OBJECT
 public:
  explicit TDataViewPort(QWidget* parent = nullptr);
  ~TDataViewPort() override;

  Integer BorderWidth() const { return FBorderWidth; }
  void SetBorderWidth(Integer w);
  Single XZoom() const { return FXZoom; }
  Single YZoom() const { return FYZoom; }
  void SetXZoom(Single z);
  void SetYZoom(Single z);
  Integer BarThickness() const { return FBarThickness; }
  TZoomScrollBar* HorzBar() const { return FHorzBar; }
  TZoomScrollBar* VertBar() const { return FVertBar; }

  virtual void ZoomChanged();
  virtual void ArrangeScrollBars();
  virtual void HorzScrolled();
  virtual void VertScrolled();
  virtual void HorzZoomIn();
  virtual void HorzZoomOut();
  virtual void VertZoomOut();
  virtual void VertZoomIn();
  // After ZoomChanged, when a zoom took a new value.
  virtual void ApplyZoom() {}

 signals:
  void OnVertScroll(TDataViewPort* sender);
  void OnHorzScroll(TDataViewPort* sender);
  void OnHorzZoomIn(TDataViewPort* sender);
  void OnHorzZoomOut(TDataViewPort* sender);
  void OnVertZoomIn(TDataViewPort* sender);
  void OnVertZoomOut(TDataViewPort* sender);

 protected:
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 protected:
  // The smallest zoom a setter stores and the step of the vertical zoom
  // buttons.
  Single FMinZoom = 1.0f;
  Single FYZoomStep = 1.0f;

 private:
  Integer FBorderWidth = 0;
  Single FYZoom = 12.0f;
  Single FXZoom = 1.0f;
  Integer FBarThickness = 18;
  TZoomScrollBar* FVertBar;
  TZoomScrollBar* FHorzBar;
};
