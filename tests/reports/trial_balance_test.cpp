// The rows of the trial balance on a company with posted lines: order, separators and amounts
// at every level, checked against figures worked out from the movements.
#include "reports/trial_balance.h"

#include <gtest/gtest.h>

#include "book.h"
#include "platform/paths.h"
#include "platform/xtext.h"
#include "support/support.h"

using namespace qor::reports;
using qortest::Book;
using qortest::leaf;
using xbase::Money;

namespace {

// The printed rows in a few characters each: the "CTA" cell without trailing blanks, "_" for a
// blank line, the marker code for the totals block.
std::vector<std::string> shape(const TrialBalance& tb, int level) {
  std::vector<std::string> out;
  for (const PrintRow& r : tb.repor) {
    if (r.kind == PrintRow::Kind::Separator)
      out.push_back("_");
    else if (r.kind != PrintRow::Kind::Account)
      out.push_back(r.HMCODIGO);
    else
      out.push_back(qor::platform::RTrim(accountCell(r, level)));
  }
  return out;
}

std::vector<std::string> split(const std::string& s) {
  std::vector<std::string> out;
  size_t start = 0;
  for (size_t i = 0; i <= s.size(); ++i)
    if (i == s.size() || s[i] == '|') {
      out.push_back(s.substr(start, i - start));
      start = i + 1;
    }
  out.insert(out.end(), {"ZZZ1", "ZZZ2", "ZZZ3"});
  return out;
}

struct Case {
  int level;
  const char* Mes;
  const char* lower;
  const char* upper;
  std::vector<std::string> rows;
  // Totals: opening, debits, credits, closing.
  std::int64_t totals[4];
};

const std::string L3 =
    "1|_|11|_|1105|110505|110510|_|1110|111005|_|1120|112005|_|5|_|51|_|5105|510506|_|2|_|22|_|"
    "2205|220505|_|4|_|41|_|4135|413505|_|3|_|31|_|3105|310505";
const std::string L4 =
    "1|_|11|_|1105|110505|11050501|_|110510|_|1110|111005|_|1120|112005|_|5|_|51|_|5105|510506|_|"
    "2|_|22|_|2205|220505|_|4|_|41|_|4135|413505|_|3|_|31|_|3105|310505";

std::vector<Case> cases() {
  return {
      {1,
       "03",
       "1",
       "9999999999",
       split("1|_|11|_|5|_|51|_|2|_|22|_|4|_|41|_|3|_|31"),
       {0, 480, 480, 0}},
      {2,
       "03",
       "1",
       "9999999999",
       split("1|_|11|_|1105|1110|1120|_|5|_|51|_|5105|_|2|_|22|_|2205|_|4|_|41|_|4135|_|3|_|31|_|"
             "3105"),
       {0, 480, 480, 0}},
      {3, "03", "1", "9999999999", split(L3), {0, 480, 480, 0}},
      {4, "03", "1", "9999999999", split(L4), {0, 480, 480, 0}},
      {5,
       "03",
       "1",
       "9999999999",
       split("1|_|11|_|1105|110505|11050501|1105050101|110510|_|1110|111005|_|1120|112005|_|5|_|"
             "51|_|5105|510506|_|2|_|22|_|2205|220505|_|4|_|41|_|4135|413505|_|3|_|31|_|3105|"
             "310505"),
       {0, 480, 480, 0}},
      {6,
       "03",
       "1",
       "9999999999",
       split("1|_|11|_|1105|110505|11050501|1105050101|" + leaf("1105050101", "800100") +
             "|110510|" + leaf("110510", "800100") + "|_|1110|111005|" + leaf("111005", "800100") +
             "|_|1120|112005|" + leaf("112005", "800100") + "|5|_|51|_|5105|510506|" +
             leaf("510506", "900200") + "|2|_|22|_|2205|220505|" + leaf("220505", "900200") +
             "|4|_|41|_|4135|413505|" + leaf("413505", "900200") + "|3|_|31|_|3105|310505|" +
             leaf("310505", "900200")),
       {0, 480, 480, 0}},
      // The closing period counts all thirteen: period 04 moves into the opening balance.
      {3, "13", "1", "9999999999", split(L3), {0, 0, 0, 0}},
      // Upper bound typed short: 1105 and below are above "11        ".
      {3, "03", "1", "11", split("1|_|11"), {1000, 360, 60, 1300}},
      // A range without its class and group: the accounts are the rows without a printed
      // ancestor, so the totals still add each amount once.
      {3,
       "03",
       "1105",
       "1110999999",
       split("1105|110505|110510|_|1110|111005"),
       {1000, 350, 50, 1300}},
      // Nothing in range: the totals block alone.
      {3, "03", "7", "9999999999", {"ZZZ1", "ZZZ2", "ZZZ3"}, {0, 0, 0, 0}},
  };
}

class TrialBalanceRows : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { book_ = new Book; }
  static void TearDownTestSuite() {
    delete book_;
    book_ = nullptr;
  }
  static Book* book_;
  qortest::TempDir current;
};
Book* TrialBalanceRows::book_ = nullptr;

