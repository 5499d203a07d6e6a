// Write sets: all locks or none, rollback, commit, and recovery after a killed process.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <stdexcept>
#include <vector>

#include "child.h"
#include "support/support.h"
#include "unmapped.h"
#include "xbase/fileio.h"
#include "xbase/table.h"
#include "xbase/writeset_journal.h"

using namespace xbase;
using qortest::TempDir;
using xbasetest::inChild;
using xbasetest::Unmapped;

namespace {

const Structure kRows = {{"CODE", 'C', 10, 0}, {"AMOUNT", 'N', 15, 2}};
const std::vector<TagDef> kTags = {{"CODE", "CODE", "", false, false},
                                   {"AMOUNT", "AMOUNT", "", false, false}};

struct Books {
  TempDir dir;
  Books() {
    for (const char* n : {"A", "B", "C"}) {
      Table::create(dir / n, kRows, kTags);
      auto t = Table::openOrThrow(dir / n, {OpenMode::Exclusive});
      for (int i = 1; i <= 50; ++i) {
        t->append();
        t->putString("CODE", std::string(n) + std::to_string(i));
        t->putMoney("AMOUNT", Money::fromUnits(i));
      }
    }
  }
  std::filesystem::path operator/(const std::string& n) const { return dir / n; }
  std::unique_ptr<Table> open(const std::string& n) const { return Table::openOrThrow(dir / n); }

  // The rows as made, the indexes whole, and nothing left to restore (a station keeps its
  // journal, idle, and the links next to the tables between write sets).
  void expectUntouched() const {
    for (const char* n : {"A", "B", "C"}) {
      auto t = open(n);
      EXPECT_EQ(t->recordCount(), 50u) << n;
      for (int tag = 1; tag <= 2; ++tag) {
        t->setOrder(tag);
        EXPECT_EQ(t->keyCount(), 50u) << n << tag;
      }
      t->setOrder(1);
      for (int i = 1; i <= 50; ++i) {
        ASSERT_TRUE(t->seek(std::string(n) + std::to_string(i))) << n << i;
        EXPECT_EQ(t->recno(), std::uint32_t(i));
        EXPECT_EQ(t->getMoney("AMOUNT"), Money::fromUnits(i));
      }
      EXPECT_FALSE(t->seek("NEW"));
      t->setOrder(2);
      EXPECT_FALSE(t->seek(Money::fromUnits(999)));
    }
    EXPECT_EQ(journalFiles(true), std::vector<std::filesystem::path>());
  }
  // The journal and link files; with `held`, only the journals that hold something to undo.
  std::vector<std::filesystem::path> journalFiles(bool held = false) const {
    std::vector<std::filesystem::path> found;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
      std::string ext = e.path().extension().string();
      if (held ? ext == ".JRN" && journal::holdsChanges(e.path()) : ext == ".JRN" || ext == ".JRL")
        found.push_back(e.path());
    }
    return found;
  }
};

// Row 3 of `a` set to 999 in a write set journaled in `folder`, and the process killed before
// the commit.
int killedChangingRow3(Table& a, const std::filesystem::path& folder) {
  WriteSet ws(folder);
  if (!ws.lock(a, 3)) return 3;
  ws.begin();
  a.go(3);
  a.putMoney("AMOUNT", Money::fromUnits(999));
  a.flush();
  ::raise(SIGKILL);
  return 0;
}

// The posting of one voucher line: change A's row 3 and B's row 7, add a row to C; stop after
// `steps` steps (a kill there when `kill`). `together`: A's rows 3 and 4 and B's row 7 are
// locked and read at once, so that the journal's first write holds all their before-images,
// A's row 4 changing too.
int post(const Books& b, int steps, bool kill, bool commit, bool together = false) {
  auto a = b.open("A"), bb = b.open("B"), c = b.open("C");
  WriteSet ws(b.dir.path());
  const bool locked =
      together ? ws.lock(*a, {4, 3}) && ws.lock(*bb, {7}) : ws.lock(*a, 3) && ws.lock(*bb, 7);
  if (!locked || !ws.reserveAppend(*c)) return 1;
  ws.begin();
  std::function<void()> work[] = {
      [&] {
        a->go(3);
        a->putString("CODE", "NEW");
        a->putMoney("AMOUNT", Money::fromUnits(999));
        if (together) {
          a->go(4);
          a->putMoney("AMOUNT", Money::fromUnits(999));
        }
        a->flush();
      },
      [&] {
        bb->go(7);
        bb->putMoney("AMOUNT", Money::fromUnits(999));
        bb->deleteRecord();
        bb->flush();
      },
      [&] {
        ws.append(*c);
        c->putString("CODE", "NEW");
        c->flush();
      },
      [&] {
        for (int i = 0; i < 40; ++i) {
          ws.append(*c);
          c->putMoney("AMOUNT", Money::fromUnits(999));
        }
        c->flush();
      },
      [&] { ws.commit(); },
  };
  for (int s = 0; s < steps; ++s) {
    if (s == 4 && !commit) break;
    work[s]();
  }
  if (kill) ::raise(SIGKILL);
  return 0;
}

bool localDisk(const std::filesystem::path& dir) {
  struct statfs fs {};
  return ::statfs(dir.c_str(), &fs) == 0 && io::mappingCoherent(fs.f_type, true);
}

std::uint64_t calls(io::Sys kind) {
  return io::sysCalls[static_cast<int>(kind)].load();
}

}  // namespace

