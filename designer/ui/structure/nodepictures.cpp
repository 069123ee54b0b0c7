/*
 * Turns a module or a picture name into the small image shown on its node. A module first yields a
 * name and a flag: without the flag the name selects a line drawing, with it the bytes held by the
 * custom processor are decoded instead. Line drawings are painted once per name and then served
 * from a map that lives as long as the program, while a processor's own picture is decoded again
 * on each call.
 */
#include "designer/ui/structure/nodepictures.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <map>

#include "designer/designergraphics.h"
#include "modular/custom/kqcustom.h"
#include "modular/kqbase.h"

namespace {

// The drawings are made on a 24-unit grid and shown at half that size, so
// that a node with a picture keeps the size of one without.
constexpr int kSize = 24;
constexpr int kShown = 12;

// The ink of the drawings: dark blue, seen on every face colour the
// structure colours offer.
const QColor kInk(0, 0, 160);

void Polyline(QPainter& P, std::initializer_list<QPointF> Points) {
  QPainterPath Path;
  bool First = true;
  for (const QPointF& Pt : Points) {
    // The first point has to be a moveTo: a lineTo on an empty path would draw a stray line from
    // (0, 0).
    if (First) Path.moveTo(Pt);
    else Path.lineTo(Pt);
    First = false;
  }
  P.drawPath(Path);
}

// Plots a sine around the middle of the grid, from x = 3 to x = 21. Y grows downwards, so the sine
// is subtracted to make the first half-wave rise. With one cycle and amplitude 7, x = 7 gives a
// phase of 4/18 of a turn and y of about 5.1, and x = 12 is back at 12.
void Curve(QPainter& P, double Cycles, double Amplitude) {
  QPainterPath Path;
  for (int x = 3; x <= kSize - 3; ++x) {
    const double Phase = (x - 3) / double(kSize - 6) * Cycles * 2 * M_PI;
    const QPointF Pt(x, kSize / 2.0 - Amplitude * std::sin(Phase));
    if (x == 3) Path.moveTo(Pt);
    else Path.lineTo(Pt);
  }
  P.drawPath(Path);
}

// Expects the painter to be scaled to the grid, with the pen set and no brush. A name that matches
// no branch, "DEFAULT" among them, gets the plain square.
void DrawPicture(QPainter& P, const std::string& Name) {
  // Lo (4) is the top or left edge and Hi (20) the bottom or right one.
  const double C = kSize / 2.0, Lo = 4, Hi = kSize - 4;
  if (Name == "KQ_ADD") {
    Polyline(P, {{C, Lo}, {C, Hi}});
    Polyline(P, {{Lo, C}, {Hi, C}});
  } else if (Name == "KQ_SUBTRACT") {
    Polyline(P, {{Lo, C}, {Hi, C}});
  } else if (Name == "KQ_MULTIPLY") {
    Polyline(P, {{Lo + 2, Lo + 2}, {Hi - 2, Hi - 2}});
    Polyline(P, {{Hi - 2, Lo + 2}, {Lo + 2, Hi - 2}});
  } else if (Name == "KQ_DIVIDE") {
    Polyline(P, {{Lo, C}, {Hi, C}});
    P.drawEllipse(QPointF(C, Lo + 2), 1.5, 1.5);
    P.drawEllipse(QPointF(C, Hi - 2), 1.5, 1.5);
  } else if (Name == "KQ_SINE") {
    Curve(P, 1, 7);
  } else if (Name == "SAWTOOTH1") {
    Polyline(P, {{3, Hi}, {C, Lo}, {C, Hi}, {kSize - 3, Lo}});
  } else if (Name == "KQ_SWITCH") {
    Polyline(P, {{3, C}, {8, C}, {16, Lo + 2}});
    Polyline(P, {{16, C}, {kSize - 3, C}});
  } else if (Name == "KQ_RELAY1" || Name == "KQ_RELAY2") {
    Polyline(P, {{3, C}, {8, C}, {16, C - 5}});
    Polyline(P, {{16, C}, {kSize - 3, C}});
    // Both relay names share this branch; the second adds one more contact line at y = 17.
    if (Name == "KQ_RELAY2") Polyline(P, {{16, C + 5}, {kSize - 3, C + 5}});
    Polyline(P, {{8, Hi}, {16, Hi}});
  } else if (Name == "KQ_ADSR") {
    Polyline(P, {{3, Hi}, {7, Lo}, {11, C}, {16, C}, {kSize - 3, Hi}});
  } else if (Name == "KQ_QUANTIZE") {
    Polyline(P, {{3, Hi}, {8, Hi}, {8, C + 2}, {13, C + 2}, {13, Lo + 3}, {18, Lo + 3}, {18, Lo}, {kSize - 3, Lo}});
  } else if (Name == "KQ_DELAY") {
    P.drawRect(QRectF(6, 6, 12, 12));
    Polyline(P, {{2, C}, {6, C}});
    Polyline(P, {{18, C}, {kSize - 2, C}});
  } else if (Name == "KQ_MULTIFILTER") {
    Polyline(P, {{3, C - 2}, {10, C - 2}, {13, C - 6}, {16, Hi}});
    Polyline(P, {{3, Hi}, {kSize - 3, Hi}});
  } else if (Name == "KQ_SCHROEDERREVERB") {
    // Bars stand at x = 4, 8, 12, 16 and 20, and their tops drop by 3 each time, so the heights
    // run 16, 13, 10, 7, 4.
    for (int i = 0; i < 5; ++i) Polyline(P, {{4.0 + 4 * i, Hi}, {4.0 + 4 * i, Lo + 3 * i}});
  } else if (Name == "KQ_VOICECOMBINER") {
    Polyline(P, {{3, Lo}, {C, C}, {3, Hi}});
    Polyline(P, {{3, C}, {kSize - 3, C}});
  } else if (Name == "KQ_DIATONICTUNE1") {
    P.setBrush(kInk);
    P.drawEllipse(QPointF(9, Hi - 2), 3, 2.2);
    // Without this reset drawPath would fill the area enclosed by the open stem line.
    P.setBrush(Qt::NoBrush);
    Polyline(P, {{12, Hi - 2}, {12, Lo}, {17, Lo + 3}});
  } else if (Name == "KQ_CUSTOM") {
    P.drawRect(QRectF(3, 3, 7, 7));
    P.drawRect(QRectF(14, 14, 7, 7));
    Polyline(P, {{10, 6.5}, {17.5, 6.5}, {17.5, 14}});
  } else {
    P.drawRect(QRectF(5, 5, 14, 14));
  }
}

}  // namespace

