// QORDENAn: the accounting program. Start-up fixes the environment, builds Pub and Bas from
// the configuration table, then runs the main window until it closes.
#include <QApplication>

#include "core/main_window.h"
#include "core/session.h"
#include "platform/codepage.h"
#include "ui/messages.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("QORDENAn"));

  qor::core::Session session;
  qor::ui::QtMessages messages;
  if (auto error = qor::core::startSession(session)) {
    // Nothing can run without the root prefix of the configuration table.
    messages.stop(qor::platform::fromCp1252(error->message),
                  qor::platform::fromCp1252(error->title));
    return 1;
  }

  qor::core::ModuleTable modules;
  qor::core::MainWindowHooks hooks;
  return qor::core::HB_PANTALLA(session, messages, std::move(modules), std::move(hooks));
}
