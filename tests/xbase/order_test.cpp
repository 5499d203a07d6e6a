// Orders: tags kept current, seeks, traversal, scopes, positions, index maintenance, and the
// CDX read back by an independent reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <sstream>

#include "support/support.h"
#include "xbase/table.h"

using namespace xbase;
using qortest::TempDir;

namespace {

const Structure kRows = {
    {"CODE", 'C', 12, 0}, {"AMOUNT", 'N', 12, 2}, {"DAY", 'D', 8, 0}, {"NAME", 'C', 40, 0}};

const std::vector<TagDef> kTags = {
    {"CODE", "CODE", "", false, false},
    {"AMOUNT", "AMOUNT", "", false, false},
    {"DAY", "DAY", "", false, false},
    {"MIXED", "LEFT(CODE,4)+NAME", "", false, false},
    {"POSITIVE", "CODE", "AMOUNT > 0", false, false},
    {"CODEDESC", "CODE", "", false, true},
};

std::unique_ptr<Table> openX(const std::filesystem::path& p, bool index = true) {
  return Table::openOrThrow(p, {OpenMode::Exclusive, false, index});
}

void add(Table& t, const std::string& code, std::int64_t cents, int day, const std::string& name) {
  ASSERT_TRUE(t.append());
  t.putString("CODE", code);
  t.putMoney("AMOUNT", Money::fromCents(cents));
  t.putDate("DAY", Date::fromYmd(2007, 1, 1)->addDays(day));
  t.putString("NAME", name);
}

std::vector<std::string> walk(Table& t, const char* field = "CODE") {
  std::vector<std::string> r;
  for (t.goTop(); !t.eof(); t.skip()) {
    std::string s = t.getString(field);
    r.push_back(s.substr(0, s.find_last_not_of(' ') + 1));
  }
  return r;
}

std::string perlKeys(const std::filesystem::path& cdx, const std::string& tag,
                     const std::string& type) {
  auto r = qortest::run({"perl", "-MXBase::Index", "-e",
                         "my $i = XBase::Index->new($ARGV[0], type => $ARGV[2], tag => $ARGV[1]) "
                         "or die XBase::Index->errstr; $i->prepare_select; "
                         "while (my @k = $i->fetch) { print \"$k[0]|$k[1]\\n\" }",
                         cdx.string(), tag, type == "char" ? "C" : "N"});
  EXPECT_EQ(r.status, 0) << r.output;
  return r.output;
}

}  // namespace

TEST(Order, TagsFollowAppendsChangesAndDeletions) {
  TempDir d;
  Table::create(d / "T", kRows, kTags);
  EXPECT_EQ(qortest::readFile(d / "T.DBF")[28], 1);
  auto t = openX(d / "T");
  ASSERT_EQ(t->tagCount(), 6);
  EXPECT_EQ(t->tags()[1].keyType, 'N');
  EXPECT_EQ(t->tags()[3].keyLength, 44);
  add(*t, "B", 500, 3, "beta");
  add(*t, "A", -100, 2, "alpha");
  add(*t, "C", 0, 1, "gamma");
  add(*t, "AB", 250, 5, "alphabet");
  t->setOrder(1);
  EXPECT_EQ(walk(*t), (std::vector<std::string>{"A", "AB", "B", "C"}));
  EXPECT_TRUE(t->setOrder("amount"));
  EXPECT_EQ(walk(*t), (std::vector<std::string>{"A", "C", "AB", "B"}));
  t->setOrder(3);
  EXPECT_EQ(walk(*t), (std::vector<std::string>{"C", "A", "B", "AB"}));
  t->setOrder("POSITIVE");
  EXPECT_EQ(walk(*t), (std::vector<std::string>{"AB", "B"}));
  t->setOrder("CODEDESC");
  EXPECT_EQ(walk(*t), (std::vector<std::string>{"C", "B", "AB", "A"}));
  t->goBottom();
  EXPECT_EQ(t->getString("CODE").substr(0, 1), "A");
  t->skip(-1);
  EXPECT_EQ(t->getString("CODE").substr(0, 2), "AB");
  // A change moves the row in every order it belongs to; FOR tags follow the condition.
  t->setOrder(1);
  ASSERT_TRUE(t->seek("C"));
  t->putString("CODE", "0");
  t->putMoney("AMOUNT", Money::fromUnits(9));
  t->skip();  // from the new key: "0" is first, so the next is "A"
  EXPECT_EQ(t->getString("CODE").substr(0, 1), "A");
  t->setOrder("POSITIVE");
  EXPECT_EQ(walk(*t), (std::vector<std::string>{"0", "AB", "B"}));
  t->setOrder(1);
  ASSERT_TRUE(t->seek("B"));
  t->deleteRecord();
  EXPECT_EQ(walk(*t), (std::vector<std::string>{"0", "A", "AB"}));
  // A row that leaves a FOR tag moves on from where its key would be.
  t->setOrder("POSITIVE");
  t->goTop();
  ASSERT_EQ(t->getString("CODE").substr(0, 1), "0");
  t->putMoney("AMOUNT", Money::fromUnits(-1));
  t->skip();
  EXPECT_EQ(t->getString("CODE").substr(0, 2), "AB");
  EXPECT_FALSE(t->setOrder("NOPE"));
  EXPECT_THROW(t->setOrder(7), Error);
}

