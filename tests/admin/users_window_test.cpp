// The users window, the permission window and the change of user offscreen, driven by their
// control ids: a user made with a password, logged in, restricted by the administrator and
// refused by AUTO; nobody configures his own rows; the change of user swaps rights at once.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QTest>

#include "admin/permissions_window.h"
#include "admin/users_window.h"
#include "catalogs/catalog_window.h"
#include "catalogs/windows.h"
#include "core/login.h"
#include "core/login_window.h"
#include "core/password.h"
#include "users_fixture.h"

using namespace qor::admin;
using namespace admintest;
using cattest::control;
using cattest::field;
using cattest::press;
using cattest::typeInto;

namespace {

const UserRights kAll{{"A", "A", "A", "A"}, "A"};

class UsersWindowTest : public ::testing::Test, public UsersRoot {
 protected:
  void show(QWidget& w) { ASSERT_TRUE(cattest::activate(w)); }
  QString pubText(const std::string& s) { return qor::platform::fromCp1252(s); }
  // The window's list on the row of `code`.
  void select(UsersWindow& w, xbase::Table& HUSU, const std::string& code) {
    HUSU.setOrder(1);
    ASSERT_TRUE(HUSU.seek(qor::platform::PadR(code, 3)));
    w.browse()->refresh();
  }
  // A users window, shown, over the users table and the permission table AUTO left open.
  UsersWindow& window(const UserRights& rights = kAll) {
    if (!HUSU) {
      HUSU = open(Pub().HUSU);
      Pub().CtrMenu = "10710";
      HUSB = qor::core::AUTO(Pub(), msgs);
    }
    windows.push_back(std::make_unique<UsersWindow>(*HUSU, *HUSB, Pub(), rights, nullptr, msgs));
    show(*windows.back());
    return *windows.back();
  }
  // A later window is owned by the one in front of it: the last goes first.
  ~UsersWindowTest() override {
    while (!windows.empty()) windows.pop_back();
  }
  std::unique_ptr<xbase::Table> HUSU, HUSB;
  std::vector<std::unique_ptr<UsersWindow>> windows;
};

}  // namespace

