// The filter designer drawn on a real display, with a few poles and zeros.
#include <gtest/gtest.h>

#include "foundation/ui/tests/screenshotrun.h"

TEST(FilterDesignerScreenshot, ZPlaneWithPolesAndZerosIsDrawn) {
  TScreenshotRun Run;
  ASSERT_NO_FATAL_FAILURE(RunScreenshotHelper(FILTERDESIGNER_SCREENSHOT_EXE, {"filterdesigner.png"}, VORNA_BUILD_DIR, Run));
  if (IsSkipped()) return;
  ASSERT_EQ(Run.Images.size(), 1u);
  const QImage& I = Run.Images[0];
  EXPECT_GE(I.width(), 400);
  // The unit circle crosses the horizontal axis left and right of the
  // centre: the helper prints where, and those pixels are drawn darker
  // than the button face around them.
  bool Ok = false;
  const QStringList Words = Run.Output.trimmed().split('\n').last().split(' ');
  ASSERT_EQ(Words.size(), 3) << Run.Output.toStdString();
  const int Left = Words[0].toInt(&Ok), Right = Words[1].toInt(), Y = Words[2].toInt();
  ASSERT_TRUE(Ok);
  const auto Dark = [&](int X) {
    for (int dx = -1; dx <= 1; ++dx)
      if (qGray(I.pixel(X + dx, Y)) < 100) return true;
    return false;
  };
  EXPECT_TRUE(Dark(Left));
  EXPECT_TRUE(Dark(Right));
}
