#include "admin/error_history.h"

#include <QCloseEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTime>

#include "admin/error_log.h"
#include "core/auth.h"
#include "platform/codepage.h"
#include "reports/report_frame.h"
#include "ui/printer_report.h"

namespace fs = std::filesystem;

namespace qor::admin {

namespace {

QString q(const std::string& cp1252) {
  return platform::fromCp1252(cp1252);
}

std::string trimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  while (!s.empty() && s.front() == ' ') s.erase(s.begin());
  return s;
}

QLineEdit* display(QWidget* parent, int id, QColor background) {
  auto* e = new QLineEdit(parent);
  ui::withId(e, id);
  e->setReadOnly(true);
  QPalette p = e->palette();
  p.setColor(QPalette::Base, background);
  e->setPalette(p);
  return e;
}

}  // namespace

ErrorHistoryWindow::ErrorHistoryWindow(core::Session& session, ui::Messages& msgs,
                                       xbase::Table& log, HistoryOptions options, QWidget* owner)
    : ui::Dialog(owner, QStringLiteral("Control de Errores QORDENA")),
      session_(session),
      msgs_(msgs),
      log_(log),
      options_(std::move(options)) {
  QVBoxLayout* b = body();
  b->addWidget(label(1, QStringLiteral("Historial de Fallos del Sistema")));
  auto field = [](const char* name) {
    return [name](const xbase::Table& t) { return t.getString(name); };
  };
  list_ = browse(100, log_,
                 {ui::Column(QStringLiteral("Usuario"), 120, field("Usuario")),
                  ui::Column(QStringLiteral("Privilegio"), 110, field("Privilegio")),
                  ui::Column(QString::fromUtf8("Estación"), 170, field("Estacion"))});
  list_->horizontalHeader()->hide();
  list_->setRowColour(ui::ctrPanel(QColor(222, 235, 239), QColor(189, 211, 214)));
  list_->onRowChange([this] { showRow(); });
  b->addWidget(list_, 1);

  b->addWidget(label(2, QStringLiteral("Tipo de Error:")));
  tipo_ = display(this, 101, QColor(206, 227, 206));
  b->addWidget(tipo_);
  b->addWidget(label(3, QStringLiteral("Detalles Acerca del Fallo")));
  trazo_ = new QPlainTextEdit(this);
  ui::withId(trazo_, 102);
  trazo_->setReadOnly(true);
  trazo_->setLineWrapMode(QPlainTextEdit::NoWrap);
  {
    QPalette p = trazo_->palette();
    p.setColor(QPalette::Base, QColor(243, 250, 200));
    trazo_->setPalette(p);
  }
  b->addWidget(trazo_, 2);
  b->addWidget(label(4, QString::fromUtf8("Imágen del Error:")));
  fondo_ = display(this, 103, QColor(214, 235, 255));
  b->addWidget(fondo_);

  QHBoxLayout* row = buttonRow();
  picture_ = button(104, QStringLiteral("Ver imagen"), [this] { VERERROR(); });
  picture_->setToolTip(QStringLiteral("Ver Imagen Generada por el Error del Sistema"));
  auto* print = button(413, QStringLiteral("&Reporte"), [this] {
    REPERROR();
    list_->setFocus();
    list_->refresh();
  });
  print->setToolTip(QStringLiteral("Imprimir Reporte de Errores del Sistema"));
  auto* erase = button(416, QStringLiteral("Eliminar registro de Error"), [this] { BORRAERROR(); });
  auto* quit = button(
      415, QStringLiteral("&Salir"),
      [this] {
        closing_ = true;
        accept();
      },
      true);
  quit->setToolTip(QStringLiteral("Salir del Modulo de Historial de Errores"));
  for (QWidget* w : std::initializer_list<QWidget*>{picture_, print, erase, quit})
    row->addWidget(w);

  resize(640, 620);
  log_.goTop();
  list_->refresh();
  showRow();
  list_->setFocus();
}

void ErrorHistoryWindow::closeEvent(QCloseEvent* e) {
  if (closing_) {
    QDialog::closeEvent(e);
  } else {
    e->ignore();
  }
}

void ErrorHistoryWindow::showRow() {
  const bool on = !log_.eof();
  const std::string fondo = on ? trimmed(log_.getString("Fondo")) : std::string();
  tipo_->setText(on ? q(trimmed(log_.getString("Tipo"))) : QString());
  trazo_->setPlainText(on ? q(log_.getMemo("Trazo")) : QString());
  fondo_->setText(q(fondo));
  TIPOBOTON(static_cast<int>(fondo.size()));
}

void ErrorHistoryWindow::TIPOBOTON(int fondoLength) {
  picture_->setEnabled(fondoLength >= 1);
}

