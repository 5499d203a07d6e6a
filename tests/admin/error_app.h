#pragma once
// The admin tests run under the program's own application object, so events that throw reach
// the error boundary as in the program.
#include "core/error_hook.h"
#include "support/qt_app.h"

namespace admintest {

inline QApplication& app() {
  static int argc = 1;
  static char name[] = "test_admin";
  static char* argv[] = {name, nullptr};
  if (!qApp) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    new qor::core::Application(argc, argv);
  }
  return qortest::qtApp();
}

}  // namespace admintest
