#pragma once
// One QApplication for a whole test executable (offscreen unless a platform is set).
// Header only: the support library itself does not link Qt.
#include <QApplication>

namespace qortest {

// `App`: the application class (the program's own, where events must reach its boundary).
template <class App = QApplication>
inline QApplication& qtApp() {
  static int argc = 1;
  static char name[] = "qortest";
  static char* argv[] = {name, nullptr};
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static QApplication* app = qApp ? static_cast<QApplication*>(qApp) : new App(argc, argv);
  return *app;
}

// A caption or message as written in the source (UTF-8).
inline QString u8(const char* s) {
  return QString::fromUtf8(s);
}

}  // namespace qortest
