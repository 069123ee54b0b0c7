// The home of a screenshot helper: a temporary data folder with its Config
// folder and the application object on it, no autosave. Gone at the end.
#pragma once

#include <QDir>
#include <QTest>
#include <QWidget>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>

#include "foundation/app/vornaapp.h"
#include "foundation/base/qnsystem.h"

class TScreenshotHome {
 public:
  // False when the folder cannot be made.
  bool Start() {
    if (!FDir.isValid()) return false;
    ::setenv("VORNA_HOME", FDir.path().toLocal8Bit().constData(), 1);
    InitializeBaseFolders();
    QDir().mkpath(QString::fromStdString(SystemDir + "Config"));
    VornaApplicationStartup();
    VornaApp->Autosave = false;
    FStarted = true;
    return true;
  }
  ~TScreenshotHome() {
    if (FStarted) VornaApplicationShutdown();
  }
  QString FilePath(const QString& Name) const { return FDir.filePath(Name); }

 private:
  QTemporaryDir FDir;
  bool FStarted = false;
};

// Shows W at (X, Y), waits until it is drawn and saves its picture to
// Path; hidden again afterwards. False (and a line on stderr) when the
// window was never shown or the picture not saved.
inline bool ShootWindow(QWidget& W, const char* Path, int X = 40, int Y = 40) {
  W.show();
  W.move(X, Y);
  if (!QTest::qWaitForWindowExposed(&W, 5000)) {
    std::fprintf(stderr, "%s was not shown\n", W.objectName().toLatin1().constData());
    return false;
  }
  QTest::qWait(200);
  const bool Ok = W.grab().save(Path);
  W.hide();
  return Ok;
}
