#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <cstdlib>

#include "projectwindow_testutil.h"

TEST(ProjectWindowScreenshot, AProjectWindowWithASongIsDrawnOnARealDisplay) {
  const char* display = std::getenv("VORNA_XVFB_DISPLAY");
  if (!display || !*display)
    GTEST_SKIP() << "VORNA_XVFB_DISPLAY is not set: no Xvfb display to take the screenshot on";
  ProjectWindowTestApp();
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QString png = dir.filePath("projectwindow.png");

  QProcess helper;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "xcb");
  env.insert("DISPLAY", display);
  helper.setProcessEnvironment(env);
  helper.setProcessChannelMode(QProcess::MergedChannels);
  helper.start(PROJECTWINDOW_SCREENSHOT_EXE, {png});
  ASSERT_TRUE(helper.waitForStarted(10000));
  ASSERT_TRUE(helper.waitForFinished(60000)) << "the screenshot helper hung";
  QString out = QString::fromLocal8Bit(helper.readAll());
  ASSERT_EQ(helper.exitStatus(), QProcess::NormalExit);
  ASSERT_EQ(helper.exitCode(), 0) << out.toStdString();
  // The loaded song's play position: bar 3, beat 2, tick 30.
  EXPECT_TRUE(out.contains("position 003:02:030")) << out.toStdString();

  QImage img(png);
  ASSERT_FALSE(img.isNull());
  EXPECT_GE(img.width(), 1000);
  EXPECT_GE(img.height(), 400);
  QDir().mkpath(VORNA_BUILD_DIR "/screenshots");
  QString keep = VORNA_BUILD_DIR "/screenshots/projectwindow.png";
  QFile::remove(keep);
  EXPECT_TRUE(QFile::copy(png, keep));

  // The MDI client's background tile fills the lower part of the window.
  QColor tile = img.pixelColor(img.width() / 2, img.height() - 60);
  EXPECT_NEAR(tile.red(), 96, 12);
  EXPECT_NEAR(tile.blue(), 120, 12);
  // The transport bar at the top has dark text on its lighter face.
  int dark = 0;
  for (int y = 20; y < 90; ++y)
    for (int x = 0; x < 200; ++x)
      if (img.pixelColor(x, y).lightness() < 80) ++dark;
  EXPECT_GT(dark, 20);
}
