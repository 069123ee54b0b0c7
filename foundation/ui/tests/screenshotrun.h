// Runs a screenshot helper program on the Xvfb display that the test script
// exports (VORNA_XVFB_DISPLAY) and keeps its pictures in the build folder's
// screenshots/. The helper gets one output path per picture and must exit
// with 0. Call it through ASSERT_NO_FATAL_FAILURE and return when the test
// was skipped (no display).
#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdlib>
#include <vector>

struct TScreenshotRun {
  QString Output;              // what the helper printed
  std::vector<QImage> Images;  // one per name, in order
};

inline void RunScreenshotHelper(const char* Exe, const QStringList& Names, const char* BuildDir,
                                TScreenshotRun& Run) {
  const char* display = std::getenv("VORNA_XVFB_DISPLAY");
  if (!display || !*display)
    GTEST_SKIP() << "VORNA_XVFB_DISPLAY is not set: no Xvfb display to take the screenshot on";
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QStringList paths;
  for (const QString& n : Names) paths << dir.filePath(n);

  QProcess helper;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "xcb");
  env.insert("DISPLAY", display);
  helper.setProcessEnvironment(env);
  helper.setProcessChannelMode(QProcess::MergedChannels);
  helper.start(Exe, paths);
  ASSERT_TRUE(helper.waitForStarted(10000));
  ASSERT_TRUE(helper.waitForFinished(60000)) << "the screenshot helper hung";
  Run.Output = QString::fromLocal8Bit(helper.readAll());
  ASSERT_EQ(helper.exitStatus(), QProcess::NormalExit);
  ASSERT_EQ(helper.exitCode(), 0) << Run.Output.toStdString();

  const QString keepDir = QString(BuildDir) + "/screenshots";
  QDir().mkpath(keepDir);
  for (const QString& p : paths) {
    QImage img(p);
    ASSERT_FALSE(img.isNull()) << p.toStdString();
    Run.Images.push_back(img);
    const QString keep = keepDir + "/" + QFileInfo(p).fileName();
    QFile::remove(keep);
    EXPECT_TRUE(QFile::copy(p, keep));
  }
}

// Pixels (every second one each way) far darker or lighter than the
// window's face colour at its lower left corner: the captions, boxes and
// values drawn on it.
inline int PixelsOffTheFace(const QImage& Img) {
  const int Face = Img.pixelColor(2, Img.height() - 3).lightness();
  int Drawn = 0;
  for (int y = 0; y < Img.height(); y += 2)
    for (int x = 0; x < Img.width(); x += 2)
      if (std::abs(Img.pixelColor(x, y).lightness() - Face) > 90) ++Drawn;
  return Drawn;
}
