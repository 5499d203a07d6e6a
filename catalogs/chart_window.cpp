#include "catalogs/chart_window.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <tuple>

#include "catalogs/chart_template_window.h"
#include "catalogs/texts.h"
#include "core/auth.h"
#include "core/chart.h"
#include "core/helpers.h"
#include "core/text.h"

namespace qor::catalogs {

using xbase::Table;

namespace {

bool ticked(char flag) {
  return flag == 'S';
}

// MODPLA1 (OBCATA04).
class ModifyDialog : public ui::Dialog {
 public:
  ModifyDialog(core::Session& s, Table& HMAE, const ChartEdit& e, QWidget* owner,
               ui::Messages& msgs)
      : ui::Dialog(owner, u("Modificar Catalogo de Cuentas")),
        s_(s),
        HMAE_(HMAE),
        e_(e),
        msgs_(msgs) {
    ui::Field* code = text(113, core::kLineCodeWidth);
    code->setValue(e.code);
    code->setEnabled(false);
    name_ = text(114, 35, {}, [this] { return PASNO(s_.Pub, name_->value(), msgs_); });
    name_->setValue(e.name);
    centre_ = checkBox(115, u(" Centro de Costos"), ticked(e.HMC));
    auto* aux = checkBox(116, u("Auxiliar"), ticked(e.HMN));
    auto* sub = checkBox(117, u("Sub-Auxiliar"), ticked(e.HMX));
    third_ = checkBox(118, u("Mostrar Tercero"), ticked(e.HMD));
    form()->addRow(u("Código:"), code);
    form()->addRow(u("Nombre:"), name_);
    for (QCheckBox* box : {centre_, aux, sub, third_}) {
      box->setEnabled(false);
      form()->addRow(QString(), box);
    }
    name_->setEnabled(e.cls == "CU" || e.cls == "SU" || e.cls == "AA" || e.cls == "AB");
    centre_->setEnabled(centreBoxEnabled(e));
    third_->setEnabled(thirdPartyBoxEnabled(e));
    QPushButton* ok = button(111, u("Aceptar"), [this] { accept_(); });
    ok->setStatusTip(u("Grabar Datos"));
    buttonRow()->addWidget(ok);
    buttonRow()->addWidget(button(
        112, u("Salir"), [this] { reject(); }, true));
    name_->setFocus();
  }

 private:
  void accept_() {
    const Outcome o = saveModify(HMAE_, s_.Pub, s_.Bas, e_, name_->value(), centre_->isChecked(),
                                 third_->isChecked(), msgs_);
    if (o != Outcome::Busy) accept();
  }

  core::Session& s_;
  Table& HMAE_;
  const ChartEdit& e_;
  ui::Messages& msgs_;
  ui::Field* name_ = nullptr;
  QCheckBox* centre_ = nullptr;
  QCheckBox* third_ = nullptr;
};

// CREAUX1 (OBCATA05): stays open for the next entry.
class CreateAuxDialog : public ui::Dialog {
 public:
  CreateAuxDialog(core::Session& s, Table& HMAE, const ChartEdit& e, QWidget* owner,
                  ui::Messages& msgs)
      : ui::Dialog(owner, u(e.cls == "SU" ? "Crear Nivel Auxiliar" : "Crear Nivel Sub-Auxiliar")),
        s_(s),
        HMAE_(HMAE),
        msgs_(msgs),
        parent_(e.code) {
    const bool underSub = e.cls == "SU";
    QLabel* of = label(121, u(underSub ? "Sub-Cuenta:" : "Auxiliar:"));
    of->setEnabled(false);
    QLabel* what = label(122, u(underSub ? "Nivel Auxiliar" : "Nivel Sub-Auxiliar"));
    // The parent is the clicked row: shown, never typed.
    ui::Field* parent = text(124, 10);
    parent->setValue(e.code);
    parent->setReadOnly(true);
    parent->setFocusPolicy(Qt::NoFocus);
    part_ = text(125, 2);
    name_ = text(126, 40);
    sub_ = checkBox(127, u("Activar Nivel Sub-Auxiliar"), underSub && ticked(e.HMX));
    sub_->setEnabled(underSub);
    form()->addRow(of, parent);
    form()->addRow(what, part_);
    form()->addRow(u("Nombre:"), name_);
    form()->addRow(QString(), sub_);
    QPushButton* ok = button(119, u("Aceptar"), [this] { GRAAUX_(); });
    ok->setStatusTip(u("Grabar Datos"));
    buttonRow()->addWidget(ok);
    buttonRow()->addWidget(button(
        120, u("Salir"), [this] { reject(); }, true));
    part_->setFocus();
  }

