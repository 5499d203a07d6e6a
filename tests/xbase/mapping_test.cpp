// Rows read through a mapping of the table file: every change, of this process or of another,
// shows at once; rows another station cuts off are gone, never a fault; network folders are
// read from the file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/magic.h>
#include <signal.h>
#include <sys/statfs.h>

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "child.h"
#include "support/support.h"
#include "unmapped.h"
#include "xbase/fileio.h"
#include "xbase/table.h"

using namespace xbase;
using qortest::TempDir;
using xbasetest::inChild;

namespace {

// 201-byte rows: a hundred of them fill five pages of memory.
const Structure kRows = {{"CODE", 'C', 10, 0}, {"NAME", 'C', 190, 0}};
const std::vector<TagDef> kTags = {{"CODE", "CODE", "", false, false}};

std::string code(int i) {
  return "R" + std::to_string(1000 + i);
}

bool mappable(const std::filesystem::path& dir) {
  struct statfs fs {};
  return ::statfs(dir.c_str(), &fs) == 0 && io::mappingCoherent(fs.f_type, true);
}

// T: rows R1001..R1100 indexed by CODE.
void hundredRows(const TempDir& d) {
  Table::create(d / "T", kRows, kTags);
  auto x = Table::openOrThrow(d / "T", {OpenMode::Exclusive});
  for (int i = 1; i <= 100; ++i) {
    x->append();
    x->putString("CODE", code(i));
  }
}

std::uint64_t reads() {
  return io::sysCalls[static_cast<int>(io::Sys::Read)].load();
}

}  // namespace

TEST(MappedReads, RowsAnotherStationCutsOffAreGoneAndNothingFaults) {
  TempDir d;
  hundredRows(d);
  auto t = Table::openOrThrow(d / "T");
  auto u = Table::openOrThrow(d / "T");
  t->setOrder(1);
  if (mappable(d.path())) {
    const auto before = reads();
    ASSERT_TRUE(t->go(50));
    EXPECT_EQ(reads(), before) << "a row of a local table costs no read";
  }
  // A station killed inside a write set leaves a hundred rows more, five pages of the file.
  ASSERT_EQ(inChild([&] {
              auto o = Table::openOrThrow(d / "T");
              WriteSet ws(d.path());
              if (!ws.reserveAppend(*o)) return 1;
              ws.begin();
              for (int i = 101; i <= 200; ++i) {
                if (!ws.append(*o)) return 2;
                o->putString("CODE", code(i));
              }
              o->flush();
              ::raise(SIGKILL);
              return 3;
            }),
            200 + SIGKILL);
  for (auto* s : {t.get(), u.get()})
    for (int r : {101, 150, 200}) {
      ASSERT_TRUE(s->go(r)) << r;
      EXPECT_EQ(s->getString("CODE"), code(r) + "     ");
    }
  // The next station to open the table cuts them off again.
  ASSERT_EQ(inChild([&] { return int(Table::openOrThrow(d / "T")->recordCount()); }), 100);
  // Row 101 begins in a page the file still has (its bytes read as the end mark and zeros
  // there); row 200 lies wholly past the end (the page is gone from the mapping).
  EXPECT_FALSE(t->go(101));
  EXPECT_FALSE(u->go(200));
  EXPECT_FALSE(u->go(150));
  EXPECT_EQ(t->recordCount(), 100u);
  EXPECT_FALSE(t->seek(code(150)));
  int seen = 0;
  for (t->goTop(); !t->eof(); t->skip()) ++seen;
  EXPECT_EQ(seen, 100);
  ASSERT_TRUE(t->go(100));
  EXPECT_EQ(t->getString("CODE"), code(100) + "     ");
}

TEST(MappedReads, ChangesOfThisProcessAndOfOthersShowAtOnce) {
  TempDir d;
  Table::create(d / "T", kRows, kTags);
  auto a = Table::openOrThrow(d / "T");
  auto b = Table::openOrThrow(d / "T");
  b->setOrder(1);
  ASSERT_TRUE(a->append());
  a->putString("CODE", "A");
  a->unlockAll();
  ASSERT_TRUE(b->seek("A"));
  ASSERT_TRUE(a->lockRecord(1));
  a->go(1);
  a->putString("NAME", "changed here");
  a->unlockAll();
  b->skip(0);
  EXPECT_EQ(b->getString("NAME").substr(0, 12), "changed here");
  ASSERT_TRUE(a->append());
  a->putString("CODE", "B");
  a->unlockAll();
  ASSERT_TRUE(b->go(2));
  EXPECT_EQ(b->getString("CODE").substr(0, 1), "B");
  ASSERT_EQ(inChild([&] {
              auto o = Table::openOrThrow(d / "T");
              if (!o->lockRecord(1)) return 1;
              o->go(1);
              o->putString("NAME", "changed there");
              return 0;
            }),
            0);
  ASSERT_TRUE(b->go(1));
  EXPECT_EQ(b->getString("NAME").substr(0, 13), "changed there");
}

