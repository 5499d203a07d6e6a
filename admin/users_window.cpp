#include "admin/users_window.h"

#include <QComboBox>
#include <QFont>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>

#include "admin/permissions_window.h"
#include "catalogs/texts.h"
#include "core/auth.h"
#include "core/helpers.h"
#include "core/login.h"
#include "core/text.h"
#include "platform/codepage.h"
#include "platform/xtext.h"
#include "ui/widgets.h"

namespace qor::admin {

using catalogs::fieldColumn;
using catalogs::Mode;
using catalogs::Outcome;
using catalogs::q;
using catalogs::u;

namespace {

void tahoma(ui::Field* f) {
  QFont font(QStringLiteral("Tahoma"));
  font.setPointSize(f->font().pointSize());
  f->setFont(font);
}

// The rows of a dialog: caption, then input.
QGridLayout* rows(ui::Dialog& d, std::initializer_list<std::pair<QWidget*, QWidget*>> list) {
  auto* grid = new QGridLayout;
  d.body()->addLayout(grid);
  int r = 0;
  for (const auto& [caption, input] : list) {
    grid->addWidget(caption, r, 0);
    grid->addWidget(input, r, 1);
    ++r;
  }
  return grid;
}

}  // namespace

// ---- create and modify dialog

UserEditDialog::UserEditDialog(xbase::Table& HUSU, const core::TPUBLICA& Pub, Mode mode,
                               std::uint32_t recno, QWidget* owner, ui::Messages& msgs)
    : ui::Dialog(owner, u(mode == Mode::Create ? "Crear Usuario" : "Modificar Usuario")),
      HUSU_(HUSU),
      Pub_(Pub),
      mode_(mode),
      recno_(recno),
      msgs_(msgs) {
  const bool create = mode == Mode::Create;
  Check codeCheck;
  if (create) codeCheck = [this] { return PASCODU(HUSU_, Pub_, code_->value(), msgs_); };
  code_ = text(205, 2, QStringLiteral("!!"), codeCheck);
  password_ = password(206, 6);
  date_ = date(207);
  name_ = text(110, 40);
  alias_ = text(113, 15);
  phone_ = text(118, 15);
  address_ = text(119, 40);
  date_->setReadOnly(true);
  date_->setFocusPolicy(Qt::NoFocus);
  QLabel* passwordLabel = label(209, u("Clave:"));
  rows(*this, {{new QLabel(u("Código:"), this), code_},
               {passwordLabel, password_},
               {new QLabel(u("Fecha:"), this), date_},
               {new QLabel(u("Nombre:"), this), name_},
               {new QLabel(u("Alias:"), this), alias_},
               {new QLabel(u("Teléfono:"), this), phone_},
               {new QLabel(u("Dirección:"), this), address_}});
  if (create) {
    fill(UserForm{});
  } else {
    fill(loadUser(HUSU));
    date_->setDate(HUSU.getDate("ZKFECH"));
    code_->setEnabled(false);
    password_->hide();
    passwordLabel->hide();
  }
  QPushButton* accept = button(111, u("Aceptar"), [this] { save(); });
  accept->setDefault(true);
  buttonRow()->addWidget(accept);
  buttonRow()->addWidget(button(
      112, u("Salir"), [this] { reject(); }, true));
}

UserForm UserEditDialog::form() const {
  UserForm f;
  f.code = code_->value();
  f.password = password_->value();
  f.name = name_->value();
  f.alias = alias_->value();
  f.phone = phone_->value();
  f.address = address_->value();
  return f;
}

void UserEditDialog::fill(const UserForm& f) {
  code_->setValue(f.code);
  password_->setValue(f.password);
  date_->setDate(xbase::Date::today());
  name_->setValue(f.name);
  alias_->setValue(f.alias);
  phone_->setValue(f.phone);
  address_->setValue(f.address);
}

void UserEditDialog::focusOn(UserField f) {
  ui::Field* target = f == UserField::Code       ? code_
                      : f == UserField::Name     ? name_
                      : f == UserField::Alias    ? alias_
                      : f == UserField::Password ? password_
                                                 : nullptr;
  if (target) target->setFocus();
}

void UserEditDialog::save() {
  if (mode_ == Mode::Create) {
    const Saved s = GRAUSU(HUSU_, Pub_, form(), msgs_);
    if (s.outcome == Outcome::Written) {
      fill(UserForm{});
      code_->setFocus();
    }
    focusOn(s.focus);
    return;
  }
  const Saved s = MODTERGRA(HUSU_, recno_, Pub_, form(), msgs_);
  if (s.focus == UserField::Alias) return focusOn(s.focus);
  if (s.outcome != Outcome::Busy) done(s.outcome == Outcome::Written ? Accepted : Rejected);
}

// ---- change of password

PasswordDialog::PasswordDialog(xbase::Table& HUSU, const core::TPUBLICA& Pub, QWidget* owner,
                               ui::Messages& msgs)
    : ui::Dialog(owner, q("Modificar Clave Usuario: " + platform::RTrim(HUSU.getString("ZKUSUA")))),
      HUSU_(HUSU),
      Pub_(Pub),
      msgs_(msgs),
      recno_(HUSU.recno()) {
  old_ = password(110, 6);
  new_ = password(111, 6);
  confirm_ = password(112, 6);
  for (ui::Field* f : {old_, new_, confirm_}) tahoma(f);
  rows(*this, {{new QLabel(u("Clave Anterior:"), this), old_},
               {new QLabel(u("Clave Nueva:"), this), new_},
               {new QLabel(u("Confirme Nueva:"), this), confirm_}});
  QPushButton* accept = button(114, u("Aceptar"), [this] { GRABARC(); });
  accept->setDefault(true);
  buttonRow()->addWidget(accept);
  buttonRow()->addWidget(button(
      115, u("Salir"), [this] { reject(); }, true));
}

void PasswordDialog::GRABARC() {
  const PasswordChange r =
      admin::GRABARC(HUSU_, recno_, Pub_, old_->value(), new_->value(), confirm_->value(), msgs_);
  ui::Field* fields[] = {nullptr, old_, new_, confirm_};
  if (ui::Field* emptied = fields[int(r.emptied)]) emptied->setValue("");
  if (ui::Field* focus = fields[int(r.focus)]) return focus->setFocus();
  if (r.outcome != Outcome::Busy) done(r.outcome == Outcome::Written ? Accepted : Rejected);
}

// ---- users window

UsersWindow::UsersWindow(xbase::Table& HUSU, xbase::Table& HUSB, core::TPUBLICA& Pub,
                         UserRights rights, QWidget* owner, ui::Messages& msgs)
    : ui::Dialog(owner, u("Catálogo de Usuarios")),
      HUSU_(HUSU),
      HUSB_(HUSB),
      Pub_(Pub),
      rights_(std::move(rights)),
      msgs_(msgs) {
  list_ = ui::Dialog::browse(
      110, HUSU,
      {fieldColumn("Código", 50, "ZKCODI"), fieldColumn("Nombre", 280, "ZKNOMB"),
       fieldColumn("Teléfono", 110, "ZKTELE"), fieldColumn("Dirección", 240, "ZKDIRE")});
  list_->setMinimumWidth(720);
  body()->addWidget(list_);

  order_ = catalogs::toolRow(*this, list_, Pub, Pub.Vcomb, 40).order;

  auto* restrictions = new QGroupBox(u("Restricciones"), this);
  auto* inGroup = new QHBoxLayout(restrictions);
  inGroup->addWidget(button(22, u("Configurar"), [this] { RESTRINGIR(); }));
  body()->addWidget(restrictions);

  auto add = [this](int id, const char* caption, const std::string& tip, Action action) {
    catalogs::actionButton(*this, id, caption, tip, std::move(action));
  };
  add(50, "Crear", Pub.Vcrea, [this] { CREUSU(); });
  add(51, "Modificar", Pub.Vmodi, [this] { MODUSU(); });
  add(52, "Borrar", Pub.Vborr, [this] { BORUSU(); });
  add(53, "Imprimir", {}, {});
  add(113, "Cambio Clave", {}, [this] { CAMCLA(); });
  add(54, "Salir", Pub.Vsali, [this] { reject(); });

  list_->onEnter([this] { MODUSU(); });
  list_->onDoubleClick([this] { MODUSU(); });
  hintOtherKeys(list_, msgs, q(Pub.M2CLIK), q(Pub.MINFOR));
  catalogs::followRecords(*this, Pub, list_);
  catalogs::widenColumns(list_);
}

void UsersWindow::codeOrder() {
  HUSU_.setOrder(1);
  Pub_.Vcomb = core::W("Código");
  order_->setCurrentText(u("Código"));
}

void UsersWindow::afterDialog(int focusId) {
  HUSU_.refresh();
  list_->refresh();
  core::REGISTROSshow(Pub_, HUSU_);
  activateWindow();
  if (QWidget* w = findChild<QWidget*>(QString::number(focusId))) w->setFocus();
}

void UsersWindow::CREUSU() {
  if (!core::mayRun(Pub_, rights_.kept.create, msgs_)) return;
  const std::uint32_t recno = HUSU_.recno();
  codeOrder();
  {
    UserEditDialog dialog(HUSU_, Pub_, Mode::Create, 0, this, msgs_);
    dialog.exec();
  }
  HUSU_.go(recno);
  afterDialog(50);
}

void UsersWindow::MODUSU() {
  if (!core::mayRun(Pub_, rights_.kept.modify, msgs_)) return;
  if (HUSU_.eof()) return;
  const std::uint32_t recno = HUSU_.recno();
  codeOrder();
  HUSU_.go(recno);
  {
    UserEditDialog dialog(HUSU_, Pub_, Mode::Modify, recno, this, msgs_);
    dialog.exec();
  }
  HUSU_.go(recno);
  afterDialog(51);
}

void UsersWindow::BORUSU() {
  if (!core::mayRun(Pub_, rights_.kept.remove, msgs_)) return;
  const catalogs::Deletion d = admin::BORUSU(HUSU_, HUSB_, Pub_, msgs_);
  if (d == catalogs::Deletion::Deleted) HUSU_.goTop();
  afterDialog(110);
}

void UsersWindow::CAMCLA() {
  if (rights_.change != "A") {
    msgs_.info(q(Pub_.MENTRB), QString());
    return;
  }
  if (HUSU_.eof()) return;
  const std::uint32_t recno = HUSU_.recno();
  {
    PasswordDialog dialog(HUSU_, Pub_, this, msgs_);
    dialog.exec();
  }
  HUSU_.go(recno);
  afterDialog(113);
}

void UsersWindow::RESTRINGIR() {
  // Rights are raised by the administrator only, and nobody edits his own rows: a user without
  // rows is allowed every entry.
  if (rights_.kept.print != "A" || Pub_.CodUsu != kAdministrator) {
    msgs_.info(q(Pub_.MENTRB), QString());
    return;
  }
  if (HUSU_.eof()) return;
  const std::string code = HUSU_.getString("ZKCODI");
  if (code == kAdministrator) {
    msgs_.alert(u("Usuario 000 es Administrador, NO es configurable"), QString());
    return;
  }
  if (platform::PadR(code, 3) == platform::PadR(Pub_.CodUsu, 3)) {
    msgs_.info(q(Pub_.MENTRB), QString());
    return;
  }
  const std::uint32_t recno = HUSU_.recno();
  {
    PermissionsWindow window(HUSB_, Pub_, code, rights_.kept.modify, this, msgs_);
    window.exec();
  }
  // The record labels are this window's again.
  core::REGISTROS(Pub_, this);
  HUSU_.go(recno);
  afterDialog(22);
}

// ---- change of user

ChangeUserDialog::ChangeUserDialog(xbase::Table& HUSU, core::TPUBLICA& Pub, QWidget* owner,
                                   ui::Messages& msgs)
    : ui::Dialog(owner, u("Cambio de Usuario")), HUSU_(HUSU), Pub_(Pub), msgs_(msgs) {
  alias_ = text(110, 15);
  password_ = password(111, 6);
  tahoma(password_);
  rows(*this,
       {{new QLabel(u("Usuario:"), this), alias_}, {new QLabel(u("Clave:"), this), password_}});
  QPushButton* accept = button(120, u("Aceptar"), [this] { CAMBIOUSUA(); });
  accept->setDefault(true);
  buttonRow()->addWidget(accept);
}

void ChangeUserDialog::CAMBIOUSUA() {
  switch (admin::CAMBIOUSUA(HUSU_, Pub_, alias_->value(), password_->value(), msgs_)) {
    case ChangeResult::Changed:
      done(Accepted);
      return;
    case ChangeResult::AliasRefused:
      alias_->setFocus();
      return;
    case ChangeResult::PasswordRefused:
      password_->setFocus();
      password_->selectAll();
      return;
  }
}

// ---- entries

void Q32USUA0(core::Session& s, QWidget* owner, ui::Messages& msgs) {
  core::TPUBLICA& Pub = s.Pub;
  auto HUSB = core::moduleEntry(Pub, msgs);
  if (!HUSB) return;
  const UserRights rights{catalogs::rightsOf(Pub), Pub.EnCamb};
  auto HUSU = core::openTable(Pub, Pub.HUSU, msgs);  // USUA01
  if (!HUSU) return;
  HUSU->setOrder(1);
  UsersWindow window(*HUSU, *HUSB, Pub, rights, owner, msgs);
  window.exec();
}

void Q32USUA2(core::Session& s, QWidget* owner, ui::Messages& msgs) {
  core::TPUBLICA& Pub = s.Pub;
  if (!owner) owner = ui::defaultOwner();
  if (!core::moduleEntry(Pub, msgs, core::RefusalTitle::KitDefault)) return;
  auto HUSU = core::openTable(Pub, Pub.HUSU, msgs);  // USUA21
  if (!HUSU) return;
  HUSU->setOrder(1);
  {
    ChangeUserDialog dialog(*HUSU, Pub, owner, msgs);
    dialog.exec();
  }
  if (owner) owner->setWindowTitle(q(core::mainTitle(Pub)));
}

void addUserModules(core::ModuleTable& modules, ui::Messages& msgs) {
  modules.add("Q32USUA0", [&msgs](core::Session& s) { Q32USUA0(s, nullptr, msgs); });
  modules.add("Q32USUA2", [&msgs](core::Session& s) { Q32USUA2(s, nullptr, msgs); });
}

}  // namespace qor::admin
