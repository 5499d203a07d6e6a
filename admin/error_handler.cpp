#include "admin/error_handler.h"

#include <QApplication>
#include <QMainWindow>

#include "admin/error_dialog.h"
#include "admin/error_trace.h"
#include "platform/codepage.h"
#include "platform/process.h"
#include "platform/window_capture.h"

namespace fs = std::filesystem;

namespace qor::admin {

namespace {

QString q(const std::string& cp1252) {
  return platform::fromCp1252(cp1252);
}

QWidget* programMainWindow() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (qobject_cast<QMainWindow*>(w) && w->isVisible()) return w;
  }
  return nullptr;
}

std::vector<std::string> stackLines(std::exception_ptr error) {
  std::vector<std::string> lines;
  for (const StackFrame& f : throwFrames(error)) {
    if (lines.size() == 72) break;
    lines.push_back("Llamado desde " + f.routine + "(" + std::to_string(f.line) + ")");
  }
  return lines;
}

}  // namespace

ERRSYSW::ERRSYSW(core::Session& session, ui::Messages& messages, ErrorHandlerOptions options)
    : session_(session),
      messages_(messages),
      options_(std::move(options)),
      started_(QDateTime::currentDateTime()) {
  if (options_.converter.empty() && QCoreApplication::instance())
    options_.converter = fs::path(QCoreApplication::applicationDirPath().toStdString()) / "pixvert";
  if (!options_.mainWindow) options_.mainWindow = programMainWindow;
}

ERRSYSW::~ERRSYSW() {
  if (core::installedErrorHandler() == this) core::installErrorHandler(nullptr);
}

void ERRSYSW::install() {
  core::installErrorHandler(this);
}

core::ErrorChoice ERRSYSW::handle(std::exception_ptr error, bool eventLoopRunning) {
  core::TPUBLICA& Pub = session_.Pub;
  Pub.aStack.clear();
  const ErrorRecord record = errorRecord(error);
  if (isSharingFailure(record)) {
    Pub.NetErr = true;
    messages_.alert(q(Pub.MERROR), QString::fromStdString(record.fileName));
    // As an opener that tests the flag: the step is skipped, the window stays.
    return core::ErrorChoice::Skip;
  }
  if (inProgress_) std::_Exit(1);
  inProgress_ = true;
  core::ErrorChoice choice = core::ErrorChoice::Quit;
  try {
    choice = logAndShow(error, record, eventLoopRunning);
  } catch (...) {
    // An error inside the handler does not come back to it.
    const std::exception_ptr second = std::current_exception();
    const auto frames = throwFrames(second);
    std::string line = std::to_string(frames.empty() ? 0 : frames.front().line);
    if (line.size() < 3) line.insert(0, 3 - line.size(), ' ');
    failInside(ERRORMESSAGE(record),
               ERRORMESSAGE(errorRecord(second)) + " desde ErrorSys, linea: " + line);
    // Quit: the boundary ends the program.
    choice = core::ErrorChoice::Quit;
  }
  inProgress_ = false;
  return choice;
}

core::ErrorChoice ERRSYSW::logAndShow(std::exception_ptr error, const ErrorRecord& record,
                                      bool eventLoopRunning) {
  core::TPUBLICA& Pub = session_.Pub;
  const std::vector<std::string> secrets = secretsOf(error);
  ReportFacts facts = machineFacts();
  facts.user = Pub.cUsuario;
  facts.privilege = Pub.cPrivile;
  facts.started = started_;
  facts.failed = QDateTime::currentDateTime();
  facts.message = redact(ERRORMESSAGE(record), secrets);
  facts.stack = stackLines(error);
  Pub.aStack = facts.stack;
  const std::string report = redact(buildReport(facts), secrets);

  // GUARDAERROR. A log table that cannot be written leaves the report in ERROR.LOG and the
  // dialog still shown.
  try {
    const fs::path table = ensureErrorLog(options_.working);
    ErrorRow row;
    row.Usuario = Pub.cUsuario;
    row.Privilegio = Pub.cPrivile;
    row.Estacion = facts.station;
    const QDate today = facts.failed.date();
    row.Fecha =
        xbase::Date::fromYmd(today.year(), today.month(), today.day()).value_or(xbase::Date());
    row.Hora = TRANSAMPM(facts.failed.time());
    row.Tipo = facts.message;
    row.Linea = Pub.aStack.empty() ? std::string() : Pub.aStack.front();
    row.Trazo = report;
    row.Fondo = SALVARBMP(table.parent_path());
    appendErrorRow(table, row);
  } catch (const std::exception& e) {
    qWarning("ERROR.DBF not written: %s", e.what());
  }
  if (!writeErrorLog(options_.working / kErrorLogFile, report)) qWarning("ERROR.LOG not written");

  QStringList stack;
  for (const std::string& s : Pub.aStack) stack << q(s);
  ErrorDialog dialog(q(facts.message), stack, eventLoopRunning, true,
                     options_.working / "IMAGEN.BMP", options_.mainWindow());
  dialog.exec();
  const core::ErrorChoice choice = dialog.choice();
  if (choice == core::ErrorChoice::Retry && !eventLoopRunning) return core::ErrorChoice::Quit;
  return choice;
}

std::string ERRSYSW::SALVARBMP(const fs::path& folder) {
  removeConvertedBitmaps(folder);
  QWidget* window = options_.mainWindow();
  if (!window) return {};
  const fs::path bmp = reservePicture(folder, random_);
  std::string why;
  if (!platform::captureWindowToBmp(window, bmp, &why)) {
    std::error_code ec;
    fs::remove(bmp, ec);
    qWarning("error picture not taken: %s", why.c_str());
    return {};
  }
  session_.Pub.cRetVal = std::string(".\\") + kErrorFolder + "\\" + bmp.filename().string();
  fs::path jpg = bmp;
  jpg.replace_extension(".JPG");
  // Not waited for; a converter that cannot start leaves a Fondo without its file.
  if (!platform::startDetached(options_.converter, {bmp.string(), jpg.string(), "30"}, {folder},
                               &why))
    qWarning("converter not started: %s", why.c_str());
  return fondoOf(bmp);
}

void ERRSYSW::failInside(const std::string& report, const std::string& why) {
  try {
    writeErrorLog(options_.working / kErrorLogFile, report + "\r\n" + why + "\r\n");
    messages_.stop(q(why), QStringLiteral("ErrorSys"));
  } catch (...) {
  }
}

}  // namespace qor::admin
