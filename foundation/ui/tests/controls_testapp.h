// One QApplication for the whole test executable, made on first use, so
// that widget tests in any file (and in any order) can run.
#pragma once

#include <QApplication>

inline QApplication* ControlsTestApp() {
  if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) return app;
  // The widget tests never need a real display; the screenshot test starts
  // its own process for that.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static int argc = 1;
  static char name[] = "foundation_ui_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  return app;
}
