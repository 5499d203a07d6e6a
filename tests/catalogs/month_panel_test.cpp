// The month panels over a company with posted lines: their 52 balances or 14 line counts equal
// sums worked out from the movement rows alone, and each period button's viewer lists exactly
// the lines of that month and row, then leaves the caller where it was.
#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>
#include <filesystem>
#include <set>

#include "capture/company.h"
#include "catalogs/month_panel.h"
#include "core/company_files.h"
#include "platform/codepage.h"
#include "platform/paths.h"
#include "platform/xtext.h"
#include "support/qt_app.h"
#include "ui/colors.h"
#include "ui/dialog.h"
#include "windows.h"

using namespace qor::catalogs;
using qor::capture::VoucherLine;
using qor::ui::ScriptedMessages;
using xbase::Money;
using xbase::Table;

namespace {

using qortest::u8;

std::unique_ptr<Table> shared(const std::filesystem::path& p) {
  auto t = Table::openOrThrow(p);
  t->setOrder(1);
  return t;
}

// A movement row as the expectations read it.
struct Move {
  std::uint32_t recno;
  std::string code, cc;
  Money debit, credit;
};

// A window of one table with a browse and a panel on it.
struct Host {
  qor::ui::Dialog d{nullptr, u8("host")};
  qor::ui::Browse* browse;
  MonthPanel* panel;
  Host(qor::core::Session& s, Table& t, PanelRows rows, ScriptedMessages& msgs) {
    browse = d.browse(110, t, {qor::ui::Column(u8("c"), 80, [](const Table&) { return ""; })});
    d.body()->addWidget(browse);
    panel = rows == PanelRows::Accounts       ? MonthPanel::HMAEVER(d, s, browse, msgs)
            : rows == PanelRows::ThirdParties ? MonthPanel::HTERVER(d, s, browse, msgs)
                                              : MonthPanel::HCTOVER(d, s, browse, msgs);
    d.body()->addWidget(panel->widget());
  }
  QString text(int id) { return cattest::control<QLabel>(d, id)->text(); }
};

class MonthPanelTest : public ::testing::Test {
 protected:
  MonthPanelTest() {
    qortest::qtApp();
    qortest::standardChart(c);
    post("03", {"11050501", "AA", "800100", "0102", "VENTA", Money::fromCents(10000), true});
    post("03", {"110510", "SU", "900200", "01", "PAGO", Money::fromCents(4000), false});
    post("03", {"220505", "SU", "800100", "", "CRUCE", Money::fromCents(6000), false});
    post("04", {"11050501", "AA", "800100", "0111", "VENTA", Money::fromCents(3000), true});
    post("04", {"111005", "SU", "900200", "01", "AJUSTE", Money::fromCents(3000), false});
    post("13", {"110510", "SU", "800100", "02", "CIERRE", Money::fromCents(500), true});
  }
  void post(const std::string& Mes, const VoucherLine& line) { qortest::postLine(c, Mes, line); }
  std::vector<Move> moves(int p) {
    std::vector<Move> out;
    auto t = Table::openOrThrow(c.HMOV[p - 1]);
    for (t->goTop(); !t->eof(); t->skip())
      out.push_back({t->recno(), t->getString("HOCODIGO"), t->getString("HOCTO"),
                     t->getMoney("HODEBIT"), t->getMoney("HOCREDI")});
    return out;
  }
  template <class Pred>
  std::set<std::uint32_t> expected(int p, Pred which) {
    std::set<std::uint32_t> out;
    for (const Move& m : moves(p))
      if (which(m)) out.insert(m.recno);
    return out;
  }
  // The balance fields of every period against the movement rows the predicate picks.
  template <class Pred>
  void expectBalances(Host& h, Pred which, bool absolute) {
    const std::string& pic = c.session.Pub.PIC;
    Money opening;
    for (int p = 1; p <= 13; ++p) {
      Money deb, cre;
      for (const Move& m : moves(p))
        if (which(m)) {
          deb += m.debit;
          cre += m.credit;
        }
      const Money closing = opening + deb - cre;
      auto shown = [&](Money v) {
        return qor::platform::fromCp1252(qor::platform::Transform(absolute ? v.abs() : v, pic));
      };
      const int id = 701 + 4 * (p - 1);
      EXPECT_EQ(h.text(id), shown(opening)) << "period " << p;
      EXPECT_EQ(h.text(id + 1), shown(deb)) << "period " << p;
      EXPECT_EQ(h.text(id + 2), shown(cre)) << "period " << p;
      EXPECT_EQ(h.text(id + 3), shown(closing)) << "period " << p;
      opening = closing;
    }
  }
  // Presses a period button and returns the record numbers the viewer listed (and its labels).
  struct Seen {
    std::set<std::uint32_t> recnos;
    QString debits, credits, type, date;
    bool opened = false;
  };
  Seen view(Host& h, int period, const QString& title) {
    Seen seen;
    script.then(title, [&seen](QDialog& v) {
      seen.opened = true;
      auto* b = v.findChild<qor::ui::Browse*>("216");
      for (int r = 0; r < b->model()->rowCount(); ++r)
        seen.recnos.insert(b->browseModel()->recnoAt(r));
      seen.debits = v.findChild<QLabel*>("116")->text();
      seen.credits = v.findChild<QLabel*>("117")->text();
      seen.type = v.findChild<QLabel*>("150")->text();
      seen.date = v.findChild<QLabel*>("151")->text();
      QTest::mouseClick(v.findChild<QAbstractButton*>("115"), Qt::LeftButton);
    });
    QTest::mouseClick(cattest::control<QAbstractButton>(h.d, 479 + period), Qt::LeftButton);
    return seen;
  }

