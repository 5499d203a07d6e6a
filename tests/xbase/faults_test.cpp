// Faults of the engine against files of other programs and interrupted changes.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <sstream>
#include <stdexcept>

#include "child.h"
#include "support/support.h"
#include "unmapped.h"
#include "xbase/fileio.h"
#include "xbase/table.h"

using namespace xbase;
using qortest::TempDir;

namespace {

const std::filesystem::path kForeign =
    std::filesystem::path(QOR_SOURCE_DIR) / "tests/xbase/fixtures/foreign-cdx";

// A writable copy of the fixture written by another xBase engine (NAME C(10), tag NAME).
std::filesystem::path foreignCopy(const TempDir& dir) {
  for (const char* f : {"R.DBF", "R.CDX"}) {
    std::filesystem::copy_file(kForeign / f, dir / f);
    std::filesystem::permissions(dir / f, std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add);
  }
  return dir / "R.DBF";
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

// The keys of tag NAME as our cursor walks them, each "key recno".
std::vector<std::string> ourKeys(const std::filesystem::path& dbf) {
  auto t = Table::openOrThrow(dbf, {OpenMode::Shared, true, true});
  t->setOrder("NAME");
  t->setShowDeleted(true);
  std::vector<std::string> out;
  for (t->goTop(); !t->eof(); t->skip()) {
    std::string k = t->getString("NAME");
    while (!k.empty() && k.back() == ' ') k.pop_back();
    out.push_back(k + " " + std::to_string(t->recno()));
  }
  return out;
}

// Every reader agrees on n keys in order: ours, the Perl CDX reader and dbfread.
void expectReadersAgree(const std::filesystem::path& dbf, std::size_t n) {
  std::vector<std::string> ours = ourKeys(dbf);
  ASSERT_EQ(ours.size(), n);
  std::vector<std::string> sorted = ours;
  std::stable_sort(sorted.begin(), sorted.end(), [](const std::string& a, const std::string& b) {
    return a.substr(0, a.rfind(' ')) < b.substr(0, b.rfind(' '));
  });
  EXPECT_EQ(ours, sorted);
  if (qortest::haveProgram("index_dump")) {
    auto cdx = dbf;
    cdx.replace_extension(".CDX");
    auto r = qortest::run(
        {"/bin/sh", "-c", "index_dump -type char '" + cdx.string() + "' NAME 2>/dev/null"});
    // The Perl reader leaves the blanks a foreign page shares with the previous key as NULs.
    std::string text = r.output;
    std::replace(text.begin(), text.end(), '\0', ' ');
    EXPECT_EQ(lines(text), ours);
  }
  if (qortest::haveProgram("python3")) {
    auto r = qortest::run({"/usr/bin/python3", "-c",
                           "import sys, dbfread\n"
                           "print(len(list(dbfread.DBF(sys.argv[1], load=True))))",
                           dbf.string()});
    EXPECT_EQ(r.output, std::to_string(n) + "\n");
  }
}

}  // namespace

TEST(Faults, ForeignLeavesTakeAppendsAndKeyChanges) {
  for (OpenMode mode : {OpenMode::Shared, OpenMode::Exclusive}) {
    SCOPED_TRACE(int(mode));
    TempDir dir;
    const auto dbf = foreignCopy(dir);
    expectReadersAgree(dbf, 2000);
    {
      auto t = Table::openOrThrow(dbf, {mode, false, true});
      ASSERT_TRUE(t->append());
      t->putString("NAME", "K0500A");
      t->unlockAll();
    }
    expectReadersAgree(dbf, 2001);
    {
      auto t = Table::openOrThrow(dbf, {mode, false, true});
      t->setOrder("NAME");
      for (const char* key : {"K0250", "K0900  Z", "K0001"}) {
        ASSERT_TRUE(t->seek(key)) << key;
        ASSERT_TRUE(t->lockRecord());
        t->putString("NAME", std::string(key) + "Q");
        t->unlockAll();
        // Walking on after the change crosses the pages it split.
        t->skip();
        ASSERT_FALSE(t->eof()) << key;
      }
    }
    expectReadersAgree(dbf, 2001);
  }
}

TEST(Faults, IndexStaysNearTheSizeOfAFreshReindex) {
  TempDir dir;
  const auto dbf = dir / "M.DBF";
  Table::create(dbf, {{"CODE", 'C', 12, 0}, {"FECHA", 'D', 8, 0}, {"VALOR", 'N', 12, 2}},
                {{"CODE", "CODE", "", false, false},
                 {"FECHA", "FECHA", "", false, false},
                 {"VALOR", "VALOR", "", false, false},
                 {"CF", "CODE+DTOS(FECHA)", "", false, false}});
  std::mt19937 rng(7);
  auto code = [&] { return "C" + std::to_string(rng() % 3000); };
  auto date = [&] { return *Date::fromYmd(2007, 1 + static_cast<int>(rng() % 12), 1); };
  {
    auto t = Table::openOrThrow(dbf, {OpenMode::Shared, false, true});
    for (int i = 0; i < 12000; ++i) {
      if (i > 1000 && rng() % 3 == 0) {
        // A change of keys of an earlier row.
        ASSERT_TRUE(t->go(1 + rng() % t->recordCount()));
        ASSERT_TRUE(t->lockRecord());
        t->putString("CODE", code());
        t->putDate("FECHA", date());
        if (rng() % 4 == 0) t->deleteRecord();
      } else {
        ASSERT_TRUE(t->append());
        t->putString("CODE", code());
        t->putDate("FECHA", date());
        t->putMoney("VALOR", Money::fromCents(static_cast<std::int64_t>(rng() % 1000) * 100));
      }
      t->unlockAll();
    }
  }
  const auto grown = std::filesystem::file_size(dir / "M.CDX");
  // The same rows indexed afresh: a copy of the DBF without its index gets the same tags.
  TempDir other;
  std::string bytes = qortest::readFile(dbf);
  bytes[28] = 0;
  qortest::writeFile(other / "M.DBF", bytes);
  {
    auto t = Table::openOrThrow(other / "M.DBF", {OpenMode::Exclusive, false, true});
    for (const char* tag : {"CODE", "FECHA", "VALOR"}) t->createTag({tag, tag, "", false, false});
    t->createTag({"CF", "CODE+DTOS(FECHA)", "", false, false});
  }
  const auto fresh = std::filesystem::file_size(other / "M.CDX");
  std::printf("CDX after changes %ju bytes, after reindex %ju bytes\n", std::uintmax_t(grown),
              std::uintmax_t(fresh));
  EXPECT_LE(static_cast<double>(grown), 1.3 * static_cast<double>(fresh));
}

namespace {

// The (CODE, recno) pairs of the records and of tag CODE: equal when DBF and CDX agree.
std::pair<std::multiset<std::string>, std::multiset<std::string>> recordsAndKeys(
    const std::filesystem::path& dbf) {
  auto t = Table::openOrThrow(dbf, {OpenMode::Shared, true, true});
  t->setShowDeleted(true);
  std::multiset<std::string> records, keys;
  for (t->goTop(); !t->eof(); t->skip())
    records.insert(t->getString("CODE") + "#" + std::to_string(t->recno()));
  t->setOrder("CODE");
  for (t->goTop(); !t->eof(); t->skip())
    keys.insert(t->getString("CODE") + "#" + std::to_string(t->recno()));
  return {records, keys};
}

std::filesystem::path codeTable(const TempDir& dir) {
  const auto dbf = dir / "T.DBF";
  Table::create(dbf, {{"CODE", 'C', 8, 0}, {"NOTE", 'M', 10, 0}},
                {{"CODE", "CODE", "", false, false}});
  auto t = Table::openOrThrow(dbf, {OpenMode::Shared, false, true});
  for (int i = 1; i <= 300; ++i) {
    EXPECT_TRUE(t->append());
    t->putString("CODE", "A" + std::to_string(i * 7 % 300));
    t->unlockAll();
  }
  return dbf;
}

// Makes the next write of an index file fail once, by `fail`.
void failNextIndexWrite(std::function<void()> fail) {
  io::setWriteHook([fail](const std::filesystem::path& f, std::uint64_t, std::size_t) {
    if (f.extension() != ".CDX") return;
    io::setWriteHook(nullptr);
    fail();
  });
}

}  // namespace

TEST(Faults, AFailedSingleChangeLeavesTheTablesAsTheyWere) {
  TempDir dir;
  const auto dbf = codeTable(dir);
  const auto before = recordsAndKeys(dbf);
  ASSERT_EQ(before.first, before.second);
  auto t = Table::openOrThrow(dbf, {OpenMode::Shared, false, true});
  struct Case {
    const char* what;
    std::function<void()> change;
  } cases[] = {
      // The row goes out with its keys when the record is left.
      {"append",
       [&] {
         ASSERT_TRUE(t->append());
         t->unlockAll();
       }},
      {"append and values",
       [&] {
         ASSERT_TRUE(t->append());
         io::setWriteHook(nullptr);
         t->putString("CODE", "NEW");
         t->putMemo("NOTE", "text");
         failNextIndexWrite([] { throw std::runtime_error("disk full"); });
         t->flush();
       }},
      {"key change",
       [&] {
         ASSERT_TRUE(t->go(17));
         ASSERT_TRUE(t->lockRecord());
         t->putString("CODE", "CHANGED");
         t->flush();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    failNextIndexWrite([] { throw std::runtime_error("disk full"); });
    EXPECT_ANY_THROW(c.change());
    io::setWriteHook(nullptr);
    t->unlockAll();
    EXPECT_EQ(t->recordCount(), 300u);
    EXPECT_EQ(recordsAndKeys(dbf), before);
  }
  // Without a failure the same changes go through whole.
  ASSERT_TRUE(t->go(17));
  ASSERT_TRUE(t->lockRecord());
  t->putString("CODE", "CHANGED");
  ASSERT_TRUE(t->append());
  t->putString("CODE", "NEW");
  t->unlockAll();
  auto after = recordsAndKeys(dbf);
  EXPECT_EQ(after.first, after.second);
  EXPECT_EQ(after.first.count("CHANGED #17"), 1u);
  EXPECT_EQ(after.first.count("NEW     #301"), 1u);
}

// An append alone is one write set with the values written after it: when they cannot go in,
// the row goes too, and the next append takes its number.
TEST(Faults, AnAppendWhoseValuesFailLeavesNoRow) {
  TempDir dir;
  const auto dbf = codeTable(dir);
  const auto before = recordsAndKeys(dbf);
  auto t = Table::openOrThrow(dbf, {OpenMode::Shared, false, true});
  ASSERT_TRUE(t->append());
  t->putString("CODE", "LOST");
  failNextIndexWrite([] { throw std::runtime_error("disk full"); });
  EXPECT_ANY_THROW(t->flush());
  t->unlockAll();
  EXPECT_EQ(t->recordCount(), 300u);
  EXPECT_EQ(recordsAndKeys(dbf), before);
  ASSERT_TRUE(t->append());
  EXPECT_EQ(t->recno(), 301u);
  t->putString("CODE", "NEW");
  t->unlockAll();
  auto after = recordsAndKeys(dbf);
  EXPECT_EQ(after.first, after.second);
  EXPECT_EQ(after.first.count("NEW     #301"), 1u);
  EXPECT_EQ(after.first.size(), 301u);
}

// An append after another station's: the header and end mark it left are the before-images
// (read through the mapping where there is one). A failure at the row's write, after the header
// was stored, puts them back as that station wrote them, mapped or not.
TEST(Faults, AnAppendFailingAfterAnotherStationsLeavesItsHeaderAndEndMark) {
  for (const bool mapped : {true, false}) {
    SCOPED_TRACE(mapped ? "mapped" : "network folder");
    xbasetest::Unmapped unmapped(!mapped);
    TempDir dir;
    const auto dbf = codeTable(dir);
    auto t = Table::openOrThrow(dbf, {OpenMode::Shared, false, true});
    auto u = Table::openOrThrow(dbf, {OpenMode::Shared, false, true});
    ASSERT_TRUE(u->append());
    u->putString("CODE", "OTHER");
    u->unlockAll();
    auto bytes = [&] {
      std::ifstream in(dbf, std::ios::binary);
      return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string was = bytes();
    const auto before = recordsAndKeys(dbf);
    ASSERT_TRUE(t->append());
    t->putString("CODE", "LOST");
    const auto rowAndMark = static_cast<std::size_t>(t->recordLength() + 1);
    io::setWriteHook([&](const std::filesystem::path& f, std::uint64_t, std::size_t n) {
      if (f == dbf && n == rowAndMark) throw std::runtime_error("disk full");
    });
    EXPECT_ANY_THROW(t->flush());
    io::setWriteHook(nullptr);
    t->unlockAll();
    EXPECT_TRUE(bytes() == was) << "the table is byte for byte as the other station left it";
    EXPECT_EQ(recordsAndKeys(dbf), before);
  }
}

// The index pages a station keeps serve as the before-images of its next change only while no
// other station wrote the index since: undoing a killed change keeps the other station's keys.
TEST(Faults, UndoingAChangeKeepsWhatAnotherStationWroteSince) {
  TempDir dir;
  const auto dbf = codeTable(dir);
  EXPECT_EQ(xbasetest::inChild([&] {
              auto t = Table::openOrThrow(dbf, {OpenMode::Shared, false, true});
              if (!t->go(17) || !t->lockRecord()) return 1;  // "A119", its leaf kept
              t->putString("CODE", "A119X");
              t->unlockAll();
              if (xbasetest::inChild([&] {
                    auto u = Table::openOrThrow(dbf, {OpenMode::Shared, false, true});
                    if (!u->go(18) || !u->lockRecord()) return 1;
                    u->putString("CODE", "A119Y");
                    if (!u->append()) return 2;
                    u->putString("CODE", "A119Z");
                    u->unlockAll();
                    return 0;
                  }) != 0)
                return 2;
              if (!t->go(17) || !t->lockRecord()) return 3;
              t->putString("CODE", "A119W");
              // Killed with the change written, before its commit.
              io::setWriteHook([](const std::filesystem::path& f, std::uint64_t, std::size_t) {
                if (f.extension() == ".JRN") ::raise(SIGKILL);
              });
              t->flush();
              return 4;
            }),
            200 + SIGKILL);
  const auto after = recordsAndKeys(dbf);
  EXPECT_EQ(after.first, after.second);
  EXPECT_EQ(after.first.size(), 301u);
  for (const char* k : {"A119X   #17", "A119Y   #18", "A119Z   #301"})
    EXPECT_EQ(after.first.count(k), 1u) << k;
}

// A commit whose journal cannot be marked idle reports the failure and leaves the journal to be
// undone: the station's own next change of the table undoes it first, and survives.
TEST(Faults, ACommitThatCannotMarkItsJournalIsUndoneBeforeTheNextChange) {
  TempDir dir;
  const auto dbf = codeTable(dir);
  const auto before = recordsAndKeys(dbf);
  auto t = Table::openOrThrow(dbf, {OpenMode::Shared, false, true});
  ASSERT_TRUE(t->go(17));
  ASSERT_TRUE(t->lockRecord());
  t->putString("CODE", "A119X");
  io::setWriteHook([](const std::filesystem::path& f, std::uint64_t, std::size_t) {
    if (f.extension() == ".JRN") throw std::runtime_error("disk full");
  });
  EXPECT_ANY_THROW(t->flush());
  io::setWriteHook(nullptr);
  t->unlockAll();
  ASSERT_TRUE(t->go(18));
  ASSERT_TRUE(t->lockRecord());
  t->putString("CODE", "NEXT");
  t->unlockAll();
  t.reset();
  auto after = recordsAndKeys(dbf);
  EXPECT_EQ(after.first, after.second);
  EXPECT_EQ(after.first.count("A119X   #17"), 0u);
  EXPECT_EQ(after.first.count("A119    #17"), 1u);
  EXPECT_EQ(after.first.count("NEXT    #18"), 1u);
  EXPECT_EQ(after.first.size(), before.first.size());
}

TEST(Faults, AProgramKilledInASingleChangeLeavesNoTornIndex) {
  TempDir dir;
  const auto dbf = codeTable(dir);
  const auto before = recordsAndKeys(dbf);
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    const int rc = xbasetest::inChild([&] {
      auto t = Table::openOrThrow(dbf, {OpenMode::Shared, false, true});
      failNextIndexWrite([] { ::raise(SIGKILL); });
      if (k == 0) {
        if (!t->append()) return 1;
      } else if (k == 2) {
        // Killed with the appended row and its values still in the record buffer.
        if (!t->append()) return 1;
        t->putString("CODE", "KILLED");
        ::raise(SIGKILL);
      } else {
        if (!t->go(40) || !t->lockRecord()) return 1;
        t->putString("CODE", "KILLED");
        t->flush();
      }
      return 0;
    });
    EXPECT_EQ(rc, 200 + SIGKILL);
    // The next station to open the table puts it back.
    EXPECT_EQ(recordsAndKeys(dbf), before);
    auto t = Table::openOrThrow(dbf, {OpenMode::Shared, false, true});
    EXPECT_EQ(t->recordCount(), 300u);
  }
}
