// One QApplication for the whole test executable, made on first use, so
// that widget tests in any file (and in any order) can run.
#pragma once

#include <QApplication>

inline QApplication* ControlsTestApp() {
  if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) return app;
  static int argc = 1;
  static char name[] = "foundation_ui_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  return app;
}
