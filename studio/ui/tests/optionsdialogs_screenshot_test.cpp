/*
 * Runs a helper program that saves eight pictures of the settings dialogs, then checks that each
 * is at least 250 by 200 pixels and has more than 60 pixels off the face.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <cstdlib>

#include "foundation/ui/tests/screenshotrun.h"
#include "studio/ui/tests/studiouitest.h"

TEST(OptionsDialogsScreenshot, EachPageOfTheSettingsDialogsOnARealDisplay) {
  StudioTestApp();
  TScreenshotRun Run;
  ASSERT_NO_FATAL_FAILURE(RunScreenshotHelper(OPTIONSDIALOGS_SCREENSHOT_EXE,
                                              {"options_general.png", "options_paths.png", "options_shell.png",
                                               "options_cpu.png", "newproject.png", "projsettings_sync.png",
                                               "projsettings_midiin.png", "projsettings_other.png"},
                                              VORNA_BUILD_DIR, Run));
  // A skip inside the helper leaves only the helper, so this test must return too.
  if (IsSkipped()) return;
  for (const QImage& Img : Run.Images) {
    EXPECT_GE(Img.width(), 250);
    EXPECT_GE(Img.height(), 200);
    EXPECT_GT(PixelsOffTheFace(Img), 60);
  }
}
