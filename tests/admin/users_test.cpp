// The users table's decisions over the installer's data root: code checks and refusals of a
// new user, the hash stored, the alias told apart by its first six characters (also between
// two stations), modify, change of password, delete with the permission rows, change of user.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "admin/permissions.h"
#include "admin/users.h"
#include "core/login.h"
#include "core/password.h"
#include "users_fixture.h"

using namespace qor::admin;
using namespace admintest;
using qor::catalogs::Deletion;
using qor::catalogs::Outcome;

namespace {

class UsersTest : public ::testing::Test, public UsersRoot {
 protected:
  std::unique_ptr<xbase::Table> users() { return open(Pub().HUSU); }
  bool seekUser(xbase::Table& HUSU, const std::string& code) {
    HUSU.setOrder(1);
    return HUSU.seek(qor::platform::PadR(code, 3));
  }
  int rowsOf(const std::string& code) {
    auto HUSB = open(Pub().HUSB);
    showRowsOf(*HUSB, code);
    int n = 0;
    for (; !HUSB->eof(); HUSB->skip(1)) ++n;
    return n;
  }
};

}  // namespace

TEST_F(UsersTest, ANewUserIsCheckedAndStoredWithAHashOnly) {
  auto HUSU = users();
  struct Case {
    const char* code;
    const char* expected;  // the box, empty when the code may be left
  } codes[] = {
      {"  ", "El campo Codigo no puede estar vacio\r\no menos de dos (2) digitos"},
      {"A ", "El campo Codigo no puede estar vacio\r\no menos de dos (2) digitos"},
      {"..", "Codigo (..) reservado de QORMAVELT"},
      {"00", ""},  // "000" is another code
      {"AB", ""},
  };
  for (const Case& c : codes) {
    msgs.clear();
    EXPECT_EQ(PASCODU(*HUSU, Pub(), c.code, msgs), !*c.expected) << c.code;
    EXPECT_EQ(msgs.empty() ? QString() : msgs.last().text, u(c.expected)) << c.code;
  }

  const Saved first = GRAUSU(*HUSU, Pub(), form("ab", "PEPEXX1", "pw1"), msgs);
  ASSERT_EQ(first.outcome, Outcome::Written);
  ASSERT_TRUE(seekUser(*HUSU, "AB"));
  EXPECT_EQ(HUSU->getString("ZKCODI"), "AB ");
  EXPECT_EQ(HUSU->getString("ZKCLAV"), "      ");
  const std::string hash = qor::platform::RTrim(HUSU->getString("ZKHASH"));
  EXPECT_EQ(hash.rfind("$argon2id$", 0), 0u);
  EXPECT_TRUE(qor::core::verifyPassword(hash, "pw1   "));
  EXPECT_EQ(HUSU->getDate("ZKFECH"), xbase::Date::today());
  msgs.clear();
  EXPECT_FALSE(PASCODU(*HUSU, Pub(), "ab", msgs));
  EXPECT_EQ(msgs.last().text, u("El codigo de Usuario ya existe"));

  struct Refusal {
    UserForm form;
    const char* text;
    UserField focus;
  } refusals[] = {
      {form("  ", "OTRO", "pw"), "EL CAMPO CODIGO ESTA VACIO", UserField::Code},
      {form("CD", "OTRO", "pw", ""), "EL CAMPO NOMBRE ESTA VACIO", UserField::Name},
      {form("CD", "", "pw"), "EL CAMPO ALIAS ESTA VACIO", UserField::Alias},
      {form("CD", "OTRO", ""), "EL CAMPO CLAVE ESTA VACIO", UserField::Password},
      {form("ab", "OTRO", "pw"), "EL CODIGO DE USUARIO YA EXISTE", UserField::Code},
      // The login compares six characters: these two would be one user there.
      {form("CD", "PEPEXX1", "pw"), "EL ALIAS DIGITADO YA EXISTE", UserField::Alias},
      {form("CD", "PEPEXX2", "pw"),
       "EL ALIAS PEPEXX2 COMIENZA CON LOS MISMOS SEIS CARACTERES QUE EL DEL USUARIO PEPEXX1: EL "
       "INGRESO NO LOS DISTINGUE",
       UserField::Alias},
  };
  const std::uint32_t count = HUSU->recordCount();
  for (const Refusal& r : refusals) {
    msgs.clear();
    const Saved s = GRAUSU(*HUSU, Pub(), r.form, msgs);
    EXPECT_EQ(s.outcome, Outcome::Refused) << r.text;
    EXPECT_EQ(s.focus, r.focus) << r.text;
    ASSERT_EQ(msgs.calls().size(), 1u) << r.text;
    EXPECT_EQ(msgs.last().text, u(r.text));
    EXPECT_EQ(msgs.last().title, qor::platform::fromCp1252(Pub().MINFOR));
  }
  EXPECT_EQ(HUSU->recordCount(), count);

  // Logged in by the landed login, by the first six characters of the alias.
  qor::core::LoginTables tables;
  ASSERT_TRUE(qor::core::openLoginTables(Pub(), msgs, tables));
  msgs.clear();
  EXPECT_EQ(qor::core::VERIFICA(Pub(), tables, {"PEPEXX", "pw1   ", "      "}, msgs),
            qor::core::Verdict::Ok);
  EXPECT_EQ(Pub().CodUsu, "AB ");
  EXPECT_TRUE(msgs.empty());
}

