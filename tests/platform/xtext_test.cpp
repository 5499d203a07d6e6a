#include <gtest/gtest.h>

#include "platform/xtext.h"
#include "xbase/error.h"

using namespace qor::platform;
using xbase::Money;

TEST(Transform, LaysAmountsIntoNumericPictures) {
  struct Case {
    std::int64_t cents;
    const char* picture;
    const char* expected;
  } cases[] = {
      {15050, "999,999,999.99", "        150.50"},
      {-550, "99999999999999.99", "            -5.50"},
      {123450, "99,999.99", " 1,234.50"},
      {-123450, "99,999.99", "-1,234.50"},
      {-15050, "999,999,999.99", "       -150.50"},  // the sign takes the blank comma's place
      {12345678901234, "999,999,999,999.99", "123,456,789,012.34"},
      {100000000, "99999,999,999.99", "    1,000,000.00"},
      {50, "999,999,999.99", "          0.50"},
      {-5, "999.99", " -0.05"},
      {0, "999,999,999", "          0"},
      {99999999, "999,999,999", "  1,000,000"},  // 999,999.99 rounds half away
      {-99950, "99999", "-1000"},
      {-99949, "9999", "-999"},
      {25, "99", " 0"},
      {150, "99", " 2"},
      {-150, "99", "-2"},
      {-49, "999", "  0"},  // no "-0"
      {12345678, "9999", "****"},
      {-99900, "999", "***"},  // the sign needs a place too
      {-12345678901234, "99,999,999,999.99", "*****************"},
      {100000000000, "99,999.99", "*********"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Transform(Money::fromCents(c.cents), c.picture), c.expected)
        << c.cents << " " << c.picture;
}

TEST(Transform, IntegersAndDoublesUseTheSameLayout) {
  EXPECT_EQ(Transform(std::int64_t{1234567890123}, "999,999,999,999,999"), "  1,234,567,890,123");
  EXPECT_EQ(Transform(std::int64_t{-42}, "999,999,999"), "        -42");
  EXPECT_EQ(Transform(std::int64_t{INT64_MIN}, "9999"), "****");
  EXPECT_EQ(Transform(2026, "9999"), "2026");
  EXPECT_EQ(Transform(150.5, "999,999,999.99"), "        150.50");
  EXPECT_EQ(Transform(-5.5, "99999999999999.99"), "            -5.50");
  EXPECT_EQ(Transform(1234.5, "99,999.99"), " 1,234.50");
  // Halves as typed, although 2.675 and 1.005 are a little below in binary.
  EXPECT_EQ(Transform(2.675, "9.99"), "2.68");
  EXPECT_EQ(Transform(-1.005, "99.99"), "-1.01");
  EXPECT_EQ(Transform(0.5, "9"), "1");
  EXPECT_EQ(Transform(1e300, "999,999.99"), "**********");
  EXPECT_EQ(Transform(std::numeric_limits<double>::quiet_NaN(), "999"), "***");
}

TEST(Transform, TextPicturesUpperCaseAndCut) {
  struct Case {
    const char* text;
    const char* picture;
    const char* expected;
  } cases[] = {
      {"bogot\xe1 d.c.", "!!!!!!!!!!", "BOGOT\xc1 D.C"},
      {"no", "!!", "NO"},
      {"si", "!!", "SI"},
      {"se\xf1or", "!!", "SE"},
      {"a", "!!", "A "},
      {"ab12", "!X99", "Ab12"},
  };
  for (const auto& c : cases) EXPECT_EQ(Transform(std::string_view(c.text), c.picture), c.expected);
}

TEST(Str, RightAlignsRoundsAndStarsWhatDoesNotFit) {
  EXPECT_EQ(Str(2512, 10), "      2512");
  EXPECT_EQ(Str(std::int64_t{2512}), "      2512");
  EXPECT_EQ(Str(std::int64_t{-7}, 3), " -7");
  EXPECT_EQ(Str(std::int64_t{12345}, 4), "****");
  EXPECT_EQ(Str(2512.0), "      2512");
  EXPECT_EQ(Str(3.14159, 8, 3), "   3.142");
  EXPECT_EQ(Str(-2.5, 4), "  -3");
  EXPECT_EQ(Str(12345.5, 6, 2), "******");
  EXPECT_EQ(Str(Money::fromCents(-25050), 12, 2), "     -250.50");
  EXPECT_EQ(Str(Money::fromCents(25050), 5, 0), "  251");
  EXPECT_EQ(Str(Money::fromCents(150), 6, 3), " 1.500");
}

TEST(Val, ReadsTheLeadingNumber) {
  struct Case {
    const char* text;
    double value;
    std::int64_t cents;
  } cases[] = {
      {"  1234.56", 1234.56, 123456},
      {"-12.5abc", -12.5, -1250},
      {"1,234.50", 1, 100},
      {"+.5", 0.5, 50},
      {"abc", 0, 0},
      {"", 0, 0},
      {"   ", 0, 0},
      {"1.005", 1.005, 101},
      {"-0.004", -0.004, 0},
      {"2.5.1", 2.5, 250},
      {"- 5", 0, 0},
      {"0012", 12, 1200},
  };
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(Val(c.text), c.value) << c.text;
    EXPECT_EQ(ValMoney(c.text).cents(), c.cents) << c.text;
  }
  EXPECT_THROW(ValMoney("123456789012345678901"), xbase::Error);
}

