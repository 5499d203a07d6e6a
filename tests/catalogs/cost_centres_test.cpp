// The cost-centre catalogue over a made company with posted lines: the create checks, the
// rename, the delete guard and its prefix within the class family, the F7 clean-up, the code
// column and level label, the window by control id, and the dialogs the voucher line's picker
// starts under the rights of the cost-centre entry.
#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>

#include "capture/company.h"
#include "catalogs/cost_centres.h"
#include "catalogs/cost_centres_window.h"
#include "core/auth.h"
#include "core/menu_tree.h"
#include "fixture.h"
#include "platform/codepage.h"
#include "platform/xtext.h"
#include "support/qt_app.h"
#include "support/support.h"
#include "windows.h"

using namespace qor::catalogs;
using qor::capture::VoucherLine;
using qor::ui::ScriptedMessages;
using xbase::Money;
using xbase::Table;

namespace {

using qortest::u8;
const Rights kAll{"A", "A", "A", "A"};

std::string pad(const std::string& code) {
  return qor::core::padRight(code, 29);
}
std::string partyRow(const std::string& owner, const std::string& account, const std::string& nit) {
  return qor::core::padRight(owner + account, 14) + qor::core::padLeft(nit, 15);
}

class CentresTest : public ::testing::Test {
 protected:
  CentresTest() {
    qortest::qtApp();
    qortest::standardChart(c);
  }
  void post(const std::string& Mes, const VoucherLine& line) { qortest::postLine(c, Mes, line); }
  std::unique_ptr<Table> open() {
    auto t = Table::openOrThrow(c.HCTO);
    t->setOrder(1);
    t->goTop();
    return t;
  }
  // Goes to the row of this code and class.
  static bool at(Table& t, const std::string& code, const std::string& cls) {
    if (!t.seek(pad(code))) return false;
    for (; !t.eof() && t.getString("HSCODIGO") == pad(code); t.skip())
      if (t.getString("HSCLASES") == qor::core::padRight(cls, 4)) return true;
    return false;
  }
  // Every row as "code|class".
  std::set<std::string> rows() {
    std::set<std::string> out;
    auto t = open();
    for (t->goTop(); !t->eof(); t->skip())
      out.insert(qor::platform::RTrim(t->getString("HSCODIGO")) + "|" + t->getString("HSCLASES"));
    return out;
  }
  const qor::core::TPUBLICA& Pub() { return c.session.Pub; }

  qortest::Company c;
  ScriptedMessages msgs;
};

}  // namespace

TEST_F(CentresTest, CreateChecksTheCodeAndTheParentCentre) {
  post("03", {"110510", "SU", "900200", "01", "PAGO", Money::fromCents(4000), false});
  auto HCTO = open();
  struct Case {
    const char* code;
    const char* name;
    const char* refusal;  // nullptr: written
    CentreField focus;
  } cases[] = {
      {"  ", "X", "EL CAMPO CODIGO ESTA VACIO", CentreField::Code},
      {"03", " VENTAS", "EL CAMPO NOMBRE ESTA VACIO", CentreField::Name},
      {"00", "X", "EL CODIGO NO PUEDE SER CEROS", CentreField::Code},
      {"0012", "X", "EL CODIGO NO PUEDE SER CEROS", CentreField::Code},
      {"3 ", "X", "EL CENTRO DE COSTO ES DE DOS (2) DIGITOS", CentreField::Code},
      {"011 ", "X", "EL CENTRO DE SUB-COSTO ES DE CUATRO (4) DIGITOS", CentreField::Code},
      {"01", "X", "EL CENTRO DE COSTO YA EXISTE", CentreField::Code},
      // The cross row of centre 01 for group 11 holds this key too.
      {"0111", "X", "EL SUB-COSTO YA EXISTE", CentreField::Code},
      {"0201", "X", "EL CENTRO DE COSTO NO ADMITE SUB-COSTOS", CentreField::Code},
      {"0901", "X", "EL CENTRO DE COSTO NO ADMITE SUB-COSTOS", CentreField::Code},
      {"06", "VENTAS", nullptr, CentreField::Code},
      {"0601", "MOSTRADOR", nullptr, CentreField::Code},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.code);
    msgs.clear();
    const CentreResult r = GRACOS(*HCTO, Pub(), k.code, k.name, true, msgs);
    EXPECT_EQ(r.written, k.refusal == nullptr);
    EXPECT_EQ(r.focus, k.focus);
    if (k.refusal) {
      ASSERT_EQ(msgs.calls().size(), 1u);
      EXPECT_EQ(msgs.last().text, u8(k.refusal));
      EXPECT_EQ(msgs.last().title, qor::platform::fromCp1252(Pub().MINFOR));
    } else {
      EXPECT_TRUE(msgs.empty());
    }
  }
  ASSERT_TRUE(at(*HCTO, "06", "CA  "));
  EXPECT_EQ(HCTO->getString("HSN"), "S");
  EXPECT_EQ(qor::platform::RTrim(HCTO->getString("HSCUENTA")), "VENTAS");
  ASSERT_TRUE(at(*HCTO, "0601", "CB  "));
  EXPECT_EQ(HCTO->getString("HSN"), "N");
  EXPECT_EQ(HCTO->getString("HSX"), "N");
  HCTO.reset();

  // Another xBase reader sees the new rows with zero totals.
  const auto py = qortest::run({"/usr/bin/python3", "-c", R"PY(
import sys
from dbfread import DBF
for r in DBF(sys.argv[1], encoding="cp1252"):
    if r["HSCODIGO"].strip() in ("06", "0601"):
        print(r["HSCODIGO"].strip(), r["HSCLASES"].strip(), r["HSCUENTA"].strip(), r["HSN"], r["HMDEBI05"])
)PY",
                                c.HCTO.string()});
  ASSERT_EQ(py.status, 0) << py.output;
  EXPECT_EQ(py.output, "06 CA VENTAS S 0.0\n0601 CB MOSTRADOR N 0.0\n");
}

