// The cross check of the catalogues with the movements, driven through its dialog.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QProgressBar>
#include <QTest>

#include "admin/cross_check_window.h"
#include "admin/maintenance_modules.h"
#include "capture/company.h"
#include "support/dialog_script.h"
#include "support/support.h"

using namespace qor::capture;
using qortest::Company;
using xbase::Money;
using xbase::Table;

namespace {

QString u(const char* s) {
  return QString::fromUtf8(s);
}

void click(QDialog& d, int id) {
  auto* b = d.findChild<QAbstractButton*>(QString::number(id));
  ASSERT_NE(b, nullptr) << id;
  QTest::mouseClick(b, Qt::LeftButton);
}

// Runs the entry, presses "Aceptar" once, checks the dialog's end state, leaves by "Salir".
void runOnce(Company& c, qor::ui::ScriptedMessages& msgs, const QString& endText, int global) {
  qortest::DialogScript script;
  script.then(u("Cruce de Catálogo con Movimiento"), [&](QDialog& d) {
    click(d, 121);
    EXPECT_EQ(d.findChild<QLabel*>("118")->text(), endText);
    EXPECT_EQ(d.findChild<QProgressBar*>("123")->value(), global * 1000 / 7);
    EXPECT_TRUE(d.findChild<QAbstractButton*>("121")->isEnabled());
    click(d, 120);
  });
  qor::admin::Q32FUNC2(c.session, nullptr, msgs);
}

}  // namespace

TEST(CrossCheck, RepairsCorruptTotalsToTheRebuildsFiguresAndRefusesAHeldTable) {
  qortest::qtApp();
  Company c;
  qortest::standardChart(c);
  ASSERT_EQ(c.post("05", qortest::debit40()).status, PostStatus::Posted);
  ASSERT_EQ(
      c.post("13", VoucherLine{"220505", "SU", "900200", "", "Y", Money::fromUnits(40), false})
          .status,
      PostStatus::Posted);
  const auto posted = c.totals();
  {
    auto HMAE = qortest::openExclusive(c.HMAE);
    for (HMAE->goTop(); !HMAE->eof(); HMAE->skip()) HMAE->putMoney("HMCRED03", Money::fromUnits(1));
    auto HCPD = qortest::openExclusive(c.HCPD);
    HCPD->goTop();
    HCPD->putMoney("HCREGI05", Money::fromUnits(9));
  }
  const auto corrupt = c.totals();
  ASSERT_NE(corrupt, posted);

  qor::ui::ScriptedMessages msgs;
  {
    const auto files = c.files();
    std::unique_ptr<Table> kept;  // the child's
    qortest::OtherStation other([&] { return (kept = Table::open(c.HTER).table) != nullptr; });
    ASSERT_TRUE(other.holding());
    runOnce(c, msgs, QString(), 0);
    ASSERT_EQ(msgs.calls().size(), 1u);
    EXPECT_EQ(msgs.last().text, u("Archivo bloqueado por otro USUARIO"));
    EXPECT_EQ(msgs.last().title, QString::fromStdString(c.HTER.string()));
    EXPECT_EQ(c.files(), files);
  }
  msgs.clear();
  runOnce(c, msgs, u("Proceso Terminado"), 7);
  EXPECT_EQ(c.totals(), posted);
  // Both third parties lack a city and a group: one box per missing code.
  ASSERT_EQ(msgs.calls().size(), 2u);
  EXPECT_EQ(msgs.calls()[0].text, u("ERROR DE CIUDAD"));
  EXPECT_EQ(msgs.calls()[1].text, u("ERROR DE GRUPO"));

  qor::core::ModuleTable modules;
  qor::admin::addMaintenanceModules(modules, msgs);
  EXPECT_NE(modules.find("Q32FUNC2"), nullptr);
}
