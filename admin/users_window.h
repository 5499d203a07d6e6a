#pragma once
// The users catalogue (Q32USUA0): the window OBUSUA00 "Catálogo de Usuarios", the create and
// modify dialog OBUSUA01 (CREUSU, MODUSU), the change-password dialog OBUSUA02 (CAMCLA); and the
// change of user (Q32USUA2) with its dialog OBUSUA20.
#include <QWidget>
#include <string>

#include "admin/users.h"
#include "catalogs/catalog_window.h"
#include "core/menu_tree.h"
#include "core/session.h"
#include "ui/dialog.h"
#include "ui/messages.h"

class QComboBox;
class QLabel;

namespace qor::admin {

// The rights the users window copies at entry.
struct UserRights {
  catalogs::Rights kept;
  std::string change;  // "Cambio Clave"
};

// OBUSUA01: "Crear Usuario" (stays open for the next user after each save) or "Modificar
// Usuario" (closes once written). `recno` is the row a modify dialog was opened on.
class UserEditDialog : public ui::Dialog {
  Q_OBJECT
 public:
  UserEditDialog(xbase::Table& HUSU, const core::TPUBLICA& Pub, catalogs::Mode mode,
                 std::uint32_t recno, QWidget* owner, ui::Messages& msgs);
  void save();

 private:
  UserForm form() const;
  void fill(const UserForm& f);
  void focusOn(UserField f);

  xbase::Table& HUSU_;
  const core::TPUBLICA& Pub_;
  catalogs::Mode mode_;
  std::uint32_t recno_;
  ui::Messages& msgs_;
  ui::Field *code_, *password_, *date_, *name_, *alias_, *phone_, *address_;
};

// OBUSUA02 "Modificar Clave Usuario: " + alias.
class PasswordDialog : public ui::Dialog {
  Q_OBJECT
 public:
  PasswordDialog(xbase::Table& HUSU, const core::TPUBLICA& Pub, QWidget* owner, ui::Messages& msgs);
  void GRABARC();

 private:
  xbase::Table& HUSU_;
  const core::TPUBLICA& Pub_;
  ui::Messages& msgs_;
  std::uint32_t recno_;
  ui::Field *old_, *new_, *confirm_;
};

// USUA02: the users window over the users table and the permission table AUTO left open.
class UsersWindow : public ui::Dialog {
  Q_OBJECT
 public:
  UsersWindow(xbase::Table& HUSU, xbase::Table& HUSB, core::TPUBLICA& Pub, UserRights rights,
              QWidget* owner, ui::Messages& msgs);

  void CREUSU();
  void MODUSU();
  void BORUSU();
  void CAMCLA();
  void RESTRINGIR();
  ui::Browse* browse() const { return list_; }

 private:
  void codeOrder();
  void afterDialog(int focusId);

  xbase::Table& HUSU_;
  xbase::Table& HUSB_;
  core::TPUBLICA& Pub_;
  UserRights rights_;
  ui::Messages& msgs_;
  ui::Browse* list_;
  QComboBox* order_;
};

// OBUSUA20 "Cambio de Usuario": alias 110, password 111, "Aceptar" 120 (CAMBIOUSUA; closes on
// success only).
class ChangeUserDialog : public ui::Dialog {
  Q_OBJECT
 public:
  ChangeUserDialog(xbase::Table& HUSU, core::TPUBLICA& Pub, QWidget* owner, ui::Messages& msgs);
  void CAMBIOUSUA();

 private:
  xbase::Table& HUSU_;
  core::TPUBLICA& Pub_;
  ui::Messages& msgs_;
  ui::Field *alias_, *password_;
};

// "Catálogo Usuarios".
void Q32USUA0(core::Session& s, QWidget* owner, ui::Messages& msgs);
// "Cambio Usuario": afterwards the main window's title shows the session's user.
void Q32USUA2(core::Session& s, QWidget* owner, ui::Messages& msgs);

// The menu's module entries of the users and their rights.
void addUserModules(core::ModuleTable& modules, ui::Messages& msgs);

}  // namespace qor::admin