TEST_F(UsersTest, TwoStationsCreatingOneAliasMakeOneRow) {
  constexpr int kStations = 2;
  int go[2];
  ASSERT_EQ(::pipe(go), 0);
  pid_t pids[kStations];
  for (int i = 0; i < kStations; ++i) {
    pids[i] = ::fork();
    if (pids[i] == 0) {
      ::close(go[1]);
      int rc = 3;
      try {
        auto HUSU = open(Pub().HUSU);
        qor::ui::ScriptedMessages quiet;
        const UserForm f =
            form(std::string(1, char('P' + i)) + "1", "GEMELO", "pw" + std::to_string(i));
        char c;
        if (::read(go[0], &c, 1) == 1) {
          const Outcome o = GRAUSU(*HUSU, Pub(), f, quiet).outcome;
          rc = o == Outcome::Written ? 0 : o == Outcome::Refused ? 1 : 2;
        }
      } catch (...) {
      }
      ::_exit(rc);
    }
  }
  ::close(go[0]);
  const char start[kStations] = {'x', 'x'};
  ASSERT_EQ(::write(go[1], start, kStations), kStations);
  ::close(go[1]);
  int written = 0, refused = 0;
  for (pid_t pid : pids) {
    int st = 0;
    ::waitpid(pid, &st, 0);
    ASSERT_TRUE(WIFEXITED(st));
    written += WEXITSTATUS(st) == 0;
    refused += WEXITSTATUS(st) == 1;
  }
  EXPECT_EQ(written, 1);
  EXPECT_EQ(refused, 1);
  auto HUSU = users();
  int twins = 0;
  for (HUSU->goTop(); !HUSU->eof(); HUSU->skip(1))
    twins += qor::platform::RTrim(HUSU->getString("ZKUSUA")) == "GEMELO";
  EXPECT_EQ(twins, 1);
}

TEST_F(UsersTest, ModifyKeepsCodeAndPasswordAndRefusesATakenAlias) {
  addUser("AB", "PEPE", "pw1");
  addUser("CD", "LUCIA", "pw2");
  auto HUSU = users();
  ASSERT_TRUE(seekUser(*HUSU, "CD"));
  const std::uint32_t recno = HUSU->recno();
  const std::string hash = HUSU->getString("ZKHASH");
  UserForm f = loadUser(*HUSU);
  f.alias = qor::platform::PadR("PEPE", 15);
  msgs.clear();
  EXPECT_EQ(MODTERGRA(*HUSU, recno, Pub(), f, msgs).focus, UserField::Alias);
  EXPECT_EQ(msgs.last().text, u("EL ALIAS DIGITADO YA EXISTE"));
  f.alias = qor::platform::PadR("PEPE  X", 15);
  EXPECT_EQ(MODTERGRA(*HUSU, recno, Pub(), f, msgs).focus, UserField::Alias);
  EXPECT_EQ(msgs.last().text.left(13), u("EL ALIAS PEPE"));

  f.alias = qor::platform::PadR("LUCIA", 15);  // its own alias
  f.name = qor::platform::PadR("LUCIA GOMEZ", 40);
  f.code = "ZZ";  // the code input is disabled; a stray value is never written
  f.password = "nueva ";
  EXPECT_EQ(MODTERGRA(*HUSU, recno, Pub(), f, msgs).outcome, Outcome::Written);
  HUSU->go(recno);
  EXPECT_EQ(qor::platform::RTrim(HUSU->getString("ZKNOMB")), "LUCIA GOMEZ");
  EXPECT_EQ(HUSU->getString("ZKCODI"), "CD ");
  EXPECT_EQ(HUSU->getString("ZKHASH"), hash);
  EXPECT_FALSE(HUSU->fileLocked());
}

