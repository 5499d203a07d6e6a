// The chart's code layout, levels, parents and classes.
#include "core/chart.h"

#include <gtest/gtest.h>

using namespace qor::core;

TEST(ChartRules, LevelsParentsAndClassesOfCodes) {
  struct Case {
    std::string code;
    int level;
    std::optional<std::string> parent;
  };
  const std::string party = lineCode("11050501", "800123");
  const Case cases[] = {
      {"1", 1, std::nullopt},    {"11       ", 2, "1"},
      {"1105", 3, "11"},         {"110505", 4, "1105"},
      {"11050501", 5, "110505"}, {"1105050101", 6, "11050501"},
      {party, 7, "11050501"},    {lineCode("110505", "9"), 7, "110505"},
      {"110", 0, std::nullopt},  {"", 0, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(levelOfCode(chartKey(c.code)), c.level);
    EXPECT_EQ(parentCode(chartKey(c.code)), c.parent);
  }
  EXPECT_EQ(party, "11050501" + std::string(2, ' ') + std::string(9, ' ') + "800123");
  EXPECT_EQ(nitPart(party), std::string(9, ' ') + "800123");
  EXPECT_EQ(accountPart(party), "11050501  ");

  for (int level = 1; level <= 6; ++level) {
    EXPECT_EQ(levelOfClass(classOfLevel(level)), level);
    EXPECT_EQ(classOfLength(static_cast<size_t>(levelLength(level))), classOfLevel(level));
  }
  EXPECT_EQ(levelOfClass("TB"), kThirdPartyLevel);
  EXPECT_EQ(levelOfClass("T "), 0);
  EXPECT_TRUE(isThirdPartyKind("T "));
  EXPECT_FALSE(isThirdPartyClass("T "));
  EXPECT_EQ(classOfLength(9), "");
  EXPECT_EQ(lineClassOf("AB"), "TB");
  EXPECT_EQ(lineClassOf("CU"), "");
}

TEST(ChartRules, RowsUnderACodeAreThoseThatBeginWithItTrimmed) {
  EXPECT_TRUE(isUnder(chartKey("110505"), "1105      "));
  EXPECT_TRUE(isUnder(chartKey("1105"), chartKey("1105")));
  EXPECT_TRUE(isUnder(lineCode("110505", "77"), "110505"));
  EXPECT_FALSE(isUnder(chartKey("1110"), "1105"));
  EXPECT_FALSE(isUnder(chartKey("11"), "1105"));
  EXPECT_TRUE(isUnder(chartKey("9"), ""));
}

TEST(ChartRules, LevelTextAndShownCode) {
  EXPECT_EQ(levelText("SU", 'S', ' '), "NIVEL 4\n\nSub-Cuenta con Auxiliar");
  EXPECT_EQ(levelText("SU", 'N', ' '), "NIVEL 4\n\nSub-Cuenta");
  EXPECT_EQ(levelText("SU", ' ', 'S'), std::nullopt);
  EXPECT_EQ(levelText("AA", 'N', 'S'), "NIVEL 5\n\nAuxiliar con Sub-Auxiliar");
  EXPECT_EQ(levelText("AA", 'N', '?'), std::nullopt);
  EXPECT_EQ(levelText("TA", ' ', ' '), "NIVEL 7\n\nAuxiliar y Tercero");

  struct Case {
    std::string code, cls, shown;
  };
  const Case cases[] = {
      {"1", "CL", "1     "},
      {"110505", "SU", "110505"},
      {lineCode("110505", "5"), "TS", "110505........"},
      {"11050501", "AA", "110505-01"},
      {lineCode("11050501", "5"), "TA", "110505-01...."},
      {"1105050102", "AB", "110505-0102"},
      {lineCode("1105050102", "5"), "TB", "110505-0102.."},
      {"110505", "XX", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(shownCode(c.code, c.cls), c.shown) << c.code;
}
