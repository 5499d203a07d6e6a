// The rows of the ledger and journal books on a company with posted lines, checked against
// figures worked out from the movement tables alone; the warning line of a chart whose
// accounts do not come to its classes; a movement table without its order.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "book.h"
#include "platform/paths.h"
#include "platform/xtext.h"
#include "reports/journal_book.h"
#include "reports/ledger_book.h"
#include "support/support.h"

using namespace qor::reports;
using qortest::Book;
using xbase::Money;
namespace fs = std::filesystem;

namespace {

// The movement tables' lines of periods 01 to `period`, as the books need them.
struct Move {
  std::string account4, group;  // group: first two HOCOMPR characters, ".." when blank
  Money debit, credit;
  int period;
};
std::vector<Move> moves(const Book& b, int period) {
  std::vector<Move> out;
  for (int p = 1; p <= period; ++p) {
    auto t = xbase::Table::openOrThrow(b.c.HMOV[static_cast<size_t>(p - 1)],
                                       {xbase::OpenMode::Shared, true, true});
    for (t->goTop(); !t->eof(); t->skip()) {
      std::string g = t->getString("HOCOMPR").substr(0, 2);
      out.push_back({t->getString("HOCODIGO").substr(0, 4), g == "  " ? ".." : g,
                     t->getMoney("HODEBIT"), t->getMoney("HOCREDI"), p});
    }
  }
  return out;
}

// The four-digit accounts with a line of some amount up to the period.
std::set<std::string> active(const std::vector<Move>& ms) {
  std::set<std::string> out;
  for (const Move& m : ms)
    if (!m.debit.isZero() || !m.credit.isZero()) out.insert(m.account4);
  return out;
}

std::string money(Money m) {
  return m.toString();
}

// The journal's rows as "code|name|debit|credit", amounts only where the row has them.
std::vector<std::string> shape(const JournalBook& book) {
  std::vector<std::string> out;
  for (const JournalRow& r : book.rows) {
    using Kind = JournalRow::Kind;
    std::string line = qor::platform::RTrim(r.HMCODIGO) + "|" + qor::platform::AllTrim(r.HMCUENTA);
    if (r.kind == Kind::Group || r.kind == Kind::SubTotal || r.kind == Kind::GrandTotal ||
        r.kind == Kind::Difference)
      line += "|" + money(r.debit) + "|" + money(r.credit);
    if (r.kind == Kind::Rule) line = "-";
    if (r.kind == Kind::DoubleRule) line = "=";
    out.push_back(line);
  }
  return out;
}

// What the journal of the period must show, from the lines alone.
std::vector<std::string> expectedJournal(const Book& b, int period,
                                         const std::map<std::string, std::string>& labels) {
  const std::vector<Move> all = moves(b, period);
  std::vector<std::string> out;
  Money GD, GC;
  for (const std::string& a : active(all)) {
    out.push_back(a + "|CUENTA " + a);
    std::map<std::string, std::pair<Money, Money>> groups;  // ".." sorts as the blank it is
    for (const Move& m : all)
      if (m.period == period && m.account4 == a) {
        auto& g = groups[m.group == ".." ? "  " : m.group];
        g.first += m.debit;
        g.second += m.credit;
      }
    Money AD, AC;
    for (const auto& [key, sums] : groups) {
      const std::string G = key == "  " ? ".." : key;
      out.push_back("|COMP.# " + G + "  " + labels.at(G) + "|" + money(sums.first) + "|" +
                    money(sums.second));
      AD += sums.first;
      AC += sums.second;
    }
    if (AD.isZero() && AC.isZero()) {
      out.push_back("|Sin movimiento en el periodo");
    } else {
      out.push_back("-");
      out.push_back("|SUB-TOTAL|" + money(AD) + "|" + money(AC));
    }
    GD += AD;
    GC += AC;
  }
  out.insert(out.end(), {"-", "|TOTAL MOVIMIENTO|" + money(GD) + "|" + money(GC), "="});
  return out;
}

// The Book's company and, in period 03, a document of a type other than "01": its lines carry
// no voucher type.
class Books : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    book_ = new Book;
    qortest::post(book_->c, "03", 1,
                  {{"110510", "SU", "800100", 70}, {"220505", "SU", "900200", -70}}, "00");
  }
  static void TearDownTestSuite() {
    delete book_;
    book_ = nullptr;
  }
  fs::path chart(const qor::core::Session& s) const {
    return qor::platform::resolve(s.Pub.HMAE, ".DBF");
  }
  LedgerBook ledger(qor::core::Session& s) {
    BookScratchResult scratch = createBookScratch(current.path(), s.Pub, ledgerStructure(),
                                                  {{"HRCOD", "HMCODIGO", "", false, false}});
    EXPECT_TRUE(scratch.tables);
    return PROCOFI01(*scratch.tables, chart(s), s.Pub, s.Bas);
  }
  JournalBook journal(qor::core::Session& s) {
    auto HMOV = xbase::Table::openOrThrow(qor::platform::resolve(s.Pub.HMOV, ".DBF"));
    auto HCPD = xbase::Table::openOrThrow(qor::platform::resolve(s.Pub.HCPD, ".DBF"));
    EXPECT_TRUE(hasJournalOrder(*HMOV));
    BookScratchResult scratch = createBookScratch(current.path(), s.Pub, journalStructure(), {});
    EXPECT_TRUE(scratch.tables);
    return PROCOFI02(*scratch.tables, chart(s), *HMOV, *HCPD, s.Pub);
  }
  static Book* book_;
  qortest::TempDir current;
};
Book* Books::book_ = nullptr;

