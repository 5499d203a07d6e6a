// QORDENAn: the accounting program. Start-up fixes the environment, builds Pub and Bas from
// the configuration table, then runs the main window until it closes.
#include <QApplication>

#include "admin/error_handler.h"
#include "admin/program_modules.h"
#include "catalogs/companies_window.h"
#include "core/auth.h"
#include "core/company_change.h"
#include "core/error_hook.h"
#include "core/login_window.h"
#include "core/main_window.h"
#include "core/session.h"
#include "output/text_preview.h"
#include "platform/codepage.h"
#include "platform/translations.h"
#include "ui/messages.h"
#include "ui/printer_report.h"

int main(int argc, char** argv) {
  // Every event goes through the error boundary.
  qor::core::Application app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("QORDENAn"));
  qor::platform::installQtTranslations(QStringLiteral("es"));

  qor::core::Session session;
  qor::ui::QtMessages messages;
  // ERRORSYS: installed before anything else runs, so the start-up and the login are covered.
  qor::admin::ERRSYSW errorHandler(session, messages);
  errorHandler.install();
  std::optional<qor::core::ConfigError> error;
  if (!qor::core::runGuarded([&] { error = qor::core::startSession(session); })) return 1;
  if (error) {
    // Nothing can run without the root prefix of the configuration table.
    messages.stop(qor::platform::fromCp1252(error->message),
                  qor::platform::fromCp1252(error->title));
    return 1;
  }

  using qor::core::MainWindow;
  using qor::core::Session;
  qor::core::ModuleTable modules;
  // Shared by the reports for as long as the main window lives.
  qor::output::TextPreviewHost textPreview;
  qor::ui::ReportPrinter printer;
  qor::admin::addProgramModules(modules, session, messages, textPreview, printer);

  qor::core::MainWindowHooks hooks;
  hooks.login = [&messages](Session& s, MainWindow& w) {
    using qor::core::LoginEnd;
    const LoginEnd end = qor::core::USUA(
        s, &w, messages, [&w] { return w.askExit(); },
        [&messages](Session& session, QWidget* owner) {
          return qor::catalogs::createFirstCompany(session, owner, messages);
        });
    // Leaving by the user's choice ends well; a login table that cannot be opened does not.
    if (end != LoginEnd::In) QCoreApplication::exit(end == LoginEnd::Leave ? 0 : 1);
  };
  hooks.cierre = [&messages](Session& s) { qor::core::CIERRE(s.Pub, messages); };
  return qor::core::HB_PANTALLA(session, messages, std::move(modules), std::move(hooks));
}
