// The catalogue windows offscreen, driven by their control ids: rights, search, order box,
// the create and modify dialogs, the delete and the module entry.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QTest>

#include "catalogs/catalog_window.h"
#include "core/auth.h"
#include "core/menu_tree.h"
#include "fixture.h"
#include "platform/xtext.h"
#include "support/layout_check.h"
#include "ui/browse.h"
#include "windows.h"

using namespace qor::catalogs;
using namespace cattest;

namespace {

const Rights kAll{"A", "A", "A", "A"};

class WindowTest : public ::testing::Test, public cattest::CatalogRoot {
 protected:
  WindowTest() { qortest::qtApp(); }

  void show(QWidget& w) { ASSERT_TRUE(cattest::activate(w)); }
  // A permission row of user "000" for an entry: enter, create, modify, delete, print.
  void permit(const char* code, const char* flags) {
    auto HUSB = open(Pub().HUSB);
    ASSERT_TRUE(HUSB->append());
    HUSB->putString("DMMENU", qor::core::permissionKey("000", code));
    const char* fields[] = {"DMAU01", "DM1CREA", "DM1MODI", "DM1BORR", "DM1IMPR", "DM1CAMB"};
    for (int i = 0; i < 5; ++i) HUSB->putString(fields[i], std::string(1, flags[i]));
    HUSB->putString("DM1CAMB", "A");
    HUSB->unlockAll();
  }
  QString refusal() { return qor::platform::fromCp1252(Pub().MENTRB); }
  std::string code(const xbase::Table& t, const char* f) {
    return qor::platform::RTrim(t.getString(f));
  }
};

}  // namespace

TEST_F(WindowTest, EveryActionIsGuardedByTheRightsCopiedAtEntry) {
  auto HCIU = open(cities());
  std::string choice = qor::core::W("Código");
  CatalogWindow w(cities(), *HCIU, Pub(), {"N", "N", "N", "N"}, choice, nullptr, msgs);
  show(w);
  press(w, 50);
  QTest::keyClick(&w, Qt::Key_F9);
  QTest::keyClick(w.browse(), Qt::Key_Return);
  QTest::mouseDClick(w.browse()->viewport(), Qt::LeftButton, {},
                     w.browse()->visualRect(w.browse()->model()->index(0, 0)).center());
  press(w, 52);
  press(w, 53);
  ASSERT_EQ(msgs.calls().size(), 6u);
  for (const auto& call : msgs.calls()) {
    EXPECT_EQ(call.text, refusal());
    EXPECT_EQ(call.title, u("CONTROL DE SEGURIDAD"));
  }
  EXPECT_TRUE(HCIU->seek("05001"));  // nothing deleted
}

TEST_F(WindowTest, SearchAfterEveryKeyOrderBoxAndRecordLabels) {
  auto HGRU = open(groups());
  CatalogWindow w(groups(), *HGRU, Pub(), kAll, Pub().Vcomb, nullptr, msgs);
  show(w);
  EXPECT_EQ(control<QLabel>(w, 21)->text(), QString::number(HGRU->recordCount()));
  typeInto(w, 115, "C");
  EXPECT_EQ(code(*HGRU, "QORGRUCOD"), "CLI");
  QTest::keyClicks(field(w, 115), "OO");
  EXPECT_EQ(code(*HGRU, "QORGRUCOD"), "COO");
  EXPECT_EQ(control<QLabel>(w, 20)->text(), QString::number(HGRU->recno()));
  EXPECT_EQ(w.browse()->currentRow(), int(HGRU->keyPosition()) - 1);

  auto* order = control<QComboBox>(w, 40);
  EXPECT_EQ(order->currentText(), u("Código"));
  order->setCurrentText(u("Nombre"));
  emit order->textActivated(u("Nombre"));
  EXPECT_EQ(HGRU->order(), 2);
  HGRU->goTop();
  EXPECT_EQ(code(*HGRU, "QORGRUNOM"), "ACCIONISTAS");

  // The choice is shared: the next activities window shows it and its rows and search follow it.
  auto HACE = open(activities());
  CatalogWindow next(activities(), *HACE, Pub(), kAll, Pub().Vcomb, nullptr, msgs);
  show(next);
  EXPECT_EQ(control<QComboBox>(next, 40)->currentText(), u("Nombre"));
  EXPECT_EQ(HACE->order(), 2);
  // "Crear" seeks codes in the code order; the list and the box stay by name after it.
  {
    Script script;
    script.then(u(activities().createTitle), [](QDialog& d) { d.reject(); });
    press(next, 50);
  }
  EXPECT_EQ(HACE->order(), 2);
  EXPECT_EQ(control<QComboBox>(next, 40)->currentText(), u("Nombre"));
  // An order set by the window's own work shows in the box.
  HACE->setOrder(1);
  next.browse()->refresh();
  EXPECT_EQ(control<QComboBox>(next, 40)->currentText(), u("Código"));
  EXPECT_TRUE(msgs.empty());
}