 private:
  void GRAAUX_() {
    int focus = 125;
    const Outcome o = GRAAUX(HMAE_, s_.Pub, parent_, part_->value(), name_->value(),
                             sub_->isEnabled() && sub_->isChecked(), focus, msgs_);
    if (o == Outcome::Written) {
      name_->setValue("");
      part_->setValue("");
      sub_->setChecked(false);
    }
    (focus == 126 ? name_ : part_)->setFocus();
  }

  core::Session& s_;
  Table& HMAE_;
  ui::Messages& msgs_;
  std::string parent_;
  ui::Field* part_ = nullptr;
  ui::Field* name_ = nullptr;
  QCheckBox* sub_ = nullptr;
};

ui::Column chartColumn(const char* title, int width, ui::Column::Value value,
                       Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter) {
  ui::Column c(u(title), width, std::move(value), align);
  c.foreground = [](const Table& t, std::uint32_t) {
    return t.getString("HMCLASES") == "CL" ? QColor(0, 0, 255) : QColor(0, 0, 0);
  };
  return c;
}

}  // namespace

ChartWindow::ChartWindow(core::Session& s, Table& HMAE, Rights rights, QWidget* owner,
                         ui::Messages& msgs, Listing listing)
    : ui::Dialog(owner, u("Catálogo de Cuentas...F2=Crear...F3=Modificar...F5=Borrar...F7=Limpiar "
                          "Tercero...")),
      s_(s),
      HMAE_(HMAE),
      rights_(std::move(rights)),
      msgs_(msgs),
      listing_(std::move(listing)) {
  core::TPUBLICA& Pub = s.Pub;
  core::HMAEINI(s.Bas);
  std::vector<ui::Column> columns;
  columns.push_back(chartColumn("Código", 80, [](const Table& t) {
    return core::shownCode(t.getString("HMCODIGO"), t.getString("HMCLASES"));
  }));
  columns.push_back(
      chartColumn("Cuenta", 320, [](const Table& t) { return t.getString("HMCUENTA"); }));
  columns.push_back(chartColumn(
      "Nit/Cédula   ", 80,
      [](const Table& t) {
        return core::isThirdPartyClass(t.getString("HMCLASES"))
                   ? core::nitPart(t.getString("HMCODIGO"))
                   : std::string();
      },
      Qt::AlignRight | Qt::AlignVCenter));
  columns.push_back(chartColumn("C.CTOS", 48, [](const Table& t) {
    return t.getString("HMC") == "S" ? std::string("  Si ") : std::string();
  }));
  columns.push_back(chartColumn("A x I", 48, [](const Table& t) {
    return t.getString("HMI") == "S" ? std::string(" Si ") : std::string();
  }));
  browse_ = ui::Dialog::browse(110, HMAE, std::move(columns));
  const QColor even = ui::winColour(Pub.CLR_1), odd = ui::winColour(Pub.CLR_2);
  browse_->setRowColour([even, odd](const Table& t, std::uint32_t) {
    return core::isThirdPartyClass(t.getString("HMCLASES")) ? odd : even;
  });

  auto* top = new QHBoxLayout;
  body()->addLayout(top);
  top->addWidget(browse_, 1);
  level_ = label(622, QString(), ui::winColour(Pub.CAZUL), ui::winColour(Pub.CAZUC));
  level_->setMinimumWidth(170);
  level_->setAlignment(Qt::AlignCenter);
  top->addWidget(level_);

  auto* tools = new QHBoxLayout;
  body()->addLayout(tools);
  tools->addWidget(label(20, QString()));
  tools->addWidget(label(21, QString()));
  tools->addWidget(new QLabel(u("Buscar:"), this));
  tools->addWidget(searchField(*this, browse_, core::kLineCodeWidth));

  auto* panel = new QHBoxLayout;
  panel->setObjectName("monthPanel");
  body()->addLayout(panel);
  panel_ = MonthPanel::HMAEVER(*this, s, browse_, msgs);
  panel->addWidget(panel_->widget());

  standardButtons(
      *this, Pub, "Borrar",
      {[this] { create(); }, [this] { modify(); }, [this] { erase(); }, [this] { print(); }});
  onKey(QKeySequence(Qt::Key_F2), [this] { create(); });
  onKey(QKeySequence(Qt::Key_F3), [this] { modify(); });
  onKey(QKeySequence(Qt::Key_F5), [this] { erase(); });
  onKey(QKeySequence(Qt::Key_F7), [this] { cleanUp(); });
  browse_->onDoubleClick([this] { modify(); });
  browse_->onEnter([this] { modify(); });
  browse_->onRightClick([this](QPoint) { createAux(); });

  followRecords(*this, Pub, browse_);
  browse_->onRowChange([this] { rowChanged(); });
  rowChanged();
  widenColumns(browse_);
  Pub.BtoCrea = "CrePla";
}

void ChartWindow::rowChanged() {
  core::REGISTROSshow(s_.Pub, HMAE_);
  panel_->fill();
  if (HMAE_.eof()) return;
  // VERNIV: some rows leave the previous text in place.
  if (auto text = core::levelText(core::trimRight(HMAE_.getString("HMCLASES")),
                                  HMAE_.getString("HMN").front(), HMAE_.getString("HMX").front()))
    level_->setText(u(text->c_str()));
}

void ChartWindow::afterAction() {
  browse_->refresh();
  rowChanged();
  browse_->setFocus();
}

void ChartWindow::create() {
  if (!core::mayRun(s_.Pub, rights_.create, msgs_)) return;
  CREPLA(s_, HMAE_, this, msgs_);
  afterAction();
}

void ChartWindow::modify() {
  if (!core::mayRun(s_.Pub, rights_.modify, msgs_)) return;
  if (auto e = startModify(HMAE_, s_.Pub, s_.Bas, msgs_)) {
    ModifyDialog d(s_, HMAE_, *e, this, msgs_);
    d.exec();
    HMAE_.go(e->recno);
  }
  afterAction();
}

void ChartWindow::erase() {
  if (!core::mayRun(s_.Pub, rights_.remove, msgs_)) return;
  BORPLA(HMAE_, s_.Pub, s_.Bas, msgs_);
  afterAction();
}

void ChartWindow::print() {
  if (!core::mayRun(s_.Pub, rights_.print, msgs_)) return;
  if (listing_) listing_("IMPPLA", this, HMAE_);
  afterAction();
}

void ChartWindow::cleanUp() {
  if (!core::mayRun(s_.Pub, rights_.remove, msgs_)) return;
  BASURA(HMAE_, s_.Pub, msgs_);
  afterAction();
}

void ChartWindow::createAux() {
  if (rights_.create != "A" || HMAE_.eof()) return;
  const ChartEdit e = takeEdit(HMAE_, s_.Pub, s_.Bas);
  if (startCreateAux(e, s_.Pub, msgs_)) {
    CreateAuxDialog d(s_, HMAE_, e, this, msgs_);
    d.exec();
    HMAE_.go(e.recno);
  }
  afterAction();
}

std::optional<std::uint32_t> CREPLA(core::Session& s, Table& HMAE, QWidget* owner,
                                    ui::Messages& msgs) {
  auto HPUC = core::openTable(s.Pub, s.Pub.HPUC, msgs, {xbase::OpenMode::Shared, true, true});
  if (!HPUC) return std::nullopt;
  HPUC->setOrder(1);
  const std::uint32_t callers = HMAE.recno();
  std::optional<std::uint32_t> made;
  {
    TemplateWindow w(s, HMAE, *HPUC, owner, msgs);
    w.exec();
    made = w.made();
  }
  if (made) {
    s.Pub.regis = *made;
    HMAE.go(*made);
  } else if (!HMAE.go(callers) || HMAE.isDeleted()) {
    HMAE.goTop();
  }
  return made;
}

std::optional<std::string> crearCuenta(core::Session& s, QWidget* owner, ui::Messages& msgs) {
  core::TPUBLICA& Pub = s.Pub;
  // The caller's permission state is its own: only the chart's create right is read here.
  auto state = [&Pub] {
    return std::tie(Pub.CtrMenu, Pub.Entra, Pub.EnCrea, Pub.EnModi, Pub.EnBorr, Pub.EnImpr,
                    Pub.EnCamb);
  };
  const auto kept = std::tuple<std::string, std::string, std::string, std::string, std::string,
                               std::string, std::string>(state());
  Pub.CtrMenu = "10505";
  const bool table = core::AUTO(Pub, msgs) != nullptr;
  const std::string create = table ? Pub.EnCrea : "N";
  state() = kept;
  if (!core::mayRun(Pub, create, msgs)) return std::nullopt;
  auto HMAE = core::openTable(Pub, Pub.HMAE, msgs);
  if (!HMAE) return std::nullopt;
  HMAE->setOrder(1);
  HMAE->goTop();
  if (!CREPLA(s, *HMAE, owner, msgs)) return std::nullopt;
  return HMAE->getString("HMCODIGO");
}

void Q32CATA0(core::Session& s, QWidget* owner, ui::Messages& msgs, const Listing& listing) {
  core::TPUBLICA& Pub = s.Pub;
  auto start = startModule(Pub, msgs, {Pub.HTER, Pub.HMAE});
  if (!start) return;
  xbase::Table& HMAE = (*start)[1];
  HMAE.setOrder(1);
  setChartFilter(HMAE);
  HMAE.goTop();
  ChartWindow window(s, HMAE, start->rights, owner, msgs, listing);
  window.exec();
}

}  // namespace qor::catalogs
