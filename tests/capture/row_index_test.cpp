#include "capture/row_index.h"

#include <gtest/gtest.h>

namespace qor::capture::detail {
namespace {

// The rows of one line are told apart by table and number, keep the first position given,
// survive the table growing, and are all forgotten at once for the next line.
TEST(RowIndex, FindsEachRowByTableAndNumberAcrossGrowthAndForgetsThemAtOnce) {
  const int a = 0, b = 0;  // two tables: only their addresses count
  RowIndex index;
  EXPECT_EQ(index.find(&a, 1), RowIndex::kNone);
  for (std::uint32_t r = 0; r < 500; ++r) {
    index.add(&a, r, r);
    index.add(&b, r, 1000 + r);
  }
  index.add(&a, 7, 99);  // a row already there keeps its first position
  for (std::uint32_t r = 0; r < 500; ++r) {
    ASSERT_EQ(index.find(&a, r), r);
    ASSERT_EQ(index.find(&b, r), 1000 + r);
  }
  EXPECT_EQ(index.find(&a, 500), RowIndex::kNone);

  index.clear();
  for (std::uint32_t r = 0; r < 500; ++r) ASSERT_EQ(index.find(&a, r), RowIndex::kNone);
  index.add(&b, 3, 5);
  EXPECT_EQ(index.find(&b, 3), 5u);
  EXPECT_EQ(index.find(&a, 3), RowIndex::kNone);
}

}  // namespace
}  // namespace qor::capture::detail
