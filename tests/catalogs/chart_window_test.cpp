// The chart of accounts window offscreen, driven by control ids: activation through the
// template window, an auxiliary by right click, totals posted by GRABA, delete refused, the
// rights, and "Crear Cuenta" for the voucher line dialog.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QContextMenuEvent>
#include <QLabel>
#include <QTest>

#include "catalogs/chart_fixture.h"
#include "catalogs/chart_window.h"
#include "core/auth.h"
#include "core/menu_tree.h"
#include "fixture.h"
#include "platform/codepage.h"
#include "windows.h"

using namespace qor::catalogs;
using namespace cattest;
using charttest::units;

namespace {

const QString kTitle =
    u("Catálogo de Cuentas...F2=Crear...F3=Modificar...F5=Borrar...F7=Limpiar Tercero...");

class ChartWindowTest : public ::testing::Test, public charttest::ChartCompany {
 protected:
  ChartWindowTest() { qortest::qtApp(); }
  void permit(const char* code, const char* flags) {
    auto HUSB = xbase::Table::openOrThrow(qor::platform::resolve(Pub().HUSB, ".DBF"));
    ASSERT_TRUE(HUSB->append());
    HUSB->putString("DMMENU", qor::core::permissionKey(Pub().CodUsu, code));
    const char* fields[] = {"DMAU01", "DM1CREA", "DM1MODI", "DM1BORR", "DM1IMPR"};
    for (int i = 0; i < 5; ++i) HUSB->putString(fields[i], std::string(1, flags[i]));
    HUSB->putString("DM1CAMB", "A");
    HUSB->unlockAll();
  }
  std::string current() { return qor::core::trimRight(HMAE->getString("HMCODIGO")); }
  // The template window: the code typed into its search field and the field left, the
  // activation dialog answered with its "Auxiliar" box, the window closed.
  void activateThrough(Script& script, const char* code, bool auxiliar) {
    script
        .then(u("PLAN UNICO DE CUENTAS"),
              [code](QDialog& d) {
                EXPECT_TRUE(QTest::qWaitForWindowActive(&d));
                typeInto(d, 115, u(code));
                QTest::keyClick(field(d, 115), Qt::Key_Tab);
                press(d, 112);
              })
        .then(u("Seleccione"), [auxiliar](QDialog& d) {
          EXPECT_TRUE(control<QCheckBox>(d, 117)->isChecked());
          control<QCheckBox>(d, 118)->setChecked(auxiliar);
          press(d, 111);
        });
  }
};

void rightClick(qor::ui::Browse* b) {
  const QPoint at = b->visualRect(b->currentIndex()).center();
  QContextMenuEvent e(QContextMenuEvent::Keyboard, at, b->viewport()->mapToGlobal(at));
  QApplication::sendEvent(b->viewport(), &e);
}

}  // namespace

TEST_F(ChartWindowTest, ActivateCreateAnAuxiliaryPostAndRefuseTheDelete) {
  ChartWindow w(c.session, *HMAE, {"A", "A", "A", "A"}, nullptr, msgs);
  ASSERT_TRUE(cattest::activate(w));
  EXPECT_EQ(w.windowTitle(), kTitle);
  {
    Script script;
    activateThrough(script, "110505", true);
    QTest::keyClick(&w, Qt::Key_F2);
  }
  EXPECT_EQ(current(), "110505");  // the activated row, not the end of the table
  EXPECT_EQ(control<QLabel>(w, 622)->text(), u("NIVEL 4\n\nSub-Cuenta con Auxiliar"));
  EXPECT_EQ(w.browse()->browseModel()->rowCount(), 4);

  {
    Script script;
    script.then(u("Crear Nivel Auxiliar"), [](QDialog& d) {
      EXPECT_EQ(field(d, 124)->value().substr(0, 6), "110505");
      EXPECT_TRUE(field(d, 124)->isReadOnly());
      EXPECT_EQ(control<QLabel>(d, 121)->text(), u("Sub-Cuenta:"));
      typeInto(d, 125, "01");
      typeInto(d, 126, "CAJA PRINCIPAL");
      press(d, 119);
      EXPECT_EQ(qor::core::trimRight(field(d, 125)->value()), "");  // ready for the next
      typeInto(d, 125, "5");
      typeInto(d, 126, "OTRA");
      press(d, 119);
      press(d, 120);
    });
    rightClick(w.browse());
  }
  EXPECT_EQ(msgs.last().text,
            u("El Campo Auxiliar no puede ser menor de dos dígitos,\r\no ser campo de ceros 00."));
  ASSERT_TRUE(go("11050501"));
  EXPECT_EQ(HMAE->getString("HMCLASES"), "AA");

  ASSERT_TRUE(go("1105"));
  w.browse()->refresh();
  {
    Script script;
    script.then(u("Modificar Catalogo de Cuentas"), [](QDialog& d) {
      EXPECT_FALSE(field(d, 113)->isEnabled());
      EXPECT_TRUE(control<QCheckBox>(d, 115)->isEnabled());
      EXPECT_FALSE(control<QCheckBox>(d, 116)->isEnabled());
      EXPECT_FALSE(control<QCheckBox>(d, 118)->isEnabled());
      typeInto(d, 114, " ");
      QTest::keyClick(field(d, 114), Qt::Key_Tab);  // a blank name cannot be left
      EXPECT_EQ(QApplication::focusWidget(), field(d, 114));
      typeInto(d, 114, "CAJA Y BANCOS");
      control<QCheckBox>(d, 115)->setChecked(true);
      press(d, 111);
    });
    ASSERT_TRUE(cattest::activate(w));
    QTest::keyClick(&w, Qt::Key_F3);
  }
  EXPECT_EQ(msgs.last().text, u("El NOMBRE esta en Blanco"));
  EXPECT_EQ(current(), "1105");
  EXPECT_EQ(HMAE->getString("HMCUENTA").substr(0, 13), "CAJA Y BANCOS");
  EXPECT_EQ(w.browse()->model()->index(w.browse()->currentRow(), 3).data().toString(), u("  Si "));

  const auto line = post("11050501", "AA", "800100", units(75), {}, "01");
  ASSERT_EQ(line.status, qor::capture::PostStatus::Posted) << line.message;
  w.browse()->refresh();
  ASSERT_TRUE(go(qor::core::lineCode("11050501", "800100")));
  w.browse()->refresh();
  EXPECT_EQ(control<QLabel>(w, 622)->text(), u("NIVEL 7\n\nAuxiliar y Tercero"));
  EXPECT_EQ(HMAE->getMoney("HMDEBI02"), units(75));
  const QModelIndex nit = w.browse()->model()->index(w.browse()->currentRow(), 2);
  EXPECT_EQ(nit.data().toString().trimmed(), u("800100"));
  EXPECT_EQ(w.browse()->model()->index(w.browse()->currentRow(), 0).data().toString(),
            u("110505-01...."));

  ASSERT_TRUE(go("1105"));
  w.browse()->refresh();
  press(w, 52);
  EXPECT_EQ(msgs.last().text, u("NO PUEDE BORRAR CUENTA CON SALDOS"));
  EXPECT_EQ(current(), "1105");
  press(w, 54);
}

