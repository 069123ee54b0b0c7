#include <gtest/gtest.h>

#include <QImage>
#include <cstdlib>

#include "foundation/ui/tests/screenshotrun.h"
#include "studio/ui/tests/studiouitest.h"

TEST(SongWindowsScreenshot, EachSmallWindowOfASongOnARealDisplay) {
  StudioTestApp();
  TScreenshotRun Run;
  ASSERT_NO_FATAL_FAILURE(RunScreenshotHelper(SONGWINDOWS_SCREENSHOT_EXE,
                                              {"markers.png", "metronome.png", "projectinfo.png", "countin.png",
                                               "globals.png", "beatcalculator.png", "about.png", "images.png",
                                               "exportprogress.png"},
                                              VORNA_BUILD_DIR, Run));
  if (IsSkipped()) return;
  for (const QImage& Img : Run.Images) {
    EXPECT_GE(Img.width(), 150);
    EXPECT_GE(Img.height(), 100);
    EXPECT_GT(PixelsOffTheFace(Img), 40);
  }
  // The export window is drawn in its progress colours: half done is a
  // light blue-violet, not the grey of a plain window.
  const QImage& Progress = Run.Images[8];
  const QColor Face = Progress.pixelColor(Progress.width() - 30, Progress.height() / 2);
  EXPECT_GT(Face.blue(), Face.green() + 30);
}