TEST_F(TrialBalanceRows, EveryLevelPrintsTheRowsSeparatorsAndAmountsOfTheMovements) {
  for (const Case& k : cases()) {
    SCOPED_TRACE("level " + std::to_string(k.level) + " period " + k.Mes + " from " + k.lower +
                 " to " + k.upper);
    qor::core::Session s = book_->sessionFor(k.Mes);
    ScratchResult scratch = createScratch(current.path(), s.Pub);
    ASSERT_TRUE(scratch.tables);
    const BalanceChoice choice{k.level, k.lower, k.upper};
    const TrialBalance tb = PROCBAL01(*scratch.tables, qor::platform::resolve(s.Pub.HMAE, ".DBF"),
                                      s.Pub, s.Bas, choice);
    EXPECT_EQ(s.Pub.HBAL, "BALANCE.DBF");
    EXPECT_EQ(shape(tb, k.level), k.rows);

    const auto expected = book_->expected(k.Mes);
    for (const PrintRow& r : tb.repor) {
      if (r.kind != PrintRow::Kind::Account) continue;
      const std::string code = qor::platform::RTrim(r.HMCODIGO.substr(1));
      auto f = expected.find(code);
      const qortest::Figures none{};
      const qortest::Figures& want = f == expected.end() ? none : f->second;
      EXPECT_EQ((qortest::Figures{r.HMSALDOS, r.HMMOVDEB, r.HMMOVCRE, r.HMNUEVOS}), want) << code;
      // The split sides add up to the net amounts.
      const SplitRow& sp = tb.reporte[static_cast<size_t>(r.split)];
      EXPECT_EQ(sp.SalDeb - sp.SalCre, r.HMSALDOS) << code;
      EXPECT_EQ(sp.NueDeb - sp.NueCre, r.HMNUEVOS) << code;
      EXPECT_TRUE(sp.SalDeb.isZero() || sp.SalCre.isZero()) << code;
    }
    const PrintRow& totals = tb.repor[tb.repor.size() - 2];
    EXPECT_EQ(totals.HMCUENTA, kTotalsName);
    EXPECT_EQ(totals.HMSALDOS, Money::fromUnits(k.totals[0]));
    EXPECT_EQ(totals.HMMOVDEB, Money::fromUnits(k.totals[1]));
    EXPECT_EQ(totals.HMMOVCRE, Money::fromUnits(k.totals[2]));
    EXPECT_EQ(totals.HMNUEVOS, Money::fromUnits(k.totals[3]));
    EXPECT_EQ(tb.splitTotals.SalDeb - tb.splitTotals.SalCre, totals.HMSALDOS);
    EXPECT_EQ(tb.splitTotals.MovDeb, totals.HMMOVDEB);

    // REPOR on disk holds the same rows in the same order, amounts as 17-character text.
    xbase::Table& HREP = *scratch.tables->HREP;
    ASSERT_EQ(HREP.recordCount(), tb.repor.size());
    size_t i = 0;
    for (HREP.goTop(); !HREP.eof(); HREP.skip(), ++i) {
      const PrintRow& r = tb.repor[i];
      EXPECT_EQ(HREP.getString("HMCODIGO"), qor::platform::PadR(r.HMCODIGO, 26));
      if (r.kind == PrintRow::Kind::Separator) {
        EXPECT_EQ(HREP.getString("HMSALDOS"), std::string(17, ' '));
      } else {
        EXPECT_EQ(HREP.getString("HMNUEVOS"), storedText(r, Amount::Closing));
      }
    }
  }
}

TEST_F(TrialBalanceRows, ACreditBalanceIsNegativeAndTheRuleRowsKeepTheirText) {
  qor::core::Session s = book_->sessionFor("03");
  ScratchResult scratch = createScratch(current.path(), s.Pub);
  ASSERT_TRUE(scratch.tables);
  const TrialBalance tb = PROCBAL01(*scratch.tables, qor::platform::resolve(s.Pub.HMAE, ".DBF"),
                                    s.Pub, s.Bas, {1, "1", "9999999999"});
  const PrintRow* capital = nullptr;
  for (const PrintRow& r : tb.repor)
    if (r.HMCODIGO.starts_with("331 ")) capital = &r;
  ASSERT_NE(capital, nullptr);
  EXPECT_EQ(storedText(*capital, Amount::Opening), "         -1000.00");
  EXPECT_EQ(amountCell(*capital, Amount::Opening), "       -1,000.00");
  EXPECT_EQ(accountCell(*capital, 1), "31");
  EXPECT_EQ(accountCell(tb.repor.front(), 1), "1 ");
  const PrintRow& rule = tb.repor[tb.repor.size() - 3];
  const PrintRow& doubleRule = tb.repor.back();
  EXPECT_EQ(amountCell(rule, Amount::Debit), "-----------------");
  EXPECT_EQ(amountCell(doubleRule, Amount::Debit), "-================");
  EXPECT_EQ(accountCell(rule, 1), "");
  EXPECT_EQ(amountCell(tb.repor[1], Amount::Debit), " ");
}

}  // namespace
