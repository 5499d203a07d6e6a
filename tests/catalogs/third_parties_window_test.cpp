// The window of third parties offscreen, driven by its control ids: the three orders and the
// search, the create dialog with the NIT check and the pickers, modify, delete, the rights, and
// the create entry the voucher line dialog calls.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QTest>

#include "catalogs/third_parties_window.h"
#include "core/auth.h"
#include "core/helpers.h"
#include "core/line_rows.h"
#include "core/menu_tree.h"
#include "core/nit.h"
#include "fixture.h"
#include "platform/xtext.h"
#include "windows.h"

using namespace qor::catalogs;
using namespace cattest;
using qor::core::W;

namespace {

const Rights kAll{"A", "A", "A", "A"};

class ThirdPartyWindowTest : public ::testing::Test, public CatalogRoot {
 protected:
  ThirdPartyWindowTest() {
    qortest::qtApp();
    auto opened = openThirdPartyTables(Pub(), msgs);
    if (!opened) ADD_FAILURE() << "tables";
    t = std::move(*opened);
  }
  void show(QWidget& w) { ASSERT_TRUE(cattest::activate(w)); }
  void add(std::int64_t nit, const char* name, const char* sigla, const char* group = "CLI") {
    qor::core::HTERINI(session.Bas);
    session.Bas.GTcodi = nit;
    session.Bas.GTnomb = name;
    session.Bas.GTsigl = sigla;
    session.Bas.GTciud = "05001";
    session.Bas.GTgrup = group;
    ASSERT_EQ(GRATER(session, t, Mode::Create, 0, msgs).outcome, Outcome::Written);
  }
  std::string current(const char* f) {
    return t.HTER->eof() ? std::string() : qor::platform::AllTrim(t.HTER->getString(f));
  }
  bool seekNit(std::int64_t nit) {
    t.HTER->refresh();
    t.HTER->setOrder(1);
    return t.HTER->seek(*qor::core::nitText(nit));
  }
  QString text(QWidget& w, int id) { return control<QLabel>(w, id)->text(); }

  ThirdPartyTables t;
};

}  // namespace

TEST_F(ThirdPartyWindowTest, ListsAndSearchesByNitNameAndTradeName) {
  add(800197268, "BETA SA", "ZETA", "PRO");
  add(15, "ALFA LTDA", "OMEGA");
  add(900000001, "GAMMA", "ALFA COMERCIAL");
  ASSERT_TRUE(seekNit(800197268) && t.HTER->lockRecord());
  t.HTER->putInt("HTNUM02", 2);
  t.HTER->putInt("HTNUM13", 5);
  t.HTER->unlockAll();
  t.HTER->goTop();
  ThirdPartyWindow w(session, t, kAll, nullptr, msgs);
  show(w);
  EXPECT_EQ(w.windowTitle(), u("Catálogo de Terceros"));
  EXPECT_EQ(current("HTCODIGO"), "15");  // NIT order: the shortest number first
  EXPECT_EQ(text(w, 41), u("CLI"));

  // A whole NIT finds its row although NITs are stored right-aligned.
  typeInto(w, 115, "800197268");
  EXPECT_EQ(current("HTNOMBRE"), "BETA SA");
  EXPECT_EQ(text(w, 41), u("PRO"));
  EXPECT_EQ(text(w, 23), u("2"));
  EXPECT_EQ(text(w, 35), u("7"));
  EXPECT_EQ(text(w, 20), QString::number(t.HTER->recno()));

  auto* order = control<QComboBox>(w, 40);
  EXPECT_EQ(order->currentText(), u("Código"));
  const std::pair<const char*, std::pair<const char*, const char*>> orders[] = {
      {"Nombre", {"G", "GAMMA"}},
      {"Sigla Cial", {"ALFA", "GAMMA"}},
      {"Código", {"15", "ALFA LTDA"}}};
  for (const auto& [item, search] : orders) {
    order->setCurrentText(u(item));
    emit order->textActivated(u(item));
    typeInto(w, 115, u(search.first));
    EXPECT_EQ(current("HTNOMBRE"), search.second) << item;
  }
  EXPECT_TRUE(msgs.empty());
}