// A table counted while the window is idle: the counter shows no figure until the count is
// there, and after a change none until it is counted again; never one that is not true.
TEST_F(WindowTest, RecordCounterOfATableCountedWhileIdleIsLateNeverWrong) {
  struct Limit {
    Limit() { qor::ui::BrowseModel::setCountAtOnceLimit(0); }
    ~Limit() { qor::ui::BrowseModel::setCountAtOnceLimit(1u << 20); }
  } limit;
  auto HCIU = open(cities());
  std::uint32_t rows = 0;
  for (HCIU->goTop(); !HCIU->eof(); HCIU->skip()) ++rows;
  std::string choice = qor::core::W("Código");
  CatalogWindow w(cities(), *HCIU, Pub(), kAll, choice, nullptr, msgs);
  show(w);
  QLabel* counter = control<QLabel>(w, 21);
  auto counted = [&] {
    for (int i = 0; i < 5000 && counter->text().isEmpty(); ++i) QTest::qWait(1);
    return counter->text();
  };
  EXPECT_EQ(counter->text(), "");
  EXPECT_EQ(counted(), QString::number(rows));
  Entry e;
  e.code = "00077";
  e.name = "NUEVA";
  ASSERT_EQ(acceptEntry(cities(), *HCIU, Pub(), Mode::Create, e, 0, msgs), Outcome::Written)
      << msgs.last().text.toStdString();
  w.browse()->refresh();
  EXPECT_EQ(counter->text(), "");
  EXPECT_EQ(counted(), QString::number(rows + 1));
}

// The counter shows the row's record number and the rows shown: a delete counts at once, and
// an empty table shows "0 0".
TEST_F(WindowTest, RecordCounterFollowsDeletesAndAnEmptyTable) {
  auto HCIU = open(cities());
  std::string choice = qor::core::W("Código");
  CatalogWindow w(cities(), *HCIU, Pub(), kAll, choice, nullptr, msgs);
  show(w);
  const int rows = w.browse()->model()->rowCount();
  EXPECT_EQ(control<QLabel>(w, 21)->text(), QString::number(rows));
  Entry e;
  e.code = "00077";
  e.name = "BORRABLE";
  ASSERT_EQ(acceptEntry(cities(), *HCIU, Pub(), Mode::Create, e, 0, msgs), Outcome::Written)
      << msgs.last().text.toStdString();
  w.browse()->refresh();
  EXPECT_EQ(control<QLabel>(w, 21)->text(), QString::number(rows + 1));
  typeInto(w, 115, "00077");
  ASSERT_EQ(code(*HCIU, "QORCIUCOD"), "00077");
  msgs.answer(true);
  press(w, 52);
  EXPECT_EQ(control<QLabel>(w, 21)->text(), QString::number(rows));
  w.hide();

  // Every row deleted: nothing shown, nothing counted.
  HCIU->setFilter([](const xbase::Table&) { return false; });
  CatalogWindow empty(cities(), *HCIU, Pub(), kAll, choice, nullptr, msgs);
  EXPECT_EQ(control<QLabel>(empty, 20)->text(), "0");
  EXPECT_EQ(control<QLabel>(empty, 21)->text(), "0");
}

