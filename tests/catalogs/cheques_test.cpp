// The cheque-layout window over a made company, driven by control ids: create with the NIT
// check, modify, the order box and search, the delete, a create whose lock is held elsewhere,
// and the rows as another program reads them.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QTest>

#include "capture/company.h"
#include "catalogs/cheques_window.h"
#include "core/menu_tree.h"
#include "fixture.h"
#include "platform/codepage.h"
#include "platform/paths.h"
#include "platform/xtext.h"
#include "support/support.h"
#include "windows.h"

using namespace qor::catalogs;
using namespace cattest;

namespace {

const Rights kAll{"A", "A", "A", "A"};

class Cheques : public ::testing::Test {
 protected:
  Cheques() {
    qortest::qtApp();
    qortest::standardChart(company);
  }
  qor::core::TPUBLICA& Pub() { return company.session.Pub; }
  std::unique_ptr<xbase::Table> open(const std::string& path) {
    auto t = xbase::Table::openOrThrow(qor::platform::resolve(path, ".DBF"));
    t->setOrder(1);
    return t;
  }
  QString label(QWidget& w, int id) { return control<QLabel>(w, id)->text().trimmed(); }
  QString cell(ChequeLayoutsWindow& w, int row, int column) {
    return w.browse()->model()->index(row, column).data().toString().trimmed();
  }
  // A layout written as the create dialog writes it.
  void layout(std::int64_t nit, bool draft, std::int64_t first) {
    auto HCHE = open(Pub().HCHE);
    auto HTER = open(Pub().HTER);
    ChequeLayout l;
    l.draft = draft;
    l.positions.fill(first);
    Pub().Tercero = nit;
    std::string name;
    ASSERT_EQ(acceptLayout(*HCHE, *HTER, Pub(), Mode::Create, l, 0, name, msgs), Outcome::Written);
  }

  qortest::Company company;
  ScriptedMessages msgs;
};

}  // namespace

TEST_F(Cheques, CreateChecksTheNitAndKeepsNitNameAndLetterForTheNextDialog) {
  auto HCHE = open(Pub().HCHE);
  auto HTER = open(Pub().HTER);
  Pub().Tercero = 55;
  ChequeLayoutsWindow w(*HCHE, *HTER, Pub(), kAll, nullptr, msgs);
  ASSERT_TRUE(activate(w));
  EXPECT_EQ(Pub().Tercero, 0);
  EXPECT_EQ(w.windowTitle(), u("Catálogo de Bancos"));
  bool first = false, second = false;
  Script script;
  script
      .then(u("Crear Bancos"),
            [&](QDialog& d) {
              EXPECT_EQ(control<QComboBox>(d, 136)->currentText(), "Draft");
              typeInto(d, 115, "800100");
              QTest::keyClick(field(d, 115), Qt::Key_Tab);
              EXPECT_EQ(label(d, 110), "ACME LTDA");
              for (std::size_t i = 0; i < kLayoutIds.size(); ++i)
                typeInto(d, kLayoutIds[i], QString::number(i == 0 ? 999 : i + 1));
              control<QComboBox>(d, 136)->setCurrentText("Condensed");
              press(d, 111);
              first = !d.isVisible();
            })
      .then(u("Crear Bancos"), [&](QDialog& d) {
        // The last NIT, name and letter; the positions at zero.
        EXPECT_EQ(field(d, 115)->integer(), 800100);
        EXPECT_EQ(label(d, 110), "ACME LTDA");
        EXPECT_EQ(control<QComboBox>(d, 136)->currentText(), "Condensed");
        EXPECT_EQ(field(d, 113)->integer(), 0);
        field(d, 115)->setFocus();
        QTest::keyClick(field(d, 115), Qt::Key_Tab);
        EXPECT_EQ(msgs.last().text, u("Código digitado ya existe \r\n<-------800100=ACME "
                                      "LTDA------->\r\nIntente otra opción"));
        EXPECT_EQ(msgs.last().title, u("Error de Datos"));
        EXPECT_EQ(QApplication::focusWidget(), field(d, 115));

        typeInto(d, 115, "123");  // no third party: passes the field, not the Accept
        QTest::keyClick(field(d, 115), Qt::Key_Tab);
        EXPECT_EQ(label(d, 110), "");
        press(d, 111);
        EXPECT_EQ(msgs.last().text, u("Tercero No Existente"));
        EXPECT_TRUE(d.isVisible());

        typeInto(d, 115, "900200");
        QTest::keyClick(field(d, 115), Qt::Key_Tab);
        control<QComboBox>(d, 136)->setCurrentText("Draft");
        press(d, 111);
        second = !d.isVisible();
      });
  QTest::keyClick(&w, Qt::Key_F9);
  ASSERT_TRUE(first);
  EXPECT_EQ(Pub().GRABAR, "CreBan");
  EXPECT_EQ(w.focusWidget(), control(w, 50));
  ASSERT_TRUE(activate(w));
  QTest::keyClick(&w, Qt::Key_F9);
  ASSERT_TRUE(second);

  HCHE->refresh();
  ASSERT_TRUE(HCHE->seek("         800100"));
  EXPECT_EQ(HCHE->getString("HGHCONT"), "C");
  EXPECT_EQ(HCHE->getInt("HGHDIAF"), 999);
  EXPECT_EQ(HCHE->getInt("HGHSUC2"), 14);
  EXPECT_NE(HCHE->getString("HUSUCOD"), "  ");
  ASSERT_TRUE(HCHE->seek("         900200"));
  EXPECT_EQ(HCHE->getString("HGHCONT"), "D");
  EXPECT_EQ(HCHE->getInt("HGHDIAF"), 0);

  EXPECT_EQ(label(w, 21), "2");
  EXPECT_EQ(w.browse()->model()->headerData(2, Qt::Horizontal).toString(), u("Fil.Día"));
  EXPECT_EQ(cell(w, 0, 0), "800100");
  EXPECT_EQ(cell(w, 0, 1), "Condensend");
  EXPECT_EQ(cell(w, 0, 2), "999");
  EXPECT_EQ(cell(w, 1, 1), "Draft");
  EXPECT_EQ(msgs.calls().size(), 2u);
}

