#include "reports/report_dialog.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QRadioButton>

#include "core/auth.h"
#include "core/text.h"
#include "platform/codepage.h"
#include "platform/xtext.h"
#include "ui/printer_report.h"

namespace qor::reports {

using platform::fromCp1252;

void OutputChoice::take(core::TPUBLICA& Pub) const {
  if (radios) Pub.Rsal = radios->selected();
  if (file) Pub.GARC = file->value();
}

OutputChoice addOutputChoice(ui::Dialog& dlg, core::TPUBLICA& Pub, QBoxLayout* into) {
  OutputChoice out;
  QGroupBox* kind = dlg.group(106, fromCp1252(core::W("Tipo Impresión")));
  auto* kindLayout = new QVBoxLayout(kind);
  out.radios = dlg.radios({{722, QStringLiteral(" Windows")},
                           {723, QStringLiteral(" D.O.S.")},
                           {724, "TXT"},
                           {725, "XLS"}},
                          Pub.Rsal, Qt::Horizontal);
  kindLayout->addWidget(out.radios);
  kindLayout->addWidget(dlg.label(755, fromCp1252(Pub.Siny)));
  kindLayout->addWidget(dlg.label(756, fromCp1252(Pub.Smat)));

  QGroupBox* file = dlg.group(110, QStringLiteral("Archivo"));
  auto* fileLayout = new QHBoxLayout(file);
  fileLayout->addWidget(dlg.label(754, fromCp1252(Pub.SArc)));
  out.file = dlg.text(705, kFileNameWidth);
  out.file->setValue(Pub.GARC);
  fileLayout->addWidget(out.file);
  into->addWidget(kind);
  into->addWidget(file);

  QWidget* self = &dlg;
  QObject::connect(out.radios, &ui::RadioGroup::changed, &dlg, [self, &Pub, r = out.radios] {
    Pub.Rsal = r->selected();
    VERSALI(self, Pub.Rsal);
  });
  VERSALI(self, Pub.Rsal);
  return out;
}

void addPrinterButton(ui::Dialog& dlg, ReportContext& ctx, QBoxLayout* into) {
  auto* b = dlg.bitmapButton(
      760, fromCp1252(ctx.session.Pub.Bprin), {}, QStringLiteral("Impresora"),
      [&ctx, w = &dlg] {
        ui::ReportPrinter local;
        (ctx.printer ? *ctx.printer : local).setup(w);
      },
      true, QSize(40, 40));
  into->addWidget(b);
}

std::unique_ptr<xbase::Table> openBookChart(ReportContext& ctx, const char* selector) {
  core::TPUBLICA& Pub = ctx.session.Pub;
  Pub.BtoImpr = selector;
  Pub.Gini = Pub.Gfin = std::string(10, ' ');
  Pub.Rsal = 1;
  auto HMAE = core::openTable(Pub, Pub.HMAE, ctx.msgs);
  if (!HMAE) return nullptr;
  HMAE->clearFilter();
  HMAE->goTop();
  return HMAE;
}

ListingDialog::ListingDialog(ReportContext& ctx, QWidget* VENTANA, xbase::Table& area,
                             int boundWidth, std::string selector, const QString& caption,
                             const RendererTable& renderers)
    : ui::Dialog(VENTANA, caption),
      ctx_(ctx),
      area_(area),
      selector_(std::move(selector)),
      renderers_(renderers) {
  core::TPUBLICA& Pub = ctx.session.Pub;
  Pub.Gini = Pub.Gfin = std::string(static_cast<size_t>(boundWidth), ' ');
  RFIL = 1;
  Pub.Rsal = 1;

  auto* top = new QHBoxLayout;
  body()->addLayout(top);
  QGroupBox* dateBox = group(4001, QStringLiteral("Fecha Reporte"));
  gfec_ = datePicker(701, Pub.Gfec);
  (new QVBoxLayout(dateBox))->addWidget(gfec_);
  top->addWidget(dateBox);

  QGroupBox* orderBox = group(124, QStringLiteral("Orden"));
  auto* orderLayout = new QVBoxLayout(orderBox);
  byCode_ = checkBox(730, fromCp1252(core::W("Código")), Pub.Rordcod);
  byName_ = checkBox(731, QStringLiteral("Nombre"), Pub.Rordnom);
  orderLayout->addWidget(byCode_);
  orderLayout->addWidget(byName_);
  top->addWidget(orderBox);
  connect(byCode_, &QCheckBox::toggled, this, [this](bool on) {
    ctx_.session.Pub.Rordcod = on;
    if (on) byName_->setChecked(false);
  });
  connect(byName_, &QCheckBox::toggled, this, [this](bool on) {
    ctx_.session.Pub.Rordnom = on;
    if (on) byCode_->setChecked(false);
  });

  QGroupBox* totalBox = group(109, QStringLiteral("Total "));
  QGroupBox* filterBox = group(108, QStringLiteral("Filtro"));
  auto* totalLayout = new QHBoxLayout(totalBox);
  auto* filterLayout = new QGridLayout(filterBox);
  // One choice across the two boxes.
  auto* all = ui::withId(new QRadioButton(this), 727);
  auto* range = ui::withId(new QRadioButton(this), 726);
  auto* rangeChoice = new QButtonGroup(this);
  rangeChoice->addButton(all, 1);
  rangeChoice->addButton(range, 2);
  totalLayout->addWidget(all);
  totalLayout->addWidget(label(753, fromCp1252(Pub.Stot)));
  gini_ = text(703, boundWidth);
  gfin_ = text(704, boundWidth);
  filterLayout->addWidget(range, 0, 0, 2, 1);
  filterLayout->addWidget(label(751, fromCp1252(Pub.Sini)), 0, 1);
  filterLayout->addWidget(gini_, 0, 2);
  filterLayout->addWidget(label(752, fromCp1252(Pub.Sfin)), 1, 1);
  filterLayout->addWidget(gfin_, 1, 2);
  body()->addWidget(totalBox);
  body()->addWidget(filterBox);
  connect(rangeChoice, &QButtonGroup::idClicked, this, [this](int which) {
    RFIL = which;
    RADIOFIL(this, RFIL);
  });
  all->setChecked(true);
  RADIOFIL(this, RFIL);

  auto* outputs = new QHBoxLayout;
  body()->addLayout(outputs);
  output_ = addOutputChoice(*this, Pub, outputs);

  addPrinterButton(*this, ctx, buttonRow());
  buttonRow()->addWidget(button(761, QStringLiteral("Aceptar"), [this] { aceptar(); }));
  buttonRow()->addWidget(button(
      762, QStringLiteral("Salir"), [this] { close(); }, true));
}

void ListingDialog::aceptar() {
  core::TPUBLICA& Pub = ctx_.session.Pub;
  output_.take(Pub);
  Pub.Gini = gini_->value();
  Pub.Gfin = gfin_->value();
  Pub.Gfec = gfec_->value();
  Pub.BtoImpr = selector_;
  AreaState keep(&area_);
  FILTROS(Pub, area_, RFIL, NOMORD);
  ReportContext ctx = ctx_;
  ctx.parent = this;
  IMPR01(ctx, &area_, renderers_);
}

namespace {

struct Listing {
  const char* opener;
  int boundWidth;
  const char* selector;
  const char* caption;
};
constexpr Listing kListings[] = {
    {"IMPPLA", 10, "ImpPla", "Impresión Catálogo de Cuentas"},
    {"IMPTER", 10, "ImpTer", "Impresión Catálogo de Terceros"},
    {"IMPCOS", 10, "ImpCos", "Impresión Catálogo de Costos"},
    {"IMPACE", 4, "ImpAce", "Impresión Catálogo de Actividades"},
    {"IMPCIU", 4, "ImpCiu", "Impresión Catálogo de Ciudades"},
    {"IMPGRU", 3, "ImpGru", "Impresión Catálogo de Grupos"},
    {"IMPPAG", 3, "ImpPag", "Impresión Catálogo Conceptos de Pago"},
};

}  // namespace

bool IMPLISTING(std::string_view opener, ReportContext& ctx, QWidget* VENTANA, xbase::Table& area,
                const RendererTable& renderers) {
  for (const Listing& l : kListings) {
    if (opener != l.opener) continue;
    ListingDialog dlg(ctx, VENTANA, area, l.boundWidth, l.selector, fromCp1252(core::W(l.caption)),
                      renderers);
    dlg.exec();
    return true;
  }
  return false;
}

}  // namespace qor::reports