TEST(WriteSet, TakesEveryLockOrNone) {
  Books b;
  auto a = b.open("A"), bb = b.open("B");
  ASSERT_TRUE(bb->lockRecord(7));  // another station's lock, seen through its own handle
  EXPECT_EQ(inChild([&] {
              auto a2 = b.open("A"), b2 = b.open("B");
              WriteSet ws(b.dir.path());
              bool got = ws.lock(*a2, 3) && ws.lock(*b2, 7);
              return (got ? 1 : 0) | (a2->isLocked(3) ? 2 : 0);
            }),
            0);
  bb->unlockAll();
  EXPECT_TRUE(a->lockRecord(3));  // nothing left behind by the failed set
}

TEST(WriteSet, DestroyingAnUnfinishedSetRestoresEverything) {
  for (bool together : {false, true}) {
    Books b;
    EXPECT_EQ(post(b, 4, false, false, together), 0);
    b.expectUntouched();
  }
}

TEST(WriteSet, CommitKeepsTheChangesAndDropsTheJournal) {
  Books b;
  EXPECT_EQ(post(b, 5, false, true), 0);
  auto a = b.open("A"), c = b.open("C");
  a->setOrder(1);
  EXPECT_TRUE(a->seek("NEW"));
  EXPECT_EQ(a->recno(), 3u);
  EXPECT_EQ(c->recordCount(), 91u);
  c->setOrder(2);
  EXPECT_TRUE(c->seek(Money::fromUnits(999)));
  auto bb = b.open("B");
  bb->go(7);
  EXPECT_TRUE(bb->isDeleted());
  EXPECT_EQ(b.journalFiles(true), std::vector<std::filesystem::path>());
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(b.dir.path()), {}),
            6 + static_cast<long>(b.journalFiles().size()));
}

TEST(WriteSet, AKilledPostingIsUndoneAtTheNextOpen) {
  for (bool network : {false, true})
    for (bool together : {false, true})
      for (int steps = 0; steps <= 4; ++steps) {
        SCOPED_TRACE(testing::Message() << "steps " << steps << (together ? ", together" : "")
                                        << (network ? ", network folder" : ""));
        Books b;
        Unmapped unmapped(network);
        EXPECT_EQ(inChild([&] { return post(b, steps, true, false, together); }), 200 + SIGKILL);
        b.expectUntouched();
      }
}

TEST(WriteSet, AKilledPostingIsUndoneByTheNextWriteSetOfTheFolder) {
  Books b;
  auto a = b.open("A");  // open before the posting: it does not pass through open again
  EXPECT_EQ(inChild([&] { return post(b, 4, true, false); }), 200 + SIGKILL);
  {
    WriteSet ws(b.dir.path());
    ws.begin();
    ws.commit();
  }
  a->go(3);
  EXPECT_EQ(a->getMoney("AMOUNT"), Money::fromUnits(3));
  a->setOrder(1);
  EXPECT_FALSE(a->seek("NEW"));
  a.reset();
  b.expectUntouched();
}

// A station reuses its journal from line to line: a kill undoes only the line in progress.
TEST(WriteSet, AKillAfterCommittedSetsUndoesOnlyTheUnfinishedOne) {
  Books b;
  EXPECT_EQ(inChild([&] {
              auto a = b.open("A"), c = b.open("C");
              for (std::uint32_t r = 1; r <= 3; ++r) {
                WriteSet ws(b.dir.path());
                if (!ws.lock(*a, r) || !ws.reserveAppend(*c)) return 1;
                ws.begin();
                a->go(r);
                a->putMoney("AMOUNT", Money::fromUnits(100 + r));
                if (r == 2) {
                  if (!ws.append(*c)) return 2;
                  c->putString("CODE", "KEPT");
                }
                ws.commit();
              }
              WriteSet ws(b.dir.path());
              if (!ws.lock(*a, 10) || !ws.reserveAppend(*c)) return 3;
              ws.begin();
              a->go(10);
              a->putMoney("AMOUNT", Money::fromUnits(999));
              if (!ws.append(*c)) return 4;
              c->putString("CODE", "LOST");
              a->flush();
              c->flush();
              ::raise(SIGKILL);
              return 0;
            }),
            200 + SIGKILL);
  EXPECT_FALSE(b.journalFiles(true).empty());  // the kill landed inside the last set
  auto a = b.open("A"), c = b.open("C");
  for (std::uint32_t r = 1; r <= 10; ++r) {
    a->go(r);
    EXPECT_EQ(a->getMoney("AMOUNT"), Money::fromUnits(r <= 3 ? 100 + r : r)) << r;
  }
  EXPECT_EQ(c->recordCount(), 51u);
  c->setOrder(1);
  EXPECT_TRUE(c->seek("KEPT"));
  EXPECT_FALSE(c->seek("LOST"));
  EXPECT_EQ(c->keyCount(), 51u);
  EXPECT_EQ(b.journalFiles(true), std::vector<std::filesystem::path>());
}

// A station locks several rows of the tables a dead posting touched, none of them current: the
// posting is undone before the first of them is read or written, whichever it is.
TEST(WriteSet, AKilledPostingIsUndoneBeforeTheRowsLockedAfterItAreRead) {
  for (bool writeFirst : {false, true}) {
    SCOPED_TRACE(writeFirst);
    Books b;
    auto a = b.open("A"), bb = b.open("B");
    EXPECT_EQ(inChild([&] { return post(b, 4, true, false); }), 200 + SIGKILL);
    a->go(1);
    bb->go(1);
    WriteSet ws(b.dir.path());
    ASSERT_TRUE(ws.lock(*a, 5, std::chrono::milliseconds(100)));
    ASSERT_TRUE(ws.lock(*a, 3, std::chrono::milliseconds(100)));
    ASSERT_TRUE(ws.lock(*bb, 7));
    if (writeFirst) {
      ws.begin();
      bb->go(7);
      bb->putMoney("AMOUNT", Money::fromUnits(70));
      ws.commit();
    }
    a->go(3);
    EXPECT_EQ(a->getString("CODE").substr(0, 2), "A3");
    EXPECT_EQ(a->getMoney("AMOUNT"), Money::fromUnits(3));
    bb->go(7);
    EXPECT_EQ(bb->isDeleted(), false);
    EXPECT_EQ(bb->getMoney("AMOUNT"), Money::fromUnits(writeFirst ? 70 : 7));
  }
}

