#pragma once
// The users table's decisions (QORUSUA): the code check of the create dialog (PASCODU), the
// saves of a new and of a modified user (GRAUSU, MODTERGRA), the change of password (GRABARC),
// the delete with the user's permission rows (BORUSU) and the change of user (CAMBIOUSUA).
// Passwords are kept as the password module's hash only. Boxes go through ui::Messages.
#include <cstdint>
#include <string>
#include <string_view>

#include "catalogs/catalog.h"
#include "core/tpublica.h"
#include "ui/messages.h"
#include "xbase/table.h"

namespace qor::admin {

// The administrator: shipped in the table, never deleted, never given permission rows.
inline constexpr std::string_view kAdministrator = "000";

// The edit buffers of the create and modify dialogs, blank padded to their inputs' widths
// (LIMPIA empties them).
struct UserForm {
  std::string code = std::string(2, ' ');
  std::string name = std::string(40, ' ');
  std::string alias = std::string(15, ' ');
  std::string password = std::string(6, ' ');
  std::string address = std::string(40, ' ');
  std::string phone = std::string(15, ' ');
};

// The current row into the buffers of the modify dialog (the password stays blank).
UserForm loadUser(const xbase::Table& HUSU);

// Where the dialog puts the focus after a refusal.
enum class UserField { None, Code, Name, Alias, Password };
struct Saved {
  catalogs::Outcome outcome;
  UserField focus = UserField::None;
};

// PASCODU: the typed code when its field is left. False after the box that says why.
bool PASCODU(xbase::Table& HUSU, const core::TPUBLICA& Pub, std::string_view code,
             ui::Messages& msgs);

// GRAUSU: the checks of a new user, then the row appended with the password's hash; code and
// alias are sought again under a lock of the table at the append.
Saved GRAUSU(xbase::Table& HUSU, const core::TPUBLICA& Pub, const UserForm& form,
             ui::Messages& msgs);

// MODTERGRA: name, telephone, address and alias of row `recno`; code, date and password stay.
Saved MODTERGRA(xbase::Table& HUSU, std::uint32_t recno, const core::TPUBLICA& Pub,
                const UserForm& form, ui::Messages& msgs);

// GRABARC: the three buffers of the change-password dialog for row `recno`.
enum class PasswordField { None, Old, New, Confirm };
struct PasswordChange {
  catalogs::Outcome outcome;
  PasswordField focus = PasswordField::None;
  PasswordField emptied = PasswordField::None;
};
PasswordChange GRABARC(xbase::Table& HUSU, std::uint32_t recno, const core::TPUBLICA& Pub,
                       std::string_view oldPassword, std::string_view newPassword,
                       std::string_view confirmation, ui::Messages& msgs);

// BORUSU: the question, then the current row deleted with every permission row of its user,
// all under locks, all or nothing. A code beginning with "00" is never deleted.
catalogs::Deletion BORUSU(xbase::Table& HUSU, xbase::Table& HUSB, const core::TPUBLICA& Pub,
                          ui::Messages& msgs);

// CAMBIOUSUA: the alias (15 characters, compared whole) and password of the change of user.
// On success the row's user becomes the session's: code, alias and the error log's user and
// privilege texts together. Otherwise the session keeps its user.
enum class ChangeResult { Changed, AliasRefused, PasswordRefused };
ChangeResult CAMBIOUSUA(xbase::Table& HUSU, core::TPUBLICA& Pub, std::string_view alias,
                        std::string_view password, ui::Messages& msgs);

}  // namespace qor::admin
