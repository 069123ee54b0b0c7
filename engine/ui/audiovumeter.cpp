/*
 * Paints a level as a row or column of 5-pixel bars: Segments works out positions and colours, and
 * paintEvent draws them.
 */
#include "engine/ui/audiovumeter.h"

#include <QPainter>

TAudioVUMeter::TAudioVUMeter(QWidget* Parent) : QWidget(Parent) {
  // Qt does not erase the background under this attribute, so paintEvent must fill the whole rect
  // first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMinimumSize(20, 8);
}

int TAudioVUMeter::Threshold() const { return FOrientation == 0 ? width() * 3 / 4 : height() / 4; }

std::vector<TAudioVUMeter::TSegment> TAudioVUMeter::Segments() const {
  std::vector<TSegment> out;
  const double percent = Level() * 100.0 / 32767.0;
  const int t = Threshold();
  if (FOrientation == 0) {
    for (int x = 5; x < width() * percent / 100.0; x += 10) out.push_back({x, x < t});
  } else {
    const double line = height() * (100.0 - percent) / 100.0;
    for (int y = height() - 5; y > line; y -= 10) out.push_back({y, y >= t});
  }
  return out;
}

void TAudioVUMeter::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), Qt::black);
  if (FCleared) return;
  for (const TSegment& s : Segments()) {
    const QColor c = s.Red ? QColor(255, 0, 0) : QColor(0, 255, 0);
    if (FOrientation == 0)
      p.fillRect(QRect(s.At, 2, 5, height() - 4), c);
    else
      p.fillRect(QRect(2, s.At - 5, width() - 4, 5), c);
  }
}
