// The voucher-type window over a made company, driven by control ids: the seeded types, their
// counters and balances as posting leaves them, the create and modify dialogs, the flags and the
// delete.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QTest>

#include "capture/company.h"
#include "catalogs/voucher_types_window.h"
#include "core/helpers.h"
#include "core/menu_tree.h"
#include "fixture.h"
#include "platform/codepage.h"
#include "platform/paths.h"
#include "platform/xtext.h"
#include "windows.h"

using namespace qor::catalogs;
using namespace cattest;
using xbase::Money;

namespace {

const Rights kAll{"A", "A", "A", "A"};

class VoucherTypes : public ::testing::Test {
 protected:
  VoucherTypes() {
    qortest::qtApp();
    qortest::standardChart(company);
  }
  qor::core::TPUBLICA& Pub() { return company.session.Pub; }
  std::unique_ptr<xbase::Table> open() {
    auto t = xbase::Table::openOrThrow(company.HCPD);
    t->setOrder(1);
    return t;
  }
  // One line on account 220505 of third party 900200, posted through GRABA.
  void post(const std::string& Mes, const std::string& type, std::int64_t units, bool debit,
            std::int64_t document = 7) {
    auto w = company.open(Mes);
    auto t = w->tables();
    qor::capture::DocumentTotals totals;
    const qor::capture::VoucherLine line{
        "220505", "SU", "900200", "", "CONCEPTO", Money::fromUnits(units), debit};
    const auto r = qor::capture::GRABA(
        w->session, t, qor::capture::VoucherDocument{type, "FFRA.", document, "", 9}, line,
        std::nullopt, totals);
    ASSERT_EQ(r.status, qor::capture::PostStatus::Posted) << r.message;
  }
  QString label(QWidget& w, int id) { return control<QLabel>(w, id)->text(); }
  QString money(std::int64_t units) {
    return QString::fromLatin1(qor::platform::Transform(Money::fromUnits(units), Pub().PIC));
  }
  // Puts the browse on the type by keys, as a user walks it.
  void walkTo(VoucherTypesWindow& w, int row) {
    w.browse()->setFocus();
    QTest::keyClick(w.browse(), Qt::Key_Home, Qt::ControlModifier);
    for (int i = 0; i < row; ++i) QTest::keyClick(w.browse(), Qt::Key_Down);
  }
  std::string text(const xbase::Table& t, const char* f) {
    return qor::platform::RTrim(t.getString(f));
  }

  qortest::Company company;
  ScriptedMessages msgs;
};

}  // namespace

TEST_F(VoucherTypes, SeededTypesShowTheirCountersAndBalancesFromPosting) {
  post("13", "01", 9999, true, 43);  // the closing period is shown nowhere
  post("03", "01", 1000, true, 41);
  post("03", "01", 400, false, 41);
  post("05", "01", 250, true, 42);
  auto HCPD = open();
  VoucherTypesWindow w(*HCPD, Pub(), kAll, nullptr, msgs);
  ASSERT_TRUE(activate(w));
  EXPECT_EQ(w.windowTitle(), u("Comprobantes de Diario"));
  EXPECT_EQ(label(w, 21), "50");
  EXPECT_EQ(w.browse()->model()->rowCount(), 50);
  EXPECT_EQ(w.browse()->model()->index(0, 1).data().toString().trimmed(), "FACTURAS DE VENTAS");
  EXPECT_EQ(w.browse()->model()->headerData(0, Qt::Horizontal).toString(), u("Cód"));

  EXPECT_EQ(label(w, 322), "0.00");
  EXPECT_EQ(label(w, 324), "2.00");  // March
  EXPECT_EQ(label(w, 326), "1.00");  // May
  EXPECT_EQ(label(w, 334), "3.00");
  EXPECT_EQ(label(w, 347), money(600));
  EXPECT_EQ(label(w, 349), money(250));
  EXPECT_EQ(label(w, 345), money(0));
  EXPECT_EQ(label(w, 357), money(850));
  HCPD->goTop();
  EXPECT_EQ(label(w, 27), qor::platform::fromCp1252(HCPD->getString("HCDCOULT")));
  qor::core::TPUBLICA scratch;
  scratch.FHEHA = HCPD->getDate("HCDCOFEC");
  ASSERT_FALSE(scratch.FHEHA.isBlank());
  qor::core::FECHALET(scratch);
  EXPECT_EQ(label(w, 28), qor::platform::fromCp1252(scratch.HEHA1));

  // A type never posted: zeros and a blank date.
  walkTo(w, 1);
  EXPECT_EQ(label(w, 20), "2");
  EXPECT_EQ(label(w, 334), "0.00");
  EXPECT_EQ(label(w, 357), money(0));
  EXPECT_EQ(label(w, 28), "");

  // Another station posts while the window is open: the next row change shows it.
  post("03", "01", 5, true, 44);
  walkTo(w, 0);
  EXPECT_EQ(label(w, 324), "3.00");
  EXPECT_EQ(label(w, 347), money(605));
  EXPECT_TRUE(msgs.empty());
}