TEST_F(Books, TheLedgerListsTheAccountsWithTheFiguresOfTheMovements) {
  for (const char* Mes : {"01", "03", "04", "13"}) {
    SCOPED_TRACE(Mes);
    qor::core::Session s = book_->sessionFor(Mes);
    const LedgerBook book = ledger(s);
    EXPECT_EQ(s.Pub.HBAL, "OFICIAL.DBF");
    const auto expected = book_->expected(Mes);
    const std::set<std::string> accounts = active(moves(*book_, std::stoi(Mes)));
    ASSERT_EQ(book.rows.size(), accounts.size() + 3) << "no warning line on a sound chart";
    EXPECT_EQ(book.difference(), nullptr);
    LedgerRow sum;
    auto it = accounts.begin();
    for (size_t i = 0; i < accounts.size(); ++i, ++it) {
      const LedgerRow& r = book.rows[i];
      EXPECT_EQ(ledgerCode(r), *it) << "code order";
      const qortest::Figures& f = expected.at(*it);
      EXPECT_EQ(r.SalDeb - r.SalCre, f.opening) << *it;
      EXPECT_EQ(r.MovDeb, f.debits) << *it;
      EXPECT_EQ(r.MovCre, f.credits) << *it;
      EXPECT_EQ(r.NueDeb - r.NueCre, f.closing) << *it;
      // One side of each balance only; a zero balance shows zero on both.
      EXPECT_TRUE(r.SalDeb.isZero() || r.SalCre.isZero()) << *it;
      EXPECT_TRUE(r.NueDeb.isZero() || r.NueCre.isZero()) << *it;
      EXPECT_FALSE(r.SalDeb.isNegative() || r.SalCre.isNegative()) << *it;
      sum.SalDeb += r.SalDeb;
      sum.SalCre += r.SalCre;
      sum.MovDeb += r.MovDeb;
      sum.MovCre += r.MovCre;
      sum.NueDeb += r.NueDeb;
      sum.NueCre += r.NueCre;
    }
    const LedgerRow& totals = book.rows[accounts.size() + 1];
    EXPECT_EQ(book.rows[accounts.size()].HMCODIGO, "ZZZ1");
    EXPECT_EQ(totals.HMCODIGO, "ZZZ2");
    EXPECT_EQ(totals.HMCUENTA, kTotalsName);
    for (int c = 0; c < 6; ++c) EXPECT_EQ(ledgerValue(totals, c), ledgerValue(sum, c)) << c;
    EXPECT_EQ(ledgerStored(book.rows.back(), 3), kDoubleRule17);
    EXPECT_EQ(ledgerCode(book.rows.back()), "");
  }
}