TEST_F(Cheques, ModifySearchOrderAndDelete) {
  layout(900200, true, 5);
  layout(800100, false, 7);
  auto HCHE = open(Pub().HCHE);
  auto HTER = open(Pub().HTER);
  ChequeLayoutsWindow w(*HCHE, *HTER, Pub(), kAll, nullptr, msgs);
  ASSERT_TRUE(activate(w));
  EXPECT_EQ(label(w, 150), "ACME LTDA");  // code order: 800100 first

  // Entry order under "Nombre": the search does nothing there and never fails.
  auto* order = control<QComboBox>(w, 40);
  order->setCurrentText(u("Nombre"));
  emit order->textActivated(u("Nombre"));
  EXPECT_EQ(HCHE->order(), 0);
  EXPECT_EQ(cell(w, 0, 0), "900200");
  typeInto(w, 115, "         800");
  EXPECT_EQ(HCHE->order(), 0);
  order->setCurrentText(u("Código"));
  emit order->textActivated(u("Código"));
  EXPECT_EQ(cell(w, 0, 0), "800100");
  typeInto(w, 115, "         9");
  EXPECT_EQ(HCHE->getString("HGHCOD1"), "         900200");
  EXPECT_EQ(label(w, 150), "PROVEEDORA SAS");

  Script script;
  script.then(u("Modificar Bancos"), [&](QDialog& d) {
    EXPECT_FALSE(field(d, 115)->isEnabled());
    EXPECT_EQ(field(d, 115)->integer(), 900200);
    EXPECT_EQ(label(d, 110), "PROVEEDORA SAS");
    EXPECT_EQ(control<QComboBox>(d, 136)->currentText(), "Draft");
    EXPECT_EQ(field(d, 120)->integer(), 5);
    typeInto(d, 120, "42");
    control<QComboBox>(d, 136)->setCurrentText("Condensed");
    press(d, 111);
  });
  QTest::keyClick(w.browse(), Qt::Key_Return);
  EXPECT_EQ(Pub().GRABAR, "ModBan");
  HCHE->refresh();
  ASSERT_TRUE(HCHE->seek("         900200"));
  EXPECT_EQ(HCHE->getInt("HGHANOF"), 42);
  EXPECT_EQ(HCHE->getInt("HGHDIAF"), 5);
  EXPECT_EQ(HCHE->getString("HGHCONT"), "C");
  EXPECT_EQ(HCHE->recordCount(), 2u);

  // Delete: the question, the counter, then the row.
  ASSERT_TRUE(HCHE->lockRecord());
  HCHE->putInt("HGREGIS", 3);
  HCHE->unlockAll();
  w.browse()->refresh();
  msgs.answer({false, true, true});
  press(w, 52);
  EXPECT_EQ(msgs.last().text, u("Acción Cancelada"));
  EXPECT_EQ(msgs.last().title, u("Información"));
  typeInto(w, 115, "         9");
  press(w, 52);
  EXPECT_EQ(msgs.last().text, u("Código con Movimiento"));
  EXPECT_EQ(msgs.last().title, u("Error de Datos"));
  typeInto(w, 115, "         8");
  press(w, 52);
  EXPECT_EQ(msgs.last().text, u("Esta seguro que desea Borrar"));
  EXPECT_EQ(msgs.last().title, u("Seleccione"));
  EXPECT_EQ(label(w, 150), "PROVEEDORA SAS");  // the first row, the one left
  EXPECT_FALSE(HCHE->seek("         800100"));
  EXPECT_TRUE(HCHE->seek("         900200"));
}

