#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <cstdlib>

#include "foundation/ui/tests/screenshotrun.h"
#include "projectwindow_testutil.h"

TEST(ProjectWindowScreenshot, AProjectWindowWithASongIsDrawnOnARealDisplay) {
  ProjectWindowTestApp();
  TScreenshotRun run;
  ASSERT_NO_FATAL_FAILURE(
      RunScreenshotHelper(PROJECTWINDOW_SCREENSHOT_EXE, {"projectwindow.png"}, VORNA_BUILD_DIR, run));
  if (IsSkipped()) return;
  const QString& out = run.Output;
  // The loaded song's play position: bar 3, beat 2, tick 30.
  EXPECT_TRUE(out.contains("position 003:02:030")) << out.toStdString();
  const QImage& img = run.Images[0];
  EXPECT_GE(img.width(), 1000);
  EXPECT_GE(img.height(), 400);

  // The MDI client's background tile fills the lower part of the window.
  QColor tile = img.pixelColor(img.width() / 2, img.height() - 60);
  EXPECT_NEAR(tile.red(), 96, 12);
  EXPECT_NEAR(tile.blue(), 120, 12);
  // The transport bar at the top has dark text on its lighter face.
  int dark = 0;
  for (int y = 20; y < 90; ++y)
    for (int x = 0; x < 200; ++x)
      if (img.pixelColor(x, y).lightness() < 80) ++dark;
  EXPECT_GT(dark, 20);
}
