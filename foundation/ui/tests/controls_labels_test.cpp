/*
 * Drives the label widgets through their setters and through synthetic mouse and enter events,
 * then checks their state, the signals they send and images grabbed from them. Grabbing renders a
 * widget without showing it, so most tests need no visible window. Link tests replace the opener
 * shared by all TKQLabel3D objects with a recorder for the length of one case, so no browser or
 * mail program is started.
 */
#include <gtest/gtest.h>

#include <QEnterEvent>
#include <QImage>
#include <QTest>

#include <vector>

#include "controls_testapp.h"
#include "foundation/ui/controls/labels.h"

TEST(ControlsFadeLabel, DefaultsAndFadeDirections) {
  ControlsTestApp();
  TFadeLabel l;
  EXPECT_EQ(l.width(), 100);
  EXPECT_EQ(l.height(), 100);
  EXPECT_EQ(l.AmtRed(), 222);
  EXPECT_EQ(l.AmtGreen(), 222);
  EXPECT_EQ(l.AmtBlue(), 156);
  EXPECT_EQ(l.Direction(), dNorth);
  EXPECT_EQ(l.AlignVertical(), vaCenter);
  // The detour through 221 makes the second call a real change and not a repeat of the default.
  l.SetAmtRed(221);
  l.SetAmtRed(222);
  EXPECT_EQ(l.AmtRed(), 222);

  QImage north = l.grab().toImage();
  EXPECT_TRUE(l.CanPerform());
  // The north fade starts at white and takes away f * (255 - amount) per channel, with f = row /
  // 100. The amounts 222 and 156 give the factors 33 and 99.
  EXPECT_EQ(north.pixelColor(50, 0), QColor(255, 255, 255));
  // bottom row: f = 0.99, 255 - round(0.99 * 33) = 222, 255 - round(0.99 * 99) = 157
  EXPECT_EQ(north.pixelColor(50, 99), QColor(222, 222, 157));

  l.SetDirection(dSouth);
  QImage south = l.grab().toImage();
  // South runs the other way round in colour: it starts at black and adds f * 33 and f * 99, so
  // the last row has round(0.99 * 99) = 98 in blue.
  EXPECT_EQ(south.pixelColor(50, 0), QColor(0, 0, 0));
  EXPECT_EQ(south.pixelColor(50, 99), QColor(33, 33, 98));
  l.SetDirection(dEast);
  QImage east = l.grab().toImage();
  EXPECT_EQ(east.pixelColor(0, 50), QColor(0, 0, 0));
  EXPECT_EQ(east.pixelColor(99, 50), QColor(33, 33, 98));
  l.SetDirection(dWest);
  QImage west = l.grab().toImage();
  // West counts from the far side, f = 1 - x / 100, so the full amount is reached at column 0 and
  // the last column still has a trace of blue.
  EXPECT_EQ(west.pixelColor(0, 50), QColor(33, 33, 99));  // f = 1
  EXPECT_EQ(west.pixelColor(99, 50), QColor(0, 0, 1));    // f = 0.01: round(0.33), round(0.99)
}

TEST(ControlsFadeLabel, CaptionIsDrawnWithItsShadow) {
  ControlsTestApp();
  TFadeLabel l;
  l.resize(120, 40);
  l.SetDirection(dSouth);
  QImage before = l.grab().toImage();
  l.SetCaption("Initializing ...");
  l.SetShadowAmt(2);
  l.SetTextShadowColor(RGBColor(255, 0, 0));
  QImage after = l.grab().toImage();
  int red = 0;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 120; ++x) {
      QColor c = after.pixelColor(x, y);
      // The south fade never gets redder than 33, so strong red with little green cannot come from
      // the background.
      if (c.red() > 200 && c.green() < 80) ++red;
    }
  EXPECT_NE(before, after);
  EXPECT_GT(red, 5);
}

