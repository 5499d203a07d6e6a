#include "output/text_pages.h"

#include <gtest/gtest.h>

#include <set>

#include "hex.h"
#include "output/tdosprn.h"
#include "support/support.h"

using namespace qor::output;

TEST(TextPages, PagesEndAtTheirFormFeed) {
  struct Case {
    const char* what;
    std::vector<std::string> records;
    std::vector<PageEntry> pages;
  };
  const std::vector<Case> cases = {
      {"two pages", {"a", "b\x0C", "", "c", "d\x12\x0C"}, {{1, 1, 2}, {2, 3, 5}}},
      {"no form feed is one page", {"a", "b"}, {{1, 1, 2}}},
      {"lines after the last form feed are one more page", {"a\x0C", "b"}, {{1, 1, 1}, {2, 2, 2}}},
      {"nothing", {}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(RNUMPAGYREG(c.records), c.pages) << c.what;

  qortest::TempDir dir;
  qortest::writeFile(dir / "T.TXT",
                     "\r\n\x12"
                     "A\r\n\x0F"
                     "B\x12\x0C\r\n\x12"
                     "C\x0C");
  const auto records = RLOADTEXT(dir / "T.TXT");
  ASSERT_TRUE(records);
  EXPECT_EQ(*records, (std::vector<std::string>{"",
                                                "\x12"
                                                "A",
                                                "\x0F"
                                                "B\x12\x0C",
                                                "\x12"
                                                "C\x0C"}));
  EXPECT_FALSE(RLOADTEXT(dir / "none.TXT"));
}

TEST(TextPages, AShownPageHasNoPitchBytesAndIsDecodedFromThePrinterPage) {
  const std::vector<std::string> records = {"\x12N\xA7 1\x1B",
                                            "\x0F\xA5"
                                            "ANDU\x12\x0C"};
  EXPECT_EQ(RLOADPAGE(records, 1, 2), QString::fromUtf8("Nº 1\r\nÑANDU\x0C\r\n"));
  EXPECT_EQ(pageLabel(3, 12), QString::fromUtf8("Página...3/12"));
}

TEST(TextPages, RvalorAndClampedRanges) {
  EXPECT_EQ(RVALOR(" 12"), 12);
  EXPECT_EQ(RVALOR("1.5"), 1.5);
  EXPECT_EQ(RVALOR("-3"), -3);
  EXPECT_EQ(RVALOR("a"), 0);

  const std::vector<PageEntry> pages = {{1, 1, 4}, {2, 5, 9}, {3, 10, 12}};
  using R = std::optional<std::pair<int, int>>;
  EXPECT_EQ(printRange(pages, PrintChoice::All, 2), R({1, 12}));
  EXPECT_EQ(printRange(pages, PrintChoice::Current, 3), R({10, 12}));
  EXPECT_EQ(printRange(pages, PrintChoice::Range, 1, "2", "3"), R({5, 12}));
  EXPECT_EQ(printRange(pages, PrintChoice::Range, 1, "0", "99999"), R({1, 12}));
  EXPECT_EQ(printRange(pages, PrintChoice::Range, 1, "-4", "1"), R({1, 4}));
  EXPECT_EQ(printRange(pages, PrintChoice::Range, 1, "3", "2"), std::nullopt);
  EXPECT_EQ(printRange({}, PrintChoice::All, 1), std::nullopt);
}

TEST(TextPages, ReprintOfOnePageSendsItsBytesUnchangedWithOneFormFeed) {
  const std::vector<std::string> records = {"\x12P1\x0C",  // page 1
                                            "\x12P2\x0C",  // page 2
                                            "",
                                            "\x12  T\xA5TULO   ",
                                            "\x0F"
                                            "cond\x12",
                                            "\x12"
                                            "fin \x12\x0C",  // page 3
                                            "\x12P4\x0C"};
  const auto pages = RNUMPAGYREG(records);
  const auto range = printRange(pages, PrintChoice::Current, 3);
  ASSERT_TRUE(range);
  qortest::TempDir dir;
  {
    TDosPrn printer((dir / "R.TXT").string());
    reprint(records, range->first, range->second, printer);
    printer.End();
  }
  EXPECT_EQ(hex(qortest::readFile(dir / "R.TXT")), hex("\r\n\x12\r\n\x12  T\xA5TULO\r\n\x0F"
                                                       "cond\x12\r\n\x12"
                                                       "fin\x0C"));
}

TEST(TextPages, TemporaryNamesAreNewFilesOfEightDigits) {
  qortest::TempDir dir;
  std::set<std::string> names;
  for (int i = 0; i < 30; ++i) {
    const std::string name = RCREATXT(dir.path());
    ASSERT_EQ(name.size(), 12u);
    EXPECT_EQ(name.find_first_not_of("0123456789"), 8u);
    EXPECT_EQ(name.substr(8), ".TXT");
    EXPECT_TRUE(std::filesystem::exists(dir / name));
    names.insert(name);
  }
  EXPECT_EQ(names.size(), 30u);
  EXPECT_THROW(RCREATXT(dir / "missing"), std::system_error);
}
