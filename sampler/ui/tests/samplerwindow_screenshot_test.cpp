// The sampler window drawn on an Xvfb display with a real SoundFont bank.
#include <gtest/gtest.h>

#include <filesystem>

#include "foundation/ui/tests/screenshotrun.h"

TEST(SamplerWindowScreenshot, WindowWithASoundFontBankIsDrawn) {
  const char* Font = "/usr/share/sounds/sf2/FluidR3_GM.sf2";
  if (!std::filesystem::exists(Font)) Font = "/usr/share/sounds/sf2/TimGM6mb.sf2";
  if (!std::filesystem::exists(Font)) GTEST_SKIP() << "no General MIDI SoundFont is installed";
  // The runner passes only the picture paths: the font goes by the
  // environment.
  qputenv("VORNA_SCREENSHOT_FONT", Font);
  TScreenshotRun Run;
  ASSERT_NO_FATAL_FAILURE(RunScreenshotHelper(SAMPLERWINDOW_SCREENSHOT_EXE,
                                              {"samplerwindow-samples.png", "samplerwindow-zone.png",
                                               "samplerwindow-env1.png"},
                                              VORNA_BUILD_DIR, Run));
  if (IsSkipped()) return;
  ASSERT_EQ(Run.Images.size(), 3u);
  for (const QImage& I : Run.Images) {
    EXPECT_GE(I.width(), 900);
    const QRgb First = I.pixel(0, 0);
    bool Varied = false;
    for (int Y = 0; Y < I.height() && !Varied; Y += 7)
      for (int X = 0; X < I.width() && !Varied; X += 7) Varied = I.pixel(X, Y) != First;
    EXPECT_TRUE(Varied);
  }
}
