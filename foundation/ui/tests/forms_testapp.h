// The test executable's one QApplication, made on first use (or the one
// another test file already made).
#pragma once

#include <QApplication>

inline QApplication* FormsTestApp() {
  if (auto* App = qobject_cast<QApplication*>(QCoreApplication::instance())) return App;
  static int Argc = 1;
  static char Name[] = "foundation_ui_tests";
  static char* Argv[] = {Name, nullptr};
  static QApplication* App = new QApplication(Argc, Argv);
  return App;
}