TEST_F(UsersWindowTest, CreateLogInRestrictOneEntryAndAutoRefusesItForThatUserOnly) {
  addUser("CD", "LUCIA", "pw2");
  UsersWindow& w = window();
  EXPECT_EQ(w.windowTitle(), u("Catálogo de Usuarios"));
  const std::pair<int, const char*> captions[] = {
      {50, "Crear"},         {51, "Modificar"},  {52, "Borrar"}, {53, "Imprimir"},
      {113, "Cambio Clave"}, {22, "Configurar"}, {54, "Salir"}};
  for (const auto& [id, caption] : captions)
    EXPECT_EQ(control<QAbstractButton>(w, id)->text(), u(caption));
  QStringList headers;
  for (int i = 0; i < 4; ++i)
    headers << w.browse()->model()->headerData(i, Qt::Horizontal, Qt::DisplayRole).toString();
  EXPECT_EQ(headers, QStringList({u("Código"), u("Nombre"), u("Teléfono"), u("Dirección")}));
  EXPECT_EQ(QApplication::focusWidget(), w.browse());

  bool created = false;
  cattest::Script script;
  script.then(u("Crear Usuario"), [&](QDialog& d) {
    EXPECT_TRUE(control<QLabel>(d, 209)->isVisible());
    EXPECT_EQ(control<QLabel>(d, 209)->text(), u("Clave:"));
    typeInto(d, 205, "ab");
    QTest::keyClick(field(d, 205), Qt::Key_Tab);
    typeInto(d, 206, "pw1");
    typeInto(d, 110, "PEDRO PEREZ");
    typeInto(d, 113, "PEPE");
    press(d, 111);
    // Saved, and the dialog waits for the next user with empty entries.
    created = d.isVisible() && field(d, 205)->value() == "  " && field(d, 206)->value() == "      ";
    press(d, 112);
  });
  press(w, 50);
  ASSERT_TRUE(created);
  EXPECT_TRUE(msgs.empty()) << msgs.last().text.toStdString();
  HUSU->setOrder(1);
  ASSERT_TRUE(HUSU->seek("AB "));
  EXPECT_EQ(HUSU->getString("ZKCLAV"), "      ");
  EXPECT_EQ(HUSU->getString("ZKHASH").rfind("$argon2id$", 0), 0u);

  // The administrator restricts the cities catalogue for him.
  select(w, *HUSU, "AB");
  bool restricted = false;
  script.then(u("Usuario AB"), [&](QDialog& p) {
    auto* entries = control<QComboBox>(p, 70);
    auto* rows = control<qor::ui::Browse>(p, 110);
    entries->setFocus();
    for (int i = 0; i < 3; ++i) QTest::keyClick(entries, Qt::Key_Down);
    EXPECT_EQ(rows->model()->rowCount(), 0);  // moving through the list adds nothing
    QTest::keyClicks(entries, "Cat");
    EXPECT_EQ(rows->model()->rowCount(), 0);
    entries->setCurrentIndex(entries->findText(u("  Catálogo Ciudades"), Qt::MatchStartsWith));
    QTest::keyClick(entries, Qt::Key_F4);  // the open list, where Enter picks
    ASSERT_TRUE(entries->view()->isVisible());
    QTest::keyClick(entries->view(), Qt::Key_Return);
    ASSERT_EQ(rows->model()->rowCount(), 1);
    EXPECT_EQ(QApplication::focusWidget(), rows);
    EXPECT_EQ(rows->model()->index(0, 0).data().toString(), u("Catálogo Ciudades"));
    EXPECT_EQ(rows->model()->index(0, 1).data().toString(), u("No"));
    EXPECT_EQ(rows->model()->index(0, 2).data().toString(), u("Si"));
    QTest::keyClick(rows, Qt::Key_Return);  // the rights dialog
    restricted = true;
    press(p, 112);
  });
  script.then(u("Seleccione"), [&](QDialog& r) {
    EXPECT_FALSE(control<QCheckBox>(r, 100)->isChecked());
    EXPECT_TRUE(control<QCheckBox>(r, 101)->isChecked());
    QTest::mouseClick(control<QCheckBox>(r, 102), Qt::LeftButton);  // no modify either
    press(r, 111);
  });
  press(w, 22);
  ASSERT_TRUE(restricted);
  EXPECT_TRUE(msgs.empty()) << msgs.last().text.toStdString();
  EXPECT_EQ(rights("AB ", "215"), "NANAAA");
  EXPECT_EQ(rights("CD ", "215"), "AAAAAA");
  EXPECT_EQ(rights("AB ", "220"), "AAAAAA");

  // He logs in, and the cities catalogue does not open for him.
  QWidget main;
  script.then(u("Ingreso Sistema"), [&](QDialog& d) {
    typeInto(d, 110, "PEPE");
    typeInto(d, 111, "pw1");
    press(d, 120);
  });
  script.then(u("Cambio de Periodo"), [&](QDialog& d) { press(d, 108); });
  ASSERT_EQ(qor::core::USUA(session, &main, msgs, [] { return true; }), qor::core::LoginEnd::In);
  EXPECT_EQ(Pub().CodUsu, "AB ");
  Pub().CtrMenu = "215";
  msgs.clear();
  qor::catalogs::Q32CIUDA(session, nullptr, msgs);
  ASSERT_EQ(msgs.calls().size(), 1u);
  EXPECT_EQ(msgs.last().text, pubText(Pub().MENTRA));
}

TEST_F(UsersWindowTest, NobodyConfiguresHisOwnRowsAndOnlyTheAdministratorConfigures) {
  addUser("AB", "PEPE", "pw1");
  addUser("CD", "LUCIA", "pw2");
  UsersWindow& w = window();
  select(w, *HUSU, "000");
  press(w, 22);
  EXPECT_EQ(msgs.last().text, u("Usuario 000 es Administrador, NO es configurable"));
  EXPECT_EQ(msgs.last().title, QString());

  Pub().CodUsu = "AB ";  // logged in as AB, who has every right on the users catalogue
  for (const char* code : {"AB", "CD"}) {
    msgs.clear();
    select(w, *HUSU, code);
    press(w, 22);
    ASSERT_EQ(msgs.calls().size(), 1u) << code;
    EXPECT_EQ(msgs.last().text, pubText(Pub().MENTRB));
    EXPECT_EQ(msgs.last().title, QString());
  }
  EXPECT_EQ(rights("AB ", "10710"), "AAAAAA");

  // Without the print right the administrator does not configure either.
  Pub().CodUsu = "000";
  UsersWindow& limited = window({{"A", "A", "A", "N"}, "N"});
  select(limited, *HUSU, "CD");
  msgs.clear();
  press(limited, 22);
  press(limited, 113);
  ASSERT_EQ(msgs.calls().size(), 2u);
  for (const auto& call : msgs.calls()) EXPECT_EQ(call.text, pubText(Pub().MENTRB));
}

