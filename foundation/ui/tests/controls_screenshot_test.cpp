#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <cstdlib>

#include "controls_testapp.h"
#include "screenshotrun.h"

TEST(ControlsScreenshot, ControlsAreDrawnOnARealDisplay) {
  ControlsTestApp();
  TScreenshotRun run;
  ASSERT_NO_FATAL_FAILURE(RunScreenshotHelper(CONTROLS_SCREENSHOT_EXE, {"controls.png"}, VORNA_BUILD_DIR, run));
  if (IsSkipped()) return;
  const QImage& img = run.Images[0];
  ASSERT_GE(img.width(), 640);
  ASSERT_GE(img.height(), 480);

  // The fdLeft gradient at (10, 10), 256 x 30: black at the left, white at
  // the right, never darker from one column to the next.
  const int y = 25;
  EXPECT_LT(img.pixelColor(11, y).red(), 8);
  EXPECT_GT(img.pixelColor(10 + 254, y).red(), 247);
  int previous = -1, levels = 0;
  for (int x = 10; x < 266; ++x) {
    int v = img.pixelColor(x, y).red();
    EXPECT_GE(v, previous) << "column " << x;
    if (v != previous) ++levels;
    previous = v;
  }
  EXPECT_GT(levels, 200);

  // The diamond at (280, 10), 60 x 60, painted fdCircOut from red outside to
  // white inside; the window's own grey shows in its bounding box's corners.
  QColor centre = img.pixelColor(310, 40), edge = img.pixelColor(310, 15),
         corner = img.pixelColor(282, 12);
  EXPECT_GT(centre.green(), 200);
  EXPECT_GT(edge.red(), 150);
  EXPECT_LT(edge.green(), 120);
  EXPECT_EQ(corner, QColor(212, 208, 200));

  // The bevel frame at (10, 180): black outline, white then grey edges.
  EXPECT_EQ(img.pixelColor(10, 220), QColor(0, 0, 0));
  EXPECT_EQ(img.pixelColor(11, 220), QColor(255, 255, 255));
  EXPECT_EQ(img.pixelColor(208, 220), QColor(128, 128, 128));
}