TEST_F(ThirdPartyWindowTest, CreateChecksTheNitShowsItsDigitAndPicksCityAndGroup) {
  add(800197268, "EXISTENTE", "");
  ThirdPartyWindow w(session, t, kAll, nullptr, msgs);
  show(w);
  Script script;
  script
      .then(u("Crear Tercero"),
            [&](QDialog& d) {
              // Type 31: the names of a person are hidden.
              EXPECT_FALSE(field(d, 116)->isVisible());
              EXPECT_FALSE(control(d, 65)->isVisible());
              typeInto(d, 113, "800197268");
              QTest::keyClick(field(d, 113), Qt::Key_Tab);
              EXPECT_TRUE(msgs.last().text.startsWith(u("Código digitado ya existe")));
              EXPECT_EQ(QApplication::focusWidget(), field(d, 113));
              typeInto(d, 113, "899999068");
              QTest::keyClick(field(d, 113), Qt::Key_Tab);
              EXPECT_EQ(field(d, 114)->value(), "1");
              typeInto(d, 115, "NUEVA EMPRESA");
              typeInto(d, 124, "05001");
              QTest::keyClick(field(d, 124), Qt::Key_Tab);  // the city picker opens
            })
      .then(u("Catálogo de Ciudades"),
            [&](QDialog& p) { QTest::keyClick(&p, Qt::Key_Escape); })  // picks nothing
      .then(u("Crear Tercero"),
            [&](QDialog& d) {
              ASSERT_TRUE(cattest::activate(d));
              EXPECT_EQ(field(d, 124)->value(), "05001");
              EXPECT_EQ(QApplication::focusWidget(), field(d, 125));
              QTest::keyClick(field(d, 125), Qt::Key_Tab);  // the group picker opens
            })
      .then(u("Catálogo de Grupos de Terceros"),
            [&](QDialog& p) {
              auto* list = control<qor::ui::Browse>(p, 110);
              QTest::keyClick(list, Qt::Key_Down);
              QTest::keyClick(list, Qt::Key_Return);
            })
      .then(u("Crear Tercero"), [&](QDialog& d) {
        ASSERT_TRUE(cattest::activate(d));
        EXPECT_EQ(QApplication::focusWidget(), control(d, 56));
        EXPECT_FALSE(field(d, 125)->value().empty());
        EXPECT_FALSE(text(d, 131).isEmpty());
        press(d, 56);
      });
  press(w, 50);
  EXPECT_EQ(script.takeLeft(), 0u);
  ASSERT_TRUE(seekNit(899999068));
  EXPECT_EQ(current("HTDIGITO"), "1");
  EXPECT_EQ(current("HTNOMBRE"), "NUEVA EMPRESA");
  EXPECT_EQ(current("HTCLASES"), "31");
  EXPECT_EQ(current("HTCIUDAD"), "05001");
  EXPECT_EQ(current("HTGRUPOS").size(), 3u);
}

TEST_F(ThirdPartyWindowTest, ModifyKeepsTheNitRenamesTheChartRowsAndDeleteAsksFirst) {
  add(900200, "ACME LTDA", "");
  ASSERT_TRUE(t.HMAE->append());
  t.HMAE->putString("HMCODIGO", qor::core::lineCode("110505", "900200"));
  t.HMAE->putString("HMCUENTA", "ACME LTDA");
  t.HMAE->commit();
  const std::uint32_t chart = t.HMAE->recno();
  t.HMAE->unlockAll();
  t.HTER->goTop();
  ThirdPartyWindow w(session, t, kAll, nullptr, msgs);
  show(w);
  Script script;
  script.then(u("Modificar Tercero"), [&](QDialog& d) {
    EXPECT_FALSE(field(d, 113)->isEnabled());
    EXPECT_FALSE(field(d, 114)->isEnabled());
    EXPECT_EQ(field(d, 113)->integer(), 900200);
    control<QComboBox>(d, 111)->setCurrentText(u("13. Cédula de Ciudadania"));
    EXPECT_TRUE(field(d, 116)->isVisible());
    typeInto(d, 116, "PEREZ");
    typeInto(d, 118, "ANA");
    press(d, 56);
  });
  QTest::keyClick(w.browse(), Qt::Key_Return);
  EXPECT_EQ(script.takeLeft(), 0u);
  ASSERT_TRUE(seekNit(900200));
  EXPECT_EQ(current("HTNOMBRE"), "PEREZ  ANA");
  EXPECT_EQ(current("HTCLASES"), "13");
  t.HMAE->refresh();
  t.HMAE->go(chart);
  EXPECT_EQ(qor::platform::RTrim(t.HMAE->getString("HMCUENTA")), "PEREZ  ANA");

  t.HTER->goTop();
  w.browse()->refresh();
  msgs.answer(true);
  press(w, 52);
  EXPECT_EQ(msgs.calls().front().text, u("Está seguro que desea Borrar"));
  EXPECT_FALSE(seekNit(900200));
}