  qortest::Company c;
  ScriptedMessages msgs;
  cattest::Script script;
};

// Lines of a cost-centre row by what the movement row says: the centre (or sub-centre) in
// HOCTO, and for a cross row the account prefix, under the one account that asks for centres.
auto centreLines(std::string cc, std::string prefix = "1105", bool centreOnly = false) {
  return [cc, prefix, centreOnly](const Move& m) {
    if (!m.code.starts_with("1105") || !m.code.starts_with(prefix)) return false;
    if (centreOnly && m.cc.substr(2, 2) != "  ") return false;
    return m.cc.starts_with(cc);
  };
}

}  // namespace

TEST_F(MonthPanelTest, ChartPanelShowsTheMovementSumsAndItsViewerTheLinesUnderTheCode) {
  auto HMAE = shared(c.HMAE);
  Host h(c.session, *HMAE, PanelRows::Accounts, msgs);
  for (const char* code : {"1105", "11", "2205"}) {
    ASSERT_TRUE(HMAE->seek(qor::core::padRight(code, 25)));
    h.panel->fill();
    const std::string prefix = code;
    expectBalances(
        h, [&](const Move& m) { return m.code.starts_with(prefix); }, false);
  }

  ASSERT_TRUE(HMAE->seek(qor::core::padRight("1105", 25)));
  const std::uint32_t row = HMAE->recno();
  HMAE->setOrder(2);  // the caller's order, which the viewer must give back
  Seen march = view(h, 3, u8("Periodo: Marzo ...Movimiento del Código: 1105"));
  EXPECT_EQ(march.recnos, expected(3, [](const Move& m) { return m.code.starts_with("1105"); }));
  EXPECT_EQ(march.recnos.size(), 2u);
  EXPECT_EQ(march.debits.trimmed(), u8("100.00"));
  EXPECT_EQ(march.credits.trimmed(), u8("40.00"));
  EXPECT_EQ(march.type, u8("01"));
  EXPECT_EQ(march.date, u8("Marzo 03 del 2026"));
  EXPECT_EQ(HMAE->order(), 2);
  EXPECT_EQ(HMAE->recno(), row);
  EXPECT_EQ(c.session.Pub.CMes, "03Marzo");

  // The closing period: its line has no date.
  Seen closing = view(h, 13, u8("Periodo: Cierre ...Movimiento del Código: 1105"));
  EXPECT_EQ(closing.recnos.size(), 1u);
  EXPECT_EQ(closing.date, QString());

  // A month without movement opens nothing.
  QTest::mouseClick(cattest::control<QAbstractButton>(h.d, 479 + 5), Qt::LeftButton);
  ASSERT_EQ(msgs.calls().size(), 1u);
  EXPECT_EQ(msgs.last().text, u8(kNoMovement));
}

