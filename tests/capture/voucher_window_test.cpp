// The voucher and opening-balance windows offscreen, driven by control ids and keys: a balanced
// document entered with the pickers, recalled, modified and a line deleted, against the
// rebuild; the balance that keeps the window; the pickers' Enter and Escape.
#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>

#include "capture/company.h"
#include "capture/lookups.h"
#include "capture/modules.h"
#include "capture/totals_rebuild.h"
#include "capture/voucher_window.h"
#include "catalogs/windows.h"
#include "platform/codepage.h"
#include "ui/messages.h"

using namespace qor::capture;
using cattest::control;
using cattest::field;
using cattest::press;
using cattest::Script;
using cattest::typeInto;
using qortest::Company;
using xbase::Money;

namespace {

QString u(const char* s) {
  return QString::fromUtf8(s);
}
QString text(QWidget& w, int id) {
  return control<QLabel>(w, id)->text().trimmed();
}
void key(QWidget* w, Qt::Key k) {
  QTest::keyClick(w, k);
}
// The offscreen platform does not hand the activation back to a dialog when the one in front of
// it closes, as a desktop does.
void back(QWidget& w) {
  EXPECT_TRUE(cattest::activate(w));
}

class VoucherWindowTest : public ::testing::Test {
 protected:
  VoucherWindowTest() { qortest::qtApp(); }
  void SetUp() override { qortest::standardChart(c); }

  // The tables as the module entry opens them, for the working period `Mes`.
  void open(const std::string& Mes) {
    win = c.open(Mes, false);
    std::optional<WorkTable> work = takeWorkTable(win->session.Pub);
    ASSERT_TRUE(work);
    win->HTEM = std::move(work->table);
  }
  std::unique_ptr<VoucherWindow> window(Mode mode = Mode::Vouchers) {
    auto w = std::make_unique<VoucherWindow>(win->session, *win, mode, LineRights{"A", "A", "A"},
                                             hooks, msgs, nullptr);
    w->show();
    w->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(w.get()));
    return w;
  }
  // One line through the line dialog, typed field by field with Tab, posted by Alt+D/Alt+C.
  void typeLine(Script& script, const char* account, const char* nit, const char* centre,
                const char* value, bool debit) {
    script.then(u("Registro Contable"), [=](QDialog& d) {
      typeInto(d, 701, account);
      key(field(d, 701), Qt::Key_Tab);
      typeInto(d, 702, nit);
      key(field(d, 702), Qt::Key_Tab);
      if (*centre) {
        typeInto(d, 704, centre);
        key(field(d, 704), Qt::Key_Tab);
      }
      typeInto(d, 708, "LINEA");
      typeInto(d, 709, value);
      key(field(d, 709), Qt::Key_Tab);
      QTest::keyClick(&d, debit ? Qt::Key_D : Qt::Key_C, Qt::AltModifier);
    });
  }

  Company c;
  std::unique_ptr<Company::Window> win;
  qor::ui::ScriptedMessages msgs;
  CatalogueHooks hooks;
};

}  // namespace

