#include "reports/folio_window.h"

#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>

#include "core/auth.h"
#include "core/text.h"
#include "output/trepdos.h"
#include "platform/codepage.h"
#include "platform/xtext.h"
#include "reports/report_output.h"
#include "ui/printer_report.h"

namespace qor::reports {

using platform::fromCp1252;

FolioProgress::FolioProgress(QWidget* parent)
    : box_(new ui::Dialog(parent, QStringLiteral("Rotulando.... "))),
      label_(box_->label(0, fromCp1252(core::W("Folio número")))) {
  box_->body()->addWidget(label_);
  box_->resize(150, 70);
  box_->setModal(false);
  box_->show();
}

FolioProgress::~FolioProgress() {
  box_->close();
  delete box_;
}

void FolioProgress::folio(int n) {
  label_->setText(fromCp1252(core::W("     Folio número    ") + std::to_string(n)));
}

void IMPWINOF4(ReportContext& ctx, const FolioChoice& choice) {
  core::TPUBLICA& Pub = ctx.session.Pub;
  reportDate(Pub);
  std::vector<QString> lines;
  {
    FolioProgress progress(ctx.parent);
    for (int n = choice.first; n <= choice.last; ++n) {
      progress.folio(n);
      lines.push_back(fromCp1252(folioLine(Pub, choice, n)));
    }
  }
  if (lines.empty()) return;
  ui::ReportPrinter local;
  ui::ReportPrinter& printer = ctx.printer ? *ctx.printer : local;
  QPrintPreviewDialog preview(&printer.printer(), ctx.parent);
  preview.setWindowTitle(QStringLiteral("Image Printing"));
  QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, [&lines](QPrinter* p) {
    QPainter painter(p);
    QFont font(QStringLiteral("Courier New"));
    font.setPointSizeF(10);
    font.setStyleHint(QFont::TypeWriter);
    painter.setFont(font);
    const int top = QFontMetrics(font, p).ascent();
    for (size_t i = 0; i < lines.size(); ++i) {
      if (i > 0) p->newPage();
      painter.drawText(0, top, lines[i]);
    }
  });
  preview.exec();
}

bool IMPDOSOF4(ReportContext& ctx, const FolioChoice& choice, xbase::Table& HREP) {
  core::TPUBLICA& Pub = ctx.session.Pub;
  Pub.Tdoslineas = 5;
  reportDate(Pub);
  {
    FolioProgress progress(ctx.parent);
    for (int n = choice.first; n <= choice.last; ++n) progress.folio(n);
  }
  if (choice.first > choice.last) {
    // The report would print its header on an empty page.
    Pub.Tdoslineas = 55;
    return true;
  }
  const output::TextReportContext tctx = textReportContext(ctx);
  const int* Pagina = &Pub.Pagina;
  const core::TPUBLICA* pub = &Pub;
  // Page p carries folio first + p - 1: the numbers follow the range, not the page count.
  output::TRepDos rep(tctx, {[pub, choice, Pagina] {
                        return folioHeader(*pub, choice, choice.first + *Pagina - 1);
                      }},
                      {}, ctx.textPreview != nullptr, true, "LPT1", {}, fromCp1252(Pub.MimpDo));
  HREP.goTop();
  rep.overTable(HREP);
  const bool ok = rep.Activate();
  Pub.Tdoslineas = 55;
  return ok;
}

bool printFolios(ReportContext& ctx, const FolioChoice& choice) {
  core::TPUBLICA& Pub = ctx.session.Pub;
  FolioPrep prep = PROCOFI04(ctx.currentFolder, Pub, choice);
  if (!prep.tables) {
    ctx.msgs.info(fromCp1252(Pub.MERROR), QString::fromStdString(prep.heldName));
    return false;
  }
  xbase::Table& HREP = *prep.tables->HREP;
  const RendererTable renderers = {
      {"ImpOf4", {[&] { IMPWINOF4(ctx, choice); }, [&] { IMPDOSOF4(ctx, choice, HREP); }}}};
  Pub.BtoImpr = "ImpOf4";
  IMPR01(ctx, &HREP, renderers);
  return true;
}

