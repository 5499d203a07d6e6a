#include "catalogs/cost_centres_window.h"

#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>

#include "catalogs/texts.h"
#include "core/auth.h"
#include "core/helpers.h"
#include "core/line_rows.h"
#include "core/text.h"
#include "platform/xtext.h"
#include "ui/colors.h"

namespace qor::catalogs {

using xbase::Table;

namespace {

void after(ui::Browse* browse, QWidget* owner) {
  if (browse) browse->refresh();
  if (owner) owner->activateWindow();
  if (browse) browse->setFocus();
}

void runModify(core::TPUBLICA& Pub, QWidget* owner, ui::Messages& msgs, Table& HCTO,
               ui::Browse* browse) {
  if (HCTO.eof() || !isCentreRow(HCTO)) return;
  CentreDialog d(HCTO, Pub, CentreDialog::Mode::Modify, owner, msgs);
  d.exec();
  after(browse, owner);
}

void runCreate(core::TPUBLICA& Pub, QWidget* owner, ui::Messages& msgs, Table& HCTO,
               ui::Browse* browse, CentreDialog::Mode mode) {
  const std::uint32_t recno = HCTO.recno();
  CentreDialog d(HCTO, Pub, mode, owner, msgs);
  d.exec();
  HCTO.go(recno);
  after(browse, owner);
}

}  // namespace

Rights centreRights(core::Session& s, ui::Messages& msgs) {
  core::TPUBLICA& Pub = s.Pub;
  const std::string menu = Pub.CtrMenu;
  const std::string flags[] = {Pub.Entra,  Pub.EnCrea, Pub.EnModi,
                               Pub.EnBorr, Pub.EnImpr, Pub.EnCamb};
  Pub.CtrMenu = "10515";
  Rights r;
  if (core::AUTO(Pub, msgs) && Pub.Entra == "A") r = rightsOf(Pub);
  Pub.CtrMenu = menu;
  Pub.Entra = flags[0];
  Pub.EnCrea = flags[1];
  Pub.EnModi = flags[2];
  Pub.EnBorr = flags[3];
  Pub.EnImpr = flags[4];
  Pub.EnCamb = flags[5];
  return r;
}

void MODCOS(core::Session& s, QWidget* owner, ui::Messages& msgs, Table& HCTO, ui::Browse* browse) {
  if (!core::mayRun(s.Pub, centreRights(s, msgs).modify, msgs)) return;
  runModify(s.Pub, owner, msgs, HCTO, browse);
}

void CRESUB(core::Session& s, QWidget* owner, ui::Messages& msgs, Table& HCTO, ui::Browse* browse) {
  if (!core::mayRun(s.Pub, centreRights(s, msgs).create, msgs)) return;
  runCreate(s.Pub, owner, msgs, HCTO, browse, CentreDialog::Mode::SubCentre);
}

// ---- OBCATA22

CentreDialog::CentreDialog(Table& HCTO, core::TPUBLICA& Pub, Mode mode, QWidget* owner,
                           ui::Messages& msgs)
    : ui::Dialog(owner, u(mode == Mode::Centre      ? "Crear Centro de Costo"
                          : mode == Mode::SubCentre ? "Crear Sub-Costo"
                                                    : "Modificar")),
      HCTO_(HCTO),
      Pub_(Pub),
      mode_(mode),
      msgs_(msgs) {
  code_ = text(111, mode == Mode::Centre ? 2 : 4);
  name_ = text(116, 40);
  sub_ = checkBox(112, u("  Activar Sub-Costo"));
  form()->addRow(u("Codigo:"), code_);
  form()->addRow(u("Nombre:"), name_);
  form()->addRow(QString(), sub_);
  QPushButton* ok = button(56, u("Aceptar"), [this] { accept(); });
  ok->setStatusTip(u("Grabar Datos"));
  QPushButton* out = button(
      55, u("Salir"), [this] { reject(); }, true);
  out->setStatusTip(q(Pub.Vcerr));
  buttonRow()->addWidget(ok);
  buttonRow()->addWidget(out);
  if (mode == Mode::Modify) {
    recno_ = HCTO.recno();
    code_->setValue(platform::AllTrim(HCTO.getString("HSCODIGO")));
    code_->setEnabled(false);
    name_->setValue(HCTO.getString("HSCUENTA"));
    sub_->setChecked(HCTO.getString("HSN").starts_with("S"));
    sub_->setEnabled(false);
  } else if (mode == Mode::SubCentre) {
    sub_->setEnabled(false);
    if (!HCTO.eof()) prefix_ = HCTO.getString("HSCODIGO").substr(0, 2);
    code_->setValue(prefix_);
    code_->installEventFilter(this);
  }
}

void CentreDialog::showEvent(QShowEvent* e) {
  ui::Dialog::showEvent(e);
  (mode_ == Mode::Modify ? name_ : code_)->setFocus();
}

bool CentreDialog::eventFilter(QObject* o, QEvent* e) {
  // The field selects its text on focus, in a timer queued after this filter has run: the
  // cursor goes after the centre's code once that has happened, so the typing goes on there.
  if (o == code_ && e->type() == QEvent::FocusIn && !prefix_.empty())
    QTimer::singleShot(0, code_, [this] {
      QTimer::singleShot(0, code_, [this] {
        if (code_->value().substr(0, prefix_.size()) != prefix_) return;
        code_->deselect();
        code_->setCursorPosition(int(prefix_.size()));
      });
    });
  return ui::Dialog::eventFilter(o, e);
}

void CentreDialog::accept() {
  if (mode_ == Mode::Modify) {
    if (GRABAMODC(HCTO_, Pub_, recno_, name_->value(), msgs_))
      ui::Dialog::accept();
    else
      name_->setFocus();
    return;
  }
  const CentreResult r =
      GRACOS(HCTO_, Pub_, code_->value(), name_->value(), sub_->isChecked(), msgs_);
  if (r.written) {
    // Ready for the next code.
    code_->setValue(prefix_);
    name_->setValue("");
    sub_->setChecked(false);
  }
  (r.focus == CentreField::Name ? name_ : code_)->setFocus();
}

// ---- OBCATA21

CostCentreWindow::CostCentreWindow(core::Session& s, Table& HCTO, Rights rights, QWidget* owner,
                                   ui::Messages& msgs, Listing listing)
    : ui::Dialog(owner, u("Catálogo de Centros de Costos")),
      s_(s),
      HCTO_(HCTO),
      rights_(std::move(rights)),
      msgs_(msgs),
      listing_(std::move(listing)) {
  core::TPUBLICA& Pub = s.Pub;
  // The month viewer selects the cost-centre table again by this value when it closes.
  Pub.BtoCrea = "CreCos";
  const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
  std::vector<ui::Column> columns;
  columns.emplace_back(u("Código"), 80, [](const Table& t) { return centreCodeText(t); });
  columns.emplace_back(u("Cuenta"), 320, [](const Table& t) { return t.getString("HSCUENTA"); });
  columns.emplace_back(
      u("Nit/Cédula"), 80,
      [](const Table& t) { return core::padRight(t.getString("HSCODIGO"), 29).substr(14, 15); },
      right);
  // Centre and sub-centre rows in blue: the Windows value 16711680 is BGR.
  const QColor blue = ui::winColour(16711680);
  const QColor clr1 = ui::winColour(Pub.CLR_1), clr2 = ui::winColour(Pub.CLR_2);
  for (ui::Column& c : columns) {
    c.foreground = [blue](const Table& t, std::uint32_t) {
      return isCentreRow(t) ? blue : QColor(Qt::black);
    };
    c.background = [clr1, clr2](const Table& t, std::uint32_t) {
      return isPartyRow(t) ? clr2 : clr1;
    };
  }
  browse_ = ui::Dialog::browse(110, HCTO, std::move(columns));

  auto* main = new QHBoxLayout;
  body()->addLayout(main);
  auto* left = new QVBoxLayout;
  main->addLayout(left, 1);
  left->addWidget(browse_);

  auto* tools = new QHBoxLayout;
  left->addLayout(tools);
  tools->addWidget(label(20, QString()));
  tools->addWidget(label(21, QString()));
  QGroupBox* levelBox = group(0, u("Nivel"));
  auto* levelLayout = new QHBoxLayout(levelBox);
  level_ = label(622, QString());
  levelLayout->addWidget(level_);
  tools->addWidget(levelBox);
  tools->addWidget(new QLabel(u("Buscar:"), this));
  tools->addWidget(searchField(*this, browse_, 20));

  core::HMAEINI(s.Bas);
  panel_ = MonthPanel::HCTOVER(*this, s, browse_, msgs);
  main->addWidget(panel_->widget());

  standardButtons(
      *this, Pub, "Borrar",
      {[this] { create(); }, [this] { modify(); }, [this] { erase(); }, [this] { print(); }},
      Pub.Vimpr);
  onKey(QKeySequence(Qt::Key_F7), [this] { clean(); });

  browse_->onEnter([this] { modify(); });
  browse_->onDoubleClick([this] { modify(); });
  browse_->onRightClick([this](QPoint) { createSub(); });
  followRecords(*this, Pub, browse_);
  browse_->onRowChange([this] { rowChanged(); });
  rowChanged();
  widenColumns(browse_);
}

void CostCentreWindow::rowChanged() {
  core::REGISTROSshow(s_.Pub, HCTO_);
  panel_->fill();
  if (!HCTO_.eof())
    if (std::optional<std::string> text = VERNIVC(HCTO_)) level_->setText(q(*text));
}

void CostCentreWindow::create() {
  if (!core::mayRun(s_.Pub, rights_.create, msgs_)) return;
  runCreate(s_.Pub, this, msgs_, HCTO_, browse_, CentreDialog::Mode::Centre);
  rowChanged();
}

void CostCentreWindow::createSub() {
  if (HCTO_.eof() || HCTO_.getString("HSCLASES") != "CA  " ||
      !HCTO_.getString("HSN").starts_with("S"))
    return;
  if (!core::mayRun(s_.Pub, rights_.create, msgs_)) return;
  runCreate(s_.Pub, this, msgs_, HCTO_, browse_, CentreDialog::Mode::SubCentre);
  rowChanged();
}

void CostCentreWindow::modify() {
  if (!core::mayRun(s_.Pub, rights_.modify, msgs_)) return;
  runModify(s_.Pub, this, msgs_, HCTO_, browse_);
  rowChanged();
}

void CostCentreWindow::erase() {
  if (!core::mayRun(s_.Pub, rights_.remove, msgs_)) return;
  BORCOS(HCTO_, s_.Pub, msgs_);
  HCTO_.goTop();
  browse_->refresh();
  browse_->setFocus();
  rowChanged();
}

void CostCentreWindow::clean() {
  if (!core::mayRun(s_.Pub, rights_.remove, msgs_)) return;
  BASURAC(HCTO_, s_.Pub, msgs_);
  HCTO_.goTop();
  browse_->refresh();
  rowChanged();
}

void CostCentreWindow::print() {
  if (!core::mayRun(s_.Pub, rights_.print, msgs_)) return;
  if (listing_) listing_("IMPCOS", this, HCTO_);
}

void Q32CATA2(core::Session& s, QWidget* owner, ui::Messages& msgs, const Listing& listing) {
  core::TPUBLICA& Pub = s.Pub;
  auto start = startModule(Pub, msgs, {Pub.HCTO});
  if (!start) return;
  Table& HCTO = (*start)[0];
  HCTO.setOrder(1);
  HCTO.setFilter([](const Table& t) { return !t.getString("HSB").starts_with("O"); });
  HCTO.goTop();
  CostCentreWindow window(s, HCTO, start->rights, owner, msgs, listing);
  window.exec();
}

}  // namespace qor::catalogs