TEST_F(WindowTest, CreateCityChecksTheCodeOnLeavingItAndKeepsTheDepartment) {
  auto HCIU = open(cities());
  std::string choice = qor::core::W("Código");
  CatalogWindow w(cities(), *HCIU, Pub(), kAll, choice, nullptr, msgs);
  show(w);
  bool checked = false;
  Script script;
  script
      .then(u("Crear códigos de Ciudades"),
            [&](QDialog& d) {
              typeInto(d, 115, "05001");
              QTest::keyClick(field(d, 115), Qt::Key_Tab);
              EXPECT_EQ(msgs.last().text, u("Código Existente"));
              EXPECT_EQ(QApplication::focusWidget(), field(d, 115));
              press(d, 111);  // held back while the code is refused
              EXPECT_TRUE(d.isVisible());
              typeInto(d, 115, "00099");
              QTest::keyClick(field(d, 115), Qt::Key_Tab);
              typeInto(d, 110, "VILLA NUEVA");
              typeInto(d, 114, "BOYACA");
              checked = true;
              press(d, 111);
            })
      .then(u("Crear códigos de Ciudades"), [&](QDialog& d) {
        EXPECT_EQ(field(d, 115)->value(), "     ");
        EXPECT_EQ(qor::platform::RTrim(field(d, 114)->value()), "BOYACA");
        press(d, 112);
      });
  press(w, 50);
  ASSERT_TRUE(checked);
  for (const auto& call : msgs.calls()) EXPECT_EQ(call.text, u("Código Existente"));
  EXPECT_EQ(Pub().GRABAR, "CreCiu");
  EXPECT_EQ(w.focusWidget(), control(w, 50));
  ASSERT_TRUE(HCIU->seek("00099"));
  EXPECT_EQ(code(*HCIU, "QORCIUNOM"), "VILLA NUEVA");
  EXPECT_EQ(code(*HCIU, "QORCIUDEP"), "BOYACA");
  show(w);
  QTest::keyClick(&w, Qt::Key_F9);  // the second dialog of the script
}

TEST_F(WindowTest, RefusedEntryKeepsTheDialogWithWhatWasTypedAndTheFocusOnTheInput) {
  auto HCIU = open(cities());
  std::string choice = qor::core::W("Código");
  CatalogWindow cityWindow(cities(), *HCIU, Pub(), kAll, choice, nullptr, msgs);
  show(cityWindow);
  bool stayedOnCode = false;
  {
    Script script;
    script.then(u("Crear códigos de Ciudades"), [&](QDialog& d) {
      typeInto(d, 110, "CUATRO");
      field(d, 115)->setValue("1234");
      press(d, 111);
      EXPECT_TRUE(d.isVisible());
      EXPECT_EQ(QApplication::focusWidget(), field(d, 115));
      EXPECT_EQ(qor::platform::RTrim(field(d, 115)->value()), "1234");
      EXPECT_EQ(qor::platform::RTrim(field(d, 110)->value()), "CUATRO");
      stayedOnCode = d.isVisible();
      press(d, 112);
    });
    press(cityWindow, 50);
  }
  EXPECT_TRUE(stayedOnCode);
  EXPECT_EQ(msgs.last().text, u("Cinco digitos mínimo, sin espacio"));
  EXPECT_FALSE(HCIU->seek("1234"));
  cityWindow.hide();

  // A rate of 0: the focus goes to the rate, the date typed stays.
  auto HTRM = open(exchangeRates());
  std::string own = qor::core::W("Código");
  CatalogWindow rates(exchangeRates(), *HTRM, Pub(), kAll, own, nullptr, msgs);
  show(rates);
  bool stayedOnRate = false;
  {
    Script script;
    script.then(u("Agrega Tasa Representativa Día"), [&](QDialog& d) {
      field(d, 115)->setDate(*xbase::Date::fromYmd(2026, 3, 2));
      field(d, 110)->setMoney(xbase::Money());
      press(d, 111);
      EXPECT_EQ(QApplication::focusWidget(), field(d, 110));
      EXPECT_EQ(field(d, 115)->date(), *xbase::Date::fromYmd(2026, 3, 2));
      stayedOnRate = d.isVisible();
      press(d, 112);
    });
    press(rates, 50);
  }
  EXPECT_TRUE(stayedOnRate);
  EXPECT_EQ(msgs.last().text, u("Digite Valor Tasa Representativa"));
  rates.hide();

  auto HPAG = open(paymentConcepts());
  Entry e;
  e.code = "P001";
  e.name = "ANTICIPOS";
  ASSERT_EQ(acceptEntry(paymentConcepts(), *HPAG, Pub(), Mode::Create, e, 0, msgs),
            Outcome::Written);
  CatalogWindow w(paymentConcepts(), *HPAG, Pub(), kAll, Pub().Vcomb, nullptr, msgs);
  show(w);
  bool stayed = false;
  Script script;
  script.then(u("Crear Conceptos de Pago"), [&](QDialog& d) {
    typeInto(d, 110, "OTRO");
    field(d, 115)->setValue("P001");  // typed without leaving the field's check behind
    press(d, 111);
    EXPECT_EQ(msgs.last().text, u("CODIGO DIGITADO YA EXISTE"));
    stayed = d.isVisible();
    EXPECT_EQ(qor::platform::RTrim(field(d, 110)->value()), "OTRO");
    control<QAbstractButton>(d, 116)->click();  // " Pagos"
    field(d, 115)->setValue("P002");
    press(d, 111);
  });
  press(w, 50);
  EXPECT_TRUE(stayed);
  ASSERT_TRUE(HPAG->seek("P002"));
  EXPECT_EQ(HPAG->getInt("HDTIPCO"), 2);
}

