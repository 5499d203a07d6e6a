#include "admin/users.h"

#include <vector>

#include "admin/permissions.h"
#include "catalogs/texts.h"
#include "core/aliases.h"
#include "core/password.h"
#include "core/text.h"
#include "platform/xtext.h"

namespace qor::admin {

namespace {

using catalogs::Outcome;
using catalogs::q;
using catalogs::u;

constexpr const char* kDataError = "Error de Datos";

bool blank(std::string_view s) {
  return s.empty() || s[0] == ' ';
}

// The code as it is stored: the two typed characters in upper case, then a blank.
std::string storedCode(std::string_view typed) {
  return platform::PadR(platform::Upper(platform::PadR(typed, 2)), 3);
}

bool codeTaken(xbase::Table& HUSU, std::string_view typed) {
  HUSU.setOrder(1);
  return HUSU.seek(storedCode(typed), xbase::SeekMode::Exact);
}

// PASCODU's first two rules, shared with the save.
bool codeRefused(const core::TPUBLICA& Pub, std::string_view code, ui::Messages& msgs) {
  if (platform::AllTrim(code).size() < 2) {
    msgs.alert(u("El campo Codigo no puede estar vacio\r\no menos de dos (2) digitos"),
               q(Pub.MINFOR));
    return true;
  }
  if (code.substr(0, 2) == "..") {
    msgs.stop(q("Codigo (" + std::string(code) + ") reservado de QORMAVELT"), q(Pub.MINFOR));
    return true;
  }
  return false;
}

// A table written by an older copy has no field for the hash; no password is stored then,
// rather than in the readable legacy form.
bool holdsHashes(const xbase::Table& HUSU, const core::TPUBLICA& Pub, ui::Messages& msgs) {
  if (HUSU.hasField(core::kUserHashField)) return true;
  msgs.stop(u("LA TABLA DE USUARIOS NO PUEDE GUARDAR CLAVES: FALTA EL CAMPO ZKHASH"),
            q(Pub.MINFOR));
  return false;
}

// The box for an alias another user has in its first six characters: the system's text for
// the same alias, else the one that names the other user's.
void tellAliasTaken(const core::TPUBLICA& Pub, std::string_view alias, const std::string& other,
                    ui::Messages& msgs) {
  if (platform::AllTrim(other) == platform::AllTrim(alias))
    msgs.info(u("EL ALIAS DIGITADO YA EXISTE"), q(Pub.MINFOR));
  else
    msgs.info(q(core::aliasTakenText(alias, other)), q(Pub.MINFOR));
}

Saved refused(UserField focus) {
  return {Outcome::Refused, focus};
}

}  // namespace

UserForm loadUser(const xbase::Table& HUSU) {
  UserForm f;
  f.code = HUSU.getString("ZKCODI");
  f.name = platform::PadR(HUSU.getString("ZKNOMB"), 40);
  f.alias = platform::PadR(HUSU.getString("ZKUSUA"), 15);
  f.address = platform::PadR(HUSU.getString("ZKDIRE"), 40);
  f.phone = platform::PadR(HUSU.getString("ZKTELE"), 15);
  return f;
}

bool PASCODU(xbase::Table& HUSU, const core::TPUBLICA& Pub, std::string_view code,
             ui::Messages& msgs) {
  if (codeRefused(Pub, code, msgs)) return false;
  HUSU.refresh();
  if (!codeTaken(HUSU, code)) return true;
  msgs.alert(u("El codigo de Usuario ya existe"), q(Pub.MINFOR));
  return false;
}

Saved GRAUSU(xbase::Table& HUSU, const core::TPUBLICA& Pub, const UserForm& form,
             ui::Messages& msgs) {
  const QString title = q(Pub.MINFOR);
  const std::pair<const std::string*, std::pair<const char*, UserField>> required[] = {
      {&form.code, {"EL CAMPO CODIGO ESTA VACIO", UserField::Code}},
      {&form.name, {"EL CAMPO NOMBRE ESTA VACIO", UserField::Name}},
      {&form.alias, {"EL CAMPO ALIAS ESTA VACIO", UserField::Alias}}};
  for (const auto& [value, refusal] : required) {
    if (blank(*value)) {
      msgs.info(u(refusal.first), title);
      return refused(refusal.second);
    }
  }
  if (codeRefused(Pub, form.code, msgs)) return refused(UserField::Code);
  if (core::normalizePassword(form.password).empty()) {
    msgs.info(u("EL CAMPO CLAVE ESTA VACIO"), title);
    return refused(UserField::Password);
  }
  if (!holdsHashes(HUSU, Pub, msgs)) return refused(UserField::Password);
  // Hashed before the table is locked: the hash takes a while on purpose.
  const std::string hash = core::hashPassword(form.password);
  UserField duplicate = UserField::None;
  std::optional<std::string> other;
  const Outcome outcome = catalogs::appendUnique(
      HUSU, Pub, msgs,
      [&] {
        other.reset();
        if (codeTaken(HUSU, form.code)) {
          duplicate = UserField::Code;
        } else {
          other = core::aliasTakenBy(HUSU, form.alias);
          duplicate = other ? UserField::Alias : UserField::None;
        }
        return duplicate != UserField::None;
      },
      [&] {
        HUSU.putString("ZKCODI", storedCode(form.code));
        catalogs::putCut(HUSU, "ZKNOMB", form.name);
        catalogs::putCut(HUSU, "ZKTELE", form.phone);
        catalogs::putCut(HUSU, "ZKDIRE", form.address);
        HUSU.putString("ZKCLAV", "");
        HUSU.putString(core::kUserHashField, hash);
        HUSU.putDate("ZKFECH", xbase::Date::today());
        catalogs::putCut(HUSU, "ZKUSUA", form.alias);
        HUSU.commit();
      },
      [&] {
        if (duplicate == UserField::Code)
          msgs.info(u("EL CODIGO DE USUARIO YA EXISTE"), title);
        else
          tellAliasTaken(Pub, form.alias, *other, msgs);
      });
  return {outcome, outcome == Outcome::Refused ? duplicate : UserField::None};
}

Saved MODTERGRA(xbase::Table& HUSU, std::uint32_t recno, const core::TPUBLICA& Pub,
                const UserForm& form, ui::Messages& msgs) {
  // The alias is compared with the other rows under a lock of the table, so that two stations
  // cannot give one alias to two users.
  if (!catalogs::lockTable(HUSU)) {
    catalogs::tellBusy(Pub, msgs);
    return {Outcome::Busy};
  }
  HUSU.refresh();
  std::optional<std::string> other;
  const Outcome outcome = catalogs::rewriteRow(
      HUSU, recno, Pub, msgs,
      [&] {
        catalogs::putCut(HUSU, "ZKNOMB", form.name);
        catalogs::putCut(HUSU, "ZKTELE", form.phone);
        catalogs::putCut(HUSU, "ZKDIRE", form.address);
        catalogs::putCut(HUSU, "ZKUSUA", form.alias);
        HUSU.commit();
      },
      [&] {
        const bool changed =
            platform::PadR(HUSU.getString("ZKUSUA"), 15) != platform::PadR(form.alias, 15);
        if (changed) other = core::aliasTakenBy(HUSU, form.alias, HUSU.getString("ZKCODI"));
        return other.has_value();
      });
  HUSU.unlockAll();
  if (other) {
    tellAliasTaken(Pub, form.alias, *other, msgs);
    return refused(UserField::Alias);
  }
  return {outcome};
}

PasswordChange GRABARC(xbase::Table& HUSU, std::uint32_t recno, const core::TPUBLICA& Pub,
                       std::string_view oldPassword, std::string_view newPassword,
                       std::string_view confirmation, ui::Messages& msgs) {
  const QString title = q(Pub.MINFOR);
  const std::pair<std::string_view, std::pair<const char*, PasswordField>> required[] = {
      {oldPassword, {"EL CAMPO CLAVE ANTIGUA ESTA VACIO", PasswordField::Old}},
      {newPassword, {"EL CAMPO CLAVE NUEVA ESTA VACIO", PasswordField::New}},
      {confirmation, {"EL CAMPO VERIFICAR CLAVE NUEVA ESTA VACIO ", PasswordField::Confirm}}};
  for (const auto& [value, refusal] : required) {
    if (core::normalizePassword(value).empty()) {
      msgs.info(u(refusal.first), title);
      return {Outcome::Refused, refusal.second};
    }
  }
  if (!holdsHashes(HUSU, Pub, msgs)) return {Outcome::Refused, PasswordField::New};
  if (!HUSU.go(recno) || HUSU.isDeleted()) {
    msgs.alert(u("El registro fue borrado por otra estación."), title);
    return {Outcome::Refused};
  }
  HUSU.refresh();
  if (core::checkUserPassword(Pub, HUSU, oldPassword).check != core::PasswordCheck::Ok) {
    msgs.info(u("CLAVE ANTIGUA DEL USUARIO INCORRECTA"), title);
    return {Outcome::Refused, PasswordField::Old, PasswordField::Old};
  }
  if (platform::PadR(newPassword, 6) != platform::PadR(confirmation, 6)) {
    msgs.info(u("EL CAMPO VERIFICAR NO COINCIDE CON CAMPO CLAVE NUEVA"), title);
    return {Outcome::Refused, PasswordField::Confirm, PasswordField::Confirm};
  }
  const std::string hash = core::hashPassword(newPassword);
  return {catalogs::rewriteRow(HUSU, recno, Pub, msgs, [&] {
    HUSU.putString(core::kUserHashField, hash);
    HUSU.putString("ZKCLAV", "");
    HUSU.commit();
  })};
}

catalogs::Deletion BORUSU(xbase::Table& HUSU, xbase::Table& HUSB, const core::TPUBLICA& Pub,
                          ui::Messages& msgs) {
  using catalogs::Deletion;
  if (HUSU.eof()) return Deletion::Cancelled;
  if (!msgs.yesNo(u("Esta seguro que desea Borrar"), u("Seleccione"), false))
    return Deletion::Cancelled;
  const std::string code = HUSU.getString("ZKCODI");
  if (code.substr(0, 2) == "00") {
    msgs.stop(u("EL USUARIO NO SE PUEDE BORRAR"), q(Pub.MINFOR));
    return Deletion::Kept;
  }
  const std::uint32_t recno = HUSU.recno();
  // The user and his rows go together or not at all: a user deleted without them would hand
  // his restrictions to the next user made with his code; rows without their user are noise.
  xbase::WriteSet ws(HUSU.path().parent_path());
  if (!ws.lock(HUSU, recno) || !ws.lockFile(HUSB)) {
    catalogs::tellBusy(Pub, msgs);
    return Deletion::Kept;
  }
  HUSU.go(recno);
  HUSU.refresh();
  if (HUSU.isDeleted()) {
    ws.rollback();
    HUSU.goTop();
    return Deletion::Deleted;
  }
  HUSB.refresh();
  showRowsOf(HUSB, code);
  std::vector<std::uint32_t> rows;
  for (; !HUSB.eof(); HUSB.skip(1)) rows.push_back(HUSB.recno());
  ws.begin();
  for (const std::uint32_t r : rows) {
    HUSB.go(r);
    HUSB.deleteRecord();
  }
  HUSU.go(recno);
  HUSU.deleteRecord();
  ws.commit();
  HUSB.clearScope();
  HUSU.goTop();
  return Deletion::Deleted;
}

ChangeResult CAMBIOUSUA(xbase::Table& HUSU, core::TPUBLICA& Pub, std::string_view alias,
                        std::string_view password, ui::Messages& msgs) {
  const QString info = u("INFORMACION"), dataError = u(kDataError);
  if (blank(alias)) {
    msgs.info(u("EL CAMPO USUARIO ESTA VACIO"), info);
    return ChangeResult::AliasRefused;
  }
  const std::string want = platform::PadR(alias, 15);
  HUSU.refresh();
  HUSU.goTop();
  while (!HUSU.eof() && platform::PadR(HUSU.getString("ZKUSUA"), 15) != want) HUSU.skip(1);
  if (HUSU.eof()) {
    msgs.info(u("USUARIO NO EXISTE"), dataError);
    return ChangeResult::AliasRefused;
  }
  if (core::normalizePassword(password).empty()) {
    msgs.info(u("EL CAMPO CLAVE ESTA VACIO"), info);
    return ChangeResult::PasswordRefused;
  }
  if (core::checkUserPassword(Pub, HUSU, password).check != core::PasswordCheck::Ok) {
    msgs.info(u("CLAVE DE USUARIO ERRADA"), dataError);
    return ChangeResult::PasswordRefused;
  }
  Pub.CodUsu = HUSU.getString("ZKCODI");
  Pub.AliUsu = HUSU.getString("ZKUSUA");
  Pub.cUsuario = Pub.AliUsu;
  Pub.cPrivile = "ADMON";
  return ChangeResult::Changed;
}

}  // namespace qor::admin
