// The design card's panel window drawn on a real display, with a control
// of every style: each control shows its base colour beside what lies
// under it.
#include <gtest/gtest.h>

#include "foundation/ui/tests/screenshotrun.h"

TEST(PanelScreenshot, EveryControlStyleIsDrawnOnTheDisplay) {
  TScreenshotRun Run;
  const QStringList Names = {"panel-x11.png",         "panel-x11-hfader.png",  "panel-x11-vfader.png",
                             "panel-x11-knobpoint.png", "panel-x11-switch.png", "panel-x11-meter.png",
                             "panel-x11-label.png",    "panel-x11-picture.png", "panel-x11-knobline.png"};
  ASSERT_NO_FATAL_FAILURE(RunScreenshotHelper(PANEL_SCREENSHOT_EXE, Names, VORNA_BUILD_DIR, Run));
  if (IsSkipped()) return;
  ASSERT_EQ(Run.Images.size(), 9u);
  EXPECT_GE(Run.Images[0].width(), 400);
  for (size_t i = 1; i < Run.Images.size(); ++i) {
    const QImage& I = Run.Images[i];
    bool Base = false, Other = false;
    for (int y = 0; y < I.height(); ++y)
      for (int x = 0; x < I.width(); ++x) {
        const QColor P = I.pixelColor(x, y);
        const bool Near = std::abs(P.red() - 0xA0) < 40 && std::abs(P.green() - 0x60) < 40 &&
                          std::abs(P.blue() - 0x30) < 40;
        (Near ? Base : Other) = true;
      }
    EXPECT_TRUE(Base) << Names[i].toStdString();
    EXPECT_TRUE(Other) << Names[i].toStdString();
  }
}