TEST_F(WindowTest, ExchangeRatesSearchByDateAndFixAUsedRate) {
  auto HTRM = open(exchangeRates());
  for (int day : {5, 6}) {
    Entry e;
    e.day = *xbase::Date::fromYmd(2007, 3, day);
    e.rate = xbase::Money::fromUnits(2000 + day);
    ASSERT_EQ(acceptEntry(exchangeRates(), *HTRM, Pub(), Mode::Create, e, 0, msgs),
              Outcome::Written);
  }
  ASSERT_TRUE(HTRM->seek(*xbase::Date::fromYmd(2007, 3, 6)));
  ASSERT_TRUE(HTRM->lockRecord());
  HTRM->putInt("QORTRMREG", 3);
  HTRM->unlockAll();

  CatalogWindow w(exchangeRates(), *HTRM, Pub(), kAll, Pub().Vcomb, nullptr, msgs);
  show(w);
  EXPECT_EQ(w.findChild<QComboBox*>("40"), nullptr);
  typeInto(w, 115, "06/03/2007");
  QTest::keyClick(field(w, 115), Qt::Key_Tab);
  EXPECT_TRUE(msgs.empty());
  EXPECT_EQ(HTRM->getDate("QORTRMDIA"), *xbase::Date::fromYmd(2007, 3, 6));

  Script script;
  script.then(u("Modificar Tasa Representativa Día"), [&](QDialog& d) {
    EXPECT_FALSE(field(d, 115)->isEnabled());
    EXPECT_FALSE(field(d, 110)->isEnabled());
    press(d, 111);
  });
  QTest::keyClick(w.browse(), Qt::Key_Return);
  EXPECT_EQ(Pub().GRABAR, "ModTrm");
  EXPECT_EQ(HTRM->getMoney("QORTRMVAL"), xbase::Money::fromUnits(2006));

  show(w);
  typeInto(w, 115, "07/03/2007");
  QTest::keyClick(field(w, 115), Qt::Key_Tab);
  ASSERT_FALSE(msgs.empty());
  EXPECT_EQ(msgs.last().text, u("Tasa Representativa día No ha sido capturada"));
  EXPECT_EQ(msgs.last().title, u("Error de Datos"));
  EXPECT_EQ(HTRM->keyPosition(), 1u);
  QTest::keyClick(&w, Qt::Key_F9);  // no F9 here: no dialog opens
}