TEST_F(MonthPanelTest, ThirdPartyPanelCountsTheLinesAndItsViewerListsThemUnderAnyAccount) {
  auto HTER = shared(c.HTER);
  Host h(c.session, *HTER, PanelRows::ThirdParties, msgs);
  ASSERT_TRUE(HTER->seek(qor::core::padLeft("800100", 15)));
  h.panel->fill();
  const std::string nit = qor::core::padLeft("800100", 15);
  auto mine = [&nit](const Move& m) { return m.code.substr(10) == nit; };
  std::size_t total = 0;
  for (int p = 1; p <= 13; ++p) {
    const std::size_t n = expected(p, mine).size();
    total += n;
    EXPECT_EQ(h.text(21 + p), QString::number(n)) << "period " << p;
  }
  EXPECT_EQ(h.text(35), QString::number(total));
  EXPECT_EQ(total, 4u);

  Seen march = view(h, 3, u8("Movimiento por Meses"));
  EXPECT_EQ(march.recnos, expected(3, mine));
  EXPECT_EQ(march.recnos.size(), 2u);
  EXPECT_EQ(c.session.Pub.CMes, "03");
}

TEST_F(MonthPanelTest, CostCentreRowsShowAndListWhatPostingCountedOnThem) {
  auto HCTO = shared(c.HCTO);
  Host h(c.session, *HCTO, PanelRows::CostCentres, msgs);
  struct Case {
    const char* code;
    const char* cls;
    std::function<bool(const Move&)> which;
    std::size_t april;
  } cases[] = {
      {"01", "CA  ", centreLines("01"), 1},
      {"0102", "CB  ", centreLines("0102"), 0},
      {"0111", "CB  ", centreLines("0111"), 1},
      // Centre 01's cross row of group 11 shares the sub-centre's code.
      {"0111", "CAGR", centreLines("01", "11", true), 0},
      {"010211", "CBGR", centreLines("0102", "11"), 0},
      {"02", "CA  ", centreLines("02"), 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.code) + k.cls);
    const std::string key = qor::core::padRight(k.code, 29);
    ASSERT_TRUE(HCTO->seek(key));
    while (HCTO->getString("HSCLASES") != k.cls) HCTO->skip();
    ASSERT_EQ(HCTO->getString("HSCODIGO"), key);
    h.panel->fill();
    expectBalances(h, k.which, true);
    const Seen april = view(h, 4, u8("Periodo: Abril ...Movimiento del Código: ") + k.code);
    if (k.april == 0) {
      EXPECT_FALSE(april.opened);
      script.takeLeft();
    } else {
      EXPECT_EQ(april.recnos, expected(4, k.which));
      EXPECT_EQ(april.recnos.size(), k.april);
    }
  }
}