TEST_F(CentresTest, DeleteIsRefusedWhileAnyTotalIsNotZeroAndKeepsToTheClassFamily) {
  c.centre("05", "CA  ", 'S');
  c.centre("0511", "CB  ");
  c.centre("05111", "CBCL");
  c.centre("0511", "CAGR");
  c.centre("051105", "CACU");
  // One debit and the equal credit: the balance is zero, the movement is not.
  post("03", {"110510", "SU", "900200", "02", "A", Money::fromCents(5000), true});
  post("04", {"110510", "SU", "900200", "02", "B", Money::fromCents(5000), false});
  auto HCTO = open();
  const std::set<std::string> before = rows();

  ASSERT_TRUE(at(*HCTO, "02", "CA  "));
  EXPECT_EQ(BORCOS(*HCTO, Pub(), msgs), CentreDeletion::Refused);
  ASSERT_EQ(msgs.calls().size(), 1u);
  EXPECT_EQ(msgs.last().text, u8("NO PUEDE BORRAR CUENTA CON SALDOS"));
  EXPECT_EQ(rows(), before);

  // Centre 05's cross row of group 11 goes with its own account rows, not with sub-centre 0511.
  ASSERT_TRUE(at(*HCTO, "0511", "CAGR"));
  msgs.answer(true);
  EXPECT_EQ(BORCOS(*HCTO, Pub(), msgs), CentreDeletion::Deleted);
  std::set<std::string> left = rows();
  EXPECT_FALSE(left.count("0511|CAGR"));
  EXPECT_FALSE(left.count("051105|CACU"));
  EXPECT_TRUE(left.count("0511|CB  "));
  EXPECT_TRUE(left.count("05111|CBCL"));

  // Another station holding a row: nothing is deleted and the user is told.
  ASSERT_TRUE(at(*HCTO, "05", "CA  "));
  {
    cattest::Station other(Pub().HCTO, HCTO->recno());
    ASSERT_TRUE(other.locked());
    msgs.answer(true);
    EXPECT_EQ(BORCOS(*HCTO, Pub(), msgs), CentreDeletion::Busy);
    EXPECT_EQ(msgs.last().text, cattest::busyText());
  }
  EXPECT_EQ(rows().count("05|CA  "), 1u);

  // The centre takes its sub-centres and every row under both.
  ASSERT_TRUE(at(*HCTO, "05", "CA  "));
  msgs.answer(false);
  EXPECT_EQ(BORCOS(*HCTO, Pub(), msgs), CentreDeletion::Cancelled);
  msgs.answer(true);
  EXPECT_EQ(BORCOS(*HCTO, Pub(), msgs), CentreDeletion::Deleted);
  for (const std::string& r : rows()) EXPECT_FALSE(r.starts_with("05")) << r;
  EXPECT_EQ(rows().count("02|CA  "), 1u);
}