TEST_F(VoucherTypes, MonthButtonsOpenTheViewerOfTheCurrentType) {
  auto HCPD = open();
  std::vector<std::string> opened;
  VoucherTypesWindow w(*HCPD, Pub(), kAll, nullptr, msgs,
                       [&](const std::string& CMES, const std::string& GCOMP, QWidget* window) {
                         EXPECT_EQ(window, &w);
                         opened.push_back(CMES + "/" + GCOMP);
                       });
  ASSERT_TRUE(activate(w));
  walkTo(w, 2);
  EXPECT_EQ(control<QAbstractButton>(w, 480)->text(), "Enero");
  EXPECT_EQ(control<QAbstractButton>(w, 491)->text(), "Diciembre");
  press(w, 480);
  press(w, 491);
  EXPECT_EQ(opened, (std::vector<std::string>{"01/03", "12/03"}));
}

TEST_F(VoucherTypes, CreateRefusesBadCodesAndKeepsTheFlagsForTheNextType) {
  auto HCPD = open();
  VoucherTypesWindow w(*HCPD, Pub(), kAll, nullptr, msgs);
  ASSERT_TRUE(activate(w));
  struct Case {
    const char* code;
    const char* title;
    const char* text;
    int focus;
  };
  const Case cases[] = {
      {"  ", "VARIOS", "Número de Comprobante está vacio", 115},
      {" 5", "VARIOS", "Número de Comprobante está vacio", 115},
      {"52", " VARIOS", "El Campo título está vacio", 116},
      {"00", "VARIOS", "EL CODIGO NO PUEDE SER CEROS", 115},
      {"5", "VARIOS", "EL COMPROBANTE DE DIARIO ES DE DOS (2) DIGITOS", 115},
      {"03", "VARIOS", "EL COMPROBANTE DE DIARIO YA EXISTE", 115},
  };
  bool ran = false;
  Script script;
  script.then(u("Crear Comprobante de Diario"), [&](QDialog& d) {
    for (const Case& c : cases) {
      field(d, 115)->setValue(c.code);
      field(d, 116)->setValue(c.title);
      press(d, 111);
      ASSERT_FALSE(msgs.empty()) << c.code;
      EXPECT_EQ(msgs.last().text, u(c.text)) << c.code;
      EXPECT_EQ(msgs.last().title, u("¡ A T E N C I O N !"));
      EXPECT_TRUE(d.isVisible());
      EXPECT_EQ(QApplication::focusWidget(), field(d, c.focus)) << c.code;
    }
    msgs.clear();
    typeInto(d, 115, "51");
    typeInto(d, 116, "RECIBOS DE CAJA MENOR");
    typeInto(d, 113, "PAGOS MENORES");
    control<QCheckBox>(d, 119)->setChecked(true);
    press(d, 111);
    EXPECT_TRUE(msgs.empty());
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(field(d, 115)->value(), "  ");
    EXPECT_EQ(qor::platform::RTrim(field(d, 116)->value()), "");
    EXPECT_EQ(QApplication::focusWidget(), field(d, 115));
    EXPECT_TRUE(control<QCheckBox>(d, 119)->isChecked());
    EXPECT_FALSE(control<QCheckBox>(d, 117)->isChecked());
    ran = true;
    press(d, 112);
  });
  press(w, 50);
  ASSERT_TRUE(ran);
  EXPECT_EQ(label(w, 21), "51");
  ASSERT_TRUE(HCPD->seek("51"));
  EXPECT_EQ(text(*HCPD, "HCNOMBRE"), "RECIBOS DE CAJA MENOR");
  EXPECT_EQ(text(*HCPD, "HCCONCEP"), "PAGOS MENORES");
  EXPECT_TRUE(HCPD->getBool("HCPREFIJ"));
  EXPECT_FALSE(HCPD->getBool("HCCONSEC"));
  EXPECT_EQ(HCPD->getString("HCREGI01"), "    0.00");
  EXPECT_EQ(HCPD->getString("HUSUCOD"), "  ");
  EXPECT_EQ(w.focusWidget(), w.browse());
}

