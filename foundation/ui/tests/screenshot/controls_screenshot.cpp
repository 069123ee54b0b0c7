// Shows one window holding each shared control on a real display and saves
// what the display shows as a PNG (the path is the first argument). The
// screenshot test runs it under Xvfb and checks the picture.
#include <QApplication>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QWidget>

#include <cstdio>

#include "foundation/ui/controls/audioedit.h"
#include "foundation/ui/controls/labels.h"
#include "foundation/ui/controls/qnbuttons.h"
#include "foundation/ui/controls/qngraphics.h"
#include "foundation/ui/controls/viewports.h"

namespace {

// A panel filled by the gradient painter, optionally cut to a shape.
class TGradientPanel : public QWidget {
 public:
  // A shape of -1 leaves the panel rectangular; a value from 0 up is cut out as a mask. The mask
  // is computed from the current width and height, so the geometry has to be set first, and a
  // later resize would not update it.
  TGradientPanel(QWidget* parent, QRect geometry, TFillDirection dir, QColor from, TColor to,
                 int shape = -1)
      : QWidget(parent), FDir(dir), FFrom(from), FTo(to) {
    setGeometry(geometry);
    if (shape >= 0) setMask(CreateShapeRegion(QRect(0, 0, width(), height()), shape));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    // The painter's brush carries the start colour; PaintGradient is handed only the end colour.
    p.setBrush(FFrom);
    PaintGradient(&p, rect(), FDir, FTo);
  }

 private:
  TFillDirection FDir;
  QColor FFrom;
  TColor FTo;
};

// Bevelled frame with centred text, a link arrow and a wedge.
class TFramePanel : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  // Paints from back to front: the fill first, then the frame, the text, the line with its arrow
  // and the wedge, so a changed order could cover earlier parts.
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), QColor(212, 208, 200));
    DrawBevelFrame(&p, rect(), RGBColor(0, 0, 0), RGBColor(255, 255, 255), RGBColor(128, 128, 128), 3);
    p.setPen(Qt::black);
    DrawCenteredText(&p, QRect(0, 4, width(), 20), "Bevel frame");
    p.setPen(QColor(0, 0, 160));
    p.drawLine(10, 40, width() - 10, 40);
    p.setBrush(QColor(0, 0, 160));
    // Needed as an argument of DrawMidArrow; its value is not used afterwards.
    QRect box;
    DrawMidArrow(&p, QPoint(10, 40), QPoint(width() - 10, 40), box, 6);
    std::array<QPoint, 3> wedge;
    // Fills in the three corners for a rectangle 20 pixels high, starting 52 pixels down and 10
    // pixels in from both sides.
    CalcWedgePoints(QRect(10, 52, width() - 20, 20), wedge, 0.5f, 0);
    p.setBrush(QColor(0, 140, 0));
    // Without a pen the wedge is plain green, with no outline from the blue pen set earlier.
    p.setPen(Qt::NoPen);
    p.drawPolygon(wedge.data(), 3);
  }
};

}  // namespace

