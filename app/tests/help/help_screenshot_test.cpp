// A help page as it looks on a real display (Xvfb): the window shows the
// page's text, not an empty frame.
#include <gtest/gtest.h>

#include "foundation/ui/tests/screenshotrun.h"

TEST(HelpScreenshot, HelpPagesAreDrawnOnARealDisplay) {
  TScreenshotRun Run;
  ASSERT_NO_FATAL_FAILURE(
      RunScreenshotHelper(HELP_SCREENSHOT_EXE, {"help_card_page.png", "help_contents.png", "help_dialog_page.png"}, VORNA_BUILD_DIR, Run));
  if (IsSkipped()) return;
  for (const QImage& Img : Run.Images) {
    EXPECT_GE(Img.width(), 600);
    EXPECT_GE(Img.height(), 400);
    // Text and table lines on the white page.
    EXPECT_GT(PixelsOffTheFace(Img), 2000);
  }
}
