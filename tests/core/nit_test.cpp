#include <gtest/gtest.h>

#include "core/nit.h"

using namespace qor::core;

TEST(Nit, CheckDigitOfTheTaxAdministration) {
  const std::pair<std::int64_t, char> vectors[] = {{1, '8'},
                                                   {4, '1'},
                                                   {15, '0'},
                                                   {123456789, '6'},
                                                   {800197268, '4'},
                                                   {899999068, '1'},
                                                   {900000001, '2'},
                                                   {100000000000000, '6'},
                                                   {999999999999999, '2'}};
  for (const auto& [nit, digit] : vectors) {
    EXPECT_EQ(DIGITO(nit), digit) << nit;
    // The stored form gives the same digit: leading blanks count as zeros.
    ASSERT_TRUE(nitText(nit)) << nit;
    EXPECT_EQ(nitText(nit)->size(), 15u);
    EXPECT_EQ(DIGITO(*nitText(nit)), digit) << nit;
  }
  EXPECT_EQ(*nitText(123456789), "      123456789");
}

TEST(Nit, AnythingButOneToFifteenDigitsIsRefusedNeverCut) {
  EXPECT_FALSE(nitText(0));
  EXPECT_FALSE(nitText(-5));
  EXPECT_FALSE(nitText(1000000000000000));  // 16 digits
  EXPECT_FALSE(DIGITO(std::int64_t(1000000000000000)));
  EXPECT_FALSE(DIGITO(std::int64_t(-1)));
  for (const char* text : {"", "               ", "1234567890123456", "12A4", "12 34", "-5"})
    EXPECT_FALSE(DIGITO(std::string_view(text))) << '"' << text << '"';
}
