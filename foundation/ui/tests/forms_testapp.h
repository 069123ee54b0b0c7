// The test executable's one QApplication, made on first use (or the one
// another test file already made).
#pragma once

#include <QApplication>

inline QApplication* FormsTestApp() {
  if (auto* App = qobject_cast<QApplication*>(QCoreApplication::instance())) return App;
  // The tests are meant for the offscreen platform; without a display a
  // run that did not set it would abort.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static int Argc = 1;
  static char Name[] = "foundation_ui_tests";
  static char* Argv[] = {Name, nullptr};
  static QApplication* App = new QApplication(Argc, Argv);
  return App;
}