// A move by record number places the row in the controlling order: the next skip goes on from
// it, also when its key field was changed since (written by the skip), and after a change of
// order or a look at other rows.
TEST(Order, ASkipAfterAMoveByRecordNumberGoesOnFromThatRow) {
  TempDir d;
  Table::create(d / "T", kRows, kTags);
  auto t = openX(d / "T");
  const char* codes[] = {"E", "B", "D", "A", "C"};
  for (int i = 0; i < 5; ++i) add(*t, codes[i], (i + 1) * 100, 5 - i, "N");
  std::string row;
  for (int order : {1, 3, 6}) {  // by code, by day, by code descending
    t->setOrder(order);
    const std::vector<std::string> all = walk(*t);
    for (std::uint32_t r = 1; r <= 5; ++r) {
      ASSERT_TRUE(t->go(r));
      ASSERT_TRUE(t->recordAt(r % 5 + 1, row));  // looks elsewhere without moving
      t->skip();
      const std::string code = codes[r - 1];
      const auto at = std::find(all.begin(), all.end(), code) - all.begin();
      if (at + 1 < static_cast<long>(all.size()))
        EXPECT_EQ(t->getString("CODE").substr(0, 1), all[static_cast<std::size_t>(at + 1)])
            << order << " " << r;
      else
        EXPECT_TRUE(t->eof()) << order << " " << r;
    }
  }
  t->setOrder(1);
  ASSERT_TRUE(t->go(4));      // A
  t->putString("CODE", "F");  // now after E
  t->skip(-1);
  EXPECT_EQ(t->getString("CODE").substr(0, 1), "E");
  ASSERT_TRUE(t->go(3));  // D
  t->setOrder(6);         // descending: F E D C B
  t->skip();
  EXPECT_EQ(t->getString("CODE").substr(0, 1), "C");
}

