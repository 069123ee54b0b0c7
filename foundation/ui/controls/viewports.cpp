/*
 * Builds two widgets: a scroll bar with two square zoom buttons at its end, and a framed area with
 * one such bar along the bottom and one down the right side. The bars' signals reach the view port
 * through lambdas that first call the matching virtual hook and then emit the port's own signal,
 * so a derived class has updated its state before listeners hear of it. The default zoom hooks
 * feed SetXZoom and SetYZoom, which hold the value at or above FMinZoom and then call ZoomChanged
 * and ApplyZoom in that order. Child positions are computed from the widget's current size, again
 * on every resize.
 */
#include "foundation/ui/controls/viewports.h"

#include <QBitmap>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QScrollBar>

#include "foundation/ui/controls/qnbuttons.h"
#include "foundation/ui/controls/qngraphics.h"

namespace {

// The 11 x 11 lens glyphs of the zoom buttons: black rim, light checkered
// face, a red plus or minus. The bottom-left pixel's colour is the
// transparent one, as with the other 16-colour glyphs of the studio.
QPixmap ZoomGlyph(bool plus) {
  const QColor keyColor(0, 128, 128);
  QImage img(11, 11, QImage::Format_RGB32);
  img.fill(keyColor);
  for (int y = 0; y < 11; ++y)
    for (int x = 0; x < 11; ++x) {
      // The squared distance from the centre pixel (5, 5) picks the zone: up to 16 is the face, 17
      // to 27 the rim, and anything further keeps the key colour.
      int dx = x - 5, dy = y - 5, d2 = dx * dx + dy * dy;
      if (d2 <= 16) img.setPixelColor(x, y, ((x + y) & 1) ? QColor(255, 255, 255) : QColor(192, 192, 192));
      else if (d2 <= 27) img.setPixelColor(x, y, Qt::black);
    }
  for (int i = 3; i <= 7; ++i) {
    img.setPixelColor(i, 5, Qt::red);
    if (plus) img.setPixelColor(5, i, Qt::red);
  }
  QPixmap pm = QPixmap::fromImage(img);
  // Pixel (0, 10) lies at squared distance 50, outside the rim, so it still holds the key colour
  // the mask is made from.
  pm.setMask(pm.createMaskFromColor(img.pixelColor(0, 10)));
  return pm;
}

}  // namespace

TZoomScrollBar::TZoomScrollBar(QWidget* parent) : QWidget(parent) {
  FZoomIn = new TTimerButton(this);
  FZoomIn->setObjectName("btnZoomIn");
  FZoomIn->setIcon(ZoomGlyph(true));
  FZoomOut = new TTimerButton(this);
  FZoomOut->setObjectName("btnZoomOut");
  FZoomOut->setIcon(ZoomGlyph(false));
  FScrollBar = new QScrollBar(FKind, this);
  FScrollBar->setObjectName("ScrollBar");
  FScrollBar->setPageStep(10);
  // The slider position has already moved when actionTriggered fires but value() has not, so
  // sliderPosition() is the one to read. Setting the value from code raises no such action, which
  // is why SetPosition emits no OnScroll.
  connect(FScrollBar, &QScrollBar::actionTriggered, this, [this](int action) {
    FPosition = FScrollBar->sliderPosition();
    emit OnScroll(this, action, FPosition);
  });
  connect(FZoomIn, &QToolButton::clicked, this, [this] { emit OnZoomIn(FZoomIn); });
  connect(FZoomOut, &QToolButton::clicked, this, [this] { emit OnZoomOut(FZoomOut); });
  resize(100, 100);
  // A widget that is not yet shown gets its resize event later, so the children are placed here
  // explicitly.
  Arrange();
}

TZoomScrollBar::~TZoomScrollBar() = default;

void TZoomScrollBar::SetKind(Qt::Orientation kind) {
  if (kind == FKind) return;
  FKind = kind;
  Arrange();
}

void TZoomScrollBar::SetPosition(Integer pos) {
  FPosition = pos;
  FScrollBar->setValue(pos);
}

// The buttons are squares as wide as the bar is thick, and the scroll bar takes the rest. A
// horizontal 200 x 18 bar gives the scroll bar 0 to 164, zoom-in 164 to 182 and zoom-out 182 to
// 200.
void TZoomScrollBar::Arrange() {
  int w = width(), h = height();
  FScrollBar->setOrientation(FKind);
  if (FKind == Qt::Horizontal) {
    int side = h;
    FZoomIn->setGeometry(w - 2 * side, 0, side, side);
    FZoomOut->setGeometry(w - side, 0, side, side);
    FScrollBar->setGeometry(0, 0, w - 2 * h, h);
  } else {
    int side = w;
    FZoomIn->setGeometry(0, h - 2 * side, side, side);
    FZoomOut->setGeometry(0, h - side, side, side);
    FScrollBar->setGeometry(0, 0, w, h - 2 * w);
  }
  update();
}

void TZoomScrollBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), Qt::black);
}

void TZoomScrollBar::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  Arrange();
}

TDataViewPort::TDataViewPort(QWidget* parent) : QWidget(parent) {
  FVertBar = new TZoomScrollBar(this);
  FVertBar->setObjectName("VertBar");
  FVertBar->SetKind(Qt::Vertical);
  FHorzBar = new TZoomScrollBar(this);
  FHorzBar->setObjectName("HorzBar");
  FHorzBar->SetKind(Qt::Horizontal);
  connect(FHorzBar, &TZoomScrollBar::OnScroll, this, [this] {
    HorzScrolled();
    emit OnHorzScroll(this);
  });
  connect(FHorzBar, &TZoomScrollBar::OnZoomIn, this, [this] {
    HorzZoomIn();
    emit OnHorzZoomIn(this);
  });
  connect(FHorzBar, &TZoomScrollBar::OnZoomOut, this, [this] {
    HorzZoomOut();
    emit OnHorzZoomOut(this);
  });
  connect(FVertBar, &TZoomScrollBar::OnScroll, this, [this] {
    VertScrolled();
    emit OnVertScroll(this);
  });
  connect(FVertBar, &TZoomScrollBar::OnZoomIn, this, [this] {
    VertZoomIn();
    emit OnVertZoomIn(this);
  });
  connect(FVertBar, &TZoomScrollBar::OnZoomOut, this, [this] {
    VertZoomOut();
    emit OnVertZoomOut(this);
  });
  resize(200, 100);
  // Inside the constructor this virtual call runs the version of this class; a derived override
  // first runs on a later call, such as a resize.
  ArrangeScrollBars();
}

TDataViewPort::~TDataViewPort() = default;

// The width sets both the bars' offsets and the frame, hence the rearranging and the repaint.
void TDataViewPort::SetBorderWidth(Integer w) {
  if (w == FBorderWidth) return;
  FBorderWidth = w;
  ArrangeScrollBars();
  update();
}

void TDataViewPort::SetXZoom(Single z) {
  if (z == FXZoom) return;
  FXZoom = z < FMinZoom ? FMinZoom : z;
  ZoomChanged();
  ApplyZoom();
}

void TDataViewPort::SetYZoom(Single z) {
  if (z == FYZoom) return;
  FYZoom = z < FMinZoom ? FMinZoom : z;
  ZoomChanged();
  ApplyZoom();
}

void TDataViewPort::ZoomChanged() {}
void TDataViewPort::HorzScrolled() {}
void TDataViewPort::VertScrolled() {}
// The horizontal step is 5% of the current zoom, so in and out do not cancel exactly: 2.0 goes to
// 2.1 and back to 1.995. The vertical step is the fixed FYZoomStep, 12 to 13 by default.
void TDataViewPort::HorzZoomIn() { SetXZoom(FXZoom + FXZoom * 0.05f); }
void TDataViewPort::HorzZoomOut() { SetXZoom(FXZoom - FXZoom * 0.05f); }
void TDataViewPort::VertZoomOut() { SetYZoom(FYZoom - FYZoomStep); }
void TDataViewPort::VertZoomIn() { SetYZoom(FYZoom + FYZoomStep); }

void TDataViewPort::ArrangeScrollBars() {
  const int B = FBorderWidth, T = FBarThickness;
  // The horizontal bar is placed first because the vertical bar's length is taken from its height.
  // With no border and a 200 x 100 port it lands at (1, 81), 194 x 18, and the vertical bar at
  // (182, 1), 17 x 74.
  FHorzBar->setGeometry(2 * B + 1, height() - T - 4 * B - 1, width() - 4 * B - 6, T);
  FVertBar->setGeometry(width() - T - 4 * B, 2 * B + 1, T - 1,
                        height() - 4 * B - FHorzBar->height() - 8);
  FVertBar->ScrollBar()->update();
}

void TDataViewPort::paintEvent(QPaintEvent*) {
  QPainter p(this);
  DrawBevelFrame(&p, QRect(1, 1, width() - 2, height() - 2), RGBColor(0, 0, 0),
                 RGBColor(255, 255, 255), RGBColor(128, 128, 128), FBorderWidth);
}

void TDataViewPort::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  ArrangeScrollBars();
}