FolioDialog::FolioDialog(ReportContext& ctx)
    : ui::Dialog(ctx.parent, fromCp1252(core::W("Rotulación Libros Oficiales Cámara de Comercio"))),
      ctx_(ctx) {
  core::TPUBLICA& Pub = ctx.session.Pub;
  auto* top = new QHBoxLayout;
  body()->addLayout(top);

  QGroupBox* kind = group(106, fromCp1252(core::W("Tipo Impresión")));
  auto* kindLayout = new QVBoxLayout(kind);
  output_ = radios({{722, QStringLiteral(" Windows")}, {723, QStringLiteral(" D.O.S.")}},
                   Pub.Rsal == 2 ? 2 : 1, Qt::Horizontal);
  kindLayout->addWidget(output_);
  kindLayout->addWidget(label(755, fromCp1252(Pub.Siny)));
  kindLayout->addWidget(label(756, fromCp1252(Pub.Smat)));
  top->addWidget(kind);
  connect(output_, &ui::RadioGroup::changed, this, [this] {
    ctx_.session.Pub.Rsal = output_->selected();
    VERSALI(this, ctx_.session.Pub.Rsal);
  });
  VERSALI(this, Pub.Rsal);

  QGroupBox* books = group(0, QStringLiteral("Nombre Libro"));
  std::vector<std::pair<int, QString>> options;
  for (const BookDefaults& b : kBooks) options.emplace_back(b.radio, fromCp1252(b.caption));
  book_ = radios(options, choice_.book);
  (new QVBoxLayout(books))->addWidget(book_);
  top->addWidget(books);
  connect(book_, &ui::RadioGroup::changed, this, [this] {
    choice_ = choice();
    VERNUME(choice_);
    showChoice();
  });

  auto* bottom = new QHBoxLayout;
  body()->addLayout(bottom);
  QGroupBox* sheets = group(0, fromCp1252(core::W("Número de Hojas")));
  auto* sheetsLayout = new QFormLayout(sheets);
  first_ = number(801, QStringLiteral("9999"));
  last_ = number(802, QStringLiteral("9999"));
  sheetsLayout->addRow(QStringLiteral("De:"), first_);
  sheetsLayout->addRow(QStringLiteral("Al:"), last_);
  bottom->addWidget(sheets);
  QGroupBox* codeBox = group(0, QStringLiteral("Codigo del Libro"));
  code_ = text(803, 10);
  (new QVBoxLayout(codeBox))->addWidget(code_);
  bottom->addWidget(codeBox);
  first_->setInteger(choice_.first);
  showChoice();

  addPrinterButton(*this, ctx, buttonRow());
  buttonRow()->addWidget(button(761, QStringLiteral("Aceptar"), [this] { aceptar(); }));
  buttonRow()->addWidget(button(
      762, QStringLiteral("Salir"), [this] { close(); }, true));
}

void FolioDialog::showChoice() {
  last_->setInteger(choice_.last);
  code_->setValue(choice_.code);
}

FolioChoice FolioDialog::choice() const {
  FolioChoice c = choice_;
  c.book = book_->selected();
  c.first = static_cast<int>(first_->integer());
  c.last = static_cast<int>(last_->integer());
  c.code = code_->value();
  return c;
}

void FolioDialog::aceptar() {
  ctx_.session.Pub.Rsal = output_->selected();
  choice_ = choice();
  ReportContext ctx = ctx_;
  ctx.parent = this;
  printFolios(ctx, choice_);
}

void IMPOFI4(ReportContext& ctx) {
  const auto HMAE = openBookChart(ctx, "ImpOf4");
  if (!HMAE) return;
  FolioDialog dlg(ctx);
  dlg.exec();
}

void Q32OFI04(ReportContext& ctx) {
  if (!core::moduleEntry(ctx.session.Pub, ctx.msgs, core::RefusalTitle::KitDefault)) return;
  IMPOFI4(ctx);
}

}  // namespace qor::reports