TEST(WriteSet, AKilledPostingIsUndoneBeforeAnotherStationWrites) {
  Books b;
  auto a = b.open("A"), c = b.open("C");  // open before: the next open is not what recovers
  EXPECT_EQ(inChild([&] { return post(b, 4, true, false); }), 200 + SIGKILL);
  // The dead posting's locks are free now; taking one undoes the posting first, so that this
  // station's own change survives.
  a->go(3);
  EXPECT_EQ(a->getMoney("AMOUNT"), Money::fromUnits(999));  // the dead posting's half
  ASSERT_TRUE(a->lockRecord(3));
  EXPECT_EQ(a->getMoney("AMOUNT"), Money::fromUnits(3));
  a->putString("CODE", "A3");
  a->flush();
  ASSERT_TRUE(c->append());  // after the restored end of C, not beyond the dead rows
  EXPECT_EQ(c->recno(), 51u);
  c->putString("CODE", "C51");
  a.reset();
  c.reset();
  auto again = b.open("C");
  again->setOrder(1);
  EXPECT_TRUE(again->seek("C51"));
  EXPECT_EQ(again->keyCount(), 51u);
  EXPECT_FALSE(again->seek("NEW"));
}

// The link of a table in a deep folder is longer than the first look at it reads: a set
// killed there is undone all the same by a station that has the table open.
TEST(WriteSet, AKilledSetInADeepFolderIsUndone) {
  for (const int depth : {0, 1, 4}) {
    SCOPED_TRACE(depth);
    TempDir d;
    std::filesystem::path folder = d.path();
    for (int i = 0; i < depth; ++i) folder /= std::string(150, char('a' + i));
    std::filesystem::create_directories(folder);
    Table::create(folder / "A", kRows, kTags);
    {
      auto t = Table::openOrThrow(folder / "A", {OpenMode::Exclusive});
      for (int i = 1; i <= 5; ++i) {
        t->append();
        t->putMoney("AMOUNT", Money::fromUnits(i));
      }
    }
    auto a = Table::openOrThrow(folder / "A");  // open before: the open is not what recovers
    EXPECT_EQ(
        inChild([&] { return killedChangingRow3(*Table::openOrThrow(folder / "A"), folder); }),
        200 + SIGKILL);
    const std::uintmax_t link = std::filesystem::file_size(journal::linkOf(folder / "A.DBF"));
    EXPECT_GT(link, depth == 0 ? 0u : depth == 1 ? 128u : 512u);
    ASSERT_TRUE(a->go(3));
    ASSERT_TRUE(a->lockRecord(3));
    EXPECT_EQ(a->getMoney("AMOUNT"), Money::fromUnits(3));
    a->unlockAll();
  }
}

namespace {

constexpr std::uint32_t kRowLength = 26;  // the deleted flag, CODE and AMOUNT

std::string readFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}
void writeFile(const std::filesystem::path& p, const std::string& s) {
  std::ofstream(p, std::ios::binary | std::ios::trunc) << s;
}
template <class T>
void put(std::string& s, T v) {
  s.append(reinterpret_cast<const char*>(&v), sizeof v);
}
template <class T>
T get(const std::string& s, std::size_t at) {
  T v;
  std::memcpy(&v, s.data() + at, sizeof v);
  return v;
}

// Journal records: table 0 is the DBF (of `size` bytes, no index) and `bytes` stood at `at`.
std::string tableAndRange(const std::filesystem::path& dbf, std::uint64_t size, std::uint64_t at,
                          const std::string& bytes) {
  std::string r = "T";
  put<std::uint32_t>(r, 0);
  put<std::uint64_t>(r, size);
  put<std::uint64_t>(r, 0);
  put<std::uint16_t>(r, static_cast<std::uint16_t>(dbf.string().size()));
  r += dbf.string();
  put<std::uint16_t>(r, 0);
  r += 'D';
  put<std::uint32_t>(r, 0);
  put<std::uint64_t>(r, at);
  put<std::uint32_t>(r, static_cast<std::uint32_t>(bytes.size()));
  return r + bytes;
}

}  // namespace

// A station killed between write sets leaves its journal idle: its committed change stays.
TEST(WriteSet, AKillAfterTheCommitKeepsTheChange) {
  Books b;
  EXPECT_EQ(inChild([&] { return post(b, 5, true, true); }), 200 + SIGKILL);
  EXPECT_EQ(b.journalFiles(true), std::vector<std::filesystem::path>());
  auto a = b.open("A"), c = b.open("C");
  a->setOrder(1);
  EXPECT_TRUE(a->seek("NEW"));
  EXPECT_EQ(c->recordCount(), 91u);
  c->setOrder(1);
  EXPECT_EQ(c->keyCount(), 91u);
}

