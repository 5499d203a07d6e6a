#pragma once
// The admin tests run under the program's own application object, so events that throw reach
// the error boundary as in the program.
#include "core/error_hook.h"
#include "support/qt_app.h"

namespace admintest {

inline QApplication& app() {
  return qortest::qtApp<qor::core::Application>();
}

}  // namespace admintest
