// The project window with the designer as its MDI child, drawn on a real
// display (screenshots/designer-mdi-x11.png in the build folder).
#include <gtest/gtest.h>

#include "foundation/ui/tests/screenshotrun.h"

TEST(DesignerMDIScreenshot, TheDesignerIsDrawnInsideTheProjectWindow) {
  TScreenshotRun Run;
  ASSERT_NO_FATAL_FAILURE(
      RunScreenshotHelper(DESIGNER_MDI_SCREENSHOT_EXE, {"designer-mdi-x11.png"}, VORNA_BUILD_DIR, Run));
  if (IsSkipped()) return;
  ASSERT_TRUE(Run.Output.contains("mdi ")) << Run.Output.toStdString();
  ASSERT_EQ(Run.Images.size(), 1u);
  EXPECT_GE(Run.Images[0].width(), 900);
  EXPECT_GE(Run.Images[0].height(), 600);
}
