#include "capture/lookups.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>

#include "catalogs/catalog_window.h"
#include "catalogs/texts.h"
#include "core/auth.h"
#include "core/helpers.h"
#include "core/text.h"
#include "platform/xtext.h"

namespace qor::capture {

using catalogs::q;
using catalogs::u;
using xbase::Table;

namespace {

char flag(const Table& t, std::string_view field) {
  const std::string v = t.getString(field);
  return v.empty() ? ' ' : v[0];
}

Qt::Alignment right() {
  return Qt::AlignRight | Qt::AlignVCenter;
}

// The month panel the hooks build, in its place in the picker, filled as the cursor moves.
void placePanel(core::Session& s, const CatalogueHooks& hooks, CatalogueHooks::Panel kind,
                ui::Dialog& d, ui::Browse* browse, QBoxLayout* place) {
  if (!hooks.monthPanel) return;
  QWidget* panel = hooks.monthPanel(s, kind, &d);
  if (!panel) return;
  place->addWidget(panel);
  if (!hooks.showMonth) return;
  auto show = [&s, &hooks, kind, panel, browse] {
    if (!browse->table().eof()) hooks.showMonth(s, kind, panel, browse->table());
  };
  browse->onRowChange(show);
  show();
}

// A create action of a picker: the hook, then the browse read again. Empty: nothing.
ui::Dialog::Action hookAction(core::Session& s, const CatalogueHooks::Action& hook, ui::Dialog& d,
                              ui::Browse* browse, QWidget* focusAfter) {
  if (!hook) return {};
  return [&s, &hook, &d, browse, focusAfter] {
    hook(s, &d, browse->table(), browse);
    browse->refresh();
    if (focusAfter) focusAfter->setFocus();
  };
}

void startOnFirstRow(ui::Browse* browse) {
  browse->table().goTop();
  browse->refresh();
  browse->setFocus();
}

}  // namespace

bool postableAccountRow(const Table& HMAE) {
  const std::string cls = HMAE.getString("HMCLASES");
  if (cls == "SU") return flag(HMAE, "HMN") == 'N';
  if (cls == "AA" || cls == "AB") return flag(HMAE, "HMX") == 'N';
  return false;
}

bool postableCentreRow(const Table& HCTO) {
  const std::string cls = HCTO.getString("HSCLASES");
  return (cls == "CA  " || cls == "CB  ") && flag(HCTO, "HSN") == 'N';
}

// ---- accounts

AccountPicker::AccountPicker(core::Session& s, Table& HMAE, const CatalogueHooks& hooks,
                             QWidget* owner)
    : ui::Dialog(owner, u("Catálogo de Cuentas ")) {
  HMAE.setOrder(1);
  HMAE.setFilter([](const Table& t) {
    const std::string cls = t.getString("HMCLASES");
    return cls == "SU" || cls == "AA" || cls == "AB";
  });
  auto code = [](const Table& t) {
    const std::string c = t.getString("HMCODIGO");
    const std::string cls = t.getString("HMCLASES");
    if (cls == "AA") return c.substr(0, 6) + "-" + c.substr(6, 2);
    if (cls == "AB") return c.substr(0, 6) + "-" + c.substr(6, 4);
    return c.substr(0, 6);
  };
  browse_ = ui::Dialog::browse(
      110, HMAE,
      {{u("Código"), 80, code},
       {u("Cuenta"), 320, [](const Table& t) { return t.getString("HMCUENTA"); }},
       {u("Nit/Cédula"), 80, [](const Table& t) { return t.getString("HMCODIGO").substr(10, 15); }},
       {u("C.CTOS"), 48,
        [](const Table& t) { return std::string(flag(t, "HMC") == 'S' ? "  Si " : ""); }},
       {u("A x I"), 48,
        [](const Table& t) { return std::string(flag(t, "HMI") == 'S' ? " Si " : ""); }}});
  body()->addWidget(browse_);
  auto* tools = new QHBoxLayout;
  body()->addLayout(tools);
  QGroupBox* find = group(4001, u("Buscar:"));
  auto* findRow = new QHBoxLayout(find);
  findRow->addWidget(catalogs::searchField(*this, browse_, 20));
  tools->addWidget(find);
  QPushButton* create = button(50, u("Crear Cuenta"), {});
  if (auto a = hookAction(s, hooks.createAccount, *this, browse_, create))
    connect(create, &QPushButton::clicked, this, a);
  tools->addWidget(create);
  tools->addWidget(button(
      51, u("Salir"), [this] { reject(); }, true));
  placePanel(s, hooks, CatalogueHooks::Panel::Accounts, *this, browse_, body());
  browse_->onEnter([this] {
    Table& t = browse_->table();
    if (t.eof() || !postableAccountRow(t)) return;
    picked = AccountPick{t.getString("HMCODIGO").substr(0, 10), t.getString("HMCLASES")};
    accept();
  });
  catalogs::widenColumns(browse_);
  startOnFirstRow(browse_);
}

// ---- third parties

PartyPicker::PartyPicker(core::Session& s, Table& HTER, const CatalogueHooks& hooks, QWidget* owner)
    : ui::Dialog(owner, u("Catálogo de Terceros")) {
  core::HTERINI(s.Bas);
  // The picker opens in name order.
  HTER.setOrder(2);
  browse_ = ui::Dialog::browse(
      120, HTER,
      {{u("Código"), 113, [](const Table& t) { return t.getString("HTCODIGO"); }, right()},
       {u("DV"), 26, [](const Table& t) { return t.getString("HTDIGITO"); }},
       {u("Nombre"), 320, [](const Table& t) { return t.getString("HTNOMBRE"); }}});
  body()->addWidget(browse_);
  auto* tools = new QHBoxLayout;
  body()->addLayout(tools);
  QGroupBox* order = group(4005, u("Ordenar por:"));
  auto* orderRow = new QHBoxLayout(order);
  order_ = core::W("Nombre");
  QComboBox* box = catalogs::orderBox(*this, browse_, s.Pub, order_);
  connect(box, &QComboBox::textActivated, this, [this] { browse_->setFocus(); });
  orderRow->addWidget(box);
  tools->addWidget(order);
  QGroupBox* find = group(4004, u("Buscar:"));
  auto* findRow = new QHBoxLayout(find);
  findRow->addWidget(catalogs::searchField(*this, browse_, 40));
  tools->addWidget(find);
  QPushButton* create = button(50, u("Crear Tercero"), {});
  if (auto a = hookAction(s, hooks.createThirdParty, *this, browse_, browse_))
    connect(create, &QPushButton::clicked, this, a);
  tools->addWidget(create);
  placePanel(s, hooks, CatalogueHooks::Panel::ThirdParties, *this, browse_, body());
  browse_->onEnter([this] {
    Table& t = browse_->table();
    if (t.eof()) return;
    picked = PartyPick{static_cast<std::int64_t>(platform::Val(t.getString("HTCODIGO"))),
                       t.getString("HTNOMBRE")};
    accept();
  });
  catalogs::widenColumns(browse_);
  startOnFirstRow(browse_);
}

// ---- cost centres

CentrePicker::CentrePicker(core::Session& s, Table& HCTO, const CatalogueHooks& hooks,
                           QWidget* owner)
    : ui::Dialog(owner, u("Catálogo de Centros de Costos")) {
  HCTO.setOrder(1);
  HCTO.setFilter([](const Table& t) {
    const std::string cls = t.getString("HSCLASES");
    return cls == "CA  " || cls == "CB  ";
  });
  browse_ = ui::Dialog::browse(
      110, HCTO,
      {{u("Código"), 112, [](const Table& t) { return t.getString("HSCODIGO").substr(0, 4); }},
       {u("Cuenta"), 340, [](const Table& t) { return t.getString("HSCUENTA"); }},
       {u("Nit/Cédula"), 80, [](const Table&) { return std::string(); }}});
  body()->addWidget(browse_);
  auto* tools = new QHBoxLayout;
  body()->addLayout(tools);
  QGroupBox* find = group(4006, u("Buscar:"));
  auto* findRow = new QHBoxLayout(find);
  findRow->addWidget(catalogs::searchField(*this, browse_, 20));
  tools->addWidget(find);
  tools->addWidget(button(50, u("Crear Centro de Costos"), {}));
  placePanel(s, hooks, CatalogueHooks::Panel::CostCentres, *this, browse_, body());
  browse_->onEnter([this] {
    Table& t = browse_->table();
    if (t.eof() || !postableCentreRow(t)) return;
    picked = t.getString("HSCODIGO").substr(0, 4);
    accept();
  });
  if (auto modify = hookAction(s, hooks.modifyCentre, *this, browse_, browse_))
    browse_->onDoubleClick(modify);
  if (auto create = hookAction(s, hooks.createSubCentre, *this, browse_, browse_))
    browse_->onRightClick([this, create](QPoint) {
      const Table& t = browse_->table();
      if (!t.eof() && t.getString("HSCLASES") == "CA  " && flag(t, "HSN") == 'S') create();
    });
  catalogs::widenColumns(browse_);
  startOnFirstRow(browse_);
}

// ---- entries

namespace {

template <class Picker, class Pick>
std::optional<Pick> runPicker(core::Session& s, const std::string& path,
                              const CatalogueHooks& hooks, QWidget* owner, ui::Messages& msgs,
                              std::optional<Pick> Picker::*result) {
  std::unique_ptr<Table> own = core::openTable(s.Pub, path, msgs);
  if (!own) return std::nullopt;
  Picker picker(s, *own, hooks, owner);
  picker.exec();
  return picker.*result;
}

}  // namespace

std::optional<AccountPick> CAPTMOSTRAR(core::Session& s, const CatalogueHooks& hooks,
                                       QWidget* owner, ui::Messages& msgs) {
  return runPicker(s, s.Pub.HMAE, hooks, owner, msgs, &AccountPicker::picked);
}

std::optional<PartyPick> TERCMOSTRAR(core::Session& s, const CatalogueHooks& hooks, QWidget* owner,
                                     ui::Messages& msgs) {
  return runPicker(s, s.Pub.HTER, hooks, owner, msgs, &PartyPicker::picked);
}

std::optional<std::string> COSTMOSTRAR(core::Session& s, const CatalogueHooks& hooks,
                                       QWidget* owner, ui::Messages& msgs) {
  return runPicker(s, s.Pub.HCTO, hooks, owner, msgs, &CentrePicker::picked);
}

}  // namespace qor::capture