TEST_F(VoucherWindowTest, ABalancedDocumentIsEnteredRecalledModifiedAndPartlyDeleted) {
  open("03");
  auto w = window();
  Script script;
  // The type picker opens at once; Enter takes the highlighted type 01.
  script.then(u("Comprobantes de Diario"),
              [](QDialog& d) { key(d.findChild<QWidget*>("110"), Qt::Key_Return); });
  w->start();
  EXPECT_FALSE(field(*w, 101)->isEnabled());
  EXPECT_EQ(text(*w, 90), u("FACTURAS DE VENTAS"));
  EXPECT_EQ(field(*w, 103)->integer(), 1);  // suggested
  ASSERT_TRUE(cattest::activate(*w));
  EXPECT_EQ(QApplication::focusWidget(), field(*w, 103));

  // Number 1 does not exist: the create question, Yes, an empty document in edit mode.
  msgs.answer(true);
  key(field(*w, 103), Qt::Key_Tab);
  ASSERT_EQ(msgs.calls().size(), 1u);
  EXPECT_TRUE(msgs.last().text.startsWith(u("El documento numero          1   NO existe ")));
  EXPECT_TRUE(control<QWidget>(*w, 400)->isEnabled());
  EXPECT_EQ(QApplication::focusWidget(), field(*w, 104));
  typeInto(*w, 104, "12");
  key(field(*w, 104), Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), control<QWidget>(*w, 400));

  // An unknown account opens the account picker: Escape picks nothing and the field holds;
  // the second time Enter picks the row under the cursor after a search.
  script.then(u("Registro Contable"), [&](QDialog& d) {
    typeInto(d, 701, "1105");
    script.then(u("Catálogo de Cuentas"), [](QDialog& p) { key(&p, Qt::Key_Escape); });
    key(field(d, 701), Qt::Key_Tab);
    back(d);
    EXPECT_EQ(QApplication::focusWidget(), field(d, 701));
    script.then(u("Catálogo de Cuentas"), [](QDialog& p) {
      typeInto(p, 115, "11050501");
      key(p.findChild<QWidget*>("110"), Qt::Key_Return);
    });
    key(field(d, 701), Qt::Key_Tab);
    back(d);
    EXPECT_EQ(field(d, 701)->value(), "11050501  ");
    EXPECT_TRUE(field(d, 704)->isEnabled());
    EXPECT_EQ(text(*w, 214), u("110505"));
    // An unknown NIT: the third-party picker in name order, Enter on the first (ACME).
    typeInto(d, 702, "5");
    script.then(u("Catálogo de Terceros"),
                [](QDialog& p) { key(p.findChild<QWidget*>("120"), Qt::Key_Return); });
    key(field(d, 702), Qt::Key_Tab);
    back(d);
    EXPECT_EQ(field(d, 702)->integer(), 800100);
    // Centre 03 has sub-centres: the picker, searched to it, Enter on it does nothing, Down then
    // Enter picks 0301.
    typeInto(d, 704, "03");
    script.then(u("Catálogo de Centros de Costos"), [](QDialog& p) {
      typeInto(p, 115, "03");
      QWidget* b = p.findChild<QWidget*>("110");
      key(b, Qt::Key_Return);
      EXPECT_TRUE(p.isVisible());
      key(b, Qt::Key_Down);
      key(b, Qt::Key_Return);
    });
    key(field(d, 704), Qt::Key_Tab);
    back(d);
    EXPECT_EQ(field(d, 704)->value(), "0301");
    typeInto(d, 708, "CAJA");
    typeInto(d, 709, "300");
    key(field(d, 709), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), control<QWidget>(d, 711));
    key(control<QWidget>(d, 711), Qt::Key_Return);
  });
  key(control<QWidget>(*w, 400), Qt::Key_Return);
  EXPECT_EQ(text(*w, 94), u("300.00"));
  EXPECT_EQ(text(*w, 229), u("ACME LTDA"));

  // The unbalanced document cannot be left: "Salir", Escape, F9, navigation.
  back(*w);
  msgs.clear();
  press(*w, 403);
  key(w.get(), Qt::Key_Escape);
  key(w.get(), Qt::Key_F9);
  press(*w, 311);
  ASSERT_EQ(msgs.calls().size(), 4u);
  for (const auto& call : msgs.calls())
    EXPECT_EQ(call.text, u("Documento Descuadrado en $        300.00"));
  EXPECT_TRUE(w->isVisible());

  typeLine(script, "220505", "900200", "", "250", false);
  press(*w, 400);
  typeLine(script, "111005", "900200", "", "50", false);
  press(*w, 400);
  typeLine(script, "111005", "800100", "", "0", true);
  press(*w, 400);
  EXPECT_TRUE(w->voucher().balanced());
  EXPECT_EQ(text(*w, 99), u("300.00"));
  EXPECT_EQ(w->lines()->model()->rowCount(), 4);

  // Recalled by navigation (view mode), "Editar", the second line modified into a credit of
  // 200 and the third into one of 100: the document balances again.
  auto modify = [&](int down, const char* value, std::int64_t was) {
    w->lines()->setFocus();
    QTest::keyClick(w->lines(), Qt::Key_Home, Qt::ControlModifier);
    for (int i = 0; i < down; ++i) key(w->lines(), Qt::Key_Down);
    script.then(u("Registro Contable"), [=](QDialog& d) {
      EXPECT_EQ(field(d, 709)->money(), Money::fromUnits(was));
      typeInto(d, 709, value);
      key(field(d, 709), Qt::Key_Tab);
      press(d, 712);
    });
    press(*w, 401);
  };
  press(*w, 311);
  EXPECT_FALSE(control<QWidget>(*w, 400)->isEnabled());
  EXPECT_EQ(w->lines()->model()->rowCount(), 4);
  press(*w, 303);
  EXPECT_TRUE(control<QWidget>(*w, 400)->isEnabled());
  modify(1, "200", 250);
  EXPECT_EQ(text(*w, 94), u("50.00"));
  modify(2, "100", 50);
  EXPECT_TRUE(w->voucher().balanced());

  // Delete: a line with a value is refused; the zero line goes after the question.
  msgs.clear();
  w->lines()->setFocus();
  QTest::keyClick(w->lines(), Qt::Key_Home, Qt::ControlModifier);
  press(*w, 402);
  EXPECT_EQ(msgs.last().text, u("NO PUEDE BORRAR EL REGISTRO TIENE VALORES"));
  QTest::keyClick(w->lines(), Qt::Key_End, Qt::ControlModifier);
  msgs.answer(true);
  press(*w, 402);
  EXPECT_EQ(msgs.last().text, u("Esta seguro que desea Borrar el registro "));
  EXPECT_EQ(w->lines()->model()->rowCount(), 3);

  press(*w, 403);
  EXPECT_FALSE(w->isVisible());
  w.reset();
  win.reset();
  const auto posted = c.totals();
  ASSERT_TRUE(rebuildTotals(c.rebuildPaths()).done);
  EXPECT_EQ(c.totals(), posted);
  EXPECT_NE(posted.at("HM0126.DBF:" + padRight("220505", 25) + "|SU"), "");
  // One header, for document 1, with the NIT and date of the line posted last.
  auto HCOM = xbase::Table::openOrThrow(c.HCOM);
  ASSERT_EQ(HCOM->recordCount(), 1u);
  HCOM->goTop();
  EXPECT_EQ(HCOM->getString("HCDCTO"), padLeft("1", 10) + "  ");
  EXPECT_EQ(HCOM->getString("HNIT"), padLeft("900200", 15));
  EXPECT_EQ(HCOM->getDate("HFEC").dtos(), "20260312");
  auto HMOV = xbase::Table::openOrThrow(c.HMOV[2]);
  EXPECT_EQ(HMOV->keyCount(), 3u);  // the zero line marked deleted
}