TEST_F(CentresTest, CleanUpRemovesOnlyThirdPartyRowsWithoutAnyTotal) {
  post("12", {"110510", "SU", "900200", "01", "PAGO", Money::fromCents(4000), true});
  c.centre(partyRow("01", "110510", "800100"), "CATS");
  c.centre(partyRow("0102", "110505", "800100"), "CBTS");
  auto HCTO = open();
  EXPECT_EQ(BASURAC(*HCTO, Pub(), msgs), 2);
  ASSERT_EQ(msgs.calls().size(), 1u);
  EXPECT_EQ(
      msgs.last().text,
      u8("Limpia todos los terceros que no tengan\r\nmovimiento en el Catálogo de Costos    "));
  EXPECT_EQ(msgs.last().title, u8("Depuración"));
  const std::set<std::string> left = rows();
  EXPECT_TRUE(left.count(qor::platform::RTrim(partyRow("01", "110510", "900200")) + "|CATS"));
  EXPECT_FALSE(left.count(qor::platform::RTrim(partyRow("01", "110510", "800100")) + "|CATS"));
  EXPECT_TRUE(left.count("01110510|CASU"));
  EXPECT_TRUE(left.count("0102|CB  "));
}

TEST_F(CentresTest, CodeColumnAndLevelLabelFollowTheClass) {
  c.centre(partyRow("01", "11050502", "800100"), "CATA");
  c.centre(partyRow("0102", "1105050201", "800100"), "CBTB");
  c.centre("010211050501", "CBAA", 'N');
  c.centre("01110505", "CASU", 'S');
  auto HCTO = open();
  struct Case {
    std::string code, cls, shown, level;
  } cases[] = {
      {"03", "CA  ", "03", "Costo con Sub-Costo"},
      {"01", "CA  ", "01", "Costo"},
      {"0301", "CB  ", "0301", "Sub-Costo"},
      {"0102", "CB  ", "0102", "Sub-Costo"},
      {partyRow("01", "11050502", "800100"), "CATA", "01-11050502", "Auxiliar y Tercero"},
      {partyRow("0102", "1105050201", "800100"), "CBTB", "0102-1105050201",
       "Sub-Auxiliar y Tercero"},
      {"010211050501", "CBAA", "0102-11050501", "Auxiliar"},
      {"01110505", "CASU", "01-110505", "Sub-Cuenta con Auxiliar"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.code);
    ASSERT_TRUE(at(*HCTO, k.code, k.cls));
    EXPECT_EQ(qor::platform::RTrim(centreCodeText(*HCTO)), k.shown);
    EXPECT_EQ(VERNIVC(*HCTO), qor::core::W(k.level));
  }
}

