/*
 * Converts colours, builds shape regions and paints shades, bevels, arrows and gradients on a
 * painter the caller supplies. A TColor may be a literal or a reference into the palette, and
 * ColorToRGB settles which before the channels are used. Gradients all pass through PaintGradient,
 * which takes one end colour from the canvas brush and the other as an argument, splits them into
 * a start and signed differences, and hands the rectangle to one of GradientPainter's band
 * painters. Right and bottom edges are handled as exclusive, hence the many "- 1" terms where
 * lines are drawn.
 */
#include "foundation/ui/controls/qngraphics.h"

#include <QApplication>
#include <QColorDialog>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QPixmap>
#include <QPolygon>
#include <QWidget>

#include <cmath>
#include <functional>

#include "foundation/app/vornaapp.h"
#include "foundation/app/vornacolors.h"
#include "foundation/base/qnmath.h"

namespace {

// a * b / c in 64 bits, rounded to the nearest integer with halves away from
// zero; -1 for a zero divisor (the Win32 contract the gradients were tuned on).
inline Integer MulDiv(Integer a, Integer b, Integer c) {
  if (c == 0) return -1;
  int64_t p = static_cast<int64_t>(a) * b;
  int64_t q = c;
  bool neg = (p < 0) != (q < 0);
  uint64_t ap = p < 0 ? static_cast<uint64_t>(-p) : static_cast<uint64_t>(p);
  uint64_t aq = q < 0 ? static_cast<uint64_t>(-q) : static_cast<uint64_t>(q);
  // Adding half the divisor before the truncating division does the rounding, and working on
  // magnitudes makes it symmetric: 128 * -3 / 255 gives (384 + 127) / 255 = 2, returned as -2.
  uint64_t r = (ap + aq / 2) / aq;
  return neg ? -static_cast<Integer>(r) : static_cast<Integer>(r);
}

}  // namespace

TColor FromQColor(const QColor& c) { return RGBColor(c.red(), c.green(), c.blue()); }

TColor ColorToRGB(TColor c) {
  // Older files write references with the top byte 0xFF; both mean the same.
  if ((c & 0x80000000u) == 0) return c & 0x00FFFFFFu;
  QPalette pal = QApplication::palette();
  QColor q;
  // Only the low byte selects the colour, so 0x8000000F and 0xFF00000F both give the button
  // colour. An index without a case falls back to the window colour.
  switch (c & 0xFF) {
    case 2: q = pal.color(QPalette::Active, QPalette::Highlight); break;
    case 5: q = pal.color(QPalette::Base); break;
    case 8: q = pal.color(QPalette::Text); break;
    case 15: q = pal.color(QPalette::Button); break;
    case 16: q = pal.color(QPalette::Dark); break;
    case 17: q = pal.color(QPalette::Disabled, QPalette::Text); break;
    case 18: q = pal.color(QPalette::ButtonText); break;
    case 20: q = pal.color(QPalette::Light); break;
    default: q = pal.color(QPalette::Window); break;
  }
  return FromQColor(q);
}

QColor ToQColor(TColor c) {
  TColor rgb = ColorToRGB(c);
  return QColor(RedOf(rgb), GreenOf(rgb), BlueOf(rgb));
}

QColor EnvColor(int Index) {
  // Falls back to the built-in default while the application object or its colour table does not
  // exist, so it can be called early.
  const Integer C = (VornaApp && VornaApp->Colors) ? VornaApp->Colors->Get(Index) : DefaultEnvColor(Index);
  return ToQColor(TColor(C));
}