// A journal reused after a longer set holds that set's chunks past its own: they, and a chunk
// torn by the kill, are not undone.
TEST(WriteSet, OnlyTheKilledSetsWholeChunksAreUndone) {
  Books b;
  EXPECT_EQ(inChild([&] {
              auto a = b.open("A"), c = b.open("C");
              {
                WriteSet ws(b.dir.path());
                if (!ws.reserveAppend(*c)) return 1;
                ws.begin();
                for (int i = 0; i < 40; ++i) {
                  if (!ws.append(*c)) return 2;
                  c->putString("CODE", "LONG" + std::to_string(i));
                }
                c->flush();
                ws.commit();
              }
              return killedChangingRow3(*a, b.dir.path());
            }),
            200 + SIGKILL);
  auto held = b.journalFiles(true);
  ASSERT_EQ(held.size(), 1u);
  // After the last whole chunk of the killed set, a torn one: its checksum does not match.
  // Applied, it would put "TORN" over row 5 of A.
  std::string j = readFile(held[0]);
  const auto gen = get<std::uint64_t>(j, 16);
  std::size_t end = 24;
  while (end + 21 <= j.size() && j[end] == 'C' && get<std::uint64_t>(j, end + 1) == gen)
    end += 21 + get<std::uint32_t>(j, end + 9);
  // The longer set's bytes follow, then the zeros of the room reserved ahead on a local disk.
  ASSERT_NE(j.find_first_not_of('\0', end), std::string::npos);
  std::string rec = "D";
  put<std::uint32_t>(rec, 0);
  put<std::uint64_t>(rec, 0);  // offset: filled below
  put<std::uint32_t>(rec, 4);
  rec += "TORN";
  const std::uint64_t row5 = std::filesystem::file_size(b / "A.DBF") - 1 - 46u * kRowLength;
  std::memcpy(rec.data() + 5, &row5, 8);
  std::string torn = "C";
  put<std::uint64_t>(torn, gen);
  put<std::uint32_t>(torn, static_cast<std::uint32_t>(rec.size()));
  put<std::uint64_t>(torn, 12345);
  torn += rec;
  j.replace(end, torn.size(), torn);
  writeFile(held[0], j);
  auto a = b.open("A"), c = b.open("C");
  a->go(3);
  EXPECT_EQ(a->getMoney("AMOUNT"), Money::fromUnits(3));
  a->go(5);
  EXPECT_EQ(a->getString("CODE"), "A5        ");
  EXPECT_EQ(c->recordCount(), 90u);
  c->setOrder(1);
  EXPECT_TRUE(c->seek("LONG39"));
  EXPECT_EQ(c->keyCount(), 90u);
  EXPECT_EQ(b.journalFiles(true), std::vector<std::filesystem::path>());
}

// A journal of the earlier layout (records straight after the magic, the link naming it by
// path alone), left by a station of an older build, is undone as well: by the next open, or
// by a station that has the table open already (its link file mapped, then cut short and
// rewritten by the older build).
TEST(WriteSet, AnOrphanOfTheEarlierLayoutIsUndone) {
  for (bool open : {false, true}) {
    SCOPED_TRACE(open ? "open already" : "opened after");
    Books b;
    const std::filesystem::path dbf = std::filesystem::absolute(b / "A.DBF");
    const std::filesystem::path jrn = std::filesystem::absolute(b.dir.path() / "WS1_0.JRN");
    std::unique_ptr<Table> a;
    if (open) {
      a = b.open("A");
      WriteSet ws(b.dir.path());  // writes the link, changes nothing
      ASSERT_TRUE(ws.lock(*a, 5));
      ws.begin();
      ws.commit();
    }
    const std::string before = readFile(dbf);
    const std::uint64_t row1 = before.size() - 1 - 50u * kRowLength;
    // What the dead station wrote after journaling it.
    std::string after = before;
    after.replace(row1 + 1, 4, "ZZZZ");
    writeFile(dbf, after);
    writeFile(jrn, "QORWSJ1\n" +
                       tableAndRange(dbf, before.size(), row1, before.substr(row1, kRowLength)));
    writeFile(journal::linkOf(dbf), jrn.string());
    if (open) {
      ASSERT_TRUE(a->go(5));
      ASSERT_TRUE(a->lockRecord(5));
      a->unlockAll();
    } else {
      a = b.open("A");
    }
    EXPECT_EQ(readFile(dbf), before);
    EXPECT_FALSE(std::filesystem::exists(jrn));
    a->setOrder(1);
    EXPECT_TRUE(a->seek("A1"));
  }
}

// An orphan of this build's layout and of the one before (whose chunks have another
// checksum) is undone; a chunk whose checksum is not its layout's is torn and not applied.
TEST(WriteSet, AnOrphanOfEitherChunkedLayoutIsUndoneByItsOwnChecksum) {
  struct Case {
    int header, sealed;
    bool undone;
  };
  for (const Case c : {Case{2, 2, true}, Case{3, 3, true}, Case{2, 3, false}, Case{3, 2, false}}) {
    SCOPED_TRACE("layout " + std::to_string(c.header) + ", sealed as " + std::to_string(c.sealed));
    Books b;
    const std::filesystem::path dbf = std::filesystem::absolute(b / "A.DBF");
    const std::filesystem::path jrn = std::filesystem::absolute(b.dir.path() / "WS1_0.JRN");
    const std::string before = readFile(dbf);
    const std::uint64_t row1 = before.size() - 1 - 50u * kRowLength;
    std::string after = before;
    after.replace(row1 + 1, 4, "ZZZZ");
    writeFile(dbf, after);
    const std::string rec =
        tableAndRange(dbf, before.size(), row1, before.substr(row1, kRowLength));
    const std::uint64_t id = 0x1234567890ABCDEFull, gen = 7;
    std::string j(journal::kHeaderSize + journal::kChunkHeaderSize, '\0');
    j += rec;
    journal::putHeader(j.data(), id, gen, c.header);
    journal::sealChunk(j.data() + journal::kHeaderSize, rec.size(), gen, c.sealed);
    writeFile(jrn, j);
    writeFile(journal::linkOf(dbf), journal::linkText(jrn, id));
    auto a = b.open("A");
    EXPECT_EQ(readFile(dbf), c.undone ? before : after);
    EXPECT_FALSE(std::filesystem::exists(jrn));  // restored, or nothing whole to restore
  }
}

