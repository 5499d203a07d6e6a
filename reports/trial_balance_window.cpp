#include "reports/trial_balance_window.h"

#include <QGroupBox>
#include <QLabel>

#include "core/auth.h"
#include "core/text.h"
#include "platform/codepage.h"
#include "platform/paths.h"
#include "platform/xtext.h"
#include "reports/trial_balance_output.h"

namespace qor::reports {

using platform::fromCp1252;

bool printTrialBalance(ReportContext& ctx, const BalanceChoice& choice) {
  core::TPUBLICA& Pub = ctx.session.Pub;
  // The chart is read by file name; a chart held elsewhere is said here, as every open does.
  const auto HMAE = core::openTable(Pub, Pub.HMAE, ctx.msgs);
  if (!HMAE) return false;
  ScratchResult scratch = createScratch(ctx.currentFolder, Pub);
  if (!scratch.tables) {
    ctx.msgs.info(fromCp1252(Pub.MERROR), QString::fromStdString(scratch.heldName));
    return false;
  }
  const TrialBalance tb = PROCBAL01(*scratch.tables, HMAE->path(), Pub, ctx.session.Bas, choice);
  const RendererTable renderers = {
      {"ImpBa1", {[&] { IMPWINBA1(ctx, tb, choice); }, [&] { IMPDOSBA1(ctx, tb, choice); }}}};
  Pub.BtoImpr = "ImpBa1";
  IMPR01(ctx, nullptr, renderers);
  return true;
}

BalanceDialog::BalanceDialog(ReportContext& ctx)
    : ui::Dialog(ctx.parent, QStringLiteral("Reporte Balance de Prueba")), ctx_(ctx) {
  core::TPUBLICA& Pub = ctx.session.Pub;
  auto* outputs = new QHBoxLayout;
  body()->addLayout(outputs);
  output_ = addOutputChoice(*this, Pub, outputs);

  auto* middle = new QHBoxLayout;
  body()->addLayout(middle);
  QGroupBox* levelBox = group(0, QStringLiteral("Balance por:"));
  level_ = radios({{801, QStringLiteral("Grupos")},
                   {802, QStringLiteral("Cuentas")},
                   {803, QStringLiteral("Subcuentas")},
                   {804, QStringLiteral("Nivel Auxiliar 1")},
                   {805, QStringLiteral("Nivel Auxiliar 2")},
                   {806, QStringLiteral("Con Terceros")}},
                  1);
  (new QVBoxLayout(levelBox))->addWidget(level_);
  middle->addWidget(levelBox);

  QGroupBox* codes = group(0, fromCp1252(core::W("Filtrar Códigos:")));
  auto* codesLayout = new QFormLayout(codes);
  const BalanceChoice defaults;
  lower_ = text(820, 10, QStringLiteral("9999999999"));
  upper_ = text(821, 10, QStringLiteral("9999999999"));
  lower_->setValue(defaults.lower);
  upper_->setValue(defaults.upper);
  codesLayout->addRow(QStringLiteral("De:"), lower_);
  codesLayout->addRow(QStringLiteral("Al:"), upper_);
  middle->addWidget(codes);

  addPrinterButton(*this, ctx, buttonRow());
  buttonRow()->addWidget(bitmapButton(
      761, fromCp1252(Pub.Bacep), QStringLiteral("Aceptar"), {}, [this] { aceptar(); }, false,
      QSize(40, 40)));
  buttonRow()->addWidget(bitmapButton(
      762, fromCp1252(Pub.Bsali), QStringLiteral("Salir"), {}, [this] { close(); }, true,
      QSize(40, 40)));
}

BalanceChoice BalanceDialog::choice() const {
  return BalanceChoice{level_->selected(), lower_->value(), upper_->value()};
}

void BalanceDialog::aceptar() {
  output_.take(ctx_.session.Pub);
  ReportContext ctx = ctx_;
  ctx.parent = this;
  printTrialBalance(ctx, choice());
}

void IMPBAL1(ReportContext& ctx) {
  const auto HMAE = bookDialogDefaults(ctx, "ImpBa1");
  if (!HMAE) return;
  BalanceDialog dlg(ctx);
  dlg.exec();
}

void Q32BAL01(ReportContext& ctx) {
  // The reports title this refusal with the kit's default, not Pub:MENTRD.
  if (!core::moduleEntry(ctx.session.Pub, ctx.msgs, core::RefusalTitle::KitDefault)) return;
  IMPBAL1(ctx);
}

}  // namespace qor::reports