TEST_F(VoucherWindowTest, PickersPickWithEnterAndNothingWithEscape) {
  open("03");
  for (int escape = 0; escape < 2; ++escape) {
    auto HMAE = xbase::Table::openOrThrow(c.HMAE);
    AccountPicker a(win->session, *HMAE, hooks, nullptr);
    auto HTER = xbase::Table::openOrThrow(c.HTER);
    PartyPicker p(win->session, *HTER, hooks, nullptr);
    auto HCTO = xbase::Table::openOrThrow(c.HCTO);
    CentrePicker k(win->session, *HCTO, hooks, nullptr);
    QDialog* dialogs[] = {&a, &p, &k};
    for (QDialog* d : dialogs) {
      d->show();
      d->activateWindow();
      ASSERT_TRUE(QTest::qWaitForWindowActive(d));
      QWidget* b = d->findChild<QWidget*>(d == &p ? "120" : "110");
      if (d != &p) key(b, Qt::Key_Down);  // past the first row, which takes no lines
      key(escape ? static_cast<QWidget*>(d) : b, escape ? Qt::Key_Escape : Qt::Key_Return);
      EXPECT_FALSE(d->isVisible());
    }
    if (escape) {
      EXPECT_FALSE(a.picked);
      EXPECT_FALSE(p.picked);
      EXPECT_FALSE(k.picked);
    } else {
      ASSERT_TRUE(a.picked && p.picked && k.picked);
      EXPECT_EQ(a.picked->code, padRight("11050501", 10));
      EXPECT_EQ(p.picked->nit, 800100);
      EXPECT_EQ(*k.picked, "0102");
    }
    // The window's tables never saw the pickers' filters.
    EXPECT_FALSE(win->HMAE->filter());
    EXPECT_FALSE(win->HCTO->filter());
  }
}