TEST(ControlsLabel3D, EscapementIsNormalised) {
  ControlsTestApp();
  // Whole turns are added or taken away until the angle lies in 0 to 360. Both ends are kept: -360
  // becomes 0, while 720 stops at 360. -721 needs three turns: -721 + 1080 = 359.
  const struct {
    int In, Out;
  } cases[] = {{-30, 330}, {720, 360}, {-360, 0}, {400, 40}, {90, 90}, {360, 360}, {-721, 359}};
  for (const auto& c : cases) {
    TKQLabel3D l;
    l.SetEscapement(c.In);
    EXPECT_EQ(l.Escapement(), c.Out) << c.In;
  }
}

TEST(ControlsLabel3D, DefaultsAndAutoSize) {
  ControlsTestApp();
  TKQLabel3D l;
  EXPECT_EQ(l.font().family(), "Arial");
  EXPECT_EQ(l.BorderColor(), RGBColor(255, 0, 0));
  EXPECT_EQ(l.BorderWidth(), 1);
  EXPECT_FALSE(l.Border());
  EXPECT_EQ(l.TextStyle(), tsRaised);
  EXPECT_EQ(l.LabelStyle(), lsDefault);
  EXPECT_EQ(l.Shift(), 1);
  l.SetCaption("Hello");
  QFontMetrics fm(l.font());
  EXPECT_EQ(l.size(), QSize(fm.horizontalAdvance("Hello"), fm.height()));
  l.SetEscapement(90);  // turned upright: the extents swap
  EXPECT_EQ(l.size(), QSize(fm.height(), fm.horizontalAdvance("Hello")));
  // Choosing an ellipsis style switches automatic sizing off, since a label that grows with its
  // text would never have to shorten it.
  l.SetEllipsesStyle(esEnd);
  EXPECT_FALSE(l.AutoSize());
}

TEST(ControlsLabel3D, DrawsBorderAndRaisedText) {
  ControlsTestApp();
  TKQLabel3D l;
  // Automatic sizing goes off first; otherwise setting the caption would undo the resize.
  l.SetAutoSize(false);
  l.resize(80, 30);
  l.SetCaption("Vorna");
  l.SetColor(RGBColor(255, 255, 255));
  l.SetFontColor(RGBColor(0, 0, 0));
  // White ground, black text and a blue second copy keep the three apart when pixels are counted.
  l.SetColorRecessed(RGBColor(0, 0, 255));
  l.SetBorder(true);
  l.SetBorderWidth(2);
  QImage img = l.grab().toImage();
  EXPECT_EQ(img.pixelColor(0, 0), QColor(255, 0, 0));
  EXPECT_EQ(img.pixelColor(79, 29), QColor(255, 0, 0));
  int blue = 0, black = 0;
  // The loops start at 2 and stop 2 short of each side to leave out the border of width 2.
  for (int y = 2; y < 28; ++y)
    for (int x = 2; x < 78; ++x) {
      QColor c = img.pixelColor(x, y);
      if (c.blue() > 200 && c.red() < 80) ++blue;
      if (c.red() < 60 && c.blue() < 60) ++black;
    }
  EXPECT_GT(blue, 3);  // the raised style's offset copy
  EXPECT_GT(black, 10);

  // A recessed border ignores the red border colour: grey at the top and white at the bottom make
  // the label look sunk.
  l.SetBorderType(btRecessed);
  img = l.grab().toImage();
  EXPECT_EQ(img.pixelColor(5, 0), QColor(128, 128, 128));
  EXPECT_EQ(img.pixelColor(5, 29), QColor(255, 255, 255));
}

namespace {

// Swaps the shared opener for a recorder and puts the old one back when it goes out of scope, even
// if an ASSERT leaves the test early.
struct TOpenSpy {
  std::vector<QUrl> Opened;
  // Member initialisers run before the constructor body, so this holds the old opener before it is
  // replaced.
  std::function<bool(const QUrl&)> Saved = TKQLabel3D::UrlOpener;
  TOpenSpy() {
    // The lambda keeps this object's address, so the spy must stay where it was built and must not
    // be copied.
    TKQLabel3D::UrlOpener = [this](const QUrl& u) {
      Opened.push_back(u);
      return true;
    };
  }
  ~TOpenSpy() { TKQLabel3D::UrlOpener = Saved; }
};

}  // namespace

