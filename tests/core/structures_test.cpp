#include <gtest/gtest.h>

#include <map>
#include <numeric>

#include "core/tinicia.h"
#include "core/tpublica.h"

using qor::core::TINICIA;
using qor::core::TPUBLICA;
using xbase::Structure;

namespace {

int recordLength(const Structure& s) {
  return std::accumulate(s.begin(), s.end(), 1, [](int n, const auto& f) { return n + f.length; });
}

}  // namespace

TEST(Structures, FieldCountsAndRecordLengthsAreThoseOfTheStoredFiles) {
  TINICIA Bas;
  Bas.Bases();
  const std::map<std::string, std::pair<int, int>> expected = {
      {"HM", {41, 522}},   {"HS", {38, 525}},   {"HT", {43, 449}},   {"HO", {23, 210}},
      {"HI", {23, 210}},   {"TEMP", {20, 192}}, {"HC", {53, 792}},   {"HC01", {27, 355}},
      {"HC02", {4, 31}},   {"HC03", {4, 31}},   {"HC04", {4, 31}},   {"HC05", {4, 31}},
      {"HC06", {4, 31}},   {"HC07", {12, 130}}, {"HC08", {13, 142}}, {"HC09", {13, 142}},
      {"HC10", {13, 142}}, {"HD", {10, 104}},   {"HE", {63, 79}},    {"HH", {20, 96}},
      {"HV", {3, 33}},     {"HA", {17, 189}},   {"HB", {17, 189}}};
  const auto all = Bas.structures();
  ASSERT_EQ(all.size(), 23u);
  for (const auto& [name, fields] : all) {
    ASSERT_TRUE(expected.count(name)) << name;
    EXPECT_EQ(static_cast<int>(fields->size()), expected.at(name).first) << name;
    EXPECT_EQ(recordLength(*fields), expected.at(name).second) << name;
    for (const auto& f : *fields) EXPECT_LE(f.name.size(), 10u) << name << " " << f.name;
  }
}

TEST(Structures, FieldsSitWhereTheReadersExpectThem) {
  TINICIA Bas;
  Bas.Bases();
  struct Case {
    const Structure* s;
    int index;
    const char* name;
    char type;
    int length;
    int decimals;
  } cases[] = {
      {&Bas.HM, 9, "HMSALDOS", 'N', 15, 2},  {&Bas.HM, 10, "HMDEBI01", 'N', 15, 2},
      {&Bas.HM, 35, "HMCRED13", 'N', 15, 2}, {&Bas.HM, 38, "HUSUCOD", 'C', 2, 0},
      {&Bas.HS, 6, "HMSALDOS", 'N', 15, 2},  {&Bas.HT, 25, "HTNUM01", 'N', 5, 0},
      {&Bas.HT, 37, "HTNUM13", 'N', 5, 0},   {&Bas.HO, 18, "HOREGI", 'N', 7, 2},
      {&Bas.HC, 36, "HCCRED13", 'N', 15, 2}, {&Bas.HC, 37, "HCREGI01", 'N', 8, 2},
      {&Bas.HC07, 0, "HCDC07", 'C', 12, 0},  {&Bas.HC07, 4, "HCDC11", 'C', 15, 0},
      {&Bas.HC10, 4, "HCDC40", 'C', 15, 0},  {&Bas.HE, 0, "HCMES01", 'L', 1, 0},
      {&Bas.HE, 59, "HAMES12", 'L', 1, 0},   {&Bas.HE, 61, "HUSUFEC", 'D', 8, 0},
      {&Bas.HH, 15, "HGHSUC2", 'N', 4, 0},   {&Bas.HA, 13, "HOREGI", 'N', 5, 0},
  };
  for (const auto& c : cases) {
    const auto& f = c.s->at(c.index);
    EXPECT_EQ(f.name, c.name);
    EXPECT_EQ(f.type, c.type) << c.name;
    EXPECT_EQ(f.length, c.length) << c.name;
    EXPECT_EQ(f.decimals, c.decimals) << c.name;
  }
  // The work table is the movement line without the audit trio.
  ASSERT_EQ(Bas.TEMP.size(), 20u);
  for (std::size_t i = 0; i < Bas.TEMP.size(); ++i) EXPECT_EQ(Bas.TEMP[i].name, Bas.HO[i].name);
  // The balance check and the work table carry no audit stamp.
  EXPECT_EQ(Bas.HV.back().name, "HCREDIT");
  EXPECT_EQ(Bas.TEMP.back().name, "HOFECH2");
}

TEST(Structures, ReportCopyOfTheChartIsItsFirst36Fields) {
  TPUBLICA Pub;
  Pub.Balances();
  TINICIA Bas;
  Bas.Bases();
  ASSERT_EQ(Pub.QORb01.size(), 36u);
  EXPECT_EQ(recordLength(Pub.QORb01), 474);
  for (std::size_t i = 0; i < 36; ++i) EXPECT_EQ(Pub.QORb01[i].name, Bas.HM[i].name);
}

TEST(Structures, BalanceMembersAreReachedByPeriodAndLetter) {
  TINICIA Bas;
  Bas.S(1, 's') = xbase::Money::fromUnits(1);
  Bas.S(13, 'f') = xbase::Money::fromUnits(2);
  Bas.S(12, 'c') = xbase::Money::fromUnits(3);
  EXPECT_EQ(Bas.Senes, xbase::Money::fromUnits(1));
  EXPECT_EQ(Bas.Scief, xbase::Money::fromUnits(2));
  EXPECT_EQ(Bas.Sdicc, xbase::Money::fromUnits(3));
  Bas.Slines(13) = "7";
  EXPECT_EQ(Bas.Scie, "7");
  EXPECT_THROW(Bas.S(14, 's'), std::out_of_range);
  EXPECT_THROW(Bas.S(1, 'x'), std::out_of_range);
}
