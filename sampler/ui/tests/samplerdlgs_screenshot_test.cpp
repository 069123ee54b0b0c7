// The sampler's dialogs drawn on an Xvfb display.
#include <gtest/gtest.h>

#include "foundation/ui/tests/screenshotrun.h"

TEST(SamplerDialogsScreenshot, ImportAndInstrumentDialogsAreDrawn) {
  TScreenshotRun Run;
  ASSERT_NO_FATAL_FAILURE(RunScreenshotHelper(SAMPLER_SCREENSHOT_EXE, {"importsf2.png", "bankinstruments.png"},
                                              VORNA_BUILD_DIR, Run));
  if (IsSkipped()) return;
  ASSERT_EQ(Run.Images.size(), 2u);
  EXPECT_GE(Run.Images[0].width(), 536);
  EXPECT_GE(Run.Images[1].height(), 446);
  // Something is drawn: the pictures are not of one colour.
  for (const QImage& I : Run.Images) {
    const QRgb First = I.pixel(0, 0);
    bool Varied = false;
    for (int Y = 0; Y < I.height() && !Varied; Y += 7)
      for (int X = 0; X < I.width() && !Varied; X += 7) Varied = I.pixel(X, Y) != First;
    EXPECT_TRUE(Varied);
  }
}