TEST_F(UsersTest, APasswordChangesOnlyWithTheOldOneAndANonBlankNewOne) {
  addUser("AB", "PEPE", "pw1");
  auto HUSU = users();
  ASSERT_TRUE(seekUser(*HUSU, "AB"));
  const std::uint32_t recno = HUSU->recno();
  struct Case {
    const char *old, *neu, *confirm, *text;
    PasswordField focus, emptied;
  } cases[] = {
      {"", "x", "x", "EL CAMPO CLAVE ANTIGUA ESTA VACIO", PasswordField::Old, PasswordField::None},
      {"pw1", "", "", "EL CAMPO CLAVE NUEVA ESTA VACIO", PasswordField::New, PasswordField::None},
      {"pw1", "x", "", "EL CAMPO VERIFICAR CLAVE NUEVA ESTA VACIO ", PasswordField::Confirm,
       PasswordField::None},
      {"pw9", "x", "x", "CLAVE ANTIGUA DEL USUARIO INCORRECTA", PasswordField::Old,
       PasswordField::Old},
      {"pw1", "x", "y", "EL CAMPO VERIFICAR NO COINCIDE CON CAMPO CLAVE NUEVA",
       PasswordField::Confirm, PasswordField::Confirm},
  };
  for (const Case& c : cases) {
    msgs.clear();
    const PasswordChange r = GRABARC(*HUSU, recno, Pub(), c.old, c.neu, c.confirm, msgs);
    EXPECT_EQ(r.outcome, Outcome::Refused) << c.text;
    EXPECT_EQ(r.focus, c.focus) << c.text;
    EXPECT_EQ(r.emptied, c.emptied) << c.text;
    EXPECT_EQ(msgs.last().text, u(c.text));
  }
  EXPECT_EQ(GRABARC(*HUSU, recno, Pub(), "pw1   ", "nueva ", "nueva ", msgs).outcome,
            Outcome::Written);
  HUSU->go(recno);
  EXPECT_EQ(qor::core::checkUserPassword(Pub(), *HUSU, "nueva").check,
            qor::core::PasswordCheck::Ok);
  EXPECT_EQ(qor::core::checkUserPassword(Pub(), *HUSU, "pw1").check,
            qor::core::PasswordCheck::Wrong);
}

TEST_F(UsersTest, DeleteTakesTheRowsAlongAllOrNothingAndNeverTheAdministrator) {
  addUser("AB", "PEPE", "pw1");
  addUser("CD", "LUCIA", "pw2");
  auto HUSB = open(Pub().HUSB);
  const std::size_t ledger = 36;  // "      Libro Mayor"
  ASSERT_EQ(AGREUSUA(*HUSB, Pub(), "AB ", 1, msgs), Outcome::Written);
  ASSERT_EQ(AGREUSUA(*HUSB, Pub(), "AB ", 2, msgs), Outcome::Written);
  ASSERT_EQ(AGREUSUA(*HUSB, Pub(), "CD ", 2, msgs), Outcome::Written);
  // "CONTABILIDAD GENERAL" is there already under code 1.
  ASSERT_EQ(AGREUSUA(*HUSB, Pub(), "AB ", 0, msgs), Outcome::Written);
  msgs.clear();
  EXPECT_EQ(AGREUSUA(*HUSB, Pub(), "AB ", ledger, msgs), Outcome::Refused);
  EXPECT_EQ(msgs.last().text, u("!ATENCIÓN, Ya existe"));
  EXPECT_EQ(rowsOf("AB "), 3);

  auto HUSU = users();
  ASSERT_TRUE(seekUser(*HUSU, "000"));
  msgs.answer(true);
  EXPECT_EQ(BORUSU(*HUSU, *HUSB, Pub(), msgs), Deletion::Kept);
  EXPECT_EQ(msgs.last().text, u("EL USUARIO NO SE PUEDE BORRAR"));

  {
    // Another station edits one of his rows: nothing goes.
    showRowsOf(*HUSB, "AB ");
    cattest::Station other(Pub().HUSB, HUSB->recno());
    ASSERT_TRUE(other.locked());
    ASSERT_TRUE(seekUser(*HUSU, "AB"));
    msgs.answer(true);
    EXPECT_EQ(BORUSU(*HUSU, *HUSB, Pub(), msgs), Deletion::Kept);
    EXPECT_EQ(msgs.last().text, cattest::busyText());
    EXPECT_TRUE(seekUser(*HUSU, "AB"));
    EXPECT_EQ(rowsOf("AB "), 3);
  }
  ASSERT_TRUE(seekUser(*HUSU, "AB"));
  msgs.answer(false);
  EXPECT_EQ(BORUSU(*HUSU, *HUSB, Pub(), msgs), Deletion::Cancelled);
  EXPECT_TRUE(msgs.last().scripted);
  EXPECT_FALSE(msgs.last().defaultYes);
  msgs.answer(true);
  EXPECT_EQ(BORUSU(*HUSU, *HUSB, Pub(), msgs), Deletion::Deleted);
  EXPECT_FALSE(seekUser(*HUSU, "AB"));
  EXPECT_EQ(rowsOf("AB "), 0);
  EXPECT_EQ(rowsOf("CD "), 1);
  // A user made later with the code starts without restrictions.
  addUser("AB", "NUEVO", "pw3");
  EXPECT_EQ(rights("AB ", "1"), "AAAAAA");
}

