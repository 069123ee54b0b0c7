// Pictures of the rack window with linked cards, of a card window and of
// the oscilloscope on a card's output,
// drawn on a real X display (Xvfb) by a helper process and kept in the
// build folder.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <cmath>
#include <cstdlib>
#include <utility>

#include "foundation/app/vornacolors.h"
#include "foundation/ui/colorsdialog.h"
#include "foundation/ui/tests/screenshotrun.h"
#include "rack/ui/tests/rackui_testsupport.h"

TEST(RackScreenshot, RackAndCardWindowsAreDrawnOnARealDisplay) {
  RackUiTestApp();
  TScreenshotRun run;
  ASSERT_NO_FATAL_FAILURE(
      RunScreenshotHelper(RACKUI_SCREENSHOT_EXE, {"rackwindow.png", "cardwindow.png", "cardscope.png"}, VORNA_BUILD_DIR, run));
  if (IsSkipped()) return;
  const QImage &r = run.Images[0], &c = run.Images[1];
  EXPECT_GE(r.width(), 600);
  EXPECT_GE(c.height(), 100);
  // Link lines are black on the shaded background: the rack picture holds
  // plenty of black pixels, and pixels of the background colour's shade
  // (the colour itself down to half of it).
  const QColor shade = ColorToQColor(DefaultEnvColor(ecBackground));
  auto onShade = [&shade](const QColor& p) {
    const double k = (p.red() + p.green() + p.blue() + 3.0) / (shade.red() + shade.green() + shade.blue() + 3.0);
    if (k < 0.45 || k > 1.02) return false;
    for (auto [v, c] : {std::pair{p.red(), shade.red()}, {p.green(), shade.green()}, {p.blue(), shade.blue()}})
      if (std::abs(v - k * c) > 10) return false;
    return true;
  };
  int black = 0, ground = 0;
  for (int y = 0; y < r.height(); ++y)
    for (int x = 0; x < r.width(); ++x) {
      const QColor p = r.pixelColor(x, y);
      if (p.red() < 20 && p.green() < 20 && p.blue() < 20) ++black;
      if (onShade(p)) ++ground;
    }
  EXPECT_GT(black, 200);
  EXPECT_GT(ground, r.width() * r.height() / 4);
  // The card's scope: its own window, drawn.
  const QImage& s = run.Images[2];
  EXPECT_GE(s.width(), 100);
  EXPECT_GE(s.height(), 100);
}
