// The companies catalogue: the modify dialog's reading and write of a row, and the window that
// creates a company with its progress meter, over the installer's data root.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QMainWindow>
#include <QTest>

#include "catalogs/companies.h"
#include "catalogs/companies_window.h"
#include "core/login_window.h"
#include "core/password.h"
#include "fixture.h"
#include "platform/xtext.h"
#include "ui/widgets.h"
#include "windows.h"

using namespace qor::catalogs;
using namespace cattest;
using qor::core::W;

namespace {

class CompaniesTest : public ::testing::Test, public cattest::CatalogRoot {
 protected:
  CompaniesTest() {
    qortest::qtApp();
    CreationDialog::finalWait = 0;
  }
  std::unique_ptr<xbase::Table> companies() {
    auto HEMP = open(Pub().HEMP);
    EXPECT_TRUE(HEMP->seek("01"));
    return HEMP;
  }
  void show(QWidget& w) { ASSERT_TRUE(cattest::activate(w)); }
  std::string trimmed(const xbase::Table& t, const char* f) {
    return qor::platform::RTrim(t.getString(f));
  }
};

}  // namespace

TEST_F(CompaniesTest, StoredSettingsAreReadByTheirFirstLetter) {
  const struct {
    const char* stored;
    std::string person, yesNo, regime;
  } cases[] = {
      {"NATURAL", "Natural", "NO", "NATURAL"},
      {"Juridica", W("Jurídica"), "NO", "Juridica"},
      {"SI", W("Jurídica"), "SI", "Simplificado"},
      {"C. Régimen Común", W("Jurídica"), "NO", W("Común")},
      {"G. Gran Contribuyente", W("Jurídica"), "NO", "Grandes Contribuyenntes"},
      {"R. Régimen Especial", W("Jurídica"), "NO", W("R. Régimen Especial")},
      {"", W("Jurídica"), "NO", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(personText(W(c.stored)), c.person) << c.stored;
    EXPECT_EQ(yesNoText(W(c.stored)), c.yesNo) << c.stored;
    EXPECT_EQ(regimeText(W(c.stored)), c.regime) << c.stored;
  }
}

// A companies table of an older installation has no hash field: a typed password is kept as
// the older form stores it, and the hash goes in when the catalogue's table is closed.
TEST_F(CompaniesTest, ModifyWithAPasswordOnATableOfAnOlderInstallation) {
  const auto dbf = qor::platform::resolve(Pub().HEMP, ".DBF");
  qortest::withoutField(dbf, "QOREHASH");
  {
    auto HEMP = companies();
    qor::core::NewCompany f = loadCompany(*HEMP);
    f.password = "sec123";
    ASSERT_TRUE(GRAMODEMP(*HEMP, f));
    EXPECT_EQ(trimmed(*HEMP, "QORECLAV"), "sec123");
    EXPECT_EQ(qor::core::checkCompanyPassword(*HEMP, "sec123").check, qor::core::PasswordCheck::Ok);
  }
  EXPECT_TRUE(qor::core::hashesPending());
  msgs.clear();
  qor::core::applyPendingHashes(msgs);
  EXPECT_TRUE(msgs.empty());
  auto HEMP = companies();
  EXPECT_EQ(trimmed(*HEMP, "QORECLAV"), "");
  EXPECT_EQ(qor::core::checkCompanyPassword(*HEMP, "sec123").check, qor::core::PasswordCheck::Ok);
}

TEST_F(CompaniesTest, ModifyWritesTheFormKeepsKeyFieldsAndAnUntypedPassword) {
  auto HEMP = companies();
  const std::string years = HEMP->getString("QOREANOS");
  const xbase::Date start = HEMP->getDate("QOREFECH");
  ASSERT_TRUE(HEMP->lockRecord());
  HEMP->putString("QOREREGI", W("O. Otros"));
  HEMP->unlockAll();

  qor::core::NewCompany f = loadCompany(*HEMP);
  EXPECT_EQ(f.QORECODI, "01");
  EXPECT_EQ(f.QORENITC, 900000001);
  EXPECT_TRUE(f.password.empty());
  f.QORECODI = "99";  // the code input is disabled; a stray value is never written
  f.QOREEMPR = "CAMBIADA";
  f.QORENITC = 8001;
  f.year = 1999;
  f.password = "sec123";
  ASSERT_TRUE(GRAMODEMP(*HEMP, f));
  f = loadCompany(*HEMP);
  f.password.clear();
  ASSERT_TRUE(GRAMODEMP(*HEMP, f));

  auto again = companies();
  EXPECT_EQ(trimmed(*again, "QOREEMPR"), "CAMBIADA");
  EXPECT_EQ(again->getString("QORENITC"), "      8001");
  EXPECT_EQ(trimmed(*again, "QOREREGI"), W("O. Otros"));  // untouched regime kept
  EXPECT_EQ(again->getString("QOREANOS"), years);
  EXPECT_EQ(again->getDate("QOREFECH"), start);
  EXPECT_EQ(trimmed(*again, "QORECLAV"), "");
  EXPECT_EQ(qor::core::checkCompanyPassword(*again, "sec123").check, qor::core::PasswordCheck::Ok);

  cattest::Station other(Pub().HEMP, again->recno());
  ASSERT_TRUE(other.locked());
  f.QOREEMPR = "NO ESCRITA";
  EXPECT_FALSE(GRAMODEMP(*again, f));
  again->refresh();
  EXPECT_EQ(trimmed(*again, "QOREEMPR"), "CAMBIADA");
}

TEST_F(CompaniesTest, CreationDialogRunsTheCreationWithItsMeter) {
  qor::core::NewCompany c;
  c.QORECODI = "07";
  c.QOREEMPR = "SIETE LTDA";
  c.year = 2007;
  c.QORPERIO = 4;
  CreationDialog progress(session, c, nullptr, msgs);
  Script script;
  script.then(u("Procesando"), [](QDialog&) {});
  EXPECT_EQ(progress.exec(), QDialog::Accepted);
  EXPECT_EQ(control<QLabel>(progress, 121)->text(), u("Fin del Proceso, Empresa Creada con EXITO"));
  EXPECT_EQ(control<qor::ui::Meter>(progress, 122)->value(), 19 * 1000 / 21);
  EXPECT_TRUE(msgs.empty());
  EXPECT_TRUE(qor::platform::exists(Pub().DirArcEmp + "07\\HO070701", ".DBF"));
}

TEST_F(CompaniesTest, WindowCreatesACompanyThatTheLoginLists) {
  auto HEMP = open(Pub().HEMP);
  auto HACE = open(Pub().HACE);
  CompaniesWindow w(session, *HEMP, *HACE, {"A", "A", "A", "A"}, nullptr, msgs);
  show(w);
  EXPECT_EQ(control<QLabel>(w, 21)->text(), QString::number(HEMP->recordCount()));
  const QString minfor = qor::platform::fromCp1252(Pub().MINFOR);
  bool filled = false;
  Script script;
  script
      .then(u("Crear Empresa"),
            [&](QDialog& d) {
              EXPECT_EQ(control<QComboBox>(d, 127)->currentText(), u("Común"));
              EXPECT_EQ(control<QComboBox>(d, 114)->currentText(), u("Juridica"));
              typeInto(d, 115, "1");
              QTest::keyClick(field(d, 115), Qt::Key_Tab);
              EXPECT_EQ(msgs.last().text,
                        u("El campo Codigo no puede estar vacio\r\no menos de dos (2) digitos"));
              EXPECT_EQ(msgs.last().title, minfor);
              EXPECT_EQ(QApplication::focusWidget(), field(d, 115));
              typeInto(d, 115, "01");
              QTest::keyClick(field(d, 115), Qt::Key_Tab);
              EXPECT_EQ(msgs.last().text, u("EL CODIGO DE LA EMPRESA YA EXISTE"));
              typeInto(d, 115, "5-");  // the code names a folder
              QTest::keyClick(field(d, 115), Qt::Key_Tab);
              EXPECT_EQ(msgs.last().text,
                        u("El Codigo de la Empresa solo admite\r\nletras (A-Z) y digitos (0-9)"));
              typeInto(d, 115, "a5");  // the picture makes it upper case
              QTest::keyClick(field(d, 115), Qt::Key_Tab);
              typeInto(d, 237, "1993");
              QTest::keyClick(field(d, 237), Qt::Key_Tab);
              EXPECT_EQ(msgs.last().text,
                        u("Los años permitidos por QORDENA son\r\nde 1994 al 2093. "));
              // Back to the year, although the period reached on the way fails its check too.
              EXPECT_EQ(QApplication::focusWidget(), field(d, 237));
              typeInto(d, 237, "2007");
              QTest::keyClick(field(d, 237), Qt::Key_Tab);
              EXPECT_EQ(QApplication::focusWidget(), field(d, 132));
              typeInto(d, 132, "3");
              QTest::keyClick(field(d, 132), Qt::Key_Tab);
              typeInto(d, 117, "ABC");
              QTest::keyClick(field(d, 117), Qt::Key_Tab);
              EXPECT_EQ(msgs.last().text, u("El nombre de la Empresa no puede estar en blanco o\r\n"
                                            "no poseer menos de cuatro digitos su nombre."));
              typeInto(d, 117, "NUEVA EMPRESA");
              QTest::keyClick(field(d, 117), Qt::Key_Tab);
              field(d, 125)->setValue("clave ");
              EXPECT_EQ(field(d, 125)->echoMode(), QLineEdit::Password);
              filled = true;
              press(d, 111);
            })
      .then(u("Procesando"), [](QDialog&) {});
  press(w, 50);
  ASSERT_TRUE(filled);
  HEMP->refresh();
  ASSERT_TRUE(HEMP->seek("A5"));
  EXPECT_EQ(trimmed(*HEMP, "QOREEMPR"), "NUEVA EMPRESA");
  EXPECT_EQ(trimmed(*HEMP, "QOREANOS"), "2007");
  EXPECT_EQ(HEMP->getInt("QORPERIO"), 3);
  EXPECT_EQ(qor::core::checkCompanyPassword(*HEMP, "clave").check, qor::core::PasswordCheck::Ok);

  qor::core::LoginTables tables;
  ASSERT_TRUE(qor::core::openLoginTables(Pub(), msgs, tables));
  qor::core::LoginDialog login(Pub(), tables, nullptr, msgs, [] { return false; });
  auto* list = control<qor::ui::Browse>(login, 113);
  QStringList codes;
  for (int r = 0; r < list->model()->rowCount(); ++r)
    codes << list->model()->index(r, 0).data().toString().trimmed();
  EXPECT_TRUE(codes.contains(u("A5"))) << codes.join(u(",")).toStdString();
}

TEST_F(CompaniesTest, ActivityPickerFillsTheFieldAndModifyShowsNoPassword) {
  auto HEMP = open(Pub().HEMP);
  auto HACE = open(Pub().HACE);
  // Working in company 01: its new name shows in the main window's title at once.
  ASSERT_TRUE(HEMP->seek("01"));
  Pub().CodEmp = HEMP->getString("QORECODI");
  QMainWindow main;
  main.show();
  CompaniesWindow w(session, *HEMP, *HACE, {"A", "A", "A", "A"}, nullptr, msgs);
  show(w);
  bool picked = false;
  Script script;
  script
      .then(u("Crear Empresa"),
            [&](QDialog& d) {
              ASSERT_TRUE(cattest::activate(d));
              typeInto(d, 115, "B7");  // the code's check lets the focus go
              field(d, 126)->setFocus();
              ASSERT_EQ(QApplication::focusWidget(), field(d, 126));
              QTest::keyClick(field(d, 126), Qt::Key_Tab);
            })
      .then(u("Seleccione Actividad Económica"),
            [&](QDialog& picker) {
              // Enter in the search box takes the row found.
              typeInto(picker, 115, "0112");
              QTest::keyClick(field(picker, 115), Qt::Key_Return);
            })
      .then(u("Crear Empresa"),
            [&](QDialog& d) {
              EXPECT_EQ(qor::platform::RTrim(field(d, 126)->value()), "0112");
              EXPECT_EQ(d.focusWidget(), control(d, 123));
              picked = true;
              press(d, 112);
            })
      .then(u("Modificar Empresa"), [&](QDialog& d) {
        EXPECT_FALSE(field(d, 115)->isEnabled());
        EXPECT_TRUE(field(d, 237)->isReadOnly());
        EXPECT_EQ(field(d, 237)->integer(), xbase::Date::today().year());
        EXPECT_EQ(qor::platform::RTrim(field(d, 125)->value()), "");
        typeInto(d, 117, "OTRO NOMBRE");
        press(d, 111);
      });
  press(w, 50);
  EXPECT_TRUE(picked);
  show(w);
  HEMP->goTop();
  w.browse()->refresh();
  QTest::mouseDClick(w.browse()->viewport(), Qt::LeftButton, {},
                     w.browse()->visualRect(w.browse()->model()->index(0, 0)).center());
  HEMP->refresh();
  ASSERT_TRUE(HEMP->seek("01"));
  EXPECT_EQ(trimmed(*HEMP, "QOREEMPR"), "OTRO NOMBRE");
  EXPECT_EQ(qor::platform::RTrim(Pub().NomEmp), "OTRO NOMBRE");
  EXPECT_TRUE(main.windowTitle().simplified().contains("EMPRESA->OTRO NOMBRE ->"))
      << main.windowTitle().toStdString();
}

TEST_F(CompaniesTest, ActivityPickerOpensOnTheTypedCode) {
  auto HACE = open(Pub().HACE);
  HACE->setOrder(1);
  ASSERT_TRUE(HACE->seek("0112"));
  const std::uint32_t wanted = HACE->recno();
  HACE->goTop();
  ActivityPicker picker(*HACE, Pub(), nullptr, "0112");
  EXPECT_EQ(HACE->recno(), wanted);
  auto* list = picker.findChild<qor::ui::Browse*>("110");
  ASSERT_TRUE(list);
  EXPECT_EQ(list->model()->headerData(1, Qt::Horizontal).toString(), u("Descripción"));
  EXPECT_EQ(list->browseModel()->recnoAt(list->currentRow()), wanted);
}

TEST_F(CompaniesTest, CompanyHeldElsewhereKeepsTheModifyDialog) {
  auto HEMP = open(Pub().HEMP);
  auto HACE = open(Pub().HACE);
  CompaniesWindow w(session, *HEMP, *HACE, {"A", "N", "A", "A"}, nullptr, msgs);
  show(w);
  press(w, 51);
  EXPECT_EQ(msgs.last().text, qor::platform::fromCp1252(Pub().MENTRB));
  msgs.clear();

  CompaniesWindow allowed(session, *HEMP, *HACE, {"A", "A", "A", "A"}, nullptr, msgs);
  show(allowed);
  cattest::Station other(Pub().HEMP, HEMP->recno());
  ASSERT_TRUE(other.locked());
  bool kept = false;
  Script script;
  script.then(u("Modificar Empresa"), [&](QDialog& d) {
    typeInto(d, 117, "NO ESCRITA");
    press(d, 111);
    ASSERT_FALSE(msgs.empty());
    EXPECT_EQ(msgs.last().text, busyText());
    kept = d.isVisible();
    press(d, 112);
  });
  press(allowed, 51);
  EXPECT_TRUE(kept);
  HEMP->refresh();
  EXPECT_EQ(trimmed(*HEMP, "QOREEMPR"), W("EMPRESA DE DEMOSTRACIÓN"));
}

// A data root laid out without --demo, with its tables as the installer writes them and as an
// older installation left them (no hash fields): the administrator's first login offers the
// creation dialogs, and the login goes on into the company just made.
TEST(FirstCompany, TheFirstLoginCreatesTheCompanyThroughTheCatalogueDialogs) {
  qortest::qtApp();
  CreationDialog::finalWait = 0;
  for (bool older : {false, true}) {
    SCOPED_TRACE(older ? "older tables" : "current tables");
    qortest::InstalledRoot root(false);
    auto& Pub = root.session.Pub;
    if (older) {
      Pub.CA = 3, Pub.CB = 1, Pub.CC = 4, Pub.CD = 1, Pub.CE = 5, Pub.CF = 9;
      qortest::withoutField(qor::platform::resolve(Pub.HEMP, ".DBF"), "QOREHASH");
      const auto users = qor::platform::resolve(Pub.HUSU, ".DBF");
      qortest::withoutField(users, "ZKHASH");
      auto HUSU = xbase::Table::openOrThrow(users);
      ASSERT_TRUE(HUSU->go(1) && HUSU->lockRecord());
      HUSU->putString("ZKCLAV", *qor::core::shiftedForm(Pub, "clave1"));
      HUSU->unlockAll();
    }
    ScriptedMessages msgs;
    const QString year = QString::number(xbase::Date::today().year());
    bool created = false;
    Script script;
    script
        .then(u("Ingreso Sistema"),
              [&](QDialog& d) {
                field(d, 110)->setValue("ADMIN");
                field(d, 111)->setValue("clave1");
                press(d, 120);
              })
        .then(u("Crear Empresa"),
              [&](QDialog& d) {
                typeInto(d, 115, "01");
                QTest::keyClick(field(d, 115), Qt::Key_Tab);
                typeInto(d, 237, year);
                QTest::keyClick(field(d, 237), Qt::Key_Tab);
                typeInto(d, 132, "1");
                QTest::keyClick(field(d, 132), Qt::Key_Tab);
                typeInto(d, 117, "PRIMERA EMPRESA");
                QTest::keyClick(field(d, 117), Qt::Key_Tab);
                created = true;
                press(d, 111);
              })
        .then(u("Procesando"), [](QDialog&) {})
        .then(u("Cambio de Periodo"), [&](QDialog& d) { press(d, 108); });
    QWidget main;
    const auto end = qor::core::USUA(
        root.session, &main, msgs, [] { return true; },
        [&](qor::core::Session& s, QWidget* owner) { return createFirstCompany(s, owner, msgs); });
    ASSERT_TRUE(created);
    ASSERT_EQ(end, qor::core::LoginEnd::In) << (msgs.empty() ? "" : msgs.last().text.toStdString());
    EXPECT_EQ(Pub.CodEmp, "01");
    EXPECT_EQ(qor::platform::RTrim(Pub.NomEmp), "PRIMERA EMPRESA");
    EXPECT_TRUE(Pub.Salir);
    // The administrator's hash went in at the end of the login.
    auto HUSU = xbase::Table::openOrThrow(qor::platform::resolve(Pub.HUSU, ".DBF"));
    ASSERT_TRUE(HUSU->go(1));
    EXPECT_EQ(qor::core::checkUserPassword(qor::core::TPUBLICA{}, *HUSU, "clave1").check,
              qor::core::PasswordCheck::Ok);
  }
}
