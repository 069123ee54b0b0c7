#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <cstdlib>

#include "studio/ui/tests/studiouitest.h"

TEST(MainFormScreenshot, MainWindowOnARealDisplay)
{
  const char* display = std::getenv("VORNA_XVFB_DISPLAY");
  if (!display || !*display)
    GTEST_SKIP() << "VORNA_XVFB_DISPLAY is not set: no Xvfb display to take the screenshot on";
  StudioTestApp();
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QString png = dir.filePath("mainform.png");

  QProcess helper;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "xcb");
  env.insert("DISPLAY", display);
  helper.setProcessEnvironment(env);
  helper.setProcessChannelMode(QProcess::MergedChannels);
  helper.start(MAINFORM_SCREENSHOT_EXE, {png});
  ASSERT_TRUE(helper.waitForStarted(10000));
  ASSERT_TRUE(helper.waitForFinished(60000)) << "the screenshot helper hung";
  ASSERT_EQ(helper.exitStatus(), QProcess::NormalExit);
  ASSERT_EQ(helper.exitCode(), 0) << helper.readAll().toStdString();

  QImage img(png);
  ASSERT_FALSE(img.isNull());
  EXPECT_GE(img.width(), 200);
  EXPECT_GE(img.height(), 200);
  // Not one flat colour: the menu, the list and the panels are drawn.
  QColor first = img.pixelColor(0, 0);
  int other = 0;
  for (int y = 0; y < img.height(); y += 7)
    for (int x = 0; x < img.width(); x += 7)
      if (img.pixelColor(x, y) != first) ++other;
  EXPECT_GT(other, 50);

  QDir().mkpath(VORNA_BUILD_DIR "/screenshots");
  QString keep = VORNA_BUILD_DIR "/screenshots/mainform.png";
  QFile::remove(keep);
  EXPECT_TRUE(QFile::copy(png, keep));
}
