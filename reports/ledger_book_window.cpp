#include "reports/ledger_book_window.h"

#include "core/auth.h"
#include "platform/codepage.h"
#include "reports/ledger_book_output.h"

namespace qor::reports {

using platform::fromCp1252;

bool printLedgerBook(ReportContext& ctx) {
  core::TPUBLICA& Pub = ctx.session.Pub;
  // The chart is read by file name; a chart held elsewhere is said here, as every open does.
  const auto HMAE = core::openTable(Pub, Pub.HMAE, ctx.msgs);
  if (!HMAE) return false;
  BookScratchResult scratch = createBookScratch(ctx.currentFolder, Pub, ledgerStructure(),
                                                {{"HRCOD", "HMCODIGO", "", false, false}});
  if (!scratch.tables) {
    ctx.msgs.info(fromCp1252(Pub.MERROR), QString::fromStdString(scratch.heldName));
    return false;
  }
  const LedgerBook book = PROCOFI01(*scratch.tables, HMAE->path(), Pub, ctx.session.Bas);
  const RendererTable renderers = {
      {"ImpOf1", {[&] { IMPWINOF1(ctx, book); }, [&] { IMPDOSOF1(ctx, book); }}}};
  Pub.BtoImpr = "ImpOf1";
  IMPR01(ctx, nullptr, renderers);
  return true;
}

BookDialog::BookDialog(ReportContext& ctx, const QString& title,
                       std::function<bool(ReportContext&)> print)
    : ui::Dialog(ctx.parent, title), ctx_(ctx), print_(std::move(print)) {
  auto* outputs = new QHBoxLayout;
  body()->addLayout(outputs);
  output_ = addOutputChoice(*this, ctx.session.Pub, outputs);
  addPrinterButton(*this, ctx, buttonRow());
  buttonRow()->addWidget(button(761, QStringLiteral("Aceptar"), [this] { aceptar(); }));
  buttonRow()->addWidget(button(
      762, QStringLiteral("Salir"), [this] { close(); }, true));
}

void BookDialog::aceptar() {
  output_.take(ctx_.session.Pub);
  ReportContext ctx = ctx_;
  ctx.parent = this;
  print_(ctx);
}

void openBookDialog(ReportContext& ctx, const char* selector, const QString& title,
                    std::function<bool(ReportContext&)> print) {
  const auto HMAE = openBookChart(ctx, selector);
  if (!HMAE) return;
  BookDialog dlg(ctx, title, std::move(print));
  dlg.exec();
}

void IMPOFI1(ReportContext& ctx) {
  openBookDialog(ctx, "ImpOf1", QStringLiteral("Reporte Libro Mayor"), printLedgerBook);
}

void Q32OFI01(ReportContext& ctx) {
  // The reports title this refusal with the kit's default, not Pub:MENTRD.
  if (!core::moduleEntry(ctx.session.Pub, ctx.msgs, core::RefusalTitle::KitDefault)) return;
  IMPOFI1(ctx);
}

}  // namespace qor::reports