TEST_F(VoucherTypes, ModifyKeepsReservedTitlesAndTakesAllFortyCharacters) {
  auto HCPD = open();
  VoucherTypesWindow w(*HCPD, Pub(), kAll, nullptr, msgs);
  ASSERT_TRUE(activate(w));
  const std::string seeded = "NOTAS COMERCIALES FACTURAS DE VENTAS";
  const std::string forty = "TITULO DE CUARENTA CARACTERES EXACTOS 40";
  ASSERT_EQ(forty.size(), 40u);
  Script script;
  script
      .then(u("Modificar Comprobante de Diario"),
            [&](QDialog& d) {  // type 08
              EXPECT_FALSE(field(d, 115)->isEnabled());
              EXPECT_FALSE(field(d, 116)->isEnabled());
              EXPECT_EQ(qor::platform::RTrim(field(d, 116)->value()), seeded);
              typeInto(d, 113, "NOTAS DEL MES");
              control<QCheckBox>(d, 117)->setChecked(true);
              press(d, 111);
            })
      .then(u("Modificar Comprobante de Diario"),
            [&](QDialog& d) {  // type 11, blank title
              EXPECT_TRUE(field(d, 116)->isEnabled());
              typeInto(d, 113, "NO SE GUARDA");
              press(d, 111);
              EXPECT_EQ(msgs.last().text, u("El Campo título está vacio"));
            })
      .then(u("Modificar Comprobante de Diario"), [&](QDialog& d) {  // type 12
        typeInto(d, 116, QString::fromLatin1(forty.c_str()));
        press(d, 111);
      });
  walkTo(w, 7);
  QTest::keyClick(control(w, 51), Qt::Key_Space);
  ASSERT_TRUE(HCPD->seek("08"));
  EXPECT_EQ(HCPD->getString("HCNOMBRE"), qor::platform::PadR(seeded, 40));
  EXPECT_EQ(text(*HCPD, "HCCONCEP"), "NOTAS DEL MES");
  EXPECT_TRUE(HCPD->getBool("HCCONSEC"));
  walkTo(w, 10);
  press(w, 51);
  ASSERT_TRUE(HCPD->seek("11"));
  EXPECT_EQ(text(*HCPD, "HCCONCEP"), "");
  walkTo(w, 11);
  press(w, 51);
  ASSERT_TRUE(HCPD->seek("12"));
  EXPECT_EQ(HCPD->getString("HCNOMBRE"), forty);
  EXPECT_EQ(msgs.calls().size(), 1u);
}

TEST_F(VoucherTypes, FlagsAreStoredAtOnceUnderTheRowsLockAndOnlyWithTheModifyRight) {
  auto HCPD = open();
  {
    VoucherTypesWindow w(*HCPD, Pub(), {"A", "N", "A", "A"}, nullptr, msgs);
    for (int id : {24, 25, 26}) EXPECT_FALSE(control<QCheckBox>(w, id)->isEnabled()) << id;
  }
  VoucherTypesWindow w(*HCPD, Pub(), kAll, nullptr, msgs);
  ASSERT_TRUE(activate(w));
  walkTo(w, 0);
  post("02", "01", 80, true);  // posted elsewhere after the window read the row
  control<QCheckBox>(w, 25)->click();
  auto other = open();
  ASSERT_TRUE(other->seek("01"));
  EXPECT_TRUE(other->getBool("HCPREFIJ"));
  EXPECT_EQ(other->getMoney("HCDEBI02"), Money::fromUnits(80));
  EXPECT_EQ(other->getMoney("HCREGI02"), Money::fromUnits(1));
  EXPECT_FALSE(other->getBool("HCCONSEC"));

  cattest::Station station(Pub().HCPD, other->recno());
  ASSERT_TRUE(station.locked());
  control<QCheckBox>(w, 24)->click();
  EXPECT_EQ(msgs.last().text, busyText());
  EXPECT_FALSE(control<QCheckBox>(w, 24)->isChecked());
  other->refresh();
  ASSERT_TRUE(other->seek("01"));
  EXPECT_FALSE(other->getBool("HCCONSEC"));
}

