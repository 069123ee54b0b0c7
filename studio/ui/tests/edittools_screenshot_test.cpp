/*
 * Runs a helper program that pictures three of the edit tool dialogs, then checks that each image
 * has a plausible size and is not blank.
 */
#include <gtest/gtest.h>

#include <QImage>

#include "foundation/ui/tests/screenshotrun.h"
#include "studio/ui/tests/studiouitest.h"

namespace {

// Distinct colours on a coarse grid: more than a blank form.
int Variety(const QImage& Img) {
  // The top left pixel stands for the background; sampled points that differ from it are counted.
  QColor First = Img.pixelColor(0, 0);
  int Other = 0;
  for (int y = 0; y < Img.height(); y += 5)
    for (int x = 0; x < Img.width(); x += 5)
      if (Img.pixelColor(x, y) != First) ++Other;
  return Other;
}

}  // namespace

TEST(EditToolsScreenshot, DialogsOnARealDisplay) {
  StudioTestApp();
  TScreenshotRun Run;
  ASSERT_NO_FATAL_FAILURE(
      RunScreenshotHelper(EDITTOOLS_SCREENSHOT_EXE, {"addctrl.png", "timebase.png", "importmidi.png"}, VORNA_BUILD_DIR, Run));
  if (IsSkipped()) return;
  for (const QImage& Img : Run.Images) {
    EXPECT_GE(Img.width(), 150);
    EXPECT_GE(Img.height(), 100);
    EXPECT_GT(Variety(Img), 40);
  }
}
