// The month panel on the chart, third-party and voucher-type windows of a made company with
// posted lines: the panel follows the row under the cursor, and a period button opens the viewer
// of that row and month.
#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>

#include "capture/company.h"
#include "capture/month_sums.h"
#include "catalogs/chart_window.h"
#include "catalogs/third_parties_window.h"
#include "catalogs/voucher_types_window.h"
#include "core/chart.h"
#include "support/qt_app.h"
#include "windows.h"

using namespace qor::catalogs;
using qor::capture::VoucherLine;
using qor::ui::ScriptedMessages;
using xbase::Money;
using xbase::Table;

namespace {

using qortest::u8;
const Rights kAll{"A", "A", "A", "A"};

class PanelsInWindows : public ::testing::Test {
 protected:
  PanelsInWindows() {
    qortest::qtApp();
    qortest::standardChart(c);
    post("03", {"11050501", "AA", "800100", "0102", "VENTA", Money::fromCents(10000), true});
    post("03", {"110510", "SU", "900200", "01", "PAGO", Money::fromCents(4000), false});
    post("03", {"220505", "SU", "800100", "", "CRUCE", Money::fromCents(6000), false});
    post("04", {"11050501", "AA", "800100", "0111", "VENTA", Money::fromCents(3000), true});
  }
  void post(const std::string& Mes, const VoucherLine& line) { qortest::postLine(c, Mes, line); }

  qortest::Company c;
  ScriptedMessages msgs;
  cattest::Script script;
};

}  // namespace

TEST_F(PanelsInWindows, ChartWindowShowsTheBalancesOfTheRowUnderTheCursor) {
  auto HMAE = Table::openOrThrow(c.HMAE);
  HMAE->setOrder(1);
  HMAE->goTop();
  ChartWindow w(c.session, *HMAE, kAll, nullptr, msgs);
  ASSERT_TRUE(cattest::activate(w));
  ASSERT_NE(w.findChild<QObject*>("monthPanel"), nullptr);
  ASSERT_TRUE(HMAE->seek(qor::core::padRight("1105", 25)));
  w.browse()->refresh();
  for (int step = 0; step < 2; ++step) {
    const std::string code = qor::platform::AllTrim(HMAE->getString("HMCODIGO"));
    SCOPED_TRACE(code);
    auto under = [code](const qortest::Move& m) { return m.code.starts_with(code); };
    EXPECT_EQ(qortest::labelTexts(w, 701, 752), qortest::balanceTexts(c, under));
    EXPECT_EQ(qortest::viewerLines(
                  script, w, 3,
                  u8("Periodo: Marzo ...Movimiento del Código: ") + QString::fromStdString(code)),
              qortest::linesIn(c, 3, under));
    EXPECT_EQ(qor::platform::AllTrim(HMAE->getString("HMCODIGO")),
              code);  // the viewer gave it back
    QTest::keyClick(w.browse(), Qt::Key_Down);
  }
  // The balances must not stay with the last row viewed once the row moves.
  EXPECT_EQ(qor::platform::AllTrim(HMAE->getString("HMCODIGO")), "11050501");
  EXPECT_EQ(qortest::labelTexts(w, 701, 752), qortest::balanceTexts(c, [](const qortest::Move& m) {
              return m.code.starts_with("11050501");
            }));
  EXPECT_TRUE(msgs.empty());
}

TEST_F(PanelsInWindows, ThirdPartyWindowCountsTheLinesOfTheRowUnderTheCursor) {
  auto t = openThirdPartyTables(c.session.Pub, msgs);
  ASSERT_TRUE(t);
  t->HTER->setOrder(1);
  t->HTER->goTop();
  ThirdPartyWindow w(c.session, *t, kAll, nullptr, msgs);
  ASSERT_TRUE(cattest::activate(w));
  for (const char* nit : {"800100", "900200"}) {
    SCOPED_TRACE(nit);
    ASSERT_EQ(qor::platform::AllTrim(t->HTER->getString("HTCODIGO")), nit);
    EXPECT_EQ(qortest::labelTexts(w, 22, 35), qortest::countTexts(c, nit));
    const std::string key = qor::core::padLeft(nit, 15);
    EXPECT_EQ(qortest::viewerLines(script, w, 3, u8("Movimiento por Meses")),
              qortest::linesIn(
                  c, 3, [&key](const qortest::Move& m) { return m.code.substr(10) == key; }));
    QTest::keyClick(w.browse(), Qt::Key_Down);
  }
  EXPECT_EQ(cattest::control<QLabel>(w, 35)->text(), u8("1"));  // 900200 after the last move
  EXPECT_TRUE(msgs.empty());
}

TEST_F(PanelsInWindows, VoucherTypeMonthButtonsOpenTheTypesLinesOfThatMonth) {
  qor::core::ModuleTable modules;
  addModules(modules, msgs);
  const auto* entry = modules.find("Q32COMP0");
  ASSERT_NE(entry, nullptr);
  int march = -1, may = -1;
  script.then(u8("Comprobantes de Diario"), [&](QDialog& d) {
    auto* w = qobject_cast<VoucherTypesWindow*>(&d);
    ASSERT_NE(w, nullptr);
    Table& HCPD = w->browse()->table();
    ASSERT_TRUE(HCPD.seek("01"));
    w->browse()->refresh();
    march = qortest::viewerLines(script, d, 3, u8("Movimiento por Meses"));
    may = qortest::viewerLines(script, d, 5, u8("Movimiento por Meses"));
    EXPECT_EQ(HCPD.getString("HCCODIGO").substr(0, 2), "01");
    cattest::press(d, 54);
  });
  c.session.Pub.CtrMenu = "205";
  (*entry)(c.session);
  // The fixture posts every line as type 01.
  EXPECT_EQ(march, qortest::linesIn(c, 3, [](const qortest::Move&) { return true; }));
  EXPECT_GT(march, 0);
  EXPECT_EQ(may, -1);  // nothing to list in May
  ASSERT_FALSE(msgs.empty());
  EXPECT_EQ(msgs.last().text, u8(kNoMovement));
  EXPECT_EQ(c.session.Pub.CMes, "05");
}
