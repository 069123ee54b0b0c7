// The help tests run in one QApplication, with the user's data root in a
// folder of their own, beside the built program's help pages.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>

#include <cstdlib>

#include "foundation/app/vornaapp.h"
#include "foundation/base/qnsystem.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QTemporaryDir Home;
  ::setenv("VORNA_HOME", Home.path().toLocal8Bit().constData(), 1);
  // File associations asked for at start land in the test's folder.
  ::setenv("XDG_DATA_HOME", (Home.path() + "/xdg").toLocal8Bit().constData(), 1);
  ::setenv("VORNA_NO_DESKTOP_TOOLS", "1", 1);
  QApplication App(argc, argv);
  InitializeBaseFolders();
  VornaApplicationStartup();
  VornaApp->WriteIniBool("CPU", "cpuRunTest", false);
  VornaApp->WriteIniBool("APP", "xAssociateFiles", false);
  const int Result = RUN_ALL_TESTS();
  VornaApplicationShutdown();
  return Result;
}