// A mapping of a file on a network folder shows what this machine cached, not what other
// machines wrote; an overlay file opened for reading may be copied up under it.
TEST(MappedReads, OnlyFileSystemsThatKeepMappingsCoherentAreMapped) {
  struct Case {
    long type;
    bool writable, mapped;
  };
  const Case cases[] = {
      {EXT4_SUPER_MAGIC, false, true},       {TMPFS_MAGIC, false, true},
      {XFS_SUPER_MAGIC, true, true},         {NFS_SUPER_MAGIC, true, false},
      {SMB_SUPER_MAGIC, true, false},        {long(0xFF534D42), true, false},  // CIFS
      {long(0xFE534D42), true, false},       {FUSE_SUPER_MAGIC, true, false},  // SMB2
      {OVERLAYFS_SUPER_MAGIC, false, false}, {OVERLAYFS_SUPER_MAGIC, true, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(io::mappingCoherent(c.type, c.writable), c.mapped) << std::hex << c.type;
}

// Stores through a writable mapping reach every reader of the file at once; a store into a page
// the file no longer has, or through a read-only mapping, is refused (the caller writes with
// pwrite) and never faults; writeInPlace falls back to pwrite then.
TEST(MappedWrites, StoresShowToEveryReaderAndRefuseWhatTheFileNoLongerHas) {
  TempDir d;
  if (!mappable(d.path())) GTEST_SKIP() << "no coherent mappings here";
  const auto file = d / "F.BIN";
  io::Fd fd(::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644));
  ASSERT_TRUE(fd);
  const std::string zeros(3 * 4096, '\0');
  io::writeAt(fd.get(), zeros.data(), zeros.size(), 0, file);
  io::Mapping rw, ro;
  rw.map(fd.get(), true);
  ro.map(fd.get(), false);
  ASSERT_TRUE(rw.writable());
  EXPECT_FALSE(ro.writable());
  EXPECT_FALSE(ro.write("x", 1, 10, zeros.size()));

  const auto writes = io::sysCalls[static_cast<int>(io::Sys::Write)].load();
  const auto made = io::writesMade.load();
  io::writeInPlace(rw, fd.get(), "ABCD", 4, 8190, zeros.size(), file);  // across two pages
  EXPECT_EQ(io::sysCalls[static_cast<int>(io::Sys::Write)].load(), writes);
  EXPECT_EQ(io::writesMade.load(), made + 1);
  io::Fd other(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  char got[4] = {};
  ASSERT_EQ(io::readAt(other.get(), got, 4, 8190, file), 4u);
  EXPECT_EQ(std::string(got, 4), "ABCD");

  // Past the size the caller knows: refused. In a page another process cut off: refused.
  EXPECT_FALSE(rw.write("x", 1, zeros.size(), zeros.size()));
  io::truncate(fd.get(), 4096, file);
  EXPECT_FALSE(rw.write("Z", 1, 9000, zeros.size())) << "the page is gone from the file";
  io::writeInPlace(rw, fd.get(), "Z", 1, 9000, zeros.size(), file);  // pwrite then
  EXPECT_EQ(io::fileSize(fd.get(), file), 9001u);
  ASSERT_EQ(io::readAt(other.get(), got, 1, 9000, file), 1u);
  EXPECT_EQ(got[0], 'Z');

  // The write hook sees a store as it sees a write, and a failing hook stops it.
  int seen = 0;
  io::setWriteHook([&](const std::filesystem::path&, std::uint64_t off, std::size_t) {
    ++seen;
    if (off == 100) throw std::runtime_error("disk full");
  });
  io::writeInPlace(rw, fd.get(), "Q", 1, 50, 9001, file);
  EXPECT_THROW(io::writeInPlace(rw, fd.get(), "Q", 1, 100, 9001, file), std::runtime_error);
  io::setWriteHook(nullptr);
  EXPECT_EQ(seen, 2);
  ASSERT_EQ(io::readAt(other.get(), got, 1, 100, file), 1u);
  EXPECT_EQ(got[0], '\0');
}

namespace {

std::uint64_t writeCalls() {
  return io::sysCalls[static_cast<int>(io::Sys::Write)].load();
}

// The file's size and modification time and the table's change counter, as a browse on
// another station watches them.
std::tuple<std::uintmax_t, std::filesystem::file_time_type, std::uint64_t> stamp(const Table& t) {
  return {std::filesystem::file_size(t.path()), std::filesystem::last_write_time(t.path()),
          t.changeCounter()};
}

// One commit: the names of rows `rows`, the code of the first of them (a key change unless the
// keys are kept) and, unless kept, an appended row "N<round>".
void commitRound(Table& t, const std::vector<std::uint32_t>& rows, int round, bool keep) {
  WriteSet ws(t.path().parent_path());
  ASSERT_TRUE(ws.lock(t, rows));
  if (keep)
    ws.keepKeys(t);
  else
    ASSERT_TRUE(ws.reserveAppend(t));
  ws.begin();
  for (std::uint32_t r : rows) {
    ASSERT_TRUE(t.go(r));
    t.putString("NAME", "round " + std::to_string(round) + " row " + std::to_string(r));
  }
  if (!keep) {
    ASSERT_TRUE(t.go(rows.front()));
    t.putString("CODE", "K" + std::to_string(round));
    ASSERT_TRUE(ws.append(t));
    t.putString("CODE", "N" + std::to_string(round));
  }
  ws.commit();
}

// What another station finds after round `round`: 0 when every change is there.
int othersView(Table& o, const std::vector<std::uint32_t>& rows, int round, bool keep,
               std::uint32_t count) {
  if (o.recordCount() != count) return 1;
  for (std::uint32_t r : rows) {
    if (!o.go(r)) return 2;
    const std::string name = "round " + std::to_string(round) + " row " + std::to_string(r);
    if (o.getString("NAME").substr(0, name.size() + 1) != name + " ") return 3;
  }
  if (keep) return 0;
  o.setOrder(1);
  if (!o.seek("K" + std::to_string(round)) || o.recno() != rows.front()) return 4;
  if (!o.seek("N" + std::to_string(round)) || o.recno() != count) return 5;
  if (o.keyCount() != count) return 6;
  o.setOrder(0);
  return 0;
}

}  // namespace

// A commit stores its writes inside the table and index files through their mappings, writes
// appended rows with a system call, and moves the table's change counter last: another
// station sees every change at once (rows, count, index seeks), and the table's stamp moves at
// every commit, after the stores, also when the pages stored into were already being written.
// Where nothing is mapped every write is a system call and the file's time moves, as before.
TEST(MappedWrites, ACommitsStoresShowToOtherStationsAndMoveTheTablesStamp) {
  for (const bool mapped : {true, false}) {
    SCOPED_TRACE(mapped ? "mapped" : "network folder");
    xbasetest::Unmapped unmapped(!mapped);
    TempDir d;
    hundredRows(d);
    auto t = Table::openOrThrow(d / "T");
    auto other = Table::openOrThrow(d / "T");  // a station that keeps its pages from before
    other->setOrder(1);
    ASSERT_TRUE(other->seek(code(50)));
    const bool stores = mapped && mappable(d.path());
    std::uint32_t count = 100;
    int round = 0;
    for (const bool keep : {false, true}) {
      for (const std::vector<std::uint32_t>& rows :
           {std::vector<std::uint32_t>{50}, {5, 50, 95}, {5, 50, 95}}) {
        SCOPED_TRACE(std::string(keep ? "keys kept, " : "") + std::to_string(rows.size()));
        ++round;
        const auto before = stamp(*t);
        const auto otherBefore = stamp(*other);
        std::this_thread::sleep_for(std::chrono::milliseconds(15));  // coarse file times
        // The system calls made before each write of the table: none but the appended row's
        // when the file is mapped.
        // And the index's update counter another station reads at each of them.
        std::vector<std::uint64_t> calls;
        std::vector<std::uint32_t> counters;
        const auto cdx = t->path().parent_path() / "T.CDX";
        auto counter = [&] {
          io::Fd f(::open(cdx.c_str(), O_RDONLY | O_CLOEXEC));
          unsigned char h[4] = {};
          io::readAt(f.get(), h, 4, 8, cdx);
          return io::be32(h);
        };
        const std::uint32_t counterBefore = counter();
        io::setWriteHook([&](const std::filesystem::path& f, std::uint64_t, std::size_t) {
          if (f != t->path()) return;
          calls.push_back(writeCalls());
          counters.push_back(counter());
        });
        commitRound(*t, rows, round, keep);
        io::setWriteHook(nullptr);
        if (!keep) ++count;
        ASSERT_GE(calls.size(), rows.size());
        if (!keep) {
          EXPECT_NE(counters.back(), counterBefore) << "the index is written before the rows";
        }
        if (stores) {
          EXPECT_EQ(writeCalls() - calls.front(), keep ? 0u : 1u) << "the appended row only";
          EXPECT_NE(std::get<2>(stamp(*t)), std::get<2>(before)) << "the counter moves";
        } else {
          EXPECT_EQ(calls.back() - calls.front(), calls.size() - 1);
          EXPECT_NE(std::get<1>(stamp(*t)), std::get<1>(before)) << "the time moves";
        }
        EXPECT_NE(stamp(*t), before) << "the table's stamp moves with every commit";
        EXPECT_NE(stamp(*other), otherBefore) << "seen by another open of the table";
        EXPECT_EQ(othersView(*other, rows, round, keep, count), 0);
        EXPECT_EQ(inChild([&] {
                    auto o = Table::openOrThrow(d / "T");
                    return othersView(*o, rows, round, keep, count);
                  }),
                  0);
      }
    }
  }
}

// Another station's counts and positions follow a commit that changes rows in place (deleted
// flags: the file keeps its size, the index is untouched), which on a local disk makes no write
// system call and, into pages the station stored into before, moves no file time; and another
// program's plain write into the file, which moves only its time. Also where the station that
// counts reads the folder without mappings (a network folder mounted on another machine, the
// changing station working on the server's own disk).
TEST(MappedWrites, CountsAndPositionsFollowChangesInPlaceAndOtherProgramsWrites) {
  enum Mode { Mapped, Network, ReaderUnmapped };
  for (const Mode mode : {Mapped, Network, ReaderUnmapped}) {
    SCOPED_TRACE(mode == Mapped    ? "mapped"
                 : mode == Network ? "network folder"
                                   : "reader unmapped");
    std::optional<xbasetest::Unmapped> unmapped(std::in_place, mode == Network);
    TempDir d;
    hundredRows(d);
    const bool stores = mode != Network && mappable(d.path());
    // The other station's commits: rows 1 recalled (the table's link gets its counter), then
    // rows 10 and 15 deleted (keys kept), all in the file's first page; each gives the write
    // system calls it made.
    std::unique_ptr<Table> o;
    const std::vector<std::uint32_t> rows[] = {{1}, {10, 15}};
    xbasetest::Station other([&](int step) {
      if (!o) o = Table::openOrThrow(d / "T");
      WriteSet ws(d.path());
      if (!ws.lock(*o, rows[step])) return 100;
      ws.keepKeys(*o);
      ws.begin();
      for (std::uint32_t r : rows[step]) {
        if (!o->go(r)) return 101;
        if (step == 0)
          o->recall();
        else
          o->deleteRecord();
      }
      const auto before = writeCalls();
      ws.commit();
      return int(std::min<std::uint64_t>(writeCalls() - before, 99));
    });
    ASSERT_LT(other.next(), 100);
    if (mode == ReaderUnmapped) unmapped.emplace(true);  // the station above has its mappings
    auto t = Table::openOrThrow(d / "T");
    t->setOrder(1);
    auto expectShown = [&](std::uint32_t count, std::uint32_t recnoAt50) {
      EXPECT_EQ(t->keyCount(), count);
      ASSERT_TRUE(t->goPosition(50));
      EXPECT_EQ(t->recno(), recnoAt50);
      EXPECT_EQ(t->keyPosition(), 50u);
      EXPECT_TRUE(t->positionsCounted());
    };
    expectShown(100, 50);
    const int calls = other.next();
    ASSERT_LT(calls, 100);
    if (stores) {
      EXPECT_EQ(calls, 0) << "stores only, on a local disk";
    }
    EXPECT_FALSE(t->positionsCounted());
    expectShown(98, 52);
    // Another program recalls row 10 with a write of its own.
    std::this_thread::sleep_for(std::chrono::milliseconds(15));  // coarse file times
    ASSERT_TRUE(xbasetest::otherProgramWritesFlag(t->path(), 10, ' '));
    EXPECT_FALSE(t->positionsCounted());
    expectShown(99, 51);
  }
}