TEST_F(CentresTest, WindowCreatesRenamesAndShowsItsPanelByControlId) {
  post("04", {"11050501", "AA", "800100", "0111", "VENTA", Money::fromCents(3000), true});
  auto HCTO = open();
  std::string opened;
  CostCentreWindow w(c.session, *HCTO, kAll, nullptr, msgs,
                     [&opened](std::string_view o, QWidget*, Table&) { opened = o; });
  ASSERT_TRUE(cattest::activate(w));
  for (int id : {480, 492, 701, 752, 622, 20, 21, 115, 110}) cattest::control(w, id);
  EXPECT_EQ(cattest::control<QLabel>(w, 622)->text(), u8("Costo"));
  QAbstractItemModel* model = w.browse()->model();
  EXPECT_EQ(model->data(model->index(0, 0), Qt::ForegroundRole).value<QColor>(), QColor(0, 0, 255));
  EXPECT_EQ(Pub().BtoCrea, "CreCos");

  cattest::Script script;
  bool cleared = false;
  script
      .then(u8("Crear Centro de Costo"),
            [&](QDialog& d) {
              cattest::typeInto(d, 111, "06");
              cattest::typeInto(d, 116, "VENTAS");
              cattest::press(d, 56);
              cleared = d.isVisible() && cattest::field(d, 111)->value() == "  " &&
                        qor::platform::RTrim(cattest::field(d, 116)->value()).empty();
              cattest::press(d, 55);
            })
      .then(u8("Crear Sub-Costo"), [&](QDialog& d) {
        EXPECT_EQ(cattest::field(d, 111)->value(), "03  ");
        QTest::qWait(20);
        QTest::keyClicks(cattest::field(d, 111), "05");
        cattest::typeInto(d, 116, "BODEGA");
        cattest::press(d, 56);
        cattest::press(d, 55);
      });
  cattest::press(w, 50);
  EXPECT_TRUE(cleared);
  // Centre 03, with sub-centres: the level label follows the row, the right click acts on it.
  ASSERT_TRUE(at(*HCTO, "03", "CA  "));
  w.browse()->refresh();
  const int centreRow = w.browse()->currentRow();
  EXPECT_EQ(cattest::control<QLabel>(w, 622)->text(), u8("Costo con Sub-Costo"));
  const QPoint spot = w.browse()->visualRect(model->index(centreRow, 0)).center();
  QContextMenuEvent menu(QContextMenuEvent::Mouse, spot, w.browse()->viewport()->mapToGlobal(spot));
  QApplication::sendEvent(w.browse()->viewport(), &menu);
  EXPECT_EQ(script.takeLeft(), 0u);  // the right click opened the sub-centre dialog

  // The menu key acts on the current row, wherever the mouse is.
  ASSERT_TRUE(at(*HCTO, "03", "CA  "));
  w.browse()->refresh();
  script.then(u8("Crear Sub-Costo"), [&](QDialog& d) {
    EXPECT_EQ(cattest::field(d, 111)->value(), "03  ");
    cattest::press(d, 55);
  });
  const QPoint below = w.browse()->visualRect(model->index(0, 0)).center();
  QContextMenuEvent key(QContextMenuEvent::Keyboard, below,
                        w.browse()->viewport()->mapToGlobal(below));
  QApplication::sendEvent(w.browse()->viewport(), &key);
  EXPECT_EQ(script.takeLeft(), 0u);
  ASSERT_TRUE(at(*HCTO, "0305", "CB  "));
  ASSERT_TRUE(at(*HCTO, "06", "CA  "));
  w.browse()->refresh();
  script.then(u8("Modificar"), [&](QDialog& d) {
    EXPECT_FALSE(cattest::field(d, 111)->isEnabled());
    cattest::typeInto(d, 116, " ");
    cattest::press(d, 56);
    EXPECT_EQ(msgs.last().text, u8("EL CAMPO NOMBRE ESTA VACIO"));
    cattest::typeInto(d, 116, "PRODUCCION");
    cattest::press(d, 56);
  });
  QTest::keyClick(w.browse(), Qt::Key_Return);
  ASSERT_TRUE(at(*HCTO, "06", "CA  "));
  EXPECT_EQ(qor::platform::RTrim(HCTO->getString("HSCUENTA")), "PRODUCCION");

  // After a month viewer the window's search and actions work on the cost centres again.
  HCTO->goTop();
  w.browse()->refresh();
  bool viewed = false;
  // Titles are shown with their blanks simplified.
  script.then(u8("Periodo: Abril ...Movimiento del Código: 01"), [&](QDialog& v) {
    viewed = v.findChild<qor::ui::Browse*>("216")->model()->rowCount() == 1;
    QTest::keyClick(&v, Qt::Key_Escape);
  });
  cattest::press(w, 483);
  EXPECT_TRUE(viewed);
  cattest::typeInto(w, 115, "02");
  EXPECT_EQ(qor::platform::RTrim(HCTO->getString("HSCODIGO")), "02");
  EXPECT_EQ(cattest::control<QLabel>(w, 622)->text(), u8("Costo"));

  cattest::press(w, 53);
  EXPECT_EQ(opened, "IMPCOS");
  msgs.clear();
  ASSERT_TRUE(cattest::activate(w));
  QTest::keyClick(w.browse(), Qt::Key_F7);
  ASSERT_EQ(msgs.calls().size(), 1u);
  EXPECT_EQ(msgs.last().title, u8("Depuración"));
}

