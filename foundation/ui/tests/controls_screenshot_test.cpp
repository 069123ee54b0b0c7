#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <cstdlib>

#include "controls_testapp.h"

TEST(ControlsScreenshot, ControlsAreDrawnOnARealDisplay) {
  const char* display = std::getenv("VORNA_XVFB_DISPLAY");
  if (!display || !*display)
    GTEST_SKIP() << "VORNA_XVFB_DISPLAY is not set: no Xvfb display to take the screenshot on";
  ControlsTestApp();
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QString png = dir.filePath("controls.png");

  QProcess helper;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "xcb");
  env.insert("DISPLAY", display);
  helper.setProcessEnvironment(env);
  helper.setProcessChannelMode(QProcess::MergedChannels);
  helper.start(CONTROLS_SCREENSHOT_EXE, {png});
  ASSERT_TRUE(helper.waitForStarted(10000));
  ASSERT_TRUE(helper.waitForFinished(60000)) << "the screenshot helper hung";
  ASSERT_EQ(helper.exitStatus(), QProcess::NormalExit);
  ASSERT_EQ(helper.exitCode(), 0) << helper.readAll().toStdString();

  QImage img(png);
  ASSERT_FALSE(img.isNull());
  ASSERT_GE(img.width(), 640);
  ASSERT_GE(img.height(), 480);

  QDir().mkpath(VORNA_BUILD_DIR "/screenshots");
  QString keep = VORNA_BUILD_DIR "/screenshots/controls.png";
  QFile::remove(keep);
  EXPECT_TRUE(QFile::copy(png, keep));

  // The fdLeft gradient at (10, 10), 256 x 30: black at the left, white at
  // the right, never darker from one column to the next.
  const int y = 25;
  EXPECT_LT(img.pixelColor(11, y).red(), 8);
  EXPECT_GT(img.pixelColor(10 + 254, y).red(), 247);
  int previous = -1, levels = 0;
  for (int x = 10; x < 266; ++x) {
    int v = img.pixelColor(x, y).red();
    EXPECT_GE(v, previous) << "column " << x;
    if (v != previous) ++levels;
    previous = v;
  }
  EXPECT_GT(levels, 200);

  // The diamond at (280, 10), 60 x 60, painted fdCircOut from red outside to
  // white inside; the window's own grey shows in its bounding box's corners.
  QColor centre = img.pixelColor(310, 40), edge = img.pixelColor(310, 15),
         corner = img.pixelColor(282, 12);
  EXPECT_GT(centre.green(), 200);
  EXPECT_GT(edge.red(), 150);
  EXPECT_LT(edge.green(), 120);
  EXPECT_EQ(corner, QColor(212, 208, 200));

  // The bevel frame at (10, 180): black outline, white then grey edges.
  EXPECT_EQ(img.pixelColor(10, 220), QColor(0, 0, 0));
  EXPECT_EQ(img.pixelColor(11, 220), QColor(255, 255, 255));
  EXPECT_EQ(img.pixelColor(208, 220), QColor(128, 128, 128));
}