TEST_F(WindowTest, DeleteFromTheWindowPutsGroupsOnTheirFirstRow) {
  auto HGRU = open(groups());
  CatalogWindow w(groups(), *HGRU, Pub(), kAll, Pub().Vcomb, nullptr, msgs);
  show(w);
  typeInto(w, 115, "SOC");
  ASSERT_EQ(code(*HGRU, "QORGRUCOD"), "SOC");
  msgs.answer(true);
  press(w, 52);
  EXPECT_EQ(msgs.last().text, u("Códigos exclusivos de QORDENA, no se pueden Borrar"));
  EXPECT_EQ(w.browse()->currentRow(), 0);
}

TEST_F(WindowTest, ModuleEntryRefusesWithoutTheEntryRightAndKeepsItsCopiedRights) {
  permit("215", "NAAAA");
  permit("220", "ANAAA");
  Pub().CtrMenu = "215";
  Q32CIUDA(session, nullptr, msgs);  // no window may open
  ASSERT_EQ(msgs.calls().size(), 1u);
  EXPECT_EQ(msgs.last().text, qor::platform::fromCp1252(Pub().MENTRA));
  EXPECT_EQ(msgs.last().title, u("CONTROL DE SEGURIDAD"));

  qor::core::ModuleTable modules;
  addModules(modules, msgs);
  for (const char* name :
       {"Q32CIUDA", "Q32GRUPO", "Q32ACECO", "Q32PAGOS", "Q32TAREM", "Q32EMPR0", "Q32CATA1"})
    EXPECT_NE(modules.find(name), nullptr) << name;
  Script script;
  script.then(u("Catálogo de Grupos de Terceros"), [&](QDialog& d) {
    Pub().EnCrea = "A";  // another module's permission check meanwhile
    press(d, 50);
    EXPECT_EQ(msgs.last().text, refusal());
    press(d, 54);
  });
  // As the menu entry "Catálogo de Grupos" starts it.
  const auto ran =
      qor::core::runAction(session, {"220", qor::core::LockCheck::None, "Q32GRUPO"}, modules, {});
  EXPECT_TRUE(ran.moduleRan);
  EXPECT_EQ(msgs.calls().size(), 2u);
}

TEST_F(WindowTest, RowHeldElsewhereKeepsTheDialogWithWhatWasTyped) {
  auto HCIU = open(cities());
  std::string choice = qor::core::W("Código");
  CatalogWindow w(cities(), *HCIU, Pub(), kAll, choice, nullptr, msgs);
  show(w);
  ASSERT_TRUE(HCIU->seek("05002"));
  w.browse()->refresh();
  cattest::Station other(Pub().HCIU, HCIU->recno());
  ASSERT_TRUE(other.locked());
  bool kept = false;
  Script script;
  script.then(u("Modificar Ciudad"), [&](QDialog& d) {
    EXPECT_FALSE(field(d, 115)->isEnabled());
    typeInto(d, 110, "OTRO NOMBRE");
    press(d, 111);
    ASSERT_FALSE(msgs.empty());
    EXPECT_EQ(msgs.last().text, busyText());
    kept = d.isVisible() && qor::platform::RTrim(field(d, 110)->value()) == "OTRO NOMBRE";
    press(d, 112);
  });
  QTest::keyClick(w.browse(), Qt::Key_Return);
  EXPECT_TRUE(kept);
  HCIU->refresh();
  EXPECT_EQ(code(*HCIU, "QORCIUNOM"), "ABEJORRAL");
}

TEST_F(WindowTest, PrintOpensTheCataloguesListingOverItsWindowExceptForTheRates) {
  std::vector<std::string> opened;
  const Listing listing = [&](std::string_view opener, QWidget* window, xbase::Table& table) {
    EXPECT_NE(qobject_cast<CatalogWindow*>(window), nullptr);
    opened.push_back(std::string(opener) + " " + table.path().filename().string());
  };
  auto HGRU = open(groups());
  CatalogWindow w(groups(), *HGRU, Pub(), kAll, Pub().Vcomb, nullptr, msgs, listing);
  show(w);
  press(w, 53);
  auto HTRM = open(exchangeRates());
  CatalogWindow rates(exchangeRates(), *HTRM, Pub(), kAll, Pub().Vcomb, nullptr, msgs, listing);
  show(rates);
  press(rates, 53);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], "IMPGRU QORGRUP.DBF");
  EXPECT_TRUE(msgs.empty());
}