// Builds the window, waits until it is exposed and saves its picture. Returns 0 on success, 2
// without a path argument, 3 if the window never appears and 4 if the picture cannot be saved, so
// a caller can tell the failures apart.
int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: controls_screenshot <png>\n");
    return 2;
  }
  QApplication app(argc, argv);
  // Declared after the application, so it is destroyed before it. The controls below are created
  // with new and the window as parent, which deletes them along with itself.
  QWidget win;
  win.setWindowTitle("Vorna KQ controls");
  // The controls are placed at fixed pixel positions without a layout, so the size must not
  // change.
  win.setFixedSize(640, 480);
  QPalette pal = win.palette();
  pal.setColor(QPalette::Window, QColor(212, 208, 200));
  win.setPalette(pal);
  // Has the window fill its background from the palette colour set just above.
  win.setAutoFillBackground(true);

  // Keep these two where the test looks for them.
  new TGradientPanel(&win, QRect(10, 10, 256, 30), fdLeft, Qt::black, RGBColor(255, 255, 255));
  new TGradientPanel(&win, QRect(280, 10, 60, 60), fdCircOut, QColor(255, 255, 255),
                     RGBColor(200, 0, 0), stxDiamond);

  const TFillDirection dirs[] = {fdRectIn, fdCircIn, fdNWSE, fdHorizCenter, fdUright,
                                 fdQuatro, fdLNE, fdRCMix, fdDuo, fdUpDown};
  // Lays the ten samples out in two rows of five, 66 pixels apart across and 46 down. For i = 7
  // the column is 2 and the row 1, which gives x = 142 and y = 126. The bound is written as a
  // number, so it must be changed along with the array.
  for (int i = 0; i < 10; ++i)
    new TGradientPanel(&win, QRect(10 + (i % 5) * 66, 80 + (i / 5) * 46, 60, 40), dirs[i],
                       QColor(0, 0, 96), RGBColor(255, 230, 0));
  new TGradientPanel(&win, QRect(350, 10, 60, 60), fdUp, QColor(0, 96, 0), RGBColor(220, 255, 220),
                     stxCircle);
  new TGradientPanel(&win, QRect(420, 10, 80, 60), fdSENW, QColor(96, 0, 96),
                     RGBColor(255, 200, 255), stxRoundRect);

  auto* frame = new TFramePanel(&win);
  frame->setGeometry(10, 180, 200, 80);

  // Two editors of the same class, set to different kinds, so the picture shows the note form and
  // the tempo form.
  auto* note = new TAudioEdit(&win);
  note->setObjectName("NoteEdit");
  note->move(230, 180);
  note->SetAudioEditKind(aekNote);
  note->SetValue(60);
  auto* tempo = new TAudioEdit(&win);
  tempo->setObjectName("TempoEdit");
  tempo->move(230, 215);
  tempo->SetAudioEditKind(aekTempo);
  tempo->SetValue(120);

  auto* fade = new TFadeLabel(&win);
  fade->setGeometry(330, 180, 150, 60);
  fade->SetCaption("Vorna KQ 1.51");
  fade->SetShadowAmt(1);
  fade->SetTextShadowColor(RGBColor(255, 255, 255));

  auto* raised = new TKQLabel3D(&win);
  // Turned off so that the label keeps the 130 by 30 box given next, leaving room around the
  // caption for the border and the centring.
  raised->SetAutoSize(false);
  raised->setGeometry(500, 180, 130, 30);
  raised->SetCaption("Raised label");
  raised->SetBorder(true);
  raised->SetBorderType(btRaised);
  raised->SetLayout(tlCenter);
  raised->SetAlignment(Qt::AlignHCenter);
  QFont f = raised->font();
  f.setPointSize(11);
  f.setBold(true);
  raised->setFont(f);

  auto* rotated = new TKQLabel3D(&win);
  rotated->setFont(f);
  rotated->SetTextStyle(tsShadow);
  rotated->SetShift(2);
  rotated->SetCaption("Turned 45");
  rotated->SetEscapement(45);
  // Only moved, with no size given, unlike the raised label; the same goes for the link label
  // below.
  rotated->move(560, 215);

  auto* link = new TKQLabel3D(&win);
  link->SetLabelStyle(lsWWWAddress);
  link->SetAddress("https://example.org");
  link->SetTextStyle(tsNone);
  link->SetFontColor(RGBColor(0, 0, 200));
  link->SetCaption("https://example.org");
  link->move(230, 250);

  auto* view = new TDataViewPort(&win);
  view->setGeometry(10, 280, 300, 150);
  view->SetBorderWidth(2);
  // The view holds no data here, so both bars are given a range by hand and have something to
  // scroll.
  view->HorzBar()->ScrollBar()->setRange(0, 100);
  view->VertBar()->ScrollBar()->setRange(0, 100);

  auto* bar = new TZoomScrollBar(&win);
  bar->SetKind(Qt::Horizontal);
  bar->setGeometry(330, 280, 200, 18);
  bar->ScrollBar()->setRange(0, 50);
  // Lies inside the range of 0 to 50 set just before, so the thumb stands away from both ends.
  bar->SetPosition(20);

  auto* repeat = new TTimerButton(&win);
  repeat->setText("Repeat");
  repeat->setGeometry(330, 310, 80, 26);
  auto* glyph = new TQNSpeedButton(&win);
  // The icon is drawn in memory as a dark green square of 16 by 16 pixels, so the program needs no
  // image file.
  glyph->setIcon(QIcon(QPixmap::fromImage([] {
    QImage i(16, 16, QImage::Format_RGB32);
    i.fill(Qt::darkGreen);
    return i;
  }())));
  // Set although the button has an icon, so the picture would reveal a caption being drawn beside
  // it.
  glyph->setText("never shown");
  glyph->setGeometry(420, 310, 26, 26);

  win.show();
  // Waits at most five seconds, so a display that never shows the window ends the run with code 3
  // instead of hanging it.
  if (!QTest::qWaitForWindowExposed(&win, 5000)) {
    std::fprintf(stderr, "window was not exposed\n");
    return 3;
  }
  // Processes events for another 300 ms, giving updates still pending after the first exposure
  // time to finish before the picture is taken.
  QTest::qWait(300);
  // The window's own rendering, not the screen's pixels: other tests' windows
  // share the display and may lie on top of it.
  QPixmap shot = win.grab();
  // The path comes in the system's local encoding and is converted from it. The format is named
  // outright, so the result is a PNG whatever the file's extension.
  if (shot.isNull() || !shot.save(QString::fromLocal8Bit(argv[1]), "PNG")) {
    std::fprintf(stderr, "could not save %s\n", argv[1]);
    return 4;
  }
  return 0;
}