// A write set that promises to keep a table's keys leaves its index to other stations, is
// undone whole when killed or dropped, and refuses a key change or an append.
TEST(WriteSet, ATableWhoseKeysAreKeptLeavesItsIndexAlone) {
  TempDir d;
  const Structure fields = {{"CODE", 'C', 10, 0}, {"NOTE", 'C', 10, 0}};
  Table::create(d / "K", fields, {{"CODE", "CODE", "", false, false}});
  {
    auto k = Table::openOrThrow(d / "K", {OpenMode::Exclusive});
    for (int i = 1; i <= 5; ++i) {
      k->append();
      k->putString("CODE", "K" + std::to_string(i));
      k->putString("NOTE", "N" + std::to_string(i));
    }
  }
  auto expectAsMade = [&] {
    auto k = Table::openOrThrow(d / "K");
    k->setOrder(1);
    EXPECT_EQ(k->keyCount(), 5u);
    for (int i = 1; i <= 5; ++i) {
      ASSERT_TRUE(k->seek("K" + std::to_string(i))) << i;
      EXPECT_EQ(k->getString("NOTE").substr(0, 2), "N" + std::to_string(i));
    }
  };
  // Steps: 1 notes changed, 2 a key changed and a row appended (refused); a kill after `kill`
  // steps.
  auto change = [&](int kill) {
    auto k = Table::openOrThrow(d / "K");
    WriteSet ws(d.path());
    if (!ws.lock(*k, {2, 3})) return 1;
    ws.keepKeys(*k);
    ws.begin();
    // Another station reads the index meanwhile (an index lock held would keep it out).
    if (inChild([&] {
          auto o = Table::openOrThrow(d / "K");
          o->setOrder(1);
          return o->seek("K5") && o->keyCount() == 5 ? 0 : 1;
        }) != 0)
      return 2;
    k->go(2);
    k->putString("NOTE", "CHANGED");
    k->go(3);
    k->putString("NOTE", "CHANGED");
    k->flush();
    if (kill == 1) ::raise(SIGKILL);
    k->putString("CODE", "NEWKEY");
    try {
      k->flush();
      return 3;
    } catch (const Error&) {
    }
    try {
      ws.append(*k);
      return 4;
    } catch (const Error&) {
    }
    return 0;
  };
  EXPECT_EQ(change(0), 0);  // dropped unfinished: undone
  expectAsMade();
  EXPECT_EQ(inChild([&] { return change(1); }), 200 + SIGKILL);
  expectAsMade();
}

// Rows written at commit: this station sees them at once, another only once committed; a
// write that fails at the commit leaves every table as it was.
TEST(WriteSet, RowsWrittenAtCommitAreSeenElsewhereOnlyOnceCommitted) {
  TempDir d;
  const Structure fields = {{"CODE", 'C', 10, 0}, {"NOTE", 'C', 10, 0}};
  for (const char* n : {"P", "Q"}) {
    Table::create(d / n, fields, {{"CODE", "CODE", "", false, false}});
    auto t = Table::openOrThrow(d / n, {OpenMode::Exclusive});
    for (int i = 1; i <= 9; ++i) {
      t->append();
      t->putString("CODE", n + std::to_string(i));
      t->putString("NOTE", "N" + std::to_string(i));
    }
  }
  auto noteElsewhere = [&](const char* n, std::uint32_t r) {
    return inChild([&] {
      auto o = Table::openOrThrow(d / n);
      o->go(r);
      const std::string note = o->getString("NOTE");
      return note.substr(0, 1) == "N" ? 0 : std::stoi(note);
    });
  };
  for (bool fail : {true, false}) {
    SCOPED_TRACE(fail ? "a failed write" : "committed");
    auto p = Table::openOrThrow(d / "P"), q = Table::openOrThrow(d / "Q");
    WriteSet ws(d.path());
    ASSERT_TRUE(ws.lock(*p, {3, 4, 5}) && ws.lock(*q, {7}) && ws.reserveAppend(*q));
    ws.begin();
    for (std::uint32_t r : {3u, 5u, 4u}) {
      p->go(r);
      p->putString("NOTE", std::to_string(100 + r));
    }
    q->go(7);
    q->putString("NOTE", "107");
    ASSERT_TRUE(ws.append(*q));
    q->putString("CODE", "NEW");
    p->go(4);
    EXPECT_EQ(p->getString("NOTE").substr(0, 3), "104");
    p->go(1);
    EXPECT_EQ(noteElsewhere("P", 4), 0);
    EXPECT_EQ(noteElsewhere("Q", 7), 0);
    if (fail) {
      // The write of Q's row 7 (a whole record; the new row goes with its end mark).
      io::setWriteHook([](const std::filesystem::path& f, std::uint64_t, std::size_t n) {
        if (f.filename() == "Q.DBF" && n == 21) throw std::runtime_error("disk full");
      });
      EXPECT_ANY_THROW(ws.commit());
      io::setWriteHook(nullptr);
      EXPECT_EQ(noteElsewhere("P", 4), 104) << "P's rows went first";
      continue;  // the write set, dropped, undoes what it wrote
    }
    ws.commit();
    EXPECT_EQ(noteElsewhere("P", 4), 104);
    EXPECT_EQ(noteElsewhere("P", 5), 105);
    EXPECT_EQ(noteElsewhere("Q", 7), 107);
  }
  auto q = Table::openOrThrow(d / "Q");
  EXPECT_EQ(q->recordCount(), 10u) << "one row added, by the committed set only";
  q->setOrder(1);
  EXPECT_EQ(q->keyCount(), 10u);
}

