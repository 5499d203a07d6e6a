// The line dialog's pickers with the catalogue hooks the capture entries use: the cost-centre
// picker's double click renames the row and its right click on a centre with sub-centres makes
// one, and each picker's month panel follows the row under its cursor.
#include <gtest/gtest.h>

#include <QContextMenuEvent>
#include <QLabel>
#include <QTest>

#include "capture/company.h"
#include "capture/lookups.h"
#include "capture/modules.h"
#include "capture/month_sums.h"
#include "catalogs/windows.h"
#include "core/chart.h"
#include "platform/xtext.h"
#include "support/qt_app.h"

using namespace qor::capture;
using qortest::Move;
using xbase::Money;
using xbase::Table;

namespace {

using qortest::u8;

class LookupActions : public ::testing::Test {
 protected:
  LookupActions() {
    qortest::qtApp();
    qortest::standardChart(c);
    post("03", {"11050501", "AA", "800100", "0102", "VENTA", Money::fromCents(10000), true});
    post("03", {"110510", "SU", "900200", "01", "PAGO", Money::fromCents(4000), false});
    post("03", {"220505", "SU", "800100", "", "CRUCE", Money::fromCents(6000), false});
    post("04", {"11050501", "AA", "800100", "0301", "VENTA", Money::fromCents(3000), true});
  }
  void post(const std::string& Mes, const VoucherLine& line) { qortest::postLine(c, Mes, line); }
  static void show(QDialog& d) {
    d.show();
    ASSERT_TRUE(cattest::activate(d));
  }

  qortest::Company c;
  qor::ui::ScriptedMessages msgs;
  cattest::Script script;
  CatalogueHooks hooks = catalogueHooks(msgs);
};

// A centre's row gathers what posting counted on it and on its sub-centres.
auto centreLines(const std::string& cc) {
  return [cc](const Move& m) { return m.code.starts_with("1105") && m.cc.starts_with(cc); };
}

std::string trimmed(const Table& t, const char* field) {
  return qor::platform::AllTrim(t.getString(field));
}

}  // namespace

TEST_F(LookupActions, CentrePickerRenamesMakesSubCentresAndShowsTheRowsMonth) {
  bool ran = false;
  script.then(u8("Catálogo de Centros de Costos"), [&](QDialog& d) {
    ran = true;
    auto* b = d.findChild<qor::ui::Browse*>("110");
    ASSERT_NE(b, nullptr);
    Table& HCTO = b->table();
    ASSERT_EQ(trimmed(HCTO, "HSCODIGO"), "01");
    EXPECT_EQ(qortest::labelTexts(d, 701, 752), qortest::balanceTexts(c, centreLines("01"), true));
    while (!HCTO.eof() && trimmed(HCTO, "HSCODIGO") != "03") QTest::keyClick(b, Qt::Key_Down);
    ASSERT_EQ(trimmed(HCTO, "HSCODIGO"), "03");
    EXPECT_EQ(qortest::labelTexts(d, 701, 752), qortest::balanceTexts(c, centreLines("03"), true));
    EXPECT_EQ(qortest::viewerLines(script, d, 4, u8("Periodo: Abril ...Movimiento del Código: 03")),
              qortest::linesIn(c, 4, centreLines("03")));

    // The right click on centre 03, which has sub-centres, makes one under it.
    bool made = false;
    script.then(u8("Crear Sub-Costo"), [&](QDialog& s) {
      EXPECT_EQ(cattest::field(s, 111)->value(), "03  ");
      QTest::qWait(20);
      QTest::keyClicks(cattest::field(s, 111), "05");
      cattest::typeInto(s, 116, "BODEGA");
      cattest::press(s, 56);
      made = true;
      cattest::press(s, 55);
    });
    const QPoint spot = b->visualRect(b->model()->index(b->currentRow(), 0)).center();
    QContextMenuEvent menu(QContextMenuEvent::Keyboard, spot, b->viewport()->mapToGlobal(spot));
    QApplication::sendEvent(b->viewport(), &menu);
    EXPECT_TRUE(made);
    EXPECT_EQ(script.takeLeft(), 0u);

    // The right click on a centre that takes lines itself opens nothing.
    b->table().goTop();
    b->refresh();
    ASSERT_EQ(trimmed(HCTO, "HSCODIGO"), "01");
    QContextMenuEvent none(QContextMenuEvent::Keyboard, spot, b->viewport()->mapToGlobal(spot));
    QApplication::sendEvent(b->viewport(), &none);

    // The double click renames the row under it.
    script.then(u8("Modificar"), [&](QDialog& m) {
      cattest::typeInto(m, 116, "ADMINISTRACION");
      cattest::press(m, 56);
    });
    const QPoint first = b->visualRect(b->model()->index(0, 0)).center();
    QTest::mouseDClick(b->viewport(), Qt::LeftButton, {}, first);
    EXPECT_EQ(script.takeLeft(), 0u);
    QTest::keyClick(&d, Qt::Key_Escape);
  });
  EXPECT_FALSE(COSTMOSTRAR(c.session, hooks, nullptr, msgs));
  EXPECT_TRUE(ran);
  EXPECT_TRUE(msgs.empty());

  auto HCTO = Table::openOrThrow(c.HCTO);
  HCTO->setOrder(1);
  ASSERT_TRUE(HCTO->seek(qor::core::padRight("0305", 29)));
  EXPECT_EQ(HCTO->getString("HSCLASES"), "CB  ");
  EXPECT_EQ(trimmed(*HCTO, "HSCUENTA"), "BODEGA");
  ASSERT_TRUE(HCTO->seek(qor::core::padRight("01", 29)));
  EXPECT_EQ(trimmed(*HCTO, "HSCUENTA"), "ADMINISTRACION");
}

TEST_F(LookupActions, AccountAndPartyPickersShowTheMonthOfTheRowUnderTheCursor) {
  {
    auto HMAE = Table::openOrThrow(c.HMAE);
    AccountPicker a(c.session, *HMAE, hooks, nullptr);
    show(a);
    for (int step = 0; step < 2; ++step) {
      const std::string code = trimmed(*HMAE, "HMCODIGO");
      SCOPED_TRACE(code);
      auto under = [code](const Move& m) { return m.code.starts_with(code); };
      EXPECT_EQ(qortest::labelTexts(a, 701, 752), qortest::balanceTexts(c, under));
      EXPECT_EQ(qortest::viewerLines(
                    script, a, 3,
                    u8("Periodo: Marzo ...Movimiento del Código: ") + QString::fromStdString(code)),
                qortest::linesIn(c, 3, under));
      QTest::keyClick(a.browse(), Qt::Key_Down);
    }
  }
  auto HTER = Table::openOrThrow(c.HTER);
  PartyPicker p(c.session, *HTER, hooks, nullptr);
  show(p);
  for (const char* nit : {"800100", "900200"}) {  // name order: ACME, then PROVEEDORA
    SCOPED_TRACE(nit);
    ASSERT_EQ(trimmed(*HTER, "HTCODIGO"), nit);
    EXPECT_EQ(qortest::labelTexts(p, 22, 35), qortest::countTexts(c, nit));
    const std::string key = qor::core::padLeft(nit, 15);
    EXPECT_EQ(qortest::viewerLines(script, p, 3, u8("Movimiento por Meses")),
              qortest::linesIn(c, 3, [&key](const Move& m) { return m.code.substr(10) == key; }));
    QTest::keyClick(p.browse(), Qt::Key_Down);
  }
  EXPECT_TRUE(msgs.empty());
}
