/*
 * Runs a separate screenshot program, then checks the text it printed and the picture it saved.
 * The text gives named rectangles in picture pixels: Area turns a name into a region and CountDark
 * counts the dark pixels inside it. A rectangle must be found before its pixels are counted, since
 * an empty one would count as zero.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QRegularExpression>

#include "foundation/ui/tests/screenshotrun.h"
#include "projectwindow_testutil.h"

namespace {

// The four numbers are left, top, width and height. A missing name or number gives an empty
// rectangle.
QRect Area(const QString& Out, const char* Name) {
  QRegularExpression re(QString(Name) + " (\\d+) (\\d+) (\\d+) (\\d+)");
  auto m = re.match(Out);
  if (!m.hasMatch()) return QRect();
  return QRect(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(), m.captured(4).toInt());
}

int CountDark(const QImage& Img, const QRect& R) {
  int n = 0;
  for (int y = R.top(); y <= R.bottom(); ++y)
    for (int x = R.left(); x <= R.right(); ++x)
      if (Img.pixelColor(x, y).lightness() < 60) ++n;
  return n;
}

}  // namespace

TEST(ArrangementScreenshot, TheArrangementWindowShowsASongOfSeveralTracks) {
  ProjectWindowTestApp();
  TScreenshotRun run;
  ASSERT_NO_FATAL_FAILURE(
      RunScreenshotHelper(ARRANGEMENT_SCREENSHOT_EXE, {"arrangement.png"}, VORNA_BUILD_DIR, run));
  // A skip inside the helper leaves just the helper, so the test must return before it reads the
  // picture.
  if (IsSkipped()) return;
  const QString& out = run.Output;
  EXPECT_TRUE(out.contains("names [Drums] [Bass] [Lead] [Lead 2] [Pads] [Empty]")) << out.toStdString();
  // Bars 2..4 selected: from the start of bar 2 to the last tick of bar 4.
  EXPECT_TRUE(out.contains("locators 480 1919")) << out.toStdString();
  const QImage& img = run.Images[0];
  EXPECT_GE(img.width(), 1200);
  QRect tracks = Area(out, "tracks"), bars = Area(out, "bars");
  ASSERT_FALSE(tracks.isEmpty()) << out.toStdString();
  ASSERT_FALSE(bars.isEmpty()) << out.toStdString();
  EXPECT_LT(tracks.right(), bars.left());
  // A bar that holds data carries the mark (a ringed dot); inside a cell
  // without data nothing dark is drawn.
  QRect full = Area(out, "leadbar5"), empty = Area(out, "leadbar2");
  ASSERT_FALSE(full.isEmpty()) << out.toStdString();
  ASSERT_FALSE(empty.isEmpty()) << out.toStdString();
  // Three pixels are taken off each side to keep the cell's border out of the count.
  EXPECT_GT(CountDark(img, full.adjusted(3, 3, -3, -3)), 8);
  EXPECT_EQ(CountDark(img, empty.adjusted(3, 3, -3, -3)), 0);
}