TEST(Order, SeekModesAndKeysOfEveryType) {
  TempDir d;
  Table::create(d / "T", kRows, kTags);
  auto t = openX(d / "T");
  add(*t, "1105", 100, 1, "caja");
  add(*t, "110505", 200, 2, "caja general");
  add(*t, "1110", -300, 3, "bancos");
  t->setOrder(1);
  struct Case {
    const char* key;
    SeekMode mode;
    bool found;
    const char* at;  // nullptr: EOF
  } cases[] = {
      {"1105", SeekMode::Exact, true, "1105"},          {"11050", SeekMode::Exact, false, nullptr},
      {"11050", SeekMode::Prefix, true, "110505"},      {"", SeekMode::Prefix, true, "1105"},
      {"1106", SeekMode::Prefix, false, nullptr},       {"1106", SeekMode::Soft, false, "1110"},
      {"1110", SeekMode::Soft, true, "1110"},           {"2", SeekMode::Soft, false, nullptr},
      {"1105         ", SeekMode::Exact, true, "1105"},  // blanks beyond the key length
  };
  for (const auto& c : cases) {
    EXPECT_EQ(t->seek(c.key, c.mode), c.found) << c.key;
    EXPECT_EQ(t->found(), c.found) << c.key;
    if (c.at)
      EXPECT_EQ(t->getString("CODE").substr(0, std::strlen(c.at) + 1), std::string(c.at) + " ")
          << c.key;
    else
      EXPECT_TRUE(t->eof()) << c.key;
  }
  t->setOrder("AMOUNT");
  EXPECT_TRUE(t->seek(Money::fromCents(-300)));
  EXPECT_EQ(t->getString("CODE").substr(0, 4), "1110");
  EXPECT_FALSE(t->seek(Money::fromCents(150)));
  EXPECT_TRUE(t->seek(Money::fromCents(150), SeekMode::Soft) || !t->eof());
  EXPECT_EQ(t->getMoney("AMOUNT"), Money::fromCents(200));
  t->setOrder("DAY");
  EXPECT_TRUE(t->seek(*Date::fromYmd(2007, 1, 3)));
  EXPECT_EQ(t->getMoney("AMOUNT"), Money::fromCents(200));
  t->setOrder("MIXED");
  EXPECT_TRUE(t->seek("1105caja g", SeekMode::Prefix));
  EXPECT_EQ(t->getMoney("AMOUNT"), Money::fromCents(200));
  t->setOrder("CODEDESC");  // descending: the first match in walking order
  EXPECT_TRUE(t->seek("1105", SeekMode::Prefix));
  EXPECT_EQ(t->getString("CODE").substr(0, 6), "110505");
  EXPECT_TRUE(t->seek("1108", SeekMode::Soft) || !t->eof());
  EXPECT_EQ(t->getString("CODE").substr(0, 6), "110505");
}

TEST(Order, ScopesPositionsAndCounts) {
  TempDir d;
  Table::create(d / "T", kRows, kTags);
  auto t = openX(d / "T");
  for (int i = 0; i < 30; ++i) add(*t, "K" + std::to_string(100 + i), i, i, "n");
  t->setOrder(1);
  EXPECT_EQ(t->keyCount(), 30u);
  ASSERT_TRUE(t->seek("K110"));
  t->deleteRecord();
  EXPECT_EQ(t->keyCount(), 29u);
  t->setScope(std::string("K105"), std::string("K11"));
  EXPECT_EQ(walk(*t).front(), "K105");
  EXPECT_EQ(walk(*t).back(), "K119");
  EXPECT_EQ(t->keyCount(), 14u);  // K105..K119 without K110
  ASSERT_TRUE(t->seek("K112"));
  EXPECT_EQ(t->keyPosition(), 7u);
  ASSERT_TRUE(t->goPosition(1));
  EXPECT_EQ(t->getString("CODE").substr(0, 4), "K105");
  EXPECT_FALSE(t->seek("K120"));  // outside the scope
  t->setOrder("CODEDESC");
  t->setScope(std::string("K105"), std::string("K11"));
  EXPECT_EQ(walk(*t).front(), "K119");
  EXPECT_EQ(walk(*t).back(), "K105");
  t->clearScope();
  t->setFilter([](const Table& r) { return r.getMoney("AMOUNT").cents() % 2 == 0; });
  EXPECT_EQ(t->keyCount(), 14u);  // 15 even amounts, one of them deleted
  ASSERT_TRUE(t->goPosition(2));
  EXPECT_EQ(t->getString("CODE").substr(0, 4), "K126");
  EXPECT_EQ(t->keyPosition(), 2u);
}

TEST(Order, KeysMentionTheWordsOfTheirKeyAndForTexts) {
  TempDir d;
  Table::create(d / "T", kRows, {{"MIXED", "left(code,4)+Name", "", false, false}});
  auto t = openX(d / "T");
  struct Case {
    const char* field;
    bool mentioned;
  } cases[] = {{"CODE", true}, {"code", true},   {"NAME", true},    {"LEFT", true},
               {"4", true},    {"COD", false},   {"AMOUNT", false}, {"DAY", false},
               {"", true},     {"CODE,4", true}, {"E,4", false}};
  for (const Case& c : cases) EXPECT_EQ(t->keysMention(c.field), c.mentioned) << c.field;
  t->createTag({"POSITIVE", "CODE", "AMOUNT > 0", false, false});
  EXPECT_TRUE(t->keysMention("Amount"));
  EXPECT_FALSE(t->keysMention("DAY"));
  t->deleteIndex();
  EXPECT_FALSE(t->keysMention("CODE"));
}