TEST_F(Books, TheLedgerSplitsACreditBalanceAndStoresItsRowsInCodeOrder) {
  qor::core::Session s = book_->sessionFor("03");
  ledger(s);
  auto HREP = xbase::Table::openOrThrow(current / "REPORTE.DBF");
  HREP->setOrder("HRCOD");
  std::vector<std::string> codes;
  for (HREP->goTop(); !HREP->eof(); HREP->skip()) {
    codes.push_back(qor::platform::RTrim(HREP->getString("HMCODIGO")));
    if (codes.back() == "3105") {
      // Capital: 1,000 credit from period 01.
      EXPECT_EQ(HREP->getString("HMSALDEB"), "             0.00");
      EXPECT_EQ(HREP->getString("HMSALCRE"), "          1000.00");
      EXPECT_EQ(HREP->getString("HMNUECRE"), "          1000.00");
    }
    if (codes.back() == "ZZZ1") {
      EXPECT_EQ(HREP->getString("HMMOVDEB"), kRule17);
    }
  }
  EXPECT_EQ(codes, (std::vector<std::string>{"1105", "1110", "1120", "2205", "3105", "4135", "5105",
                                             "ZZZ1", "ZZZ2", "ZZZ3"}));
  // Only four-digit accounts: the class, group, sub-account and third parties' rows of the
  // same amounts never appear.
  auto HBAL = xbase::Table::openOrThrow(current / "OFICIAL.DBF");
  for (HBAL->goTop(); !HBAL->eof(); HBAL->skip()) EXPECT_EQ(HBAL->getString("HMCLASES"), "CU");
}

TEST_F(Books, TheJournalGroupsThePeriodsLinesOfEachAccountByVoucherType) {
  const std::map<std::string, std::string> labels = {{"..", std::string(kBlankGroupLabel)},
                                                     {"01", "FACTURAS DE VENTAS"}};
  for (int period : {1, 3, 4, 13}) {
    SCOPED_TRACE(period);
    qor::core::Session s = book_->sessionFor(qor::core::twoDigits(period));
    const JournalBook book = journal(s);
    EXPECT_EQ(s.Pub.HBAL, "OFICIAL");
    EXPECT_EQ(shape(book), expectedJournal(*book_, period, labels));
  }
  // The shape of period 03 in full: the blank group before type 01, a balance from an earlier
  // period only, debits and credits that cancel.
  qor::core::Session s = book_->sessionFor("03");
  const std::vector<std::string> rows = shape(journal(s));
  const std::vector<std::string> head(rows.begin(), rows.begin() + 5);
  EXPECT_EQ(head,
            (std::vector<std::string>{
                "1105|CUENTA 1105", "|COMP.# ..  SALDOS INICIALES / OTROS|70.00|0.00",
                "|COMP.# 01  FACTURAS DE VENTAS|300.00|50.00", "-", "|SUB-TOTAL|370.00|50.00"}));
  EXPECT_NE(std::find(rows.begin(), rows.end(), "|Sin movimiento en el periodo"), rows.end());
  EXPECT_NE(std::find(rows.begin(), rows.end(), "|SUB-TOTAL|10.00|10.00"), rows.end());
  EXPECT_EQ(rows[rows.size() - 2], "|TOTAL MOVIMIENTO|550.00|550.00");
}

