#include <gtest/gtest.h>

#include "xbase/money.h"

using xbase::Money;

// Seventeen integer digits pass the digit count but not always the int64 range.
TEST(Money, RefusesSeventeenDigitValuesBeyondTheRange) {
  EXPECT_EQ(Money::parse("99999999999999999"), std::nullopt);
  EXPECT_EQ(Money::parse("-99999999999999999.99"), std::nullopt);
  ASSERT_TRUE(Money::parse("92233720368547758.07"));
  EXPECT_EQ(Money::parse("92233720368547758.07")->cents(), INT64_MAX);
}