TEST_F(CentresTest, PickerDialogsCheckTheRightsOfTheCostCentreEntry) {
  {
    auto HUSB = Table::openOrThrow(qor::platform::resolve(Pub().HUSB, ".DBF"));
    ASSERT_TRUE(HUSB->append());
    HUSB->putString("DMMENU", qor::core::permissionKey("000", "10515"));
    const char* fields[] = {"DMAU01", "DM1CREA", "DM1MODI", "DM1BORR", "DM1IMPR", "DM1CAMB"};
    const char* flags = "AANAAA";  // no rename
    for (int i = 0; i < 6; ++i) HUSB->putString(fields[i], std::string(1, flags[i]));
    HUSB->unlockAll();
  }
  c.session.Pub.CtrMenu = "10101";
  c.session.Pub.EnModi = "A";
  auto HCTO = open();
  ASSERT_TRUE(at(*HCTO, "02", "CA  "));
  QWidget owner;
  MODCOS(c.session, &owner, msgs, *HCTO);
  ASSERT_EQ(msgs.calls().size(), 1u);
  EXPECT_EQ(msgs.last().text, qor::platform::fromCp1252(Pub().MENTRB));
  EXPECT_EQ(Pub().CtrMenu, "10101");
  EXPECT_EQ(Pub().EnModi, "A");

  cattest::Script script;
  script.then(u8("Crear Sub-Costo"), [&](QDialog& d) {
    EXPECT_EQ(cattest::field(d, 111)->value(), "02  ");
    cattest::press(d, 55);
  });
  CRESUB(c.session, &owner, msgs, *HCTO);
  EXPECT_EQ(msgs.calls().size(), 1u);
}

TEST_F(CentresTest, MenuEntryOpensTheWindowWithoutTheHiddenRows) {
  c.centre("09", "CA  ");
  {
    auto t = open();
    ASSERT_TRUE(at(*t, "09", "CA  "));
    ASSERT_TRUE(t->lockRecord());
    t->putString("HSB", "O");
    t->unlockAll();
  }
  qor::core::ModuleTable modules;
  addModules(modules, msgs);
  const auto* entry = modules.find("Q32CATA2");
  ASSERT_NE(entry, nullptr);
  cattest::Script script;
  int shown = 0;
  script.then(u8("Catálogo de Centros de Costos"), [&shown](QDialog& d) {
    shown = d.findChild<qor::ui::Browse*>("110")->model()->rowCount();
    cattest::press(d, 54);
  });
  c.session.Pub.CtrMenu = "10515";
  (*entry)(c.session);
  EXPECT_TRUE(msgs.empty());
  EXPECT_EQ(shown, static_cast<int>(rows().size()) - 1);  // every row but 09
}

TEST_F(CentresTest, StationsCreatingTheSameCentreTogetherAddItOnce) {
  constexpr int kStations = 4;
  const std::vector<int> statuses =
      qortest::raceStations(kStations, [&](int i, const std::function<bool()>& start) {
        auto HCTO = open();
        ScriptedMessages quiet;
        if (!start()) return 9;
        return int(GRACOS(*HCTO, Pub(), "07", "TALLER " + std::to_string(i), false, quiet).written);
      });
  int written = 0;
  for (int st : statuses) {
    ASSERT_NE(st, -1);
    EXPECT_NE(st, 9);
    written += st;
  }
  EXPECT_EQ(written, 1);
  EXPECT_EQ(rows().count("07|CA  "), 1u);
}

TEST_F(CentresTest, RenameOfARowAnotherStationHoldsKeepsTheDialogOpen) {
  auto HCTO = open();
  ASSERT_TRUE(at(*HCTO, "02", "CA  "));
  const std::uint32_t recno = HCTO->recno();
  {
    cattest::Station other(Pub().HCTO, recno);
    ASSERT_TRUE(other.locked());
    EXPECT_FALSE(GRABAMODC(*HCTO, Pub(), recno, "ADMINISTRACION", msgs));
    EXPECT_EQ(msgs.last().text, cattest::busyText());
  }
  EXPECT_TRUE(GRABAMODC(*HCTO, Pub(), recno, "ADMINISTRACION", msgs));
  HCTO->go(recno);
  EXPECT_EQ(qor::platform::RTrim(HCTO->getString("HSCUENTA")), "ADMINISTRACION");
  EXPECT_EQ(HCTO->getString("HSCLASES"), "CA  ");
}