TEST(ControlsLabel3D, LinksOpenOnlyWebAndMailAddresses) {
  ControlsTestApp();
  // Only http, https and mailto get through, and the mail style adds the mailto: prefix itself. An
  // address without a scheme or without a host is refused, as is an empty mail address.
  const struct {
    TLabelStyle Style;
    const char* Address;
    const char* Opens;  // nullptr: nothing is opened
  } cases[] = {
      {lsWWWAddress, "http://example.com/vorna", "http://example.com/vorna"},
      {lsWWWAddress, "https://example.org", "https://example.org"},
      {lsWWWAddress, "mailto:someone@example.org", "mailto:someone@example.org"},
      {lsEMailAddress, "someone@example.org", "mailto:someone@example.org"},
      {lsWWWAddress, "file:///etc/passwd", nullptr},
      {lsWWWAddress, "/usr/bin/xterm", nullptr},
      {lsWWWAddress, "javascript:alert(1)", nullptr},
      {lsWWWAddress, "www.example.com", nullptr},
      {lsWWWAddress, "http://", nullptr},
      {lsEMailAddress, "", nullptr},
      {lsDefault, "http://example.com", nullptr},
  };
  for (const auto& c : cases) {
    TOpenSpy spy;
    TKQLabel3D l;
    l.SetLabelStyle(c.Style);
    l.SetAddress(c.Address);
    int clicks = 0;
    QObject::connect(&l, &TKQLabel3D::OnClick, [&] { ++clicks; });
    l.SetCaption("link");
    QTest::mouseClick(&l, Qt::LeftButton);
    // The click signal comes in every case, whether or not an address is opened.
    EXPECT_EQ(clicks, 1) << c.Address;
    if (c.Opens) {
      // ASSERT and not EXPECT, because the next line reads element 0.
      ASSERT_EQ(spy.Opened.size(), 1u) << c.Address;
      EXPECT_EQ(spy.Opened[0].toString(), c.Opens);
    } else {
      EXPECT_TRUE(spy.Opened.empty()) << c.Address;
    }
  }
}

TEST(ControlsLabel3D, HoverMarksALink) {
  ControlsTestApp();
  TKQLabel3D l;
  l.SetLabelStyle(lsWWWAddress);
  l.SetFontColor(RGBColor(0, 0, 0));
  int enters = 0, exits = 0;
  QObject::connect(&l, &TKQLabel3D::OnMouseEnter, [&] { ++enters; });
  QObject::connect(&l, &TKQLabel3D::OnMouseExit, [&] { ++exits; });
  // The event is sent by hand, so the result does not depend on where the real pointer is.
  QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
  QApplication::sendEvent(&l, &enter);
  EXPECT_TRUE(l.font().underline());
  EXPECT_EQ(l.FontColor(), RGBColor(255, 0, 0));
  EXPECT_EQ(l.cursor().shape(), Qt::PointingHandCursor);
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(&l, &leave);
  EXPECT_FALSE(l.font().underline());
  // Leaving must bring back the colour set before the hover, not a default.
  EXPECT_EQ(l.FontColor(), RGBColor(0, 0, 0));
  EXPECT_EQ(enters, 1);
  EXPECT_EQ(exits, 1);

  TKQLabel3D plain;  // events for every style, the marking only for links
  QObject::connect(&plain, &TKQLabel3D::OnMouseEnter, [&] { ++enters; });
  QApplication::sendEvent(&plain, &enter);
  EXPECT_FALSE(plain.font().underline());
  EXPECT_EQ(enters, 2);
}

TEST(ControlsMarkerClasses, TrackBarCast) {
  ControlsTestApp();
  TauTrackBar t;
  QSlider s;
  EXPECT_EQ(AsAuTrackBar(&t), &t);
  // A plain slider gives nullptr, so the cast checks the real type and callers must test the
  // result.
  EXPECT_EQ(AsAuTrackBar(&s), nullptr);
  TKQP_ComboBox c;
  TauLabel l("x");
  EXPECT_NE(qobject_cast<QComboBox*>(&c), nullptr);
  EXPECT_EQ(l.text(), "x");
}