namespace {

QWidget* focused() {
  return QApplication::focusWidget();
}

// A catalogue from the keyboard alone: the arrows move the row, Tab goes through the order box,
// the search and the buttons without moving it, Enter presses the focused button.
TEST_F(WindowTest, TheKeyboardAloneSearchesAndOpensTheModifyDialog) {
  auto HCIU = open(cities());
  std::string choice = qor::core::W("Código");
  CatalogWindow w(cities(), *HCIU, Pub(), kAll, choice, nullptr, msgs);
  show(w);
  ASSERT_EQ(w.focusWidget(), w.browse())
      << (w.focusWidget() ? w.focusWidget()->objectName().toStdString() : "none");
  ASSERT_EQ(focused(), w.browse())
      << (QApplication::activeWindow() ? QApplication::activeWindow()->windowTitle().toStdString()
                                       : "no active");
  QTest::keyClick(focused(), Qt::Key_Down);
  const std::uint32_t second = HCIU->recno();
  EXPECT_EQ(w.browse()->currentRow(), 1);
  QTest::keyClick(focused(), Qt::Key_Tab);
  EXPECT_EQ(focused(), control<QWidget>(w, 40));
  QTest::keyClick(focused(), Qt::Key_Tab);
  EXPECT_EQ(focused(), control<QWidget>(w, 115));
  EXPECT_EQ(HCIU->recno(), second);  // Tab moved no row
  QTest::keyClicks(focused(), "05001");
  const std::uint32_t found = HCIU->recno();
  EXPECT_EQ(code(*HCIU, "QORCIUCOD"), "05001");
  QTest::keyClick(focused(), Qt::Key_Tab);
  EXPECT_EQ(focused(), control<QWidget>(w, 50));
  QTest::keyClick(focused(), Qt::Key_Tab);
  EXPECT_EQ(focused(), control<QWidget>(w, 51));
  bool opened = false;
  {
    Script script;
    script.then(u(cities().modifyTitle), [&](QDialog& d) {
      opened = true;
      EXPECT_EQ(qor::platform::RTrim(field(d, 115)->value()), "05001");
      QTest::keyClick(&d, Qt::Key_Escape);
    });
    QTest::keyClick(focused(), Qt::Key_Return);
  }
  EXPECT_TRUE(opened);
  EXPECT_EQ(HCIU->recno(), found);
  EXPECT_EQ(w.focusWidget(), control<QWidget>(w, 51));  // back where the user pressed
}

// Screenshots at 1024x768 and maximised on a 1600x1000 screen, in the build folder: nothing
// cut, and the last column takes the room of the wider window.
TEST_F(WindowTest, TheWindowShowsEverythingWholeAtEverySize) {
  auto HCIU = open(cities());
  std::string choice = qor::core::W("Código");
  CatalogWindow w(cities(), *HCIU, Pub(), kAll, choice, nullptr, msgs);
  show(w);
  int lastColumn = 0;
  for (QSize size : {w.sizeHint(), QSize(1024, 768), QSize(1600, 1000)}) {
    w.resize(size);
    QApplication::processEvents();
    const QString file =
        QStringLiteral(QOR_BINARY_DIR "/catalog_%1x%2.png").arg(w.width()).arg(w.height());
    ASSERT_TRUE(w.grab().save(file, "PNG"));
    EXPECT_EQ(qortest::cutControls(w), QStringList()) << file.toStdString();
    const int columns = w.browse()->model()->columnCount();
    const int last = w.browse()->columnWidth(columns - 1);
    EXPECT_GE(last, lastColumn);
    lastColumn = last;
  }
  EXPECT_GT(lastColumn, 600);
}

}  // namespace