TEST(Texts, PadTrimAndCase) {
  EXPECT_EQ(PadL("42", 5), "   42");
  EXPECT_EQ(PadL("42", 5, '0'), "00042");
  EXPECT_EQ(PadR("ab", 4), "ab  ");
  EXPECT_EQ(PadL("abcdef", 3), "abc");  // as xBase: the leftmost characters stay
  EXPECT_EQ(PadR("abcdef", 3), "abc");
  EXPECT_EQ(PadR("abc", 0), "");
  EXPECT_EQ(AllTrim("  a b  "), "a b");
  EXPECT_EQ(LTrim("  a "), "a ");
  EXPECT_EQ(RTrim("  a "), "  a");
  EXPECT_EQ(RTrim("    "), "");
  // Every Windows-1252 letter pair, and the characters that have no pair stay.
  EXPECT_EQ(Upper("a\xf1\xe1\xe9\xed\xf3\xfa\xfc\xe7\x9a\x9c\x9e\xff z"),
            "A\xd1\xc1\xc9\xcd\xd3\xda\xdc\xc7\x8a\x8c\x8e\x9f Z");
  EXPECT_EQ(Lower("A\xd1\xc1\xc9\xcd\xd3\xda\xdc\xc7\x8a\x8c\x8e\x9f Z"),
            "a\xf1\xe1\xe9\xed\xf3\xfa\xfc\xe7\x9a\x9c\x9e\xff z");
  EXPECT_EQ(Upper("\xdf\xb5\xba\xaa\xf7"), "\xdf\xb5\xba\xaa\xf7");  // ß µ º ª ÷
  EXPECT_EQ(Lower("\xd7"), "\xd7");                                  // ×
}

TEST(Names, SpanishMonthsAndDays) {
  const char* months[] = {"Enero", "Febrero", "Marzo",      "Abril",   "Mayo",      "Junio",
                          "Julio", "Agosto",  "Septiembre", "Octubre", "Noviembre", "Diciembre"};
  for (int m = 1; m <= 12; ++m) EXPECT_EQ(MonthName(m), months[m - 1]);
  EXPECT_EQ(DayName(1), "Domingo");
  EXPECT_EQ(DayName(4), "Mi\xe9rcoles");
  EXPECT_EQ(DayName(7),
            "S\xe1"
            "bado");
  EXPECT_EQ(MonthName(0), "");
  EXPECT_EQ(DayName(8), "");
  EXPECT_EQ(DayName(xbase::Date::fromYmd(2026, 12, 26)->dayOfWeek()),
            "S\xe1"
            "bado");
}