// In a station of its own: a commit of A's row 3 (a new key), B's row 7 and five rows added to
// C, killed at the first write the hook `killAt` names (the file and the offset written); with
// `fail`, that write fails instead (4: the commit threw, and the write set was dropped).
int commitKilledAt(const Books& b,
                   const std::function<bool(const std::filesystem::path&, std::uint64_t)>& killAt,
                   bool fail = false) {
  return inChild([&] {
    auto a = b.open("A"), bb = b.open("B"), c = b.open("C");
    WriteSet ws(b.dir.path());
    if (!ws.lock(*a, 3) || !ws.lock(*bb, 7) || !ws.reserveAppend(*c)) return 1;
    ws.begin();
    a->go(3);
    a->putString("CODE", "NEW");
    bb->go(7);
    bb->putMoney("AMOUNT", Money::fromUnits(999));
    for (int i = 0; i < 5; ++i) {
      if (!ws.append(*c)) return 2;
      c->putString("CODE", "NEW");
    }
    io::setWriteHook([&](const std::filesystem::path& f, std::uint64_t at, std::size_t) {
      if (!killAt(f, at)) return;
      if (fail) throw std::runtime_error("disk full");
      ::raise(SIGKILL);
    });
    try {
      ws.commit();
    } catch (const std::runtime_error&) {
      io::setWriteHook(nullptr);
      return 4;
    }
    return 3;
  });
}

// A commit journals every table first and then writes them: a kill among those writes is
// undone whole, whether it comes with the journal written and no table yet (at A's first
// write), with A and B written and C not yet, or with every table written and the journal not
// yet marked idle.
TEST(WriteSet, AKillAmongTheCommitsWritesIsUndoneWhole) {
  for (bool network : {false, true})
    for (const std::string at : {"A.DBF", "C.DBF", ".JRN"}) {
      SCOPED_TRACE(at + (network ? ", network folder" : ""));
      Books b;
      Unmapped unmapped(network);
      EXPECT_EQ(commitKilledAt(b,
                               [&](const std::filesystem::path& f, std::uint64_t) {
                                 return f.filename() == at || f.extension() == at;
                               }),
                200 + SIGKILL);
      b.expectUntouched();
    }
}

// On a local disk each table's link file gets its change counter at the first commit that
// stores into the table, and the counter moves after the table's stores: a kill or a failed
// write before the counter is added, between that and its first move, at A's move (A stored,
// B and C not yet) or at C's (every table stored, the journal not yet idle) is undone whole,
// the links still leading to the journal.
TEST(WriteSet, AKillAtTheTablesChangeCountersIsUndoneWhole) {
  struct Case {
    const char* link;
    int nth;       // the link's write during the commit that is killed
    bool counted;  // the links hold their counters before
  };
  for (const Case& c : {Case{"A.JRL", 1, false}, Case{"A.JRL", 2, false}, Case{"A.JRL", 1, true},
                        Case{"C.JRL", 1, true}}) {
    for (const bool fail : {false, true}) {
      SCOPED_TRACE(std::string(c.link) + " write " + std::to_string(c.nth) +
                   (c.counted ? ", counters there before" : "") + (fail ? ", failed" : ", killed"));
      Books b;
      if (!localDisk(b.dir.path())) GTEST_SKIP() << "nothing is mapped here";
      if (c.counted) {
        // A commit that writes each table's row 1 as it stands.
        auto a = b.open("A"), bb = b.open("B"), cc = b.open("C");
        WriteSet ws(b.dir.path());
        ASSERT_TRUE(ws.lock(*a, 1) && ws.lock(*bb, 1) && ws.lock(*cc, 1));
        ws.begin();
        for (Table* t : {a.get(), bb.get(), cc.get()}) {
          t->go(1);
          t->putMoney("AMOUNT", Money::fromUnits(1));
        }
        ws.commit();
        for (const char* n : {"A.JRL", "B.JRL", "C.JRL"})
          ASSERT_EQ(std::filesystem::file_size(b / n), journal::kChangeCounterEnd) << n;
      }
      int seen = 0;
      EXPECT_EQ(commitKilledAt(
                    b,
                    [&](const std::filesystem::path& f, std::uint64_t at) {
                      return f.filename() == c.link && at == journal::kChangeCounterOffset &&
                             ++seen == c.nth;
                    },
                    fail),
                fail ? 4 : 200 + SIGKILL);
      b.expectUntouched();
    }
  }
}