TEST_F(Cheques, ACreateWhoseLockIsHeldElsewhereLeavesNoRow) {
  layout(900200, true, 1);
  auto HCHE = open(Pub().HCHE);
  auto HTER = open(Pub().HTER);
  {
    cattest::Station other(Pub().HCHE, HCHE->recno());
    ASSERT_TRUE(other.locked());
    ChequeLayout l;
    Pub().Tercero = 800100;
    std::string name;
    EXPECT_EQ(acceptLayout(*HCHE, *HTER, Pub(), Mode::Create, l, 0, name, msgs), Outcome::Busy);
    EXPECT_EQ(msgs.last().text, busyText());
    EXPECT_EQ(qor::platform::RTrim(name), "ACME LTDA");
  }
  HCHE->refresh();
  EXPECT_EQ(HCHE->recordCount(), 1u);
  // A NIT of 0 is no third party.
  Pub().Tercero = 0;
  std::string name;
  EXPECT_EQ(acceptLayout(*HCHE, *HTER, Pub(), Mode::Create, {}, 0, name, msgs), Outcome::Refused);
  EXPECT_EQ(msgs.last().text, u("Tercero No Existente"));

  HCHE.reset();
  const auto py = qortest::run({"/usr/bin/python3", "-c", R"PY(
import sys
from dbfread import DBF
for r in DBF(sys.argv[1], encoding="cp1252"):
    print(repr(r["HGHCOD1"]), r["HGHCONT"], r["HGHDIAF"], r["HGHSUC2"], r["HGREGIS"])
)PY",
                                qor::platform::resolve(Pub().HCHE, ".DBF").string()});
  ASSERT_EQ(py.status, 0) << py.output;
  EXPECT_EQ(py.output, "'         900200' D 1 1 0\n");
}

TEST_F(Cheques, MenuEntryOpensTheWindow) {
  layout(800100, true, 0);
  qor::core::ModuleTable modules;
  addModules(modules, msgs);
  ASSERT_NE(modules.find("Q32BANCO"), nullptr);
  bool shown = false;
  Script script;
  script.then(u("Catálogo de Bancos"), [&](QDialog& d) {
    shown = true;
    EXPECT_EQ(label(d, 21), "1");
    EXPECT_EQ(label(d, 150), "ACME LTDA");
    press(d, 54);
  });
  const auto ran = qor::core::runAction(
      company.session, {"230", qor::core::LockCheck::None, "Q32BANCO"}, modules, {});
  EXPECT_TRUE(ran.moduleRan);
  EXPECT_TRUE(shown);
}

TEST_F(Cheques, EveryActionIsGuardedByTheRightsCopiedAtEntry) {
  layout(800100, true, 0);
  auto HCHE = open(Pub().HCHE);
  auto HTER = open(Pub().HTER);
  ChequeLayoutsWindow w(*HCHE, *HTER, Pub(), {"N", "N", "N", "N"}, nullptr, msgs);
  ASSERT_TRUE(activate(w));
  press(w, 50);
  QTest::keyClick(&w, Qt::Key_F9);
  QTest::keyClick(w.browse(), Qt::Key_Return);
  press(w, 51);
  press(w, 52);
  press(w, 53);  // no action at all
  ASSERT_EQ(msgs.calls().size(), 5u);
  for (const auto& call : msgs.calls())
    EXPECT_EQ(call.text, qor::platform::fromCp1252(Pub().MENTRB));
  EXPECT_TRUE(HCHE->seek("         800100"));
}