TEST_F(ChartWindowTest, RightsGuardTheKeysAndTheModuleEntryIsOnTheMenu) {
  ASSERT_TRUE(activate("110505", false));
  permit("10505", "AANNN");
  qor::core::ModuleTable modules;
  addModules(modules, msgs);
  ASSERT_NE(modules.find("Q32CATA0"), nullptr);
  const QString refusal = qor::platform::fromCp1252(Pub().MENTRB);
  Script script;
  script.then(kTitle, [&](QDialog& d) {
    auto* b = control<qor::ui::Browse>(d, 110);
    EXPECT_EQ(b->browseModel()->rowCount(), 4);
    QTest::keyClick(&d, Qt::Key_F3);
    EXPECT_EQ(msgs.last().text, refusal);
    QTest::keyClick(&d, Qt::Key_F5);
    QTest::keyClick(&d, Qt::Key_F7);
    press(d, 53);
    EXPECT_EQ(msgs.calls().size(), 4u);
    msgs.clear();
    // The create right still holds: a sub-account without the auxiliary level says so.
    QTest::keyClick(b, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(qor::core::trimRight(b->table().getString("HMCODIGO")), "110505");
    rightClick(b);
    ASSERT_EQ(msgs.calls().size(), 1u);
    EXPECT_EQ(msgs.last().text, u("La Creación del Nivel Auxiliar no se puede realizar,\r\n"
                                  "la Subcuenta NO tiene activado el nivel."));
    QTest::keyClick(&d, Qt::Key_Escape);
  });
  qor::core::runAction(c.session, {"10505", qor::core::LockCheck::None, "Q32CATA0"}, modules, {});
  EXPECT_EQ(script.takeLeft(), 0u);
}

TEST_F(ChartWindowTest, CrearCuentaChecksTheChartsCreateRightAndKeepsTheCallersRights) {
  Pub().CtrMenu = "10605";
  Pub().EnCrea = "A";
  permit("10505", "AN AA");
  EXPECT_FALSE(crearCuenta(c.session, nullptr, msgs));
  EXPECT_EQ(msgs.last().text, qor::platform::fromCp1252(Pub().MENTRB));
  EXPECT_EQ(Pub().CtrMenu, "10605");
  EXPECT_EQ(Pub().EnCrea, "A");
  EXPECT_EQ(rows().size(), 0u);
}

TEST_F(ChartWindowTest, CrearCuentaReturnsTheRowItMade) {
  Pub().CtrMenu = "10605";
  std::optional<std::string> made;
  {
    Script script;
    activateThrough(script, "110510", false);
    made = crearCuenta(c.session, nullptr, msgs);
  }
  ASSERT_TRUE(made);
  EXPECT_EQ(*made, qor::core::chartKey("110510"));
  EXPECT_EQ(Pub().CtrMenu, "10605");
  {
    Script script;
    script.then(u("PLAN UNICO DE CUENTAS"), [](QDialog& d) { press(d, 112); });
    EXPECT_FALSE(crearCuenta(c.session, nullptr, msgs));  // nothing made
  }
}
