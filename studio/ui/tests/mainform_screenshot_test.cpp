/*
 * Runs the main window's screenshot helper program and checks that the picture it hands back has a
 * plausible size and more than one colour.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <cstdlib>

#include "foundation/ui/tests/screenshotrun.h"
#include "studio/ui/tests/studiouitest.h"

TEST(MainFormScreenshot, MainWindowOnARealDisplay)
{
  StudioTestApp();
  TScreenshotRun run;
  ASSERT_NO_FATAL_FAILURE(RunScreenshotHelper(MAINFORM_SCREENSHOT_EXE, {"mainform.png"}, VORNA_BUILD_DIR, run));
  // A skip raised in the helper only leaves that function, so without this return Images[0] would
  // be read with no picture there.
  if (IsSkipped()) return;
  const QImage& img = run.Images[0];
  EXPECT_GE(img.width(), 200);
  EXPECT_GE(img.height(), 200);
  // Not one flat colour: the menu, the list and the panels are drawn.
  QColor first = img.pixelColor(0, 0);
  int other = 0;
  // Sampling each seventh pixel keeps this quick: a 200 by 200 image gives 29 x 29 = 841 samples,
  // and more than 50 must differ from the corner.
  for (int y = 0; y < img.height(); y += 7)
    for (int x = 0; x < img.width(); x += 7)
      if (img.pixelColor(x, y) != first) ++other;
  EXPECT_GT(other, 50);
}