const char* FillDirectionName(TFillDirection d) {
  // Indexed by the enum's value, so the names must stay in the enum's order. A value at or past
  // the count gives an empty string.
  static const char* const names[kFillDirectionCount] = {
      "fdUp", "fdDown", "fdLeft", "fdRight", "fdRectOut", "fdRectIn", "fdHorizCenter",
      "fdVertCenter", "fdCircOut", "fdCircIn", "fdNWSE", "fdNESW", "fdSENW", "fdSWNE",
      "fdUright", "fdULeft", "fdUUp", "fdUDown", "fdRCMix", "fdRCModulo", "fdQuatro",
      "fdDuo", "fdLNE", "fdLNW", "fdUpDown", "fdLeftRight", "fdNone"};
  return static_cast<int>(d) < kFillDirectionCount ? names[d] : "";
}

QRect CenterSquareInRect(const QRect& rect) {
  int l = rect.x(), t = rect.y(), r = RectRight(rect), b = RectBottom(rect);
  int w = r - l, h = b - t;
  // The shorter side is kept whole and the longer one is cut around its middle: 100 by 40 at the
  // origin becomes left 30, top 0, right 70, bottom 40.
  if (w > h) {
    int cx = l + w / 2;
    return RectLTRB(cx - h / 2, t, cx + h / 2, b);
  }
  if (h > w) {
    int cy = t + h / 2;
    return RectLTRB(l, cy - w / 2, r, cy + w / 2);
  }
  return rect;
}

static QRegion RoundRectRegion(const QRect& r) {
  // Corner ellipse (Width div 4) by (Width div 4), from the rectangle's width.
  int e = r.width() / 4;
  // The radii are half the corner ellipse: a width of 80 gives an ellipse of 20 and radii of 10.
  // QRegion has no rounded form, so the path is flattened to a polygon first.
  QPainterPath path;
  path.addRoundedRect(QRectF(r), e / 2.0, e / 2.0);
  return QRegion(path.toFillPolygon().toPolygon(), Qt::WindingFill);
}

QRegion CreateShapeRegion(const QRect& rect, int shape) {
  switch (shape) {
    case stxRectangle: return QRegion(rect);
    case stxSquare: return QRegion(CenterSquareInRect(rect));
    case stxRoundRect: return RoundRectRegion(rect);
    case stxRoundSquare: return RoundRectRegion(CenterSquareInRect(rect));
    case stxEllipse: return QRegion(rect, QRegion::Ellipse);
    case stxCircle: return QRegion(CenterSquareInRect(rect), QRegion::Ellipse);
    // The corners are the middles of the four sides, listed clockwise from the top.
    case stxDiamond: {
      int l = rect.x(), t = rect.y(), r = RectRight(rect), b = RectBottom(rect);
      int cx = l + rect.width() / 2, cy = t + rect.height() / 2;
      QPolygon p;
      p << QPoint(cx, t) << QPoint(r, cy) << QPoint(cx, b) << QPoint(l, cy);
      return QRegion(p, Qt::WindingFill);
    }
    // An unknown shape gives an empty region, which contains no point.
    default: return QRegion();
  }
}

void PaintParentBackground(QWidget* control, QPainter* canvas) {
  QWidget* parent = control ? control->parentWidget() : nullptr;
  if (!parent || !canvas) return;
  // The parent's own background and painting, shifted so that the part under
  // the control lands at the control's origin. Children are drawn one by one
  // below, so the control itself is never asked to paint into its own pass.
  canvas->save();
  canvas->translate(-control->x(), -control->y());
  canvas->setClipRect(QRect(0, 0, parent->width(), parent->height()), Qt::IntersectClip);
  parent->render(canvas, QPoint(0, 0), QRegion(control->geometry()),
                 QWidget::DrawWindowBackground);
  canvas->restore();
  for (QObject* o : parent->children()) {
    auto* child = qobject_cast<QWidget*>(o);
    if (!child) continue;
    // Children are listed in stacking order, so those after the control lie above it and do not
    // belong in its background.
    if (child == control) break;
    // Child windows have a surface of their own and hidden children show nothing, so neither
    // contributes to what lies behind the control.
    if (child->isWindow() || !child->isVisible()) continue;
    if (!child->geometry().intersects(control->geometry())) continue;
    canvas->save();
    canvas->translate(child->x() - control->x(), child->y() - control->y());
    canvas->setClipRect(QRect(0, 0, child->width(), child->height()), Qt::IntersectClip);
    child->render(canvas, QPoint(0, 0), QRegion(),
                  QWidget::DrawWindowBackground | QWidget::DrawChildren);
    canvas->restore();
  }
}