TEST_F(UsersWindowTest, ModifyAndPasswordDialogsKeepThePartsTexts) {
  addUser("AB", "PEPE", "pw1");
  UsersWindow& w = window();
  select(w, *HUSU, "AB");
  cattest::Script script;
  script.then(u("Modificar Usuario"), [&](QDialog& d) {
    EXPECT_FALSE(control<QLabel>(d, 209)->isVisible());
    EXPECT_FALSE(field(d, 206)->isVisible());
    EXPECT_FALSE(field(d, 205)->isEnabled());
    EXPECT_EQ(qor::platform::RTrim(field(d, 113)->value()), "PEPE");
    typeInto(d, 110, "PEDRO PEREZ");
    press(d, 111);
  });
  QTest::keyClick(w.browse(), Qt::Key_Return);
  EXPECT_EQ(qor::platform::RTrim(HUSU->getString("ZKNOMB")), "PEDRO PEREZ");

  bool wrongOld = false;
  script.then(u("Modificar Clave Usuario: PEPE"), [&](QDialog& d) {
    EXPECT_EQ(field(d, 111)->font().family(), u("Tahoma"));
    typeInto(d, 110, "malo");
    typeInto(d, 111, "nueva");
    typeInto(d, 112, "nueva");
    press(d, 114);
    wrongOld = d.isVisible() && field(d, 110)->value() == "      " &&
               QApplication::focusWidget() == field(d, 110) &&
               msgs.last().text == u("CLAVE ANTIGUA DEL USUARIO INCORRECTA");
    typeInto(d, 110, "pw1");
    press(d, 114);
  });
  press(w, 113);
  EXPECT_TRUE(wrongOld);
  HUSU->setOrder(1);
  ASSERT_TRUE(HUSU->seek("AB "));
  EXPECT_EQ(qor::core::checkUserPassword(Pub(), *HUSU, "nueva").check,
            qor::core::PasswordCheck::Ok);

  // Any other key in the list says how to open a row.
  msgs.clear();
  QTest::keyClick(w.browse(), Qt::Key_X);
  EXPECT_EQ(msgs.last().text, pubText(Pub().M2CLIK));
}

TEST_F(UsersWindowTest, AChangeOfUserSwapsRightsAtOnce) {
  addUser("AB", "PEPE", "pw1");
  {
    auto rows = open(Pub().HUSB);
    ASSERT_EQ(AGREUSUA(*rows, Pub(), "AB ", 1, msgs), qor::catalogs::Outcome::Written);  // 101
  }
  EXPECT_EQ(rights("000", "101"), "AAAAAA");
  Pub().NomEmp = "DEMO";
  Pub().MesNom = "Enero";
  Pub().AnoNom = "2026";
  QWidget main;
  bool refused = false;
  cattest::Script script;
  script.then(u("Cambio de Usuario"), [&](QDialog& d) {
    typeInto(d, 110, "PEPE");
    typeInto(d, 111, "malo");
    press(d, 120);
    refused =
        d.isVisible() && Pub().CodUsu == "000" && msgs.last().text == u("CLAVE DE USUARIO ERRADA");
    typeInto(d, 111, "pw1");
    press(d, 120);
  });
  Pub().CtrMenu = "10705";
  Q32USUA2(session, &main, msgs);
  EXPECT_TRUE(refused);
  EXPECT_EQ(Pub().CodUsu, "AB ");
  EXPECT_EQ(main.windowTitle(),
            u("QORDENAn®..EMPRESA->DEMO->Enero 2026...USUARIO->PEPE           "));
  // The next AUTO is his.
  Pub().CtrMenu = "101";
  auto kept = qor::core::AUTO(Pub(), msgs);
  EXPECT_EQ(Pub().Entra, " ");

  // Closed without success, the dialog changes nothing.
  script.then(u("Cambio de Usuario"), [&](QDialog& d) { d.reject(); });
  Pub().CtrMenu = "10705";
  Q32USUA2(session, &main, msgs);
  EXPECT_EQ(Pub().CodUsu, "AB ");
}

TEST_F(UsersWindowTest, TheMenuEntriesRefuseAUserWithoutTheRightToEnter) {
  addUser("AB", "PEPE", "pw1");
  {
    auto rows = open(Pub().HUSB);
    for (std::size_t entry : {8u, 9u}) {  // "Cambio Usuario" 10705, "Catálogo Usuario" 10710
      ASSERT_EQ(AGREUSUA(*rows, Pub(), "AB ", entry, msgs), qor::catalogs::Outcome::Written);
    }
  }
  qor::core::ModuleTable modules;
  addUserModules(modules, msgs);
  Pub().CodUsu = "AB ";
  const std::pair<const char*, const char*> entries[] = {{"Q32USUA0", "10710"},
                                                         {"Q32USUA2", "10705"}};
  for (const auto& [name, code] : entries) {
    const auto* entry = modules.find(name);
    ASSERT_NE(entry, nullptr) << name;
    Pub().CtrMenu = code;
    msgs.clear();
    (*entry)(session);
    ASSERT_EQ(msgs.calls().size(), 1u) << name;
    EXPECT_EQ(msgs.last().text, pubText(Pub().MENTRA));
    // The change of user's refusal has no title of its own.
    EXPECT_EQ(msgs.last().title,
              std::string(name) == "Q32USUA0" ? pubText(Pub().MENTRD) : QString());
  }
}
