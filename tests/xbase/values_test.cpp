#include <gtest/gtest.h>

#include <tuple>

#include "xbase/date.h"
#include "xbase/money.h"

using xbase::Date;
using xbase::Money;

TEST(Money, ParsesFieldTexts) {
  struct Case {
    const char* text;
    std::optional<std::int64_t> cents;
  } cases[] = {
      {"     -250.50", -25050},
      {"          ", 0},
      {"12", 1200},
      {"0.5", 50},
      {" -0.05", -5},
      {"1.230", 123},
      {"1.235", std::nullopt},
      {"12a", std::nullopt},
      {"-", std::nullopt},
      {"999999999999.99", 99999999999999},
      {"5.", 500},
      {".5", 50},
      {"- 12.5 ", -1250},
      {"+3", 300},
      {"000000000000000000012.00", 1200},  // leading zeros are not digits that count
      {".", std::nullopt},
      {"1.2.3", std::nullopt},
      {"1 2", std::nullopt},
      {"1.2a", std::nullopt},
      {"1e5", std::nullopt},
      {"--1", std::nullopt},
  };
  for (const auto& c : cases) {
    auto m = Money::parse(c.text);
    ASSERT_EQ(m.has_value(), c.cents.has_value()) << c.text;
    if (m) {
      EXPECT_EQ(m->cents(), *c.cents) << c.text;
    }
  }
}

TEST(Money, FormatsFieldsAndRefusesWhatDoesNotFit) {
  EXPECT_EQ(Money::fromCents(-25050).toField(12, 2), "     -250.50");
  EXPECT_EQ(Money::fromCents(0).toField(15, 2), "           0.00");
  EXPECT_EQ(Money::fromUnits(7).toField(5, 0), "    7");
  EXPECT_EQ(Money::fromCents(150).toField(8, 3), "   1.500");
  EXPECT_EQ(Money::fromUnits(123456).toField(5, 0), std::nullopt);   // too wide
  EXPECT_EQ(Money::fromCents(-999999).toField(7, 2), std::nullopt);  // sign needs room
  EXPECT_EQ(Money::fromCents(150).toField(5, 0), std::nullopt);      // decimals lost
  EXPECT_EQ(Money::fromCents(-5).toString(), "-0.05");
}

TEST(Money, FitsFieldAnswersAsToFieldDoes) {
  const std::int64_t cents[] = {0,
                                1,
                                -1,
                                5,
                                -5,
                                10,
                                -10,
                                99,
                                100,
                                -100,
                                12345,
                                -12345,
                                99999,
                                -99999,
                                100000000,
                                -999999999,
                                123456789012345,
                                -9999999999999999};
  for (std::int64_t c : cents)
    for (int width = 0; width <= 20; ++width)
      for (int dec = 0; dec <= 4; ++dec)
        EXPECT_EQ(Money::fromCents(c).fitsField(width, dec),
                  Money::fromCents(c).toField(width, dec).has_value())
            << c << " " << width << "," << dec;
}

TEST(Date, ConvertsStoredFormsAndJulianDays) {
  auto d = Date::fromYmd(2000, 1, 2);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->julian(), 2451546);
  EXPECT_EQ(d->dtos(), "20000102");
  EXPECT_EQ(d->toText(), "02/01/2000");
  EXPECT_EQ(Date::fromJulian(2451546), *d);
  EXPECT_EQ(d->dayOfWeek(), 1);  // a Sunday
  EXPECT_TRUE(Date::fromDtos("        ")->isBlank());
  EXPECT_FALSE(Date::fromDtos("20070230"));
  EXPECT_EQ(Date().dtos(), "        ");
  for (auto [y, m, dd, text] : {std::tuple{1, 1, 1, "00010101"},
                                {999, 12, 31, "09991231"},
                                {2026, 12, 28, "20261228"},
                                {9999, 12, 31, "99991231"}}) {
    EXPECT_EQ(Date::fromYmd(y, m, dd)->dtos(), text);
    char out[8];
    Date::fromYmd(y, m, dd)->dtos(out);
    EXPECT_EQ(std::string(out, 8), text);
  }
  EXPECT_EQ(Date().julian(), 0);
  EXPECT_LT(Date(), *d);  // blank sorts first
}

TEST(Date, ParsesTypedTextsWithTheEpoch) {
  struct Case {
    const char* text;
    int y, m, d;  // y == 0: refused
  } cases[] = {
      {"01/02/19", 2019, 2, 1},    {"01/02/20", 1920, 2, 1}, {"31/12/1999", 1999, 12, 31},
      {"29/02/2008", 2008, 2, 29}, {"29/02/2007", 0, 0, 0},  {"1/2/2007", 2007, 2, 1},
      {"32/01/2007", 0, 0, 0},     {"aa/01/2007", 0, 0, 0},
  };
  for (const auto& c : cases) {
    auto d = Date::parse(c.text);
    if (c.y == 0) {
      EXPECT_FALSE(d) << c.text;
      continue;
    }
    ASSERT_TRUE(d) << c.text;
    EXPECT_EQ(d->year(), c.y) << c.text;
    EXPECT_EQ(d->month(), c.m) << c.text;
    EXPECT_EQ(d->day(), c.d) << c.text;
  }
  EXPECT_TRUE(Date::parse("  /  /    ")->isBlank());
}