TEST_F(MonthPanelTest, EmptyTableAndMissingMovementFileLeaveThePanelUsable) {
  auto HMAE = shared(c.HMAE);
  Host h(c.session, *HMAE, PanelRows::Accounts, msgs);
  HMAE->setFilter([](const Table&) { return false; });
  HMAE->goTop();
  h.panel->fill();
  EXPECT_EQ(h.text(701), QString());
  QTest::mouseClick(cattest::control<QAbstractButton>(h.d, 480), Qt::LeftButton);
  ASSERT_EQ(msgs.calls().size(), 1u);
  EXPECT_EQ(msgs.last().text, u8(kNoMovement));

  // March's movement file gone: the box names it, and April still opens.
  HMAE->clearFilter();
  ASSERT_TRUE(HMAE->seek(qor::core::padRight("1105", 25)));
  h.panel->fill();
  const std::filesystem::path march = c.HMOV[2];
  std::filesystem::rename(march, march.string() + ".away");
  QTest::mouseClick(cattest::control<QAbstractButton>(h.d, 482), Qt::LeftButton);
  ASSERT_EQ(msgs.calls().size(), 2u);
  EXPECT_TRUE(msgs.last().text.contains(u8("HO012603")) ||
              msgs.last().title.contains(u8("HO012603")))
      << msgs.last().text.toStdString() << " / " << msgs.last().title.toStdString();
  Seen april = view(h, 4, u8("Periodo: Abril ...Movimiento del Código: 1105"));
  EXPECT_EQ(april.recnos.size(), 1u);
}

TEST_F(MonthPanelTest, VoucherTypeViewerListsTheTypesLinesOrSaysThereAreNone) {
  auto HMAE = shared(c.HMAE);
  Host h(c.session, *HMAE, PanelRows::Accounts, msgs);
  c.session.Pub.CMes = "03";
  Seen seen;
  script.then(u8("Movimiento por Meses"), [&seen](QDialog& v) {
    seen.recnos.insert(0);
    seen.debits = v.findChild<QLabel*>("116")->text();
    QTest::mouseClick(v.findChild<QAbstractButton*>("115"), Qt::LeftButton);
  });
  CPDMOV(c.session, "01", &h.d, msgs, h.browse);
  EXPECT_EQ(seen.debits.trimmed(), u8("100.00"));
  CPDMOV(c.session, "07", &h.d, msgs, h.browse);
  ASSERT_EQ(msgs.calls().size(), 1u);
  EXPECT_EQ(msgs.last().text, u8(kNoMovement));
}

TEST_F(MonthPanelTest, OnlyTheAccountPanelColoursTheWorkingPeriod) {
  c.session.Pub.Mes = "05";
  auto HMAE = shared(c.HMAE);
  auto HCTO = shared(c.HCTO);
  Host accounts(c.session, *HMAE, PanelRows::Accounts, msgs);
  Host centres(c.session, *HCTO, PanelRows::CostCentres, msgs);
  const QColor text = qor::ui::winColour(c.session.Pub.CAZUL);
  const QColor back = qor::ui::winColour(c.session.Pub.CAZUC);
  for (int id = 701; id <= 752; ++id) {
    const bool may = id >= 717 && id <= 720;
    auto* a = cattest::control<QLabel>(accounts.d, id);
    auto* k = cattest::control<QLabel>(centres.d, id);
    EXPECT_EQ(a->palette().color(QPalette::WindowText) == text, may) << id;
    EXPECT_EQ(a->autoFillBackground() && a->palette().color(QPalette::Window) == back, may) << id;
    EXPECT_FALSE(k->autoFillBackground()) << id;
  }
  for (int id = 480; id <= 492; ++id)
    EXPECT_EQ(cattest::control<QAbstractButton>(accounts.d, id)->toolTip(),
              qor::platform::fromCp1252(c.session.Pub.CONS01));
}

TEST_F(MonthPanelTest, APanelKeepsShowingItsRowAfterAnotherPanelCameAndWent) {
  auto HMAE = shared(c.HMAE);
  auto other = shared(c.HMAE);
  Host window(c.session, *HMAE, PanelRows::Accounts, msgs);
  {
    Host lookup(c.session, *other, PanelRows::Accounts, msgs);
    ASSERT_TRUE(other->seek(qor::core::padRight("2205", 25)));
    lookup.panel->fill();
  }
  ASSERT_TRUE(HMAE->seek(qor::core::padRight("1105", 25)));
  window.panel->fill();
  expectBalances(
      window, [](const Move& m) { return m.code.starts_with("1105"); }, false);
}
