// Which rows a line reaches, over a catalogue held in memory.
#include "core/line_rows.h"

#include <gtest/gtest.h>

using namespace qor::core;

namespace {

// A catalogue filled by hand.
class FakeCatalogue : public MemoryCatalogue {
 public:
  FakeCatalogue() { addType("01", 999); }
  std::uint32_t chart(const std::string& code, const std::string& cls, char hmc = 'N',
                      char hmn = 'N', char hmx = 'N') {
    addChart(padRight(code, 25), ChartRow{next_, cls, "NAME " + code, hmc, hmn, hmx});
    return next_++;
  }
  std::uint32_t centre(const std::string& code, const std::string& cls) {
    addCentre(padRight(code, 29), cls, next_);
    return next_++;
  }
  void party(const std::string& nit, const std::string& name) {
    addParty(padLeft(nit, 15), {next_++, name});
  }

 private:
  std::uint32_t next_ = 1;
};

// A chart with class 1, group 11, account 1105 (cost centres required), sub-account 110505,
// auxiliary 11050501 (class AA) and sub-auxiliary 1105050101 (AB); account 1110 needs none.
struct Chart : FakeCatalogue {
  Chart() {
    chart("1", "CL");
    chart("11", "GR");
    chart("1105", "CU", 'S');
    chart("110505", "SU", 'N', 'S');
    chart("11050501", "AA", 'N', 'N', 'S');
    chart("1105050101", "AB");
    chart("1110", "CU", 'N');
    chart("111005", "SU");
    party("800100", "ACME LTDA");
  }
};

std::vector<std::string> codes(const LineRows& r, TotalsTable t) {
  std::vector<std::string> out;
  for (const TotalsRow& row : r.totals)
    if (row.table == t) out.push_back(trimRight(row.code) + "|" + trimRight(row.cls));
  return out;
}

// The trimmed code of a leaf row, or of a cross row of a leaf (owner + account in 14).
std::string leaf(const std::string& head, size_t width = 10) {
  return trimRight(padRight(head, width) + padLeft("800100", 15));
}

LineFacts line(const std::string& account, const std::string& cls, const std::string& cc = "") {
  return {lineCode(account, "800100"), cls, cc, "01", xbase::Money::fromUnits(100), {}};
}

}  // namespace

TEST(LineRows, EachAccountLengthReachesItsLevelsAndTheLeaf) {
  struct Case {
    std::string account, cls;
    std::vector<std::string> chart;
  } cases[] = {
      {"110505", "TS", {"1|CL", "11|GR", "1105|CU", "110505|SU", leaf("110505") + "|TS"}},
      {"11050501",
       "TA",
       {"1|CL", "11|GR", "1105|CU", "110505|SU", "11050501|AA", leaf("11050501") + "|TA"}},
      {"1105050101",
       "TB",
       {"1|CL", "11|GR", "1105|CU", "110505|SU", "11050501|AA", "1105050101|AB",
        leaf("1105050101") + "|TB"}},
  };
  for (const Case& c : cases) {
    Chart view;
    LineRows rows = rowsOfLine(line(c.account, c.cls), view);
    EXPECT_EQ(codes(rows, TotalsTable::Chart), c.chart) << c.account;
    EXPECT_EQ(rows.totals.back().recno, 0u) << "the leaf is missing: created by posting";
    EXPECT_EQ(rows.totals.back().name, "ACME LTDA");
    ASSERT_TRUE(rows.thirdParty);
    EXPECT_EQ(rows.voucherType, 999u);
  }
}

TEST(LineRows, LevelRowsAreFoundByExactCodeNeverByPrefix) {
  // Only the leaf row exists under 1110: no level may land on it.
  FakeCatalogue view;
  view.chart(leaf("1110"), "TS");
  LineRows rows = rowsOfLine(line("111005", "TS"), view);
  ASSERT_EQ(rows.totals.size(), 1u);
  EXPECT_EQ(trimRight(rows.totals[0].code), leaf("111005"));
  EXPECT_EQ(rows.totals[0].recno, 0u);
  // An auxiliary-length code finds a row of another class: it does not count.
  FakeCatalogue other;
  other.chart("11050501", "SU");
  EXPECT_EQ(rowsOfLine(line("11050501", "TA"), other).totals.size(), 1u);
}