TColor SelectColorDialog(TColor color) {
  QColor chosen = QColorDialog::getColor(ToQColor(color), nullptr);
  // Cancelling gives an invalid colour; the argument then comes back untouched, so a palette
  // reference survives. An accepted choice is always a literal colour.
  if (!chosen.isValid()) return color;
  return FromQColor(chosen);
}

void SetWingDingsFont(QPainter* canvas) {
  QFont f("WingDings");
  f.setPointSize(12);
  f.setBold(true);
  canvas->setFont(f);
}

static int ClampByte(int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

TColor ScaleColor(TColor color, Single factor) {
  // The channels are read directly, so a palette reference must go through ColorToRGB first.
  // Factors above 1 brighten until a channel saturates: 200 * 1.5 = 300 is held at 255.
  int r = ClampByte(RoundToInt(RedOf(color) * factor));
  int g = ClampByte(RoundToInt(GreenOf(color) * factor));
  int b = ClampByte(RoundToInt(BlueOf(color) * factor));
  return RGBColor(r, g, b);
}

void ShadeRegion(QPainter* canvas, const QRect& rect, const QRegion& region, Single factor) {
  // Shading reads each pixel back before writing it, which needs a QImage behind the painter; on
  // another device nothing is drawn.
  auto* image = dynamic_cast<QImage*>(canvas->device());
  if (!image) return;
  QTransform tr = canvas->deviceTransform();
  for (int x = rect.x(); x < RectRight(rect); ++x)
    for (int y = rect.y(); y < RectBottom(rect); ++y) {
      if (!region.contains(QPoint(x, y))) continue;
      // The rectangle and region are in the painter's coordinates but the image is addressed in
      // device pixels, so each point is mapped and then tested against the image's bounds.
      QPoint d = tr.map(QPoint(x, y));
      if (!image->rect().contains(d)) continue;
      TColor c = FromQColor(image->pixelColor(d));
      image->setPixelColor(d, ToQColor(ScaleColor(c, factor)));
    }
}

void DrawShadeGradient(QPainter* canvas, const QRect& rect, Byte direction, Single amount) {
  // The brush supplies the colour to be shaded, so the caller sets it beforehand. The pen is
  // changed along the way and not put back.
  QColor base = canvas->brush().color();
  int l = rect.x(), t = rect.y(), r = RectRight(rect), b = RectBottom(rect);
  int w = r - l, h = b - t;
  auto lineColor = [&](Single f) {
    return QColor(ClampByte(RoundToInt(base.red() * f)), ClampByte(RoundToInt(base.green() * f)),
                  ClampByte(RoundToInt(base.blue() * f)));
  };
  QPen pen = canvas->pen();
  pen.setWidth(1);
  pen.setStyle(Qt::SolidLine);
  switch (direction) {
    case 0:
    case 1: {
      if (h <= 0) return;
      // Direction 0 brightens downwards and 1 darkens. With amount 0.5 and height 100, direction 0
      // starts at factor 0.5 and rises by 0.005 a row, reaching 0.995 on the last.
      Single f = direction == 0 ? 1.0f - amount : 1.0f;
      Single step = (direction == 0 ? amount : -amount) / static_cast<Single>(h);
      for (int y = t; y < b; ++y) {
        pen.setColor(lineColor(f));
        canvas->setPen(pen);
        if (r > l) canvas->drawLine(l, y, r - 1, y);
        f += step;
      }
      break;
    }
    case 2:
    case 3: {
      if (w <= 0) return;
      // The same ramp across the columns: 2 darkens towards the right and 3 brightens.
      Single f = direction == 3 ? 1.0f - amount : 1.0f;
      Single step = (direction == 3 ? amount : -amount) / static_cast<Single>(w);
      for (int x = l; x < r; ++x) {
        pen.setColor(lineColor(f));
        canvas->setPen(pen);
        if (b > t) canvas->drawLine(x, t, x, b - 1);
        f += step;
      }
      break;
    }
    default: break;
  }
}

void DrawCenteredText(QPainter* canvas, const QRect& rect, const QString& text) {
  QFontMetrics fm(canvas->font());
  int tw = fm.horizontalAdvance(text), th = fm.height();
  int x = rect.x() + rect.width() / 2 - tw / 2;
  // Text too wide to centre starts 3 pixels in, so its beginning stays readable and the overflow
  // goes to the right: in a width of 100, text of 98 would start at 1 and is moved to 3.
  if (x < rect.x() + 3) x = rect.x() + 3;
  int y = rect.y() + rect.height() / 2 - th / 2;
  Qt::BGMode old = canvas->backgroundMode();
  canvas->setBackgroundMode(Qt::TransparentMode);
  // drawText expects the baseline, so the ascent is added to the top of the line.
  canvas->drawText(x, y + fm.ascent(), text);
  canvas->setBackgroundMode(old);
}

void DrawBevelFrame(QPainter* canvas, const QRect& rect, TColor frameColor, TColor topLeftColor,
                    TColor bottomRightColor, int count) {
  QPen pen = canvas->pen();
  qreal oldWidth = pen.widthF();
  pen.setWidth(1);
  pen.setStyle(Qt::SolidLine);
  int l = rect.x(), t = rect.y(), r = RectRight(rect), b = RectBottom(rect);
  pen.setColor(ToQColor(frameColor));
  canvas->setPen(pen);
  QPolygon outline;
  outline << QPoint(l, t) << QPoint(r - 1, t) << QPoint(r - 1, b - 1) << QPoint(l, b - 1)
          << QPoint(l, t);
  canvas->drawPolyline(outline);
  // Each pass moves one pixel inward and draws a ring. The order settles the shared corners: the
  // right side overdraws the end of the top line, and the left side, drawn last, takes the bottom
  // left corner. A count of 0 leaves just the outline.
  for (int i = 0; i < count; ++i) {
    ++l; ++t; --r; --b;
    pen.setColor(ToQColor(topLeftColor));
    canvas->setPen(pen);
    canvas->drawLine(l, t, r - 1, t);
    pen.setColor(ToQColor(bottomRightColor));
    canvas->setPen(pen);
    canvas->drawLine(r - 1, t, r - 1, b - 1);
    canvas->drawLine(r - 1, b - 1, l, b - 1);
    pen.setColor(ToQColor(topLeftColor));
    canvas->setPen(pen);
    canvas->drawLine(l, b - 1, l, t);
  }
  // Only the width is put back; the canvas keeps a solid pen in the last colour used.
  pen.setWidthF(oldWidth);
  canvas->setPen(pen);
}

void DrawMidArrow(QPainter* canvas, QPoint from, QPoint to, QRect& box, Integer a) {
  double mx = (from.x() + to.x()) * 0.5, my = (from.y() + to.y()) * 0.5;
  int imx = (from.x() + to.x()) / 2, imy = (from.y() + to.y()) / 2;
  double dx = to.x() - from.x(), dy = to.y() - from.y();
  double len = std::sqrt(dx * dx + dy * dy);
  double ux = 0, uy = 0;
  // When both ends coincide the direction stays zero, which avoids a division by zero; the
  // triangle then shrinks to a point, while the box is still set.
  if (len > 0) { ux = dx / len; uy = dy / len; }
  auto fl = [](double v) { return static_cast<int>(FloorToInt64(v)); };
  // p0 is the middle of the arrow's base, a units behind the midpoint, and the tip lies a units
  // ahead of it. From (0,0) to (100,0) with a = 5 the base is at (45,0), the tip at (55,0) and the
  // base corners at (45,5) and (45,-5).
  QPoint p0(RoundToInt(static_cast<Single>(mx - fl(a * ux))),
            RoundToInt(static_cast<Single>(my - fl(a * uy))));
  QPoint tip = p0 + QPoint(fl(2.0 * a * ux), fl(2.0 * a * uy));
  QPoint c1 = p0 + QPoint(-fl(a * uy), fl(a * ux));
  QPoint c2 = p0 + QPoint(fl(a * uy), -fl(a * ux));
  QPolygon poly;
  poly << tip << c1 << c2;
  canvas->drawPolygon(poly);
  box = RectLTRB(imx - a, imy - a, imx + a, imy + a);
}

void CalcWedgePoints(const QRect& rect, std::array<QPoint, 3>& p, Single fraction, Byte kind) {
  int l = rect.x(), t = rect.y(), r = RectRight(rect), b = RectBottom(rect);
  int w = r - l, h = b - t;
  // The kind picks the side that forms the base: 0 left, 1 top, 2 right, 3 bottom. The third point
  // lies on the opposite side at the given fraction, so 0.5 of a height of 40 is 20 below the top.
  // Another kind leaves the points as they were.
  switch (kind) {
    case 0: p = {QPoint(l, t), QPoint(r, t + RoundToInt(fraction * h)), QPoint(l, b)}; break;
    case 1: p = {QPoint(l, t), QPoint(r, t), QPoint(l + RoundToInt(fraction * w), b)}; break;
    case 2: p = {QPoint(r, t), QPoint(l, t + RoundToInt(fraction * h)), QPoint(r, b)}; break;
    case 3: p = {QPoint(l, b), QPoint(r, b), QPoint(l + RoundToInt(fraction * w), t)}; break;
    default: break;
  }
}

TColorDifferences SplitColorDifferences(TColor fromColor, TColor toColor) {
  TColor f = ColorToRGB(fromColor), t = ColorToRGB(toColor);
  // The differences are signed, so a channel that falls towards the end colour is interpolated by
  // the same formula as one that rises.
  return {RedOf(f), GreenOf(f), BlueOf(f), RedOf(t) - RedOf(f), GreenOf(t) - GreenOf(f),
          BlueOf(t) - BlueOf(f)};
}

namespace {

// One gradient pass: the band colours and the primitive fills.
struct GradientPainter {
  QPainter* c;
  TColorDifferences d;
  int L, T, R, B, W, H;

  QColor Band(int k, int n = 255) const {
    // Step 0 gives the start colour and step n the end colour. A red channel going from 0 to 200
    // is 100 at step 128 of 255.
    return QColor(ClampByte(d.R + MulDiv(k, d.DR, n)), ClampByte(d.G + MulDiv(k, d.DG, n)),
                  ClampByte(d.B + MulDiv(k, d.DB, n)));
  }
  void Fill(int l, int t, int r, int b, const QColor& col) const {
    // Rectangles narrower than the number of bands produce empty strips, which are skipped here.
    if (r > l && b > t) c->fillRect(QRect(l, t, r - l, b - t), col);
  }
  // GDI shapes drawn with a clear pen cover one pixel less on the right and
  // bottom, which the nested painters' "+2" start rectangle allows for.
  void Shape(double l, double t, double r, double b, const QColor& col, int kind) const {
    int il = TruncDoubleToInt(l), it = TruncDoubleToInt(t), ir = TruncDoubleToInt(r) - 1, ib = TruncDoubleToInt(b) - 1;
    if (ir <= il || ib <= it) return;
    c->setBrush(col);
    QRect q(il, it, ir - il, ib - it);
    if (kind == 0) c->drawRect(q);
    else if (kind == 1) c->drawEllipse(q);
    else {
      QPainterPath path;
      // Radii of an eighth make each corner ellipse a quarter of the band's width and height, so
      // the rounding shrinks with the nested bands.
      path.addRoundedRect(QRectF(q), q.width() / 8.0, q.height() / 8.0);
      c->drawPath(path);
    }
  }

  void Strips(bool vertical) const {
    // A strip ends at the same rounded value where the next begins, so there are no gaps or
    // overlaps. With W = 100, strip 0 runs from 0 to 0 and is empty, and strip 1 covers column 0.
    for (int k = 0; k < 256; ++k) {
      if (vertical) Fill(L + MulDiv(k, W, 256), T, L + MulDiv(k + 1, W, 256), B, Band(k));
      else Fill(L, T + MulDiv(k, H, 256), R, T + MulDiv(k + 1, H, 256), Band(k));
    }
  }

  // 256 nested steps from (Left, Top, Left+W+2, Top+H+2) inward; shapeOf
  // picks rectangle (0), ellipse (1) or round rectangle (2) per band.
  void Nested(const std::function<int(int)>& shapeOf) const {
    double l = L, t = T, r = L + W + 2, b = T + H + 2;
    // Each side moves in by 1/510 of the size per step, so 255 steps use up half of it. Every band
    // paints over the middle of the one before, leaving a ring visible.
    double sx = W / 510.0, sy = H / 510.0;
    c->setPen(Qt::NoPen);
    for (int k = 0; k < 256; ++k) {
      l += sx; r -= sx; t += sy; b -= sy;
      Shape(l, t, r, b, Band(k), shapeOf(k));
    }
  }

  void Center(bool horizontal) const {
    int half = (horizontal ? W : H) / 2;
    for (int k = 0; k <= half; ++k) {
      // The start colour is at both outer edges and the end colour in the middle. A size of 1
      // makes half zero, and MulDiv would answer -1 for that divisor, so the start colour is taken
      // directly.
      QColor col = half > 0 ? Band(k, half) : Band(0);
      if (horizontal) {
        Fill(L + k, T, L + k + 1, B, col);
        Fill(R - 1 - k, T, R - k, B, col);
      } else {
        Fill(L, T + k, R, T + k + 1, col);
        Fill(L, B - 1 - k, R, B - k, col);
      }
    }
  }

  // Diagonal bands: distance measured from one corner along x and y, each
  // axis pointing away from that corner (sx, sy = +1 or -1).
  void Diagonal(int ox, int oy, int sx, int sy, double s) const {
    c->setPen(Qt::NoPen);
    c->save();
    c->setClipRect(QRect(L, T, W, H), Qt::IntersectClip);
    // Longer than the rectangle's two sides together, so the slanted ends of each band fall
    // outside it and the clip cuts them off.
    const double big = W + H + 10.0;
    for (int k = 0; k < 255; ++k) {
      double a = k * s, bb = (k + 1) * s;
      // In corner space the band is u + v in [a, bb); map back to pixels.
      auto pt = [&](double u, double v) {
        return QPoint(TruncDoubleToInt(ox + sx * u), TruncDoubleToInt(oy + sy * v));
      };
      QPolygon p;
      // Adding big to u and taking it from v keeps their sum, so two corners lie on the line u + v
      // = a and two on u + v = bb.
      p << pt(a + big, -big) << pt(bb + big, -big) << pt(bb - big, big) << pt(a - big, big);
      c->setBrush(Band(k));
      c->drawPolygon(p);
    }
    c->restore();
  }

  // Over-painted nested rectangles; each band is what the next one leaves
  // uncovered (a U, an L or a frame), so the band shapes need no polygons.
  void Overpaint(const std::function<QRectF(int)>& rectOf) const {
    c->setPen(Qt::NoPen);
    for (int k = 0; k < 256; ++k) {
      QRectF q = rectOf(k);
      int l = TruncDoubleToInt(q.left()), t = TruncDoubleToInt(q.top()), r = TruncDoubleToInt(q.right()), b = TruncDoubleToInt(q.bottom());
      // Later rectangles must lie within earlier ones for the bands to show. One that has closed
      // to nothing is skipped, so the last colours may not appear in a small area.
      if (r > l && b > t) {
        c->setBrush(Band(k));
        c->drawRect(QRect(l, t, r - l, b - t));
      }
    }
  }
};

}  // namespace

void PaintGradient(QPainter* canvas, const QRect& rect, TFillDirection direction, TColor color) {
  QBrush oldBrush = canvas->brush();
  TColor b = FromQColor(oldBrush.color());
  TColor c1 = b, c2 = color;
  // c1 is the colour of band 0, which lies at the top, the left or the outside. These four
  // directions begin with the argument and end with the brush colour; the other gradients run the
  // opposite way.
  if (direction == fdDown || direction == fdRight || direction == fdRectOut ||
      direction == fdCircOut) {
    c1 = color;
    c2 = b;
  }
  if (direction == fdNone) c1 = c2 = color;

  canvas->save();
  // Antialiased edges would blend with what is underneath and leave visible seams between
  // neighbouring bands.
  canvas->setRenderHint(QPainter::Antialiasing, false);
  canvas->setCompositionMode(QPainter::CompositionMode_SourceOver);
  // The nested painters start two pixels outside and the strip painters may
  // round past the last row; keep every band inside the rectangle.
  canvas->setClipRect(rect, Qt::IntersectClip);
  GradientPainter g{canvas, SplitColorDifferences(c1, c2), rect.x(), rect.y(), RectRight(rect),
                    RectBottom(rect), rect.width(), rect.height()};
  const int L = g.L, T = g.T, R = g.R, B = g.B;
  const double W = g.W, H = g.H;
  switch (direction) {
    case fdUp:
    case fdDown: g.Strips(false); break;
    case fdLeft:
    case fdRight: g.Strips(true); break;
    case fdRectOut:
    case fdRectIn: g.Nested([](int) { return 0; }); break;
    case fdCircOut:
    case fdCircIn: g.Nested([](int) { return 1; }); break;
    case fdHorizCenter: g.Center(true); break;
    case fdVertCenter: g.Center(false); break;
    // The first two arguments are the corner where band 0 starts and the signs point into the
    // rectangle. The opposite corner is W + H away in u + v, so the step divides about that
    // distance into 255 bands.
    case fdNWSE: g.Diagonal(L, T, 1, 1, (W + H + 1) / 255.0); break;
    case fdNESW: g.Diagonal(R, T, -1, 1, (W + H) / 255.0); break;
    case fdSENW: g.Diagonal(R, B, -1, -1, (W + H + 1) / 255.0); break;
    case fdSWNE: g.Diagonal(L, B, 1, -1, (W + H) / 255.0); break;
    // In the four U shapes one side crosses the whole rectangle while its two neighbours each
    // cover half. Here the left side travels and the right one is fixed, so the bands open to the
    // right and close at the middle of the right edge.
    case fdUright:
      g.Overpaint([&](int k) {
        return QRectF(QPointF(L + k * W / 255.0, T + k * H / 510.0), QPointF(R, B - k * H / 510.0));
      });
      break;
    case fdULeft:
      g.Overpaint([&](int k) {
        return QRectF(QPointF(L, T + k * H / 510.0), QPointF(R - k * W / 255.0, B - k * H / 510.0));
      });
      break;
    case fdUDown:
      g.Overpaint([&](int k) {
        return QRectF(QPointF(L + k * W / 510.0, T + k * H / 255.0), QPointF(R - k * W / 510.0, B));
      });
      break;
    case fdUUp:
      g.Overpaint([&](int k) {
        return QRectF(QPointF(L + k * W / 510.0, T), QPointF(R - k * W / 510.0, B - k * H / 255.0));
      });
      break;
    // Band 0 is a plain rectangle so that the corners outside the rounder shapes are covered.
    // Bands 1 to 62 are round rectangles, the rest ellipses.
    case fdRCMix: g.Nested([](int k) { return k == 0 ? 0 : (k <= 62 ? 2 : 1); }); break;
    // The shape changes every ten bands: 1 to 9 are round rectangles, 10 to 19 ellipses, 20 to 29
    // round rectangles again.
    case fdRCModulo: g.Nested([](int k) { return k == 0 ? 0 : ((k / 10) % 2 == 0 ? 2 : 1); }); break;
    case fdQuatro: {
      // Each quarter is W / 2 wide and both its sides move in by W / 4 over 255 steps, so the four
      // nests close at their own centres. The remainder of q picks the column and the quotient the
      // row.
      double qw = W / 2.0, qh = H / 2.0, sx = (W / 4.0) / 255.0, sy = (H / 4.0) / 255.0;
      for (int q = 0; q < 4; ++q) {
        double ql = L + (q % 2) * qw, qt = T + (q / 2) * qh;
        g.Overpaint([&](int k) {
          return QRectF(QPointF(ql + k * sx, qt + k * sy), QPointF(ql + qw - k * sx, qt + qh - k * sy));
        });
      }
      break;
    }
    case fdDuo: {
      // Two nests side by side, each of full height. The extra 2 in the steps makes the sides meet
      // slightly before the last band.
      double hw = W / 2.0, sx = ((W + 2) / 4.0) / 255.0, sy = ((H + 2) / 2.0) / 255.0;
      for (int half = 0; half < 2; ++half) {
        double hl = L + half * hw;
        g.Overpaint([&](int k) {
          return QRectF(QPointF(hl + k * sx, T + k * sy), QPointF(hl + hw - k * sx, B - k * sy));
        });
      }
      break;
    }
    // Two sides stay fixed and the other two travel the full size, so the bands are L shapes that
    // close in the top right corner, or in the top left one for fdLNW.
    case fdLNE:
      g.Overpaint([&](int k) {
        return QRectF(QPointF(L + k * W / 255.0, T), QPointF(R, B - k * H / 255.0));
      });
      break;
    case fdLNW:
      g.Overpaint([&](int k) {
        return QRectF(QPointF(L, T), QPointF(R - k * (W + 1) / 255.0, B - k * H / 255.0));
      });
      break;
    case fdUpDown: {
      int half = g.W / 2;
      // The left half runs downwards and the right half upwards. 255 steps already span the
      // height, so with H = 510 band 255 would cover 510 to 512, and the clip removes it.
      double s = H / 255.0;
      for (int k = 0; k < 256; ++k) {
        g.Fill(L, T + TruncDoubleToInt(k * s), L + half, T + TruncDoubleToInt((k + 1) * s), g.Band(k));
        g.Fill(L + half, B - TruncDoubleToInt((k + 1) * s), R, B - TruncDoubleToInt(k * s), g.Band(k));
      }
      break;
    }
    case fdLeftRight: {
      // Rounded up, so an odd height gives the upper half the extra row: 41 splits into 21 and 20.
      // The upper half runs to the right and the lower one to the left.
      int half = (g.H + 1) / 2;
      double s = W / 255.0;
      for (int k = 0; k < 256; ++k) {
        g.Fill(L + TruncDoubleToInt(k * s), T, L + TruncDoubleToInt((k + 1) * s), T + half, g.Band(k));
        g.Fill(R - TruncDoubleToInt((k + 1) * s), T + half, R - TruncDoubleToInt(k * s), B, g.Band(k));
      }
      break;
    }
    case fdNone:
    default: g.Fill(L, T, R, B, oldBrush.color()); break;
  }
  canvas->restore();
  canvas->setBrush(oldBrush);
}