// A station that keeps index pages in memory meets another station's committed set and, after
// it, one killed half way through its writes (its index pages written, its rows not): once the
// killed set is undone, the station's seeks find the committed change and nothing of the killed
// one, whether it looked at the half-written index in between or not.
TEST(WriteSet, KeptIndexPagesFollowAKilledSetsUndo) {
  for (bool network : {false, true})
    for (bool lookBetween : {false, true}) {
      SCOPED_TRACE(std::string(network ? "network folder" : "local disk") +
                   (lookBetween ? ", looked in between" : ""));
      Unmapped unmapped(network);
      TempDir dir;
      const auto path = dir / "T";
      auto code = [](std::uint32_t r) { return "R" + std::to_string(10000 + r); };
      Table::create(path, kRows, kTags);
      {
        auto t = Table::openOrThrow(path, {OpenMode::Exclusive});
        for (std::uint32_t r = 1; r <= 1500; ++r) {
          t->append();
          t->putString("CODE", code(r));
          t->putMoney("AMOUNT", Money::fromUnits(r));
        }
      }
      auto t = Table::openOrThrow(path);
      t->setOrder(1);
      auto expectCodes = [&](const std::map<std::uint32_t, std::string>& changed) {
        for (std::uint32_t r = 1; r <= 1500; r += 7) {
          auto it = changed.find(r);
          const std::string c = it == changed.end() ? code(r) : it->second;
          ASSERT_TRUE(t->seek(c)) << c;
          EXPECT_EQ(t->recno(), r) << c;
        }
        for (const auto& [r, c] : changed) {
          ASSERT_TRUE(t->seek(c)) << c;
          EXPECT_EQ(t->recno(), r);
          EXPECT_FALSE(t->seek(code(r))) << r;
        }
      };
      expectCodes({});  // the index's pages in memory
      EXPECT_EQ(inChild([&] {
                  auto o = Table::openOrThrow(path);
                  {
                    WriteSet ws(dir.path());
                    if (!ws.lock(*o, {100, 800})) return 1;
                    ws.begin();
                    for (std::uint32_t r : {100u, 800u}) {
                      o->go(r);
                      o->putString("CODE", "Z" + std::to_string(r));
                    }
                    ws.commit();
                  }
                  WriteSet ws(dir.path());
                  if (!ws.lock(*o, {400, 1200}) || !ws.reserveAppend(*o)) return 2;
                  ws.begin();
                  for (std::uint32_t r : {400u, 1200u}) {
                    o->go(r);
                    o->putString("CODE", "Y" + std::to_string(r));
                  }
                  for (int i = 0; i < 30; ++i) {
                    if (!ws.append(*o)) return 3;
                    o->putString("CODE", "R" + std::to_string(10400 + i) + "X");
                  }
                  io::setWriteHook([&](const std::filesystem::path& f, std::uint64_t, std::size_t) {
                    if (f.filename() == "T.DBF") ::raise(SIGKILL);
                  });
                  ws.commit();
                  return 4;
                }),
                200 + SIGKILL);
      if (lookBetween) {
        EXPECT_TRUE(t->seek("Y400")) << "the killed set's index, written whole";
      }
      {
        WriteSet ws(dir.path());  // undoes the killed set
        ws.begin();
        ws.commit();
      }
      expectCodes({{100, "Z100"}, {800, "Z800"}});
      EXPECT_FALSE(t->seek("Y"));
      EXPECT_FALSE(t->seek("R10400X"));
      EXPECT_EQ(t->keyCount(), 1500u);
      EXPECT_EQ(t->recordCount(), 1500u);
    }
}

// A killed set's index pages come back byte for byte (the journal keeps of each page only the
// bytes the set changes): keys moved between pages, amounts changed in place, appends that split
// the last leaves, on pages this station had written itself and on pages it had only read.
TEST(WriteSet, AKilledSetsIndexPagesComeBackByteForByte) {
  for (bool network : {false, true}) {
    SCOPED_TRACE(network ? "network folder" : "local disk");
    Unmapped unmapped(network);
    TempDir dir;
    const auto path = dir / "T";
    Table::create(path, kRows, kTags);
    {
      auto t = Table::openOrThrow(path, {OpenMode::Exclusive});
      for (std::uint32_t r = 1; r <= 1500; ++r) {
        t->append();
        t->putString("CODE", "R" + std::to_string(10000 + r));
        t->putMoney("AMOUNT", Money::fromUnits(r));
      }
    }
    EXPECT_EQ(inChild([&] {
                auto o = Table::openOrThrow(path);
                auto change = [&](WriteSet& ws, std::uint32_t from) {
                  if (!ws.lock(*o, {from, from + 700, from + 1300}) || !ws.reserveAppend(*o))
                    return false;
                  ws.begin();
                  for (std::uint32_t r : {from, from + 700, from + 1300}) {
                    o->go(r);
                    o->putString("CODE", "Q" + std::to_string(r));
                    o->putMoney("AMOUNT", Money::fromUnits(5000 + r));
                  }
                  for (int i = 0; i < 60; ++i) {
                    if (!ws.append(*o)) return false;
                    o->putString("CODE", (i % 2 ? "S" : "R10400X") + std::to_string(100 + i));
                    o->putMoney("AMOUNT", Money::fromUnits(i % 3));
                  }
                  return true;
                };
                {
                  // This station's own encodings are on disk when the killed set changes them.
                  WriteSet ws(dir.path());
                  if (!change(ws, 10)) return 1;
                  ws.commit();
                }
                std::filesystem::copy_file(dir / "T.CDX", dir / "BEFORE.CDX");
                std::filesystem::copy_file(dir / "T.DBF", dir / "BEFORE.DBF");
                WriteSet ws(dir.path());
                if (!change(ws, 20)) return 2;
                io::setWriteHook([&](const std::filesystem::path& f, std::uint64_t, std::size_t) {
                  if (f.filename() == "T.DBF") ::raise(SIGKILL);
                });
                ws.commit();
                return 3;
              }),
              200 + SIGKILL);
    std::string before = qortest::readFile(dir / "BEFORE.CDX");
    ASSERT_NE(qortest::readFile(dir / "T.CDX"), before) << "the killed set wrote its index";
    {
      WriteSet ws(dir.path());  // undoes the killed set
      ws.begin();
      ws.commit();
    }
    std::string now = qortest::readFile(dir / "T.CDX");
    ASSERT_EQ(now.size(), before.size());
    now.replace(8, 4, 4, '\0');  // the update counter moves on
    before.replace(8, 4, 4, '\0');
    for (std::size_t page = 0; page < now.size(); page += 512)
      ASSERT_EQ(now.substr(page, 512), before.substr(page, 512)) << "page at " << page;
    EXPECT_EQ(qortest::readFile(dir / "T.DBF"), qortest::readFile(dir / "BEFORE.DBF"));
    auto t = Table::openOrThrow(path);
    EXPECT_EQ(t->recordCount(), 1560u);
    t->setOrder(1);
    EXPECT_EQ(t->keyCount(), 1560u);
  }
}