TEST(Order, ReindexCreateTagDeleteIndexAndNoAutomaticOpen) {
  TempDir d;
  Table::create(d / "T", kRows);
  EXPECT_EQ(qortest::readFile(d / "T.DBF")[28], 0);
  {
    auto t = openX(d / "T");
    add(*t, "Z", 1, 1, "z");
    add(*t, "Y", 2, 2, "y");
    t->createTag({"CODE", "CODE", "", false, false});
    EXPECT_THROW(t->createTag({"BADEXPR", "NOSUCHFIELD", "", false, false}), Error);
  }
  EXPECT_EQ(qortest::readFile(d / "T.DBF")[28], 1);
  {
    auto t = openX(d / "T");
    EXPECT_EQ(t->tagCount(), 1);
    t->setOrder(1);
    EXPECT_EQ(walk(*t), (std::vector<std::string>{"Y", "Z"}));
    t->reindex();
    EXPECT_EQ(walk(*t), (std::vector<std::string>{"Y", "Z"}));
  }
  {
    auto t = openX(d / "T", false);
    EXPECT_EQ(t->tagCount(), 0);
    add(*t, "X", 3, 3, "x");  // not indexed: the rebuild follows
    t->deleteIndex();
    EXPECT_FALSE(std::filesystem::exists(d / "T.CDX"));
    t->createTag({"CODE", "CODE", "", false, false});
    t->setOrder(1);
    EXPECT_EQ(walk(*t), (std::vector<std::string>{"X", "Y", "Z"}));
    t->deleteIndex();
  }
  EXPECT_EQ(qortest::readFile(d / "T.DBF")[28], 0);
  EXPECT_EQ(openX(d / "T")->tagCount(), 0);
}

TEST(Order, IndependentReaderSeesEveryKeyInOrderAfterManyChanges) {
  if (!qortest::haveProgram("perl")) GTEST_SKIP();
  TempDir d;
  Table::create(d / "T", kRows, kTags);
  std::mt19937 rng(7);
  {
    auto t = openX(d / "T");
    for (int i = 0; i < 3000; ++i)
      add(*t, "C" + std::to_string(rng() % 100000),
          static_cast<std::int64_t>(rng() % 200000) - 100000, static_cast<int>(rng() % 3000),
          "n" + std::to_string(rng() % 1000));
    for (int i = 0; i < 1500; ++i) {
      t->go(1 + rng() % 3000);
      if (i % 3 == 0) {
        t->deleteRecord();
      } else {
        t->putString("CODE", "X" + std::to_string(rng() % 100000));
        t->putMoney("AMOUNT", Money::fromCents(static_cast<std::int64_t>(rng() % 200000) - 100000));
      }
    }
  }
  // The expected entries from the records themselves, deleted ones included.
  auto t = openX(d / "T", false);
  t->setShowDeleted(true);
  struct Row {
    std::string code, mixed;
    double amount;
    std::int64_t day;
    std::uint32_t recno;
  };
  std::vector<Row> rows;
  for (t->goTop(); !t->eof(); t->skip()) {
    std::string code = t->getString("CODE");
    rows.push_back({code.substr(0, code.find_last_not_of(' ') + 1),
                    code.substr(0, 4) + t->getString("NAME"), t->getDouble("AMOUNT"),
                    t->getDate("DAY").julian(), t->recno()});
  }
  auto trimmed = [](std::string s) { return s.substr(0, s.find_last_not_of(' ') + 1); };
  auto check = [&](const std::string& tag, const std::string& type, auto key, auto keep) {
    std::vector<Row> want;
    for (const auto& r : rows)
      if (keep(r)) want.push_back(r);
    std::stable_sort(want.begin(), want.end(), [&](const Row& a, const Row& b) {
      return key(a) < key(b) || (!(key(b) < key(a)) && a.recno < b.recno);
    });
    std::istringstream in(perlKeys(d / "T.CDX", tag, type));
    std::string line;
    std::size_t i = 0;
    for (; std::getline(in, line); ++i) {
      ASSERT_LT(i, want.size()) << tag;
      auto bar = line.rfind('|');
      ASSERT_EQ(std::stoul(line.substr(bar + 1)), want[i].recno) << tag << " entry " << i;
      std::string k = line.substr(0, bar);
      if constexpr (std::is_same_v<decltype(key(want[i])), std::string>)
        EXPECT_EQ(trimmed(k), trimmed(key(want[i]))) << tag;
      else
        EXPECT_NEAR(std::stod(k), static_cast<double>(key(want[i])), 1e-9) << tag;
    }
    EXPECT_EQ(i, want.size()) << tag;
  };
  auto all = [](const Row&) { return true; };
  check(
      "CODE", "char", [](const Row& r) { return r.code; }, all);
  check(
      "AMOUNT", "num", [](const Row& r) { return r.amount; }, all);
  check(
      "DAY", "num", [](const Row& r) { return r.day; }, all);
  check(
      "MIXED", "char", [&](const Row& r) { return r.mixed; }, all);
  check(
      "POSITIVE", "char", [](const Row& r) { return r.code; },
      [](const Row& r) { return r.amount > 0; });
  auto tags = qortest::run({"perl", "-MXBase::Index", "-e",
                            "$i=XBase::Index->new($ARGV[0],type=>'C');print join(',',$i->tags)",
                            (d / "T.CDX").string()});
  EXPECT_EQ(tags.output, "AMOUNT,CODE,CODEDESC,DAY,MIXED,POSITIVE");
}