// The map has no lock, so calls must not overlap between threads. Unknown names are stored too,
// each under its own key.
QImage NodeTypePicture(const std::string& Name) {
  static std::map<std::string, QImage> Made;
  auto It = Made.find(Name);
  if (It != Made.end()) return It->second;
  QImage I(kShown, kShown, QImage::Format_ARGB32_Premultiplied);
  // A new QImage holds uninitialised pixels, so it is cleared before drawing.
  I.fill(Qt::transparent);
  QPainter P(&I);
  P.setRenderHint(QPainter::Antialiasing, false);
  P.scale(double(kShown) / kSize, double(kShown) / kSize);
  // Width 2 on the grid comes out as one pixel after the scaling by 12/24.
  P.setPen(QPen(kInk, 2, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
  DrawPicture(P, Name);
  P.end();
  return Made.emplace(Name, I).first->second;
}

QImage NodePicture(const TKQBAse& Module) {
  bool Own = false;
  const std::string Name = ProcessorBitmapName(Module, Own);
  if (!Own) return NodeTypePicture(Name);
  const auto* C = dynamic_cast<const TCustomSignalProcessor*>(&Module);
  QImage I;
  // The order matters: the cast result is tested before its picture is read, and empty data never
  // reaches the decoder.
  if (!C || C->Picture.empty() ||
      !I.loadFromData(reinterpret_cast<const uchar*>(C->Picture.data()), static_cast<int>(C->Picture.size())))
    return {};
  // The loop below treats each row as 32-bit QRgb values, which this format guarantees whatever
  // the file's own depth was.
  I = I.convertToFormat(QImage::Format_ARGB32);
  if (C->PictureTransparent()) {
    // The colour of the bottom-left pixel is the see-through one.
    const QRgb Key = I.pixel(0, I.height() - 1);
    // Key was copied beforehand because the loop also clears the pixel it came from. Alpha is
    // masked out of the comparison, so 0xFFFF00FF and 0x80FF00FF count as the same colour.
    for (int y = 0; y < I.height(); ++y) {
      auto* Row = reinterpret_cast<QRgb*>(I.scanLine(y));
      for (int x = 0; x < I.width(); ++x)
        if ((Row[x] & 0xFFFFFF) == (Key & 0xFFFFFF)) Row[x] = 0;
    }
  }
  return I;
}