TEST(LineRows, CostCentreAndCrossRows) {
  struct Case {
    std::string cc;
    std::vector<std::string> centres;
  } cases[] = {
      {"01",
       {"01|CA", "011|CACL", "0111|CAGR", "011105|CACU", "01110505|CASU",
        leaf("01110505", 14) + "|CATS"}},
      {"0102",
       {"01|CA", "0102|CB", "01021|CBCL", "010211|CBGR", "01021105|CBCU", "0102110505|CBSU",
        leaf("0102110505", 14) + "|CBTS"}},
  };
  for (const Case& c : cases) {
    Chart view;
    view.centre("01", "CA  ");
    view.centre("0102", "CB  ");
    LineRows rows = rowsOfLine(line("110505", "TS", c.cc), view);
    EXPECT_EQ(codes(rows, TotalsTable::CostCentres), c.centres) << c.cc;
    for (const TotalsRow& r : rows.totals) {
      if (r.table == TotalsTable::CostCentres) {
        EXPECT_EQ(r.code.size(), 29u);
      }
    }
  }
}

TEST(LineRows, CentreRowsAreToldApartByClass) {
  // Sub-centre 0111 and the cross row of centre 01 for group 11 share the code 0111.
  Chart view;
  view.centre("01", "CA  ");
  std::uint32_t sub = view.centre("0111", "CB  ");
  LineRows rows = rowsOfLine(line("110505", "TS", "01"), view);
  for (const TotalsRow& r : rows.totals) {
    if (trimRight(r.code) == "0111") {
      EXPECT_EQ(r.cls, "CAGR");
      EXPECT_NE(r.recno, sub);
      EXPECT_EQ(r.recno, 0u);
    }
  }
}

TEST(LineRows, AccountWithoutCostCentreFlagReachesNoCentre) {
  Chart view;
  view.centre("01", "CA  ");
  LineRows rows = rowsOfLine(line("111005", "TS", "01"), view);
  EXPECT_TRUE(codes(rows, TotalsTable::CostCentres).empty());
  EXPECT_EQ(
      codes(rows, TotalsTable::Chart),
      (std::vector<std::string>{"1|CL", "11|GR", "1110|CU", "111005|SU", leaf("111005") + "|TS"}));
}

TEST(LineRows, AskingAgainIntoTheSameRowsGivesWhatAFreshAskGives) {
  // Lines of every shape one after another into one LineRows (as posting asks line after
  // line): longer and shorter lists of rows, rows found and missing, a party and none.
  Chart view;
  view.centre("01", "CA  ");
  view.centre("0102", "CB  ");
  view.party("900200", "OTRO TERCERO CON UN NOMBRE LARGO");
  LineFacts stranger = line("110505", "TS", "0102");
  stranger.code = lineCode("110505", "123");  // no such party, no leaf row
  const LineFacts lines[] = {line("110505", "TS", "0102"),
                             line("1110", "TS"),
                             line("1105050101", "TB", "01"),
                             stranger,
                             line("11050501", "TA", "0102"),
                             line("110505", "TS", "01"),
                             {lineCode("110505", "900200"), "TS", "0102", "01", {}, {}},
                             line("111005", "TS"),
                             line("110505", "TS", "0102")};
  LineRows kept;
  for (const LineFacts& l : lines) {
    rowsOfLine(l, view, kept);
    const LineRows fresh = rowsOfLine(l, view);
    EXPECT_EQ(kept, fresh) << l.code << " " << l.costCentre;
    EXPECT_EQ(kept.totals.size(), fresh.totals.size());
    EXPECT_EQ(kept.thirdParty.has_value(), fresh.thirdParty.has_value());
  }
}