TEST_F(Books, TheJournalStoresItsRowsAsTheyPrint) {
  qor::core::Session s = book_->sessionFor("03");
  const JournalBook book = journal(s);
  auto HREP = xbase::Table::openOrThrow(current / "REPORTE.DBF");
  ASSERT_EQ(HREP->recordCount(), book.rows.size());
  size_t i = 0;
  for (HREP->goTop(); !HREP->eof(); HREP->skip(), ++i) {
    const JournalRow& r = book.rows[i];
    EXPECT_EQ(HREP->getString("HMCUENTA"), qor::platform::PadR(r.HMCUENTA, 35));
    EXPECT_EQ(HREP->getString("HMSALDEB"), journalStored(r, false));
    EXPECT_EQ(HREP->getString("HMSALCRE"), journalStored(r, true));
  }
  const JournalRow& account = book.rows[0];
  EXPECT_EQ(journalStored(account, false), std::string(17, ' '));
  EXPECT_EQ(journalCell(account, false), " ");
  for (const JournalRow& r : book.rows)
    if (r.kind == JournalRow::Kind::NoMovement) {
      EXPECT_EQ(r.HMCUENTA, std::string(kNoMovementName).substr(0, 35));
      EXPECT_EQ(journalCell(r, true), "            0.00");
    }
  EXPECT_EQ(book.rows[book.rows.size() - 2].HMCUENTA, "                  TOTAL MOVIMIENTO ");
}

// A chart whose account row 1120 was removed and a voucher-type table without type 01: the
// class rows still hold the lines' amounts, so both books end with the difference, and the
// type's group is labelled as missing.
TEST(BooksOfADamagedChart, SayWhatTheAccountsLeaveOutAndLabelAMissingType) {
  Book b;
  xbase::OpenOptions ex;
  ex.mode = xbase::OpenMode::Exclusive;
  {
    auto HMAE = xbase::Table::openOrThrow(b.c.HMAE, ex);
    for (HMAE->goTop(); !HMAE->eof(); HMAE->skip())
      if (qor::platform::RTrim(HMAE->getString("HMCODIGO")) == "1120") HMAE->deleteRecord();
    HMAE->pack();
    auto HCPD = xbase::Table::openOrThrow(b.c.HCPD, ex);
    for (HCPD->goTop(); !HCPD->eof(); HCPD->skip())
      if (HCPD->getString("HCCODIGO") == "01") HCPD->putString("HCCODIGO", "99");
    HCPD->commit();
  }
  qortest::TempDir current;
  qor::core::Session s = b.sessionFor("03");
  BookScratchResult l = createBookScratch(current.path(), s.Pub, ledgerStructure(), {});
  ASSERT_TRUE(l.tables);
  const LedgerBook ledger =
      PROCOFI01(*l.tables, qor::platform::resolve(s.Pub.HMAE, ".DBF"), s.Pub, s.Bas);
  ASSERT_NE(ledger.difference(), nullptr);
  const LedgerRow& d = *ledger.difference();
  EXPECT_EQ(d.HMCODIGO, "ZZZ4");
  EXPECT_EQ(d.HMCUENTA, kDifferenceName);
  EXPECT_EQ(d.MovDeb, Money::fromUnits(10));
  EXPECT_EQ(d.MovCre, Money::fromUnits(10));
  EXPECT_TRUE(d.SalDeb.isZero() && d.SalCre.isZero() && d.NueDeb.isZero() && d.NueCre.isZero());

  auto HMOV = xbase::Table::openOrThrow(qor::platform::resolve(s.Pub.HMOV, ".DBF"));
  auto HCPD = xbase::Table::openOrThrow(qor::platform::resolve(s.Pub.HCPD, ".DBF"));
  l.tables.reset();
  BookScratchResult j = createBookScratch(current.path(), s.Pub, journalStructure(), {});
  ASSERT_TRUE(j.tables);
  const JournalBook journal =
      PROCOFI02(*j.tables, qor::platform::resolve(s.Pub.HMAE, ".DBF"), *HMOV, *HCPD, s.Pub);
  ASSERT_NE(journal.difference(), nullptr);
  EXPECT_EQ(journal.difference()->debit, Money::fromUnits(10));
  EXPECT_EQ(journal.difference()->credit, Money::fromUnits(10));
  EXPECT_EQ(journal.rows[1].HMCUENTA, "COMP.# 01  ******** ERRADO ********");
  EXPECT_EQ(journal.rows[1].debit, Money::fromUnits(300)) << "the sums still count";
}

}  // namespace