TEST_F(VoucherWindowTest, OpeningBalancesEnterInPeriodOneOnly) {
  open("01");
  {
    auto w = window(Mode::OpeningBalances);
    EXPECT_EQ(text(*w, 90), u("SALDOS INICIALES"));
    EXPECT_EQ(field(*w, 101)->value(), "00");
    EXPECT_EQ(w->findChild<QWidget*>("305"), nullptr);
    key(w.get(), Qt::Key_F9);
    EXPECT_TRUE(control<QWidget>(*w, 400)->isEnabled());
    EXPECT_EQ(field(*w, 103)->integer(), 1);
    Script script;
    typeLine(script, "110510", "800100", "02", "500", true);
    press(*w, 400);
    typeLine(script, "220505", "900200", "", "500", false);
    press(*w, 400);
    EXPECT_TRUE(w->voucher().balanced());
    press(*w, 403);
  }
  win.reset();
  open("03");
  auto w = window(Mode::OpeningBalances);
  key(w.get(), Qt::Key_F9);
  EXPECT_EQ(w->lines()->model()->rowCount(), 2);
  msgs.clear();
  press(*w, 400);
  ASSERT_EQ(msgs.calls().size(), 1u);
  EXPECT_TRUE(msgs.last().text.contains(u("pertenece a Enero de 2026")));
  EXPECT_TRUE(msgs.last().text.contains(u("Mes Activo : Marzo de 2026")));
}

TEST_F(VoucherWindowTest, NoFreeWorkTableKeepsTheWindowClosed) {
  open("03");
  std::vector<WorkTable> held;
  while (std::optional<WorkTable> t = takeWorkTable(win->session.Pub))
    held.push_back(std::move(*t));
  Q32CAPT1(win->session, nullptr, msgs);
  ASSERT_FALSE(msgs.empty());
  EXPECT_TRUE(msgs.last().text.contains(u("\\QORDENAn\\TEMPORAL")));
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(VoucherWindowTest, LineActionsNeedTheModuleRightsAndBothEntriesAreOnTheMenu) {
  open("01");
  auto w = std::make_unique<VoucherWindow>(win->session, *win, Mode::OpeningBalances,
                                           LineRights{"N", "N", "N"}, hooks, msgs, nullptr);
  EXPECT_EQ(w->windowTitle(), u("Captura de Información ----- F9 = Nuevo Documento"));
  w->show();
  ASSERT_TRUE(cattest::activate(*w));
  key(w.get(), Qt::Key_F9);
  press(*w, 400);
  press(*w, 402);
  ASSERT_EQ(msgs.calls().size(), 2u);
  for (const auto& call : msgs.calls())
    EXPECT_EQ(call.text, qor::platform::fromCp1252(win->session.Pub.MENTRB));

  qor::core::ModuleTable modules;
  addModules(modules, msgs);
  EXPECT_NE(modules.find("Q32CAPT1"), nullptr);
  EXPECT_NE(modules.find("Q32FUNC1"), nullptr);
}

TEST_F(VoucherWindowTest, AThirdPartyCreatedFromThePickerIsTakenWithEnterAtOnce) {
  open("03");
  const CatalogueHooks real = catalogueHooks(msgs);
  auto HTER = xbase::Table::openOrThrow(c.HTER);
  PartyPicker p(win->session, *HTER, real, nullptr);
  p.show();
  p.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&p));
  Script script;
  script.then(u("Crear Tercero"), [&](QDialog& d) {
    field(d, 113)->setInteger(999999999);
    field(d, 114)->setValue("1");
    typeInto(d, 115, "ZUÑIGA CUATRO");
    field(d, 124)->setValue("05001");
    field(d, 125)->setValue("CLI");
    press(d, 56);
  });
  press(p, 50);
  back(p);
  key(p.findChild<QWidget*>("120"), Qt::Key_Return);
  ASSERT_TRUE(p.picked);
  EXPECT_EQ(p.picked->nit, 999999999);
}