TEST(Order, UniqueTagKeepsTheLowestRecordOfEachKey) {
  TempDir d;
  Table::create(d / "T", kRows, {{"UCODE", "CODE", "", true, false}});
  auto t = openX(d / "T");
  for (const char* c : {"A", "A", "B", "A"}) add(*t, c, 1, 1, "n");
  t->setOrder(1);
  auto recnos = [&] {
    std::vector<std::uint32_t> r;
    for (t->goTop(); !t->eof(); t->skip()) r.push_back(t->recno());
    return r;
  };
  EXPECT_EQ(recnos(), (std::vector<std::uint32_t>{1, 3}));
  // The record that held "A" leaves it: the others with "A" stay out until a rebuild.
  t->go(1);
  t->putString("CODE", "C");
  EXPECT_EQ(recnos(), (std::vector<std::uint32_t>{3, 1}));
  t->go(2);
  t->putString("CODE", "0");
  EXPECT_EQ(recnos(), (std::vector<std::uint32_t>{2, 3, 1}));
  t->reindex();
  EXPECT_EQ(recnos(), (std::vector<std::uint32_t>{2, 4, 3, 1}));
  // A record below the one that holds a key takes the key over, as a rebuild would give it.
  t->go(2);
  t->putString("CODE", "A");
  EXPECT_EQ(recnos(), (std::vector<std::uint32_t>{2, 3, 1}));
}

// A tag whose stored key width differs from what its expression gives here (a CDX written for
// another structure) would be walked in a wrong order: the open refuses it.
TEST(Orders, TagWhoseKeyWidthDiffersFromItsExpressionIsRefused) {
  TempDir dir;
  Table::create(dir / "NARROW.DBF", {{"NAME", 'C', 10, 0}}, {{"NAME", "NAME", "", false, false}});
  Table::create(dir / "WIDE.DBF", {{"NAME", 'C', 12, 0}}, {{"NAME", "NAME", "", false, false}});
  std::filesystem::copy_file(dir / "NARROW.CDX", dir / "WIDE.CDX",
                             std::filesystem::copy_options::overwrite_existing);
  try {
    Table::open(dir / "WIDE.DBF");
    FAIL() << "the tag was accepted";
  } catch (const Error& e) {
    EXPECT_EQ(e.info().genCode, EG_SYNTAX);
    EXPECT_NE(e.info().description.find("Key length 10"), std::string::npos);
  }
  EXPECT_TRUE(Table::open(dir / "NARROW.DBF").table);
}