// On a local disk the journal and the link files cost no system call: the journal's chunks
// and its idle mark are stores into its file, reserved ahead of use, and a link is read
// through its mapping. In a network folder, where nothing is mapped, both are read and
// written with system calls, as before.
TEST(WriteSet, TheJournalAndTheLinksCostNoSystemCallOnALocalDisk) {
  for (bool network : {false, true}) {
    SCOPED_TRACE(network ? "network folder" : "local disk");
    Books b;
    const bool mapped = !network && localDisk(b.dir.path());
    Unmapped unmapped(network);
    auto a = b.open("A");
    auto change = [&](std::uint32_t r) {
      WriteSet ws(b.dir.path());
      ASSERT_TRUE(ws.lock(*a, r));
      ws.begin();
      a->go(r);
      a->putMoney("AMOUNT", Money::fromUnits(500 + r));
      ws.commit();
    };
    change(1);  // the journal and the link are made
    ASSERT_TRUE(a->go(3));
    const auto reads = calls(io::Sys::Read);
    ASSERT_TRUE(a->lockRecord(3));  // the link is looked at before the row is read again
    if (mapped) {
      EXPECT_EQ(calls(io::Sys::Read), reads);
    }
    if (network) {
      EXPECT_GE(calls(io::Sys::Read), reads + 2) << "the link and the row";
    }
    a->unlockAll();
    int journalWrites = 0, otherWrites = 0;
    io::setWriteHook([&](const std::filesystem::path& f, std::uint64_t, std::size_t) {
      ++(f.extension() == ".JRN" ? journalWrites : otherWrites);
    });
    const auto writes = calls(io::Sys::Write);
    change(2);
    io::setWriteHook(nullptr);
    const auto made = calls(io::Sys::Write) - writes;
    EXPECT_EQ(journalWrites, 1) << "the idle mark";
    if (mapped) {
      EXPECT_LE(made, std::uint64_t(otherWrites)) << "the journal's writes are stores";
    }
    if (network) {
      EXPECT_GE(made, std::uint64_t(otherWrites) + 2) << "the chunk and the idle mark";
    }
    a->go(2);
    EXPECT_EQ(a->getMoney("AMOUNT"), Money::fromUnits(502));
    // The journal's file is longer than its chunks, its room taken in whole steps; idle.
    for (const auto& e : std::filesystem::directory_iterator(b.dir.path()))
      if (e.path().extension() == ".JRN") {
        EXPECT_FALSE(journal::holdsChanges(e.path()));
        if (mapped) {
          EXPECT_EQ(e.file_size() % 65536, 0u);
        }
      }
  }
}

// The link of a table and the header of the journal it names are looked at through mappings
// kept from look to look: they follow another station through each state of its journal at
// once. Its committed set and its set in progress are nothing to undo; once it is killed
// inside a set, the next row locked here undoes that set first.
TEST(WriteSet, AnotherStationsJournalIsFollowedThroughEachOfItsStates) {
  for (bool network : {false, true}) {
    SCOPED_TRACE(network ? "network folder" : "local disk");
    Books b;
    Unmapped unmapped(network);
    auto a = b.open("A");
    {
      WriteSet ws(b.dir.path());  // the link names this station's journal
      ASSERT_TRUE(ws.lock(*a, 1));
      ws.begin();
      a->go(1);
      a->putMoney("AMOUNT", Money::fromUnits(101));
      ws.commit();
    }
    int up[2], down[2];
    ASSERT_EQ(::pipe(up), 0);
    ASSERT_EQ(::pipe(down), 0);
    const pid_t kid = xbasetest::spawn([&] {
      auto o = b.open("A");
      auto step = [&](char c) {
        char got;
        return ::write(up[1], &c, 1) == 1 && ::read(down[0], &got, 1) == 1;
      };
      {
        WriteSet ws(b.dir.path());
        if (!ws.lock(*o, 3)) return 1;
        ws.begin();
        o->go(3);
        o->putMoney("AMOUNT", Money::fromUnits(333));
        ws.commit();
      }
      if (!step('c')) return 2;  // committed: its journal idle
      WriteSet ws(b.dir.path());
      if (!ws.lock(*o, 3)) return 3;
      ws.begin();
      o->go(3);
      o->putMoney("AMOUNT", Money::fromUnits(999));
      bool told = false;
      io::setWriteHook([&](const std::filesystem::path& f, std::uint64_t, std::size_t) {
        if (f.filename() == "A.DBF" && !told) {
          told = true;
          if (!step('a')) ::_exit(4);  // the journal active, nothing written yet
        }
        if (f.extension() == ".JRN") ::raise(SIGKILL);  // everything written, not committed
      });
      ws.commit();
      return 5;
    });
    auto lookAt = [&](std::uint32_t r) {
      ASSERT_TRUE(a->go(r));
      ASSERT_TRUE(a->lockRecord(r));
      a->unlockAll();
    };
    char c = 0;
    ASSERT_EQ(::read(up[0], &c, 1), 1);
    EXPECT_EQ(c, 'c');
    lookAt(4);
    a->go(3);
    EXPECT_EQ(a->getMoney("AMOUNT"), Money::fromUnits(333));
    ASSERT_EQ(::write(down[1], "g", 1), 1);
    ASSERT_EQ(::read(up[0], &c, 1), 1);
    EXPECT_EQ(c, 'a');
    lookAt(5);  // its owner lives: nothing to undo
    a->go(1);
    EXPECT_EQ(a->getMoney("AMOUNT"), Money::fromUnits(101));
    ASSERT_EQ(::write(down[1], "g", 1), 1);
    EXPECT_EQ(xbasetest::wait(kid), 200 + SIGKILL);
    a->go(3);
    EXPECT_EQ(a->getMoney("AMOUNT"), Money::fromUnits(999)) << "the dead station's half";
    ASSERT_TRUE(a->lockRecord(3));
    EXPECT_EQ(a->getMoney("AMOUNT"), Money::fromUnits(333));
    a->unlockAll();
    for (int f : {up[0], up[1], down[0], down[1]}) ::close(f);
    EXPECT_EQ(b.journalFiles(true), std::vector<std::filesystem::path>());
  }
}
