/*
 * Paints into small off-screen images and compares chosen pixels with colours worked out by hand.
 * The usual path is a filled image, a painter with its brush or pen set, one drawing call, the
 * painter ended, then the pixel reads. Some tests also look at the painter before ending it,
 * because the call must hand back the brush, pen or background mode it was given. Regions, colour
 * arithmetic and wedge points are compared as plain values without a painter. The last test uses
 * live widgets, where parentage and stacking order decide what is painted.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QTimer>
#include <QWidget>

#include <cstdlib>

#include "controls_testapp.h"
#include "foundation/ui/controls/qngraphics.h"

namespace {

QColor Px(const QImage& img, int x, int y) { return img.pixelColor(x, y); }

// Compares channel by channel and ignores alpha; a difference equal to tol still passes.
bool Near(const QColor& a, const QColor& b, int tol) {
  return std::abs(a.red() - b.red()) <= tol && std::abs(a.green() - b.green()) <= tol &&
         std::abs(a.blue() - b.blue()) <= tol;
}

// RGB32 stores no alpha, so pixels read back as opaque and compare exactly with opaque QColor
// values.
QImage Blank(int w, int h, QColor fill = Qt::white) {
  QImage img(w, h, QImage::Format_RGB32);
  img.fill(fill);
  return img;
}

}  // namespace

TEST(ControlsGraphics, GradientUpStepsOneGreyLevelPerStrip) {
  ControlsTestApp();
  // Running both ways catches rounding that is right only while the values rise.
  for (bool blackToWhite : {true, false}) {
    QImage img = Blank(8, 256);
    QPainter p(&img);
    p.setBrush(blackToWhite ? Qt::black : Qt::white);
    // 256 rows for 256 strips leave one row per strip. fdUp starts with the brush colour at row 0
    // and ends with the argument at row 255, so row 100 reads 100 from black to white and 155 the
    // other way.
    PaintGradient(&p, QRect(0, 0, 8, 256), fdUp,
                  blackToWhite ? RGBColor(255, 255, 255) : RGBColor(0, 0, 0));
    // The painter is ended before the image is read, so that all drawing has reached the pixels.
    p.end();
    for (int k = 0; k < 256; ++k) {
      int want = blackToWhite ? k : 255 - k;
      ASSERT_EQ(Px(img, 3, k).red(), want) << "strip " << k;
      ASSERT_EQ(Px(img, 3, k).blue(), want) << "strip " << k;
    }
  }
}

TEST(ControlsGraphics, GradientKeepsBrushAndSwapsColoursForDown) {
  ControlsTestApp();
  QImage img = Blank(20, 100);
  QPainter p(&img);
  QColor brush(10, 20, 200);
  p.setBrush(brush);
  PaintGradient(&p, QRect(0, 0, 20, 100), fdDown, RGBColor(250, 0, 0));
  EXPECT_EQ(p.brush().color(), brush);
  p.end();
  // 100 rows hold 256 strips, so the first and last rows show bands 1 and 254
  EXPECT_TRUE(Near(Px(img, 5, 0), QColor(250, 0, 0), 2));  // the given colour on top
  // Red falls by 240 over 255 steps, a little under one level per band, so a row that shows the
  // neighbouring band is about 1 off and stays within the tolerance of 2.
  EXPECT_TRUE(Near(Px(img, 5, 99), brush, 2));             // the brush colour at the bottom
}

// Where each direction puts its first colour (A) and its second (Z): the
// brush is black and the colour white, so A/Z read as dark/light.
struct TGradientCase {
  TFillDirection Direction;
  // Sample points that must show the brush colour (Dark) and the argument colour (Light).
  QPoint Dark, Light;
};

TEST(ControlsGraphics, GradientDirectionsPlaceTheirColours) {
  ControlsTestApp();
  // Width and height differ so that a painter which mixes up the two axes misses its sample
  // points.
  const int W = 120, H = 80;
  // The points follow each shape's geometry: fdQuatro is read at (30, 20), the centre of the top
  // left 60 x 40 quarter, and fdDuo at (30, 40), the centre of the left half.
  const TGradientCase cases[] = {
      {fdUp, {60, 1}, {60, 78}},         {fdDown, {60, 78}, {60, 1}},
      {fdLeft, {1, 40}, {118, 40}},      {fdRight, {118, 40}, {1, 40}},
      {fdRectIn, {0, 40}, {60, 40}},     {fdRectOut, {60, 40}, {0, 40}},
      {fdCircIn, {2, 40}, {60, 40}},     {fdCircOut, {60, 40}, {2, 40}},
      {fdHorizCenter, {0, 40}, {60, 40}}, {fdVertCenter, {60, 0}, {60, 40}},
      {fdNWSE, {0, 0}, {119, 79}},       {fdSENW, {119, 79}, {0, 0}},
      {fdNESW, {119, 0}, {0, 79}},       {fdSWNE, {0, 79}, {119, 0}},
      {fdUright, {0, 40}, {118, 40}},    {fdULeft, {119, 40}, {1, 40}},
      {fdUDown, {60, 0}, {60, 79}},      {fdUUp, {60, 79}, {60, 0}},
      {fdRCMix, {0, 40}, {60, 40}},      {fdRCModulo, {0, 0}, {60, 40}},
      {fdQuatro, {0, 0}, {30, 20}},      {fdDuo, {0, 0}, {30, 40}},
      {fdLNE, {0, 40}, {119, 0}},        {fdLNW, {119, 40}, {0, 0}},
      {fdUpDown, {10, 0}, {10, 79}},     {fdLeftRight, {0, 10}, {119, 10}},
  };
  for (const auto& c : cases) {
    // The green background has red 0, so an unpainted pixel would pass as dark; the grey check
    // further down is what tells the two apart.
    QImage img = Blank(W, H, QColor(0, 255, 0));
    QPainter p(&img);
    p.setBrush(Qt::black);
    PaintGradient(&p, QRect(0, 0, W, H), c.Direction, RGBColor(255, 255, 255));
    p.end();
    QColor dark = Px(img, c.Dark.x(), c.Dark.y()), light = Px(img, c.Light.x(), c.Light.y());
    // The limits are wide because some points lie a pixel or more from the end of the gradient.
    // Only the placement of the colours is tested here, not their exact levels.
    EXPECT_LT(dark.red(), 60) << FillDirectionName(c.Direction);
    EXPECT_GT(light.red(), 180) << FillDirectionName(c.Direction);
    // grey all through: no pixel of the green background left inside
    // (the round painters leave the corners, as their shapes do)
    if (c.Direction == fdCircIn || c.Direction == fdCircOut) continue;
    // A step of 7 gives 12 rows of 18 samples. An ASSERT leaves the whole test, so the first stray
    // pixel also ends the run for the directions after it.
    for (int y = 0; y < H; y += 7)
      for (int x = 0; x < W; x += 7) {
        QColor q = Px(img, x, y);
        ASSERT_EQ(q.red(), q.green()) << FillDirectionName(c.Direction) << " at " << x << "," << y;
      }
  }
}

TEST(ControlsGraphics, GradientNoneFillsWithTheBrush) {
  ControlsTestApp();
  QImage img = Blank(10, 10);
  QPainter p(&img);
  p.setBrush(QColor(1, 2, 3));
  // With fdNone the colour argument plays no part. The rectangle covers pixels 2 to 6 on both
  // axes, so (4, 4) is inside and (8, 8) outside.
  PaintGradient(&p, QRect(2, 2, 5, 5), fdNone, RGBColor(200, 200, 200));
  p.end();
  EXPECT_EQ(Px(img, 4, 4), QColor(1, 2, 3));
  EXPECT_EQ(Px(img, 8, 8), QColor(Qt::white));  // outside the rectangle untouched
}

TEST(ControlsGraphics, ShapeRegions) {
  ControlsTestApp();
  // The circle fits the largest centred square: side 50, starting at x = (100 - 50) / 2 = 25. The
  // size checks allow 48 because a rasterised circle may lose a pixel at its edges.
  QRect circle = CreateShapeRegion(QRect(0, 0, 100, 50), stxCircle).boundingRect();
  EXPECT_TRUE(QRect(25, 0, 50, 50).contains(circle));
  EXPECT_GE(circle.width(), 48);
  EXPECT_GE(circle.height(), 48);
  // In an upright rectangle the square is centred vertically instead: (100 - 50) / 2 = 25 from the
  // top.
  EXPECT_EQ(CreateShapeRegion(QRect(0, 0, 50, 100), stxSquare).boundingRect(), QRect(0, 25, 50, 50));
  EXPECT_EQ(CreateShapeRegion(QRect(0, 0, 40, 30), stxRectangle), QRegion(0, 0, 40, 30));
  // A shape number just past stxDiamond gives an empty region, not a fallback shape.
  EXPECT_TRUE(CreateShapeRegion(QRect(0, 0, 10, 10), stxDiamond + 1).isEmpty());
  QRegion diamond = CreateShapeRegion(QRect(0, 0, 40, 40), stxDiamond);
  EXPECT_TRUE(diamond.contains(QPoint(20, 20)));
  // The diamond reaches 20 from its centre, counted as |dx| + |dy|; (2, 2) is 18 + 18 = 36 away.
  EXPECT_FALSE(diamond.contains(QPoint(2, 2)));
  QRegion ellipse = CreateShapeRegion(QRect(0, 0, 80, 40), stxEllipse);
  EXPECT_TRUE(ellipse.contains(QPoint(40, 20)));
  EXPECT_FALSE(ellipse.contains(QPoint(1, 1)));
  QRegion round = CreateShapeRegion(QRect(0, 0, 80, 40), stxRoundRect);
  EXPECT_TRUE(round.contains(QPoint(40, 1)));
  EXPECT_FALSE(round.contains(QPoint(0, 0)));
  // A rectangle that is already square comes back unmoved.
  EXPECT_EQ(CenterSquareInRect(QRect(0, 0, 30, 30)), QRect(0, 0, 30, 30));
}

TEST(ControlsGraphics, ColourArithmetic) {
  // Exact halves go to the even neighbour, which is why 5 and 7 are used: plain rounding up would
  // give 3 for the first.
  EXPECT_EQ(ScaleColor(RGBColor(200, 100, 5), 0.5f), RGBColor(100, 50, 2));  // 2.5 -> 2
  EXPECT_EQ(ScaleColor(RGBColor(200, 100, 7), 0.5f), RGBColor(100, 50, 4));  // 3.5 -> 4
  // The top byte is dropped from the result, and 200 * 2 = 400 is held at 255 so that it cannot
  // spill into the next channel.
  EXPECT_EQ(ScaleColor(RGBColor(200, 100, 0) | 0x12000000u, 2.0f), RGBColor(255, 200, 0));
  TColorDifferences d = SplitColorDifferences(RGBColor(10, 200, 30), RGBColor(20, 100, 30));
  EXPECT_EQ(d.R, 10); EXPECT_EQ(d.G, 200); EXPECT_EQ(d.B, 30);
  // The differences are signed, second colour minus first: 100 - 200 = -100 for green.
  EXPECT_EQ(d.DR, 10); EXPECT_EQ(d.DG, -100); EXPECT_EQ(d.DB, 0);
}

TEST(ControlsGraphics, WedgePoints) {
  // The expected points use the exclusive edges 110 and 70, while QRect::right() and bottom()
  // would return 109 and 69.
  QRect r(10, 20, 100, 50);  // Left 10, Top 20, Right 110, Bottom 70
  std::array<QPoint, 3> p;
  // The last argument picks the side the tip p[1] or p[2] lies on, and the fraction places it
  // along that side: 20 + 0.5 * 50 = 45.
  CalcWedgePoints(r, p, 0.5f, 0);
  EXPECT_EQ(p[0], QPoint(10, 20)); EXPECT_EQ(p[1], QPoint(110, 45)); EXPECT_EQ(p[2], QPoint(10, 70));
  // For direction 1 the fraction runs along x: 10 + 0.25 * 100 = 35, on the bottom edge.
  CalcWedgePoints(r, p, 0.25f, 1);
  EXPECT_EQ(p[2], QPoint(35, 70));
  CalcWedgePoints(r, p, 0.5f, 2);
  EXPECT_EQ(p[0], QPoint(110, 20)); EXPECT_EQ(p[1], QPoint(10, 45));
  CalcWedgePoints(r, p, 0.5f, 3);
  EXPECT_EQ(p[0], QPoint(10, 70)); EXPECT_EQ(p[2], QPoint(60, 20));
  std::array<QPoint, 3> before = p;
  // An unknown direction must leave the array alone. The fraction 0.9 differs from the call
  // before, so a recomputed point would show.
  CalcWedgePoints(r, p, 0.9f, 4);
  EXPECT_EQ(p, before);
}

TEST(ControlsGraphics, BevelFrameDrawsOutlineAndInnerEdges) {
  ControlsTestApp();
  QImage img = Blank(20, 20, Qt::blue);
  QPainter p(&img);
  QPen pen(Qt::green);
  // A wide pen makes two mistakes visible: drawing the one-pixel lines with the caller's width,
  // and failing to restore the pen.
  pen.setWidth(4);
  p.setPen(pen);
  DrawBevelFrame(&p, QRect(0, 0, 20, 20), RGBColor(0, 0, 0), RGBColor(255, 255, 255),
                 RGBColor(128, 128, 128), 2);
  EXPECT_EQ(p.pen().width(), 4);
  p.end();
  EXPECT_EQ(Px(img, 0, 0), QColor(Qt::black));
  EXPECT_EQ(Px(img, 19, 19), QColor(Qt::black));
  EXPECT_EQ(Px(img, 5, 1), QColor(Qt::white));       // top edge, first frame
  EXPECT_EQ(Px(img, 1, 5), QColor(Qt::white));       // left edge
  EXPECT_EQ(Px(img, 18, 5), QColor(128, 128, 128));  // right edge
  // The outline takes row 19 and the first inner frame row 18, so the second frame's bottom edge
  // is row 17.
  EXPECT_EQ(Px(img, 5, 17), QColor(128, 128, 128));  // bottom edge, second frame
  EXPECT_EQ(Px(img, 10, 10), QColor(Qt::blue));      // inside untouched
}

TEST(ControlsGraphics, MidArrowPointsAtTheTarget) {
  ControlsTestApp();
  QImage img = Blank(120, 40);
  QPainter p(&img);
  // Without a pen only the fill is drawn, which keeps the arrow's edges from growing by an
  // outline.
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::black);
  QRect box;
  // The arrow sits at the middle of the line, (50, 20), and its box reaches 6 to each side.
  DrawMidArrow(&p, QPoint(0, 20), QPoint(100, 20), box, 6);
  p.end();
  EXPECT_EQ(box, RectLTRB(44, 14, 56, 26));
  // base at x = 44, tip at x = 56: filled near the base, a point at the tip
  EXPECT_EQ(Px(img, 46, 20), QColor(Qt::black));
  EXPECT_EQ(Px(img, 46, 16), QColor(Qt::black));
  // The half height shrinks from 6 at the base to 0 at the tip. At x = 46 it is 5, so y = 16 is
  // covered; at x = 54 it is 1, so y = 16 stays white.
  EXPECT_EQ(Px(img, 54, 16), QColor(Qt::white));
  EXPECT_EQ(Px(img, 60, 20), QColor(Qt::white));

  QImage img2 = Blank(40, 40);
  QPainter p2(&img2);
  // Equal end points give a line of length zero with no direction, yet the box must still be the
  // point plus and minus 3.
  DrawMidArrow(&p2, QPoint(10, 10), QPoint(10, 10), box, 3);
  p2.end();
  EXPECT_EQ(box, RectLTRB(7, 7, 13, 13));
}

TEST(ControlsGraphics, CenteredTextKeepsThreePixelsFromTheLeft) {
  ControlsTestApp();
  QImage img = Blank(40, 30);
  QPainter p(&img);
  p.setPen(Qt::black);
  p.setBackgroundMode(Qt::OpaqueMode);
  p.setBackground(Qt::white);
  // The text is far wider than the 20-pixel rectangle, so true centring would start it left of the
  // rectangle. The start is held at 10 + 3 = 13 instead.
  DrawCenteredText(&p, QRect(10, 0, 20, 30), "WWWWWWWWWWWW");
  EXPECT_EQ(p.backgroundMode(), Qt::OpaqueMode);
  p.end();
  // Stays -1 when no dark pixel is found, which then fails the ASSERT. The checks allow up to 15
  // because a glyph may begin with a little empty space.
  int leftmost = -1;
  for (int x = 0; x < 40 && leftmost < 0; ++x)
    for (int y = 0; y < 30; ++y)
      if (Px(img, x, y).red() < 128) { leftmost = x; break; }
  ASSERT_GE(leftmost, 13);
  EXPECT_LE(leftmost, 15);
}

TEST(ControlsGraphics, ShadeGradientFactorsAndShadeRegion) {
  ControlsTestApp();
  QImage img = Blank(10, 10);
  QPainter p(&img);
  p.setBrush(QColor(200, 100, 50));
  DrawShadeGradient(&p, QRect(0, 0, 10, 10), 0, 0.5f);  // first row factor 0.5
  p.end();
  EXPECT_EQ(Px(img, 5, 0), QColor(100, 50, 25));
  // The blue value is 50 * 0.95 = 47.5, and the half goes to the even 48.
  EXPECT_EQ(Px(img, 5, 9), QColor(190, 95, 48));  // 0.5 + 9 * 0.05 = 0.95

  QImage img2 = Blank(10, 10, QColor(200, 100, 50));
  QPainter p2(&img2);
  // This call darkens what is already on the image, and only inside the region: columns 0 to 4 are
  // halved, the rest of the rectangle keeps its colour.
  ShadeRegion(&p2, QRect(0, 0, 10, 10), QRegion(0, 0, 5, 10), 0.5f);
  p2.end();
  EXPECT_EQ(Px(img2, 2, 2), QColor(100, 50, 25));
  EXPECT_EQ(Px(img2, 7, 2), QColor(200, 100, 50));
}

TEST(ControlsGraphics, SymbolFont) {
  ControlsTestApp();
  QImage img = Blank(4, 4);
  QPainter p(&img);
  SetWingDingsFont(&p);
  // QFont reports the family that was asked for, so this holds even where the font is not
  // installed.
  EXPECT_EQ(p.font().family(), "WingDings");
  EXPECT_EQ(p.font().pointSize(), 12);
  EXPECT_TRUE(p.font().bold());
}

TEST(ControlsGraphics, CancelledColourDialogReturnsTheColour) {
  ControlsTestApp();
  // The dialog call blocks in its own event loop, so the closing timer must be set up before it.
  QTimer::singleShot(50, [] {
    if (QWidget* w = QApplication::activeModalWidget()) w->close();
  });
  EXPECT_EQ(SelectColorDialog(RGBColor(12, 34, 56)), RGBColor(12, 34, 56));
}

namespace {

// One flat colour per widget, so that a pixel's colour tells which widget painted it.
class TSolidWidget : public QWidget {
 public:
  TSolidWidget(QWidget* parent, QColor c) : QWidget(parent), FColor(c) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), FColor);
  }

 private:
  QColor FColor;
};

}  // namespace

TEST(ControlsGraphics, ParentBackgroundShowsWhatLiesBeneath) {
  ControlsTestApp();
  TSolidWidget parent(nullptr, QColor(200, 0, 0));
  parent.resize(100, 100);
  TSolidWidget below(&parent, QColor(0, 0, 200));  // a sibling under the control
  below.setGeometry(0, 0, 30, 100);
  QWidget control(&parent);
  control.setGeometry(20, 20, 40, 40);
  TSolidWidget above(&parent, QColor(0, 200, 0));  // created later: on top, not painted
  above.setGeometry(50, 20, 30, 30);
  parent.show();
  QImage img(40, 40, QImage::Format_RGB32);
  img.fill(Qt::white);
  QPainter p(&img);
  // The image has the control's coordinates: its (0, 0) is (20, 20) in the parent.
  PaintParentBackground(&control, &p);
  p.end();
  EXPECT_EQ(img.pixelColor(5, 20), QColor(0, 0, 200));   // x 25 of the parent: the sibling
  EXPECT_EQ(img.pixelColor(20, 20), QColor(200, 0, 0));  // the parent's own painting
  // Image (35, 5) is (55, 25) in the parent, which lies inside the later sibling, yet the parent's
  // red is expected there.
  EXPECT_EQ(img.pixelColor(35, 5), QColor(200, 0, 0));   // under the later sibling

  QWidget orphan;
  QImage untouched(10, 10, QImage::Format_RGB32);
  untouched.fill(Qt::white);
  QPainter q(&untouched);
  // Without a parent there is nothing to paint, and the image must stay as it was.
  PaintParentBackground(&orphan, &q);
  q.end();
  EXPECT_EQ(untouched.pixelColor(5, 5), QColor(Qt::white));
}