void ErrorHistoryWindow::VERERROR() {
  QDialog view(this);
  view.setWindowTitle(
      QString::fromUtf8("Imágen Generada y Salvada antes del producirse el Error.  [Esc] para "
                        "Salir..."));
  view.setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  // 47.4 rows and 128.6 columns of the kit's 8 by 16 character cells.
  view.resize(qRound(128.6 * 8), qRound(47.4 * 16));
  view.move(0, 0);
  auto* area = new QLabel(&view);
  area->setObjectName(QStringLiteral("picture"));
  area->setGeometry(0, 0, 510, 360);
  area->setScaledContents(true);
  if (auto file = pictureOf(options_.working, fondo_->text().toStdString())) {
    QPixmap pixmap(QString::fromStdString(file->string()));
    if (!pixmap.isNull()) area->setPixmap(pixmap);
  }
  view.exec();
}

void ErrorHistoryWindow::REPERROR() {
  const QDate today = QDate::currentDate();
  std::vector<ui::RptText> titles = {
      ui::fixedText(QStringLiteral("REPORTE DEL MONITOR DE ERRORES DEL SISTEMA")),
      ui::fixedText({}), ui::fixedText({})};
  std::vector<ui::RptText> headers = {
      ui::fixedText(q("Fecha: " + dateText(today))),
      ui::fixedText(q("Hora: " + TRANSAMPM(QTime::currentTime()))), [](int page) {
        return QString::fromUtf8("Página: ") + QString::number(page).rightJustified(3, ' ');
      }};
  ui::PrinterReport report(std::move(titles), ui::RptAlign::Center, std::move(headers),
                           ui::RptAlign::Right, {ui::RptFont()},
                           QStringLiteral("Reporte de Errores"));
  auto text = [this](const char* field) {
    return [this, field]() -> ui::RptValue { return q(trimmed(log_.getString(field))); };
  };
  auto date = [this]() -> ui::RptValue { return q(log_.getDate("Fecha").toText()); };
  report.addColumn({.titles = {QStringLiteral("Usuario"), QStringLiteral("Privilegio")},
                    .data = {text("Usuario"), text("Privilegio")}});
  report.addColumn(
      {.titles = {QStringLiteral("Fecha"), QStringLiteral("Hora")}, .data = {date, text("Hora")}});
  report.addColumn(
      {.titles = {QString::fromUtf8("Estación de Trabajo"), QStringLiteral("Detalle del Error")},
       .data = {text("Estacion"), text("Tipo"), text("Linea")}});
  const std::uint32_t recno = log_.recno();
  log_.goTop();
  report.Activate([this] { return !log_.eof(); }, [this] { log_.skip(); });
  if (!log_.go(recno)) log_.goTop();

  reports::ReportContext ctx(session_, msgs_);
  ctx.printer = options_.printer;
  ctx.showPreview = options_.showPreview;
  ctx.parent = this;
  reports::showPrinterReport(ctx, report);
}

void ErrorHistoryWindow::BORRAERROR() {
  if (!log_.eof() && msgs_.yesNo(QStringLiteral("Esta seguro que desea Borrar"),
                                 QStringLiteral("Seleccione"), false)) {
    const std::uint32_t recno = log_.recno();
    if (log_.lockRecord(recno)) {
      const std::string fondo = log_.getString("Fondo");
      log_.deleteRecord();
      log_.flush();
      // Only a picture the handler named, inside ERRORES.
      deletePicture(options_.working, fondo);
      log_.unlockRecord(recno);
    }
  }
  log_.goTop();
  list_->refresh();
  showRow();
}

void HISERROR(core::Session& session, ui::Messages& msgs, const HistoryOptions& options,
              QWidget* owner) {
  const fs::path file = ensureErrorLog(options.working);
  removeConvertedBitmaps(file.parent_path());
  auto opened = xbase::Table::open(file);
  if (!opened.table) {
    msgs.alert(q(session.Pub.MERROR), QString::fromStdString(file.string()));
    return;
  }
  ErrorHistoryWindow window(session, msgs, *opened.table, options, owner);
  window.exec();
}

void Q32UTIL1(core::Session& session, ui::Messages& msgs, const HistoryOptions& options,
              QWidget* owner) {
  auto rights = core::moduleEntry(session.Pub, msgs);
  if (!rights) return;
  HISERROR(session, msgs, options, owner);
}

void addErrorModules(core::ModuleTable& modules, ui::Messages& msgs, ui::ReportPrinter& printer) {
  modules.add("Q32UTIL1", [&msgs, &printer](core::Session& s) {
    HistoryOptions options;
    options.printer = &printer;
    Q32UTIL1(s, msgs, options);
  });
}

}  // namespace qor::admin
