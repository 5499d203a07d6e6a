#pragma once
// ERRSYSW: the one handler of every run-time error of the program. A table open refused
// because another station holds the file, and an append that cannot take its lock, set
// Pub.NetErr and show only Pub:MERROR titled with the file; every other error is logged (a
// row of ERRORES/ERROR.DBF with the report in its memo and a JPEG of the main window, and
// ERROR.LOG in the working folder) and shown in the error dialog, whose choice says how the
// boundary goes on.
#include <QDateTime>
#include <filesystem>
#include <functional>

#include "admin/error_log.h"
#include "core/error_hook.h"
#include "core/session.h"
#include "ui/messages.h"

class QWidget;

namespace qor::admin {

struct ErrorHandlerOptions {
  // The working folder: ERRORES and ERROR.LOG lie in it.
  std::filesystem::path working = std::filesystem::current_path();
  // The converter, by its absolute path; empty: pixvert beside the program.
  std::filesystem::path converter;
  // The window whose picture is taken; empty: the program's main window.
  std::function<QWidget*()> mainWindow;
};

class ERRSYSW : public core::ErrorHandler {
 public:
  ERRSYSW(core::Session& session, ui::Messages& messages, ErrorHandlerOptions options = {});
  ~ERRSYSW() override;

  // ERRORSYS: makes this the handler of every run-time error.
  void install();

  // ERRORDIALOG.
  core::ErrorChoice handle(std::exception_ptr error, bool eventLoopRunning) override;

  const ErrorHandlerOptions& options() const { return options_; }

 private:
  core::ErrorChoice logAndShow(std::exception_ptr error, const ErrorRecord& record,
                               bool eventLoopRunning);
  // GUARDAERROR's picture (SALVARBMP): Fondo, or empty when no picture could be taken.
  std::string SALVARBMP(const std::filesystem::path& folder);
  void failInside(const std::string& report, const std::string& why);

  core::Session& session_;
  ui::Messages& messages_;
  ErrorHandlerOptions options_;
  QDateTime started_;
  Random random_;
  bool inProgress_ = false;
};

}  // namespace qor::admin
