#include "catalogs/voucher_types_window.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

#include "catalogs/month_panel.h"
#include "catalogs/texts.h"
#include "core/auth.h"
#include "core/helpers.h"
#include "core/text.h"
#include "platform/xtext.h"

namespace qor::catalogs {

namespace {

constexpr const char* kMonths[12] = {"Enero",      "Febrero", "Marzo",     "Abril",
                                     "Mayo",       "Junio",   "Julio",     "Agosto",
                                     "Septiembre", "Octubre", "Noviembre", "Diciembre"};

// A group box of labels (ids first ... first+11, then the sum), one per month.
std::array<QLabel*, 13> monthLabels(ui::Dialog& d, QGridLayout* grid, int column, int first,
                                    const char* title) {
  std::array<QLabel*, 13> labels{};
  auto* box = new QGroupBox(u(title), &d);
  auto* inner = new QVBoxLayout(box);
  for (int i = 0; i < 12; ++i) {
    labels[std::size_t(i)] = d.label(first + i, QString());
    labels[std::size_t(i)]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    inner->addWidget(labels[std::size_t(i)]);
  }
  grid->addWidget(box, 0, column);
  auto* total = new QGroupBox(u("Totales"), &d);
  auto* totalRow = new QVBoxLayout(total);
  labels[12] = d.label(first + 12, QString());
  labels[12]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  totalRow->addWidget(labels[12]);
  grid->addWidget(total, 1, column);
  return labels;
}

}  // namespace

// ---- edit dialog

VoucherTypeDialog::VoucherTypeDialog(xbase::Table& HCPD, core::TPUBLICA& Pub, Mode mode,
                                     const VoucherType& start, std::uint32_t recno, QWidget* owner,
                                     ui::Messages& msgs)
    : ui::Dialog(owner, u(mode == Mode::Create ? "Crear Comprobante de Diario"
                                               : "Modificar Comprobante de Diario")),
      HCPD_(HCPD),
      Pub_(Pub),
      mode_(mode),
      recno_(recno),
      titleFixed_(mode == Mode::Modify && fixedTitle(start.code)),
      msgs_(msgs) {
  code_ = text(115, 2);
  code_->setValue(start.code);
  title_ = text(116, kTypeTitleWidth);
  title_->setValue(start.title);
  concepto_ = text(113, kTypeConceptWidth);
  concepto_->setValue(start.concepto);
  form()->addRow(u("Comprobante Diario No."), code_);
  form()->addRow(u("Titulo:"), title_);
  form()->addRow(u("Concepto:"), concepto_);
  consecutive_ = checkBox(117, u("Activar Consecutivo"), start.consecutive);
  verify_ = checkBox(118, u("Activar Cruce Documentos Captura de Datos"), start.verify);
  prefix_ = checkBox(119, u("Activar Prefijo"), start.prefix);
  for (QCheckBox* box : {consecutive_, verify_, prefix_}) form()->addRow(QString(), box);
  if (mode == Mode::Modify) {
    code_->setEnabled(false);
    title_->setEnabled(!titleFixed_);
  }
  QPushButton* ok = button(111, u("Aceptar"), [this] { GRABA(); });
  ok->setStatusTip(u("Grabar Datos"));
  buttonRow()->addWidget(ok);
  QPushButton* out = button(
      112, u("Salir"), [this] { reject(); }, true);
  out->setStatusTip(q(Pub.Vcerr));
  buttonRow()->addWidget(out);
}

VoucherType VoucherTypeDialog::typed() const {
  VoucherType v;
  v.code = code_->value();
  v.title = title_->value();
  v.concepto = concepto_->value();
  v.consecutive = consecutive_->isChecked();
  v.verify = verify_->isChecked();
  v.prefix = prefix_->isChecked();
  return v;
}

void VoucherTypeDialog::GRABA() {
  if (mode_ == Mode::Modify) {
    modifyType(HCPD_, Pub_, typed(), recno_, titleFixed_, msgs_);
    done(Accepted);
    return;
  }
  const TypeOutcome r = createType(HCPD_, Pub_, typed(), msgs_);
  if (r.result == Outcome::Written) {
    code_->setValue("");
    title_->setValue("");
    concepto_->setValue("");
  }
  (r.focus == TypeInput::Title ? title_ : code_)->setFocus();
  update();
}

// ---- window

VoucherTypesWindow::VoucherTypesWindow(xbase::Table& HCPD, core::TPUBLICA& Pub, Rights rights,
                                       QWidget* owner, ui::Messages& msgs, TypeMonthViewer viewer)
    : ui::Dialog(owner, u("Comprobantes de Diario")),
      HCPD_(HCPD),
      Pub_(Pub),
      rights_(std::move(rights)),
      msgs_(msgs),
      viewer_(std::move(viewer)) {
  auto* top = new QHBoxLayout;
  body()->addLayout(top);

  auto* left = new QVBoxLayout;
  top->addLayout(left);
  browse_ = ui::Dialog::browse(
      110, HCPD,
      {ui::Column(u("Cód"), 30, [](const xbase::Table& t) { return t.getString("HCCODIGO"); }),
       ui::Column(u("Nombre"), 280,
                  [](const xbase::Table& t) { return t.getString("HCNOMBRE"); })});
  left->addWidget(browse_);
  browse_->setMinimumWidth(30 + 280 + 40);  // both columns with the scroll bar
  auto* records = new QHBoxLayout;
  left->addLayout(records);
  records->addWidget(label(20, QString()));
  records->addWidget(label(21, QString()));
  auto* last = new QGroupBox(u("Ultimo Dcto"), this);
  auto* lastRows = new QVBoxLayout(last);
  lastDocument_ = label(27, QString());
  lastDate_ = label(28, QString());
  lastRows->addWidget(lastDocument_);
  lastRows->addWidget(lastDate_);
  left->addWidget(last);
  consecutive_ = checkBox(24, u("Activar Consecutivo"));
  prefix_ = checkBox(25, u("Activar Prefijo"));
  verify_ = checkBox(26, u("Verificar Dcto Existente"));
  const std::pair<QCheckBox*, const char*> flags[] = {
      {consecutive_, "HCCONSEC"}, {prefix_, "HCPREFIJ"}, {verify_, "HCVERIFI"}};
  for (const auto& [box, field] : flags) {
    left->addWidget(box);
    box->setEnabled(rights_.modify == "A");
    connect(box, &QCheckBox::clicked, this, [this, box, field] { flagChanged(box, field); });
  }

  auto* panels = new QGridLayout;
  top->addLayout(panels);
  counts_ = monthLabels(*this, panels, 0, 322, "Registros");
  balances_ = monthLabels(*this, panels, 1, 345, "Cuadre");
  auto* months = new QGroupBox(u("Mes"), this);
  auto* monthRows = new QVBoxLayout(months);
  for (int m = 1; m <= 12; ++m) {
    QPushButton* b = button(479 + m, u(kMonths[m - 1]), [this, m] {
      if (!viewer_ || HCPD_.eof()) return;
      viewer_(core::twoDigits(m), HCPD_.getString("HCCODIGO"), this);
    });
    monthRows->addWidget(b);
  }
  panels->addWidget(months, 0, 2);

  standardButtons(*this, Pub, "Eliminar",
                  {[this] { CRECOM(); }, [this] { MODCOM(); }, [this] { BORCOM(); }, {}});

  followRecords(*this, Pub, browse_);
  browse_->onRowChange([this] {
    core::REGISTROSshow(Pub_, HCPD_);
    showType();
  });
  showType();
  widenColumns(browse_);
}

void VoucherTypesWindow::showType() {
  const TypePanel p = HCPD_.eof() ? emptyPanel(Pub_) : typePanel(HCPD_, Pub_);
  consecutive_->setChecked(p.consecutive);
  prefix_->setChecked(p.prefix);
  verify_->setChecked(p.verify);
  for (std::size_t i = 0; i < 12; ++i) {
    counts_[i]->setText(q(p.counts[i]));
    balances_[i]->setText(q(p.balances[i]));
  }
  counts_[12]->setText(q(p.countSum));
  balances_[12]->setText(q(p.balanceSum));
  lastDocument_->setText(q(p.lastDocument));
  lastDate_->setText(q(p.lastDate));
}

void VoucherTypesWindow::flagChanged(QCheckBox* box, const char* field) {
  if (storeFlag(HCPD_, field, box->isChecked())) return;
  if (!HCPD_.eof()) tellBusy(Pub_, msgs_);
  showType();  // the stored value again
}

void VoucherTypesWindow::CRECOM() {
  if (!core::mayRun(Pub_, rights_.create, msgs_)) return;
  const std::uint32_t recno = HCPD_.recno();
  VoucherType blank;
  blank.code = std::string(2, ' ');
  blank.title = std::string(kTypeTitleWidth, ' ');
  blank.concepto = std::string(kTypeConceptWidth, ' ');
  VoucherTypeDialog dialog(HCPD_, Pub_, Mode::Create, blank, 0, this, msgs_);
  dialog.exec();
  HCPD_.setOrder(1);
  HCPD_.go(recno);
  browse_->refresh();
  showType();
  browse_->setFocus();
}

void VoucherTypesWindow::MODCOM() {
  if (!core::mayRun(Pub_, rights_.modify, msgs_)) return;
  if (HCPD_.eof()) return;
  const std::uint32_t recno = HCPD_.recno();
  VoucherTypeDialog dialog(HCPD_, Pub_, Mode::Modify, loadType(HCPD_), recno, this, msgs_);
  dialog.exec();
  HCPD_.go(recno);
  browse_->refresh();
  showType();
  browse_->setFocus();
}

void VoucherTypesWindow::BORCOM() {
  if (!core::mayRun(Pub_, rights_.remove, msgs_)) return;
  const std::uint32_t recno = HCPD_.recno();
  if (removeType(HCPD_, Pub_, msgs_) == TypeDeletion::Deleted)
    HCPD_.goTop();
  else
    HCPD_.go(recno);
  browse_->refresh();
  core::REGISTROSshow(Pub_, HCPD_);
  showType();
  browse_->setFocus();
}

TypeMonthViewer typeViewer(core::Session& s, ui::Messages& msgs) {
  return [&s, &msgs](const std::string& CMES, const std::string& GCOMP, QWidget* window) {
    s.Pub.CMes = CMES;
    auto* w = qobject_cast<VoucherTypesWindow*>(window);
    CPDMOV(s, GCOMP, window, msgs, w ? w->browse() : nullptr);
  };
}

void Q32COMP0(core::Session& s, QWidget* owner, ui::Messages& msgs, const TypeMonthViewer& viewer) {
  core::TPUBLICA& Pub = s.Pub;
  auto start = startModule(Pub, msgs, {Pub.HCPD});
  if (!start) return;
  xbase::Table& HCPD = (*start)[0];
  HCPD.setOrder(1);
  VoucherTypesWindow window(HCPD, Pub, start->rights, owner, msgs, viewer);
  window.exec();
}

}  // namespace qor::catalogs
