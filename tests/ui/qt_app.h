#pragma once
// One QApplication for the whole test executable (offscreen unless a platform is set).
#include <QApplication>
#include <QWidget>

namespace qortest {

inline QApplication& qtApp() {
  static int argc = 1;
  static char name[] = "test_ui";
  static char* argv[] = {name, nullptr};
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

// Shows a window and makes it the active one, so focus moves as it would for a user.
bool showActive(QWidget& w);

// Types text key by key, letters outside ASCII included.
void typeText(QWidget* w, const QString& text);

}  // namespace qortest
