// Pictures of the rack window with linked cards and of a card window,
// drawn on a real X display (Xvfb) by a helper process and kept in the
// build folder.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <cstdlib>

#include "rack/ui/tests/rackui_testsupport.h"

TEST(RackScreenshot, RackAndCardWindowsAreDrawnOnARealDisplay) {
  const char* display = std::getenv("VORNA_XVFB_DISPLAY");
  if (!display || !*display)
    GTEST_SKIP() << "VORNA_XVFB_DISPLAY is not set: no Xvfb display to take the screenshot on";
  RackUiTestApp();
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString rack = dir.filePath("rackwindow.png"), card = dir.filePath("cardwindow.png");
  QProcess helper;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "xcb");
  env.insert("DISPLAY", display);
  helper.setProcessEnvironment(env);
  helper.setProcessChannelMode(QProcess::MergedChannels);
  helper.start(RACKUI_SCREENSHOT_EXE, {rack, card});
  ASSERT_TRUE(helper.waitForStarted(10000));
  ASSERT_TRUE(helper.waitForFinished(60000)) << "the screenshot helper hung";
  ASSERT_EQ(helper.exitStatus(), QProcess::NormalExit);
  ASSERT_EQ(helper.exitCode(), 0) << helper.readAll().toStdString();

  QImage r(rack), c(card);
  ASSERT_FALSE(r.isNull());
  ASSERT_FALSE(c.isNull());
  EXPECT_GE(r.width(), 600);
  EXPECT_GE(c.height(), 100);
  QDir().mkpath(VORNA_BUILD_DIR "/screenshots");
  for (const QString& f : {rack, card}) {
    const QString keep = VORNA_BUILD_DIR "/screenshots/" + QFileInfo(f).fileName();
    QFile::remove(keep);
    EXPECT_TRUE(QFile::copy(f, keep));
  }
  // Link lines are black on the shaded background: the rack picture holds
  // plenty of black pixels and the background's blue-grey.
  int black = 0, ground = 0;
  for (int y = 0; y < r.height(); ++y)
    for (int x = 0; x < r.width(); ++x) {
      const QColor p = r.pixelColor(x, y);
      if (p.red() < 20 && p.green() < 20 && p.blue() < 20) ++black;
      if (p.blue() > p.red() + 20) ++ground;
    }
  EXPECT_GT(black, 200);
  EXPECT_GT(ground, r.width() * r.height() / 4);
}
