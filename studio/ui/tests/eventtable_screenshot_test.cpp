// A picture of the event table with a song of three tracks: the rows list
// the events by time, and the rows inside the locators are highlighted.
#include <gtest/gtest.h>

#include <QImage>
#include <QPalette>
#include <QRegularExpression>

#include "foundation/ui/tests/screenshotrun.h"
#include "studio/ui/tests/studiouitest.h"

TEST(EventTableScreenshot, TheEventTableListsASongOfThreeTracks) {
  StudioTestApp();
  TScreenshotRun run;
  ASSERT_NO_FATAL_FAILURE(
      RunScreenshotHelper(EVENTTABLE_SCREENSHOT_EXE, {"eventtable_window.png"}, VORNA_BUILD_DIR, run));
  if (IsSkipped()) return;
  const QString& out = run.Output;
  EXPECT_TRUE(out.contains("rows 49")) << out.toStdString();
  // Tick 0 of track 1, then the same beat of tracks 2 and 3 a sixteenth apart.
  EXPECT_TRUE(out.contains(QRegularExpression("row 1\\|1\\|0000:00:00.00\\|[^|]+\\|1\\|Note On\\|"))) << out.toStdString();
  EXPECT_TRUE(out.contains("row 2|2|")) << out.toStdString();
  EXPECT_TRUE(out.contains("row 3|3|")) << out.toStdString();
  QRegularExpression re("grid (\\d+) (\\d+) (\\d+) (\\d+)");
  auto m = re.match(out);
  ASSERT_TRUE(m.hasMatch()) << out.toStdString();
  const QRect grid(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(), m.captured(4).toInt());
  QRegularExpression rh("rowheight (\\d+)");
  const int rowHeight = rh.match(out).captured(1).toInt();
  ASSERT_GT(rowHeight, 0);
  const QImage& img = run.Images[0];
  ASSERT_TRUE(QRect(QPoint(0, 0), img.size()).contains(grid.topLeft()));

  // Rows 13 and on lie in the second bar (the locators): past the track
  // column they carry one fill colour that the first rows do not have.
  auto fill = [&](int row) { return img.pixelColor(grid.left() + 22 + 60, grid.top() + (row - 1) * rowHeight + 1); };
  auto trackFill = [&](int row) { return img.pixelColor(grid.left() + 2, grid.top() + (row - 1) * rowHeight + 1); };
  EXPECT_NE(fill(14), fill(1));
  EXPECT_EQ(fill(14), fill(13));
  EXPECT_EQ(trackFill(14), trackFill(2));
  // Text was drawn in the first rows: darker pixels than the background.
  int dark = 0;
  for (int y = grid.top(); y < grid.top() + 3 * rowHeight; ++y)
    for (int x = grid.left(); x < grid.left() + 400 && x < img.width(); ++x) dark += img.pixelColor(x, y).lightness() < 100;
  EXPECT_GT(dark, 60);
}