TEST_F(UsersTest, AChangeOfUserSwapsTheSessionOnlyOnSuccess) {
  addUser("AB", "PEPE", "pw1");
  auto HUSU = users();
  Pub().cUsuario = "ADMIN";
  const std::string alias = Pub().AliUsu;
  struct Case {
    const char *alias, *password, *text, *title;
    ChangeResult result;
  } cases[] = {
      {"", "pw1", "EL CAMPO USUARIO ESTA VACIO", "INFORMACION", ChangeResult::AliasRefused},
      {"PEP", "pw1", "USUARIO NO EXISTE", "Error de Datos", ChangeResult::AliasRefused},
      {"PEPE", "", "EL CAMPO CLAVE ESTA VACIO", "INFORMACION", ChangeResult::PasswordRefused},
      {"PEPE", "pw2", "CLAVE DE USUARIO ERRADA", "Error de Datos", ChangeResult::PasswordRefused},
  };
  for (const Case& c : cases) {
    msgs.clear();
    EXPECT_EQ(CAMBIOUSUA(*HUSU, Pub(), qor::platform::PadR(c.alias, 15),
                         qor::platform::PadR(c.password, 6), msgs),
              c.result)
        << c.text;
    EXPECT_EQ(msgs.last().text, u(c.text));
    EXPECT_EQ(msgs.last().title, u(c.title));
    EXPECT_EQ(Pub().CodUsu, "000");
    EXPECT_EQ(Pub().AliUsu, alias);
    EXPECT_EQ(Pub().cUsuario, "ADMIN");
  }
  EXPECT_EQ(CAMBIOUSUA(*HUSU, Pub(), qor::platform::PadR("PEPE", 15), "pw1   ", msgs),
            ChangeResult::Changed);
  EXPECT_EQ(Pub().CodUsu, "AB ");
  EXPECT_EQ(qor::platform::RTrim(Pub().AliUsu), "PEPE");
  EXPECT_EQ(Pub().cUsuario, Pub().AliUsu);
  EXPECT_EQ(Pub().cPrivile, "ADMON");
}

TEST(MenuEntries, NinetySixEntriesStoredUnderTheMenuTreesCodes) {
  const auto& entries = menuEntries();
  ASSERT_EQ(entries.size(), 96u);
  for (const MenuEntry& e : entries) EXPECT_EQ(e.text.size(), 47u) << e.text;
  const std::pair<std::size_t, const char*> codes[] = {
      {0, "1"},  {8, "10705"}, {9, "10710"},    {11, "10805"},   {12, "10810"},
      {20, "1"}, {36, "1"},    {54, "1251015"}, {68, "1251015"}, {60, "120"},
      {83, "2"}, {90, "230"},  {92, "3"},       {95, "3"},
  };
  for (const auto& [index, code] : codes)
    EXPECT_EQ(entries[index].code, code) << entries[index].text;
  EXPECT_EQ(qor::platform::RTrim(entries[9].text), qor::core::W("    Catálogo Usuario"));
  EXPECT_EQ(qor::platform::RTrim(entries[95].text), "  Historia de Errores");
}
