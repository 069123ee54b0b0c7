#include <gtest/gtest.h>

#include <QImage>
#include <cstdlib>

#include "foundation/ui/tests/screenshotrun.h"
#include "studio/ui/tests/studiouitest.h"

namespace {

// Pixels far from the face colour at the window's lower left corner: the
// captions, boxes and values drawn on it.
int OptionsDrawnPixels(const QImage& Img) {
  const int Face = Img.pixelColor(2, Img.height() - 3).lightness();
  int Drawn = 0;
  for (int y = 0; y < Img.height(); y += 2)
    for (int x = 0; x < Img.width(); x += 2)
      if (std::abs(Img.pixelColor(x, y).lightness() - Face) > 90) ++Drawn;
  return Drawn;
}

}  // namespace

TEST(OptionsDialogsScreenshot, EachPageOfTheSettingsDialogsOnARealDisplay) {
  StudioTestApp();
  TScreenshotRun Run;
  ASSERT_NO_FATAL_FAILURE(RunScreenshotHelper(OPTIONSDIALOGS_SCREENSHOT_EXE,
                                              {"options_general.png", "options_paths.png", "options_shell.png",
                                               "options_cpu.png", "newproject.png", "projsettings_sync.png",
                                               "projsettings_midiin.png", "projsettings_other.png"},
                                              VORNA_BUILD_DIR, Run));
  if (IsSkipped()) return;
  for (const QImage& Img : Run.Images) {
    EXPECT_GE(Img.width(), 250);
    EXPECT_GE(Img.height(), 200);
    EXPECT_GT(OptionsDrawnPixels(Img), 60);
  }
}