TEST_F(VoucherTypes, DeleteRefusesReservedTypesAndTypesWithMovement) {
  auto HCPD = open();
  for (const char* code : {"51", "52"}) {
    VoucherType v;
    v.code = code;
    v.title = "NUEVO";
    ASSERT_EQ(createType(*HCPD, Pub(), v, msgs).result, Outcome::Written);
  }
  // Posting takes only types 01 and 00: a type of the company's own has movement only from
  // older data. Two lines of 100, balanced: the counter still shows movement.
  ASSERT_TRUE(HCPD->seek("51"));
  ASSERT_TRUE(HCPD->lockRecord());
  HCPD->putMoney("HCDEBI04", Money::fromUnits(100));
  HCPD->putMoney("HCCRED04", Money::fromUnits(100));
  HCPD->putMoney("HCREGI04", Money::fromUnits(2));
  HCPD->commit();
  HCPD->unlockAll();
  VoucherTypesWindow w(*HCPD, Pub(), kAll, nullptr, msgs);
  ASSERT_TRUE(activate(w));

  walkTo(w, 6);  // 07
  press(w, 52);
  EXPECT_EQ(msgs.last().text, u("No puede borrar los Comprobantes de Diario del 01 al 50"));
  EXPECT_EQ(msgs.last().title, u("¡ A T E N C I O N !"));
  walkTo(w, 49);  // 50
  press(w, 52);
  EXPECT_EQ(msgs.last().text, u("No puede borrar los Comprobantes de Diario del 01 al 50"));
  EXPECT_EQ(msgs.pendingAnswers(), 0u);

  walkTo(w, 50);  // 51
  EXPECT_EQ(label(w, 325), "2.00");
  EXPECT_EQ(label(w, 357), money(0));
  msgs.answer(true);
  press(w, 52);
  EXPECT_EQ(msgs.calls()[msgs.calls().size() - 2].text, u("Está seguro que desea Borrar"));
  EXPECT_EQ(msgs.last().text, u("No puede borrar el Comprobante de Diario, posee movimiento"));

  walkTo(w, 51);  // 52
  msgs.answer(false);
  press(w, 52);
  EXPECT_EQ(msgs.last().text, u("Está seguro que desea Borrar"));
  EXPECT_FALSE(msgs.last().defaultYes);
  EXPECT_TRUE(HCPD->seek("52"));
  walkTo(w, 51);
  msgs.answer(true);
  const std::size_t before = msgs.calls().size();
  press(w, 52);
  EXPECT_EQ(msgs.calls().size(), before + 1);  // the question only
  EXPECT_FALSE(HCPD->seek("52"));
  EXPECT_TRUE(HCPD->seek("51"));
  EXPECT_EQ(w.browse()->model()->rowCount(), 51);
}

TEST_F(VoucherTypes, MenuEntryOpensTheWindow) {
  qor::core::ModuleTable modules;
  addModules(modules, msgs);
  ASSERT_NE(modules.find("Q32COMP0"), nullptr);
  Pub().CtrMenu = "205";
  bool shown = false;
  Script script;
  script.then(u("Comprobantes de Diario"), [&](QDialog& d) {
    shown = true;
    EXPECT_EQ(label(d, 21), "50");
    press(d, 54);
  });
  const auto ran = qor::core::runAction(
      company.session, {"205", qor::core::LockCheck::None, "Q32COMP0"}, modules, {});
  EXPECT_TRUE(ran.moduleRan);
  EXPECT_TRUE(shown);
}

TEST_F(VoucherTypes, EveryActionIsGuardedByTheRightsCopiedAtEntry) {
  auto HCPD = open();
  VoucherType v;
  v.code = "60";
  v.title = "OTRO";
  ASSERT_EQ(createType(*HCPD, Pub(), v, msgs).result, Outcome::Written);
  VoucherTypesWindow w(*HCPD, Pub(), {"N", "N", "N", "N"}, nullptr, msgs);
  ASSERT_TRUE(activate(w));
  walkTo(w, 50);
  press(w, 50);
  press(w, 51);
  press(w, 52);
  press(w, 53);                     // no action at all
  QTest::keyClick(&w, Qt::Key_F9);  // no key either
  QTest::keyClick(w.browse(), Qt::Key_Return);
  ASSERT_EQ(msgs.calls().size(), 3u);
  for (const auto& call : msgs.calls())
    EXPECT_EQ(call.text, qor::platform::fromCp1252(Pub().MENTRB));
  EXPECT_TRUE(HCPD->seek("60"));
}