TEST_F(ThirdPartyWindowTest, ActionsFollowTheRightsAndTheCreateEntryChecksItsOwn) {
  add(900300, "ACME", "");
  ThirdPartyWindow w(session, t, {"N", "N", "N", "N"}, nullptr, msgs);
  show(w);
  press(w, 50);
  QTest::keyClick(w.browse(), Qt::Key_Return);
  press(w, 52);
  press(w, 53);
  ASSERT_EQ(msgs.calls().size(), 4u);
  for (const auto& call : msgs.calls())
    EXPECT_EQ(call.text, qor::platform::fromCp1252(Pub().MENTRB));
  EXPECT_TRUE(seekNit(900300));
  w.hide();

  // The voucher line dialog's "Crear Tercero": the create right of 10510, whatever entry runs.
  {
    auto HUSB = open(Pub().HUSB);
    ASSERT_TRUE(HUSB->append());
    HUSB->putString("DMMENU", qor::core::permissionKey("000", "10510"));
    for (const char* f : {"DMAU01", "DM1MODI", "DM1BORR", "DM1IMPR", "DM1CAMB"})
      HUSB->putString(f, "A");
    HUSB->putString("DM1CREA", "N");
    HUSB->unlockAll();
  }
  Pub().CtrMenu = "10605";
  Pub().EnCrea = "A";
  msgs.clear();
  EXPECT_FALSE(CRETER(session, nullptr, msgs));
  EXPECT_EQ(msgs.last().text, qor::platform::fromCp1252(Pub().MENTRB));
  EXPECT_EQ(Pub().CtrMenu, "10605");
  EXPECT_EQ(Pub().EnCrea, "A");  // the caller's rights stay

  {
    auto HUSB = open(Pub().HUSB);
    ASSERT_TRUE(HUSB->seek(qor::core::permissionKey("000", "10510")));
    ASSERT_TRUE(HUSB->lockRecord());
    HUSB->putString("DM1CREA", "A");
    HUSB->unlockAll();
  }
  Script script;
  script.then(u("Crear Tercero"), [&](QDialog& d) {
    field(d, 113)->setInteger(4);
    field(d, 114)->setValue("1");
    typeInto(d, 115, "CUATRO");
    field(d, 124)->setValue("05001");
    field(d, 125)->setValue("CLI");
    press(d, 56);
  });
  EXPECT_EQ(CRETER(session, nullptr, msgs), 4);
  EXPECT_TRUE(seekNit(4));
}

TEST_F(ThirdPartyWindowTest, MenuEntryOpensTheWindowOnItsFirstRow) {
  add(900400, "ACME", "");
  qor::core::ModuleTable modules;
  addModules(modules, msgs);
  bool shown = false;
  Script script;
  script.then(u("Catálogo de Terceros"), [&](QDialog& d) {
    shown = true;
    EXPECT_EQ(text(d, 21), QString::number(t.HTER->recordCount()));
    EXPECT_EQ(text(d, 42).isEmpty(), false);
    press(d, 54);
  });
  const auto ran =
      qor::core::runAction(session, {"10510", qor::core::LockCheck::None, "Q32CATA1"}, modules, {});
  EXPECT_TRUE(ran.moduleRan);
  EXPECT_TRUE(shown);
  EXPECT_TRUE(msgs.empty());
}
