// The help tests run in one QApplication, with the user's data root in a
// folder of their own, beside the built program's help pages.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>

#include "foundation/base/qnsystem.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication App(argc, argv);
  QTemporaryDir Home;
  qputenv("VORNA_HOME", Home.path().toLocal8Bit());
  InitializeBaseFolders();
  return RUN_ALL_TESTS();
}
