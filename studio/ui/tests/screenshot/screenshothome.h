// The home of a screenshot helper: a temporary data folder with its Config
// folder and the application object on it, no autosave. Gone at the end.
#pragma once

#include <QDir>
#include <QTemporaryDir>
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
