// Shared use between processes: share modes, locks at the agreed offsets, other stations'
// changes, concurrent appenders, and record numbers in the millions.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sys/file.h>

#include <chrono>
#include <functional>
#include <map>
#include <set>
#include <thread>

#include "child.h"
#include "support/support.h"
#include "unmapped.h"
#include "xbase/fileio.h"
#include "xbase/oslock.h"
#include "xbase/table.h"

using namespace xbase;
using qortest::TempDir;
using xbasetest::inChild;
using xbasetest::spawn;
using xbasetest::wait;

namespace {

// Is a write lock at [off, off+len) of the file held by another open file?
bool heldAt(const std::filesystem::path& p, std::uint64_t off, std::uint64_t len) {
  int fd = ::open(p.c_str(), O_RDWR);
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = static_cast<off_t>(off);
  fl.l_len = static_cast<off_t>(len);
  ::fcntl(fd, F_OFD_GETLK, &fl);
  ::close(fd);
  return fl.l_type != F_UNLCK;
}

const Structure kRows = {{"CODE", 'C', 12, 0}, {"AMOUNT", 'N', 12, 2}, {"WHO", 'N', 3, 0}};
const std::vector<TagDef> kTags = {{"CODE", "CODE", "", false, false},
                                   {"AMOUNT", "AMOUNT", "", false, false}};

std::unique_ptr<Table> openS(const std::filesystem::path& p) {
  return Table::openOrThrow(p);
}

// A new shared table T with one row of the given code, still locked.
std::unique_ptr<Table> oneRow(const TempDir& d, const char* code) {
  Table::create(d / "T", kRows, kTags);
  auto t = openS(d / "T");
  EXPECT_TRUE(t->append());
  t->putString("CODE", code);
  return t;
}

}  // namespace

TEST(Shared, ShareModesExcludeEachOtherAcrossProcesses) {
  TempDir d;
  Table::create(d / "T", kRows, kTags);
  {
    auto t = openS(d / "T");
    EXPECT_EQ(inChild([&] { return int(Table::open(d / "T", {OpenMode::Exclusive}).status); }),
              int(OpenStatus::Held));
    EXPECT_EQ(inChild([&] { return int(Table::open(d / "T").status); }), int(OpenStatus::Ok));
  }
  auto x = Table::openOrThrow(d / "T", {OpenMode::Exclusive});
  EXPECT_EQ(inChild([&] { return int(Table::open(d / "T").status); }), int(OpenStatus::Held));
}

TEST(Shared, LocksSitAtTheAgreedOffsetsAndExcludeEachOther) {
  TempDir d;
  Table::create(d / "T", kRows, kTags);  // structural CDX: the FoxPro offsets
  Table::create(d / "P", kRows);         // no CDX: the other scheme
  for (const char* name : {"T", "P"}) {
    auto t = openS(d / name);
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(t->append());
    t->unlockAll();
    const bool cdx = std::string(name) == "T";
    const std::uint64_t hl = 32 + 32 * 3 + 1, rl = t->recordLength();
    ASSERT_TRUE(t->lockRecord(2));
    EXPECT_TRUE(heldAt(t->path(), cdx ? 0x7FFFFFFE - 2 : 0x40000000 + hl + rl, 1)) << name;
    EXPECT_TRUE(t->isLocked(2));
    EXPECT_FALSE(t->isLocked(3));
    // Another station: the same record and the file are refused, another record is not.
    EXPECT_EQ(inChild([&] {
                auto o = openS(d / name);
                return (o->lockRecord(2) ? 1 : 0) | (o->lockFile() ? 2 : 0) |
                       (o->lockRecord(3) ? 4 : 0);
              }),
              4)
        << name;
    t->unlockAll();
    ASSERT_TRUE(t->lockFile());
    EXPECT_TRUE(heldAt(t->path(), cdx ? 0x77FFFFFF : 0x40000001, 1)) << name;
    EXPECT_EQ(inChild([&] { return openS(d / name)->lockRecord(1) ? 1 : 0; }), 0) << name;
    t->unlockAll();
    EXPECT_EQ(inChild([&] { return openS(d / name)->lockFile() ? 1 : 0; }), 1) << name;
    // Writing needs the lock in shared use.
    t->go(1);
    EXPECT_THROW(t->putString("CODE", "x"), Error);
  }
}

// Another program's file lock (classic POSIX locks at the agreed range) keeps this station's
// appends out, alone and in a write set, as it keeps out every record lock; the appended row of
// this station is locked while it holds it, in both lock schemes.
TEST(Shared, AFileLockOfAnotherProgramKeepsAppendsOut) {
  TempDir d;
  Table::create(d / "T", kRows, kTags);  // structural CDX: the FoxPro scheme
  Table::create(d / "P", kRows);         // no CDX
  for (const char* name : {"T", "P"}) {
    SCOPED_TRACE(name);
    const bool cdx = std::string(name) == "T";
    auto t = openS(d / name);
    ASSERT_TRUE(t->append());
    t->putString("CODE", "A");
    t->flush();
    EXPECT_TRUE(heldAt(t->path(), cdx ? 0x7FFFFFFE - 1 : 0x40000000 + 32 + 32 * 3 + 1, 1));
    t->unlockAll();

    int locked[2], release[2];
    ASSERT_EQ(::pipe(locked), 0);
    ASSERT_EQ(::pipe(release), 0);
    const std::string file = t->path().string();
    const pid_t other = spawn([&] {
      ::close(locked[0]);
      ::close(release[1]);
      const int fd = ::open(file.c_str(), O_RDWR);
      struct flock fl {};
      fl.l_type = F_WRLCK;
      fl.l_whence = SEEK_SET;
      fl.l_start = cdx ? 0x77FFFFFF : 0x40000001;
      fl.l_len = cdx ? 0x07FFFFFF : 0x3FFFFFFD;
      if (::fcntl(fd, F_SETLK, &fl) != 0) return 1;
      char c = 'L';
      if (::write(locked[1], &c, 1) != 1) return 2;
      ::read(release[0], &c, 1);  // until the parent closes its end
      return 0;
    });
    ::close(locked[1]);
    ::close(release[0]);
    char c = 0;
    ASSERT_EQ(::read(locked[0], &c, 1), 1);
    EXPECT_FALSE(t->append()) << "an append alone";
    {
      WriteSet ws(d.path());
      bool in = ws.reserveAppend(*t);
      if (in) {
        ws.begin();
        in = ws.append(*t);
        if (in) ws.commit();
      }
      EXPECT_FALSE(in) << "an append in a write set";
    }
    ::close(release[1]);
    ::close(locked[0]);
    EXPECT_EQ(wait(other), 0);
    EXPECT_EQ(t->recordCount(), 1u);
    ASSERT_TRUE(t->append()) << "the lock gone, appends go on";
    t->putString("CODE", "B");
    t->flush();
    t->unlockAll();
    EXPECT_EQ(t->recordCount(), 2u);
  }
}

// Records locked together: one run's lock covers each of its records' bytes, all or none are
// taken, and the rows read with the lock are as another station last wrote them; once the
// locks go, that station's next change is seen again.
TEST(Shared, RecordsLockedTogetherAreAllOrNoneAndReadAsTheyAreOnDisk) {
  TempDir d;
  Table::create(d / "T", kRows, kTags);
  Table::create(d / "P", kRows);
  for (const char* name : {"T", "P"}) {
    const bool cdx = std::string(name) == "T";
    auto t = openS(d / name);
    for (int i = 1; i <= 6; ++i) {
      ASSERT_TRUE(t->append());
      t->putString("CODE", "R" + std::to_string(i));
    }
    t->unlockAll();
    const std::uint64_t hl = 32 + 32 * 3 + 1, rl = t->recordLength();
    auto lockByte = [&](std::uint32_t n) {
      return cdx ? 0x7FFFFFFEull - n : 0x40000000ull + hl + (n - 1) * rl;
    };
    auto rewrite = [&](std::uint32_t n, const char* code) {
      return inChild([&] {
        auto o = openS(d / name);
        if (!o->lockRecord(n)) return 1;
        o->go(n);
        o->putString("CODE", code);
        o->unlockAll();
        return 0;
      });
    };
    // Another station holds record 4: none of 2..5 is taken.
    ASSERT_TRUE(t->lockRecord(4));
    EXPECT_EQ(inChild([&] {
                auto o = openS(d / name);
                if (o->lockRecords({5, 2, 3, 4})) return 1;
                for (std::uint32_t n : {2u, 3u, 5u})
                  if (heldAt(o->path(), lockByte(n), 1)) return 2;
                return o->lockRecords({2, 3, 5}) && heldAt(o->path(), lockByte(2), 1) &&
                               heldAt(o->path(), lockByte(3), 1) &&
                               heldAt(o->path(), lockByte(5), 1)
                           ? 0
                           : 3;
              }),
              0)
        << name;
    t->unlockAll();

    t->go(3);
    ASSERT_EQ(rewrite(3, "X3"), 0);
    ASSERT_TRUE(t->lockRecords({1, 2, 3, 6}));
    for (std::uint32_t n : {1u, 2u, 3u, 6u}) EXPECT_TRUE(heldAt(t->path(), lockByte(n), 1)) << n;
    EXPECT_FALSE(heldAt(t->path(), lockByte(4), 1));
    EXPECT_EQ(t->getString("CODE").substr(0, 2), "X3") << name << ": the current row read afresh";
    // The copies held under the locks are what a move would load, the other station's change
    // included, and follow this station's own writes; rows not locked have none.
    ASSERT_TRUE(t->heldRow(3).has_value()) << name;
    EXPECT_EQ(t->heldRow(3)->substr(1, 2), "X3") << name;
    EXPECT_FALSE(t->heldRow(4).has_value()) << name;
    EXPECT_EQ(rewrite(2, "Y2"), 1) << name;
    t->go(2);
    EXPECT_EQ(t->getString("CODE").substr(0, 2), "R2");
    t->putString("CODE", "Z2");
    t->go(6);
    ASSERT_TRUE(t->heldRow(2).has_value()) << name;
    EXPECT_EQ(t->heldRow(2)->substr(1, 2), "Z2") << name;
    t->unlockAll();
    EXPECT_FALSE(t->heldRow(2).has_value()) << name;
    ASSERT_EQ(rewrite(1, "Y1"), 0);
    t->go(1);
    EXPECT_EQ(t->getString("CODE").substr(0, 2), "Y1") << name;
    t->go(2);
    EXPECT_EQ(t->getString("CODE").substr(0, 2), "Z2") << name;
    // Locked again: the copy is read afresh, not the one of the earlier lock.
    ASSERT_EQ(rewrite(2, "W2"), 0);
    ASSERT_TRUE(t->lockRecords({2, 3}));
    ASSERT_TRUE(t->heldRow(2).has_value()) << name;
    EXPECT_EQ(t->heldRow(2)->substr(1, 2), "W2") << name;
    t->unlockAll();
  }
}

TEST(Shared, AnotherStationsCommittedChangeIsSeenAtTheNextRead) {
  TempDir d;
  auto t = oneRow(d, "A");
  t->unlockAll();
  t->setOrder(1);
  t->goTop();
  ASSERT_EQ(inChild([&] {
              auto o = openS(d / "T");
              if (!o->lockRecord(1)) return 1;
              o->putString("CODE", "B");
              o->putMoney("AMOUNT", Money::fromUnits(5));
              o->unlockAll();
              if (!o->append()) return 2;
              o->putString("CODE", "C");
              return 0;
            }),
            0);
  t->skip(0);
  EXPECT_EQ(t->getString("CODE").substr(0, 1), "B");
  EXPECT_EQ(t->getMoney("AMOUNT"), Money::fromUnits(5));
  EXPECT_EQ(t->recordCount(), 2u);
  EXPECT_TRUE(t->seek("C"));
  EXPECT_EQ(t->recno(), 2u);
  EXPECT_EQ(t->keyCount(), 2u);
}

// A row looked at where it lies reads as a move there would show it: another station's change
// and append, this table's pending change and a row it holds under its lock; the table stays
// where it is. On local disks and where nothing is mapped.
TEST(Shared, ARowLookedAtWhereItLiesReadsAsAMoveThereWould) {
  for (bool network : {false, true}) {
    xbasetest::Unmapped unmapped(network);
    TempDir d;
    auto t = oneRow(d, "A");
    t->unlockAll();
    ASSERT_EQ(inChild([&] {
                auto o = openS(d / "T");
                for (const char* code : {"B", "C"}) {
                  if (!o->append()) return 1;
                  o->putString("CODE", code);
                }
                o->unlockAll();
                return 0;
              }),
              0);
    t->go(1);
    std::string row;
    auto shown = [&](std::uint32_t n) {
      t->go(n);
      return std::string(t->recordBytes());
    };
    auto same = [&](std::uint32_t n) {
      const std::uint32_t at = t->recno();
      const bool got = t->recordAt(n, row);
      EXPECT_EQ(t->recno(), at) << network;
      const std::string want = shown(n);
      t->go(at);
      return got && row == want;
    };
    EXPECT_TRUE(same(3)) << network;  // appended by the other station since the last look
    EXPECT_EQ(row.substr(1, 1), "C");
    ASSERT_EQ(inChild([&] {
                auto o = openS(d / "T");
                if (!o->lockRecord(2)) return 1;
                o->go(2);
                o->putString("CODE", "X");
                o->deleteRecord();
                o->unlockAll();
                return 0;
              }),
              0);
    EXPECT_TRUE(same(2)) << network;
    EXPECT_EQ(row.substr(0, 2), "*X");
    ASSERT_TRUE(t->lockRecord(3));
    EXPECT_TRUE(same(3)) << network;  // held under the lock
    t->go(1);
    ASSERT_TRUE(t->lockRecord(1));
    t->putString("CODE", "P");
    EXPECT_TRUE(t->recordAt(1, row));  // the pending change, which a move would write first
    EXPECT_EQ(row.substr(1, 1), "P");
    EXPECT_FALSE(t->recordAt(4, row)) << network;
    EXPECT_FALSE(t->recordAt(0, row)) << network;
    t->unlockAll();
  }
}

// Positions and counts are kept between calls; every change, here or at another station, must
// show in them: each position leads to the row a walk of the order meets there, and back.
TEST(Shared, PositionsAndCountsFollowDeletesAppendsAndOtherStations) {
  TempDir d;
  Table::create(d / "T", kRows, kTags);
  auto t = openS(d / "T");
  for (int i = 0; i < 40; ++i) {
    ASSERT_TRUE(t->append());
    t->putString("CODE", "K" + std::to_string(100 + (i * 17) % 40));
    t->putMoney("AMOUNT", Money::fromUnits(i));
  }
  t->unlockAll();
  auto agrees = [&](const char* when) {
    std::vector<std::uint32_t> walked;
    for (t->goTop(); !t->eof(); t->skip()) walked.push_back(t->recno());
    ASSERT_EQ(t->keyCount(), walked.size()) << when;
    for (std::size_t i = 0; i < walked.size(); ++i) {
      ASSERT_TRUE(t->goPosition(std::uint32_t(i + 1))) << when;
      ASSERT_EQ(t->recno(), walked[i]) << when << " position " << i + 1;
      ASSERT_EQ(t->keyPosition(), i + 1) << when;
    }
    EXPECT_FALSE(t->goPosition(std::uint32_t(walked.size() + 1))) << when;
    EXPECT_EQ(t->keyPosition(), 0u) << when;
  };
  for (int order : {1, 2, 0}) {
    t->setOrder(order);
    agrees("as built");
  }
  t->setOrder(1);
  ASSERT_TRUE(t->seek("K105"));
  ASSERT_TRUE(t->lockRecord());
  t->deleteRecord();
  t->unlockAll();
  agrees("after a delete here");
  ASSERT_TRUE(t->append());
  t->putString("CODE", "K099");
  t->unlockAll();
  agrees("after an append here");
  // Another station deletes a row, recalls none, moves a key to the end and appends one.
  ASSERT_EQ(inChild([&] {
              auto o = openS(d / "T");
              o->setOrder(1);
              if (!o->seek("K120") || !o->lockRecord()) return 1;
              o->deleteRecord();
              if (!o->seek("K101") || !o->lockRecord()) return 2;
              o->putString("CODE", "K900");
              o->unlockAll();
              if (!o->append()) return 3;
              o->putString("CODE", "K000");
              o->unlockAll();
              return 0;
            }),
            0);
  agrees("after another station's changes");
  ASSERT_TRUE(t->goPosition(1));
  EXPECT_EQ(t->getString("CODE").substr(0, 4), "K000");
  // Another station deletes one row only: the file keeps its size, the index is untouched.
  ASSERT_EQ(inChild([&] {
              auto o = openS(d / "T");
              o->setOrder(1);
              if (!o->seek("K130") || !o->lockRecord()) return 1;
              o->deleteRecord();
              o->unlockAll();
              return 0;
            }),
            0);
  agrees("after another station's delete");
  t->setFilter([](const Table& r) { return r.getMoney("AMOUNT") > Money::fromUnits(20); });
  agrees("with a filter");
}

namespace {

// Another station in the middle of a change of key: its index and its row are written, its
// locks still held. It says so on `ready` and finishes a moment later.
pid_t changingKey(const TempDir& d, const char* from, const char* to, int ready) {
  return spawn([&d, from, to, ready] {
    auto o = openS(d / "T");
    o->setOrder(1);
    if (!o->seek(from)) return 1;
    WriteSet ws(d.path());
    if (!ws.lock(*o, o->recno())) return 2;
    ws.begin();
    o->putString("CODE", to);
    // The commit writes the index pages, then the row, under the index lock: this station
    // stops at the row's write for a while, the row already in the file with its new key (put
    // there by hand: the hook comes before the engine's own write of it, which follows).
    bool held = false;
    io::setWriteHook([&](const std::filesystem::path& f, std::uint64_t at, std::size_t n) {
      if (held || f.extension() != ".DBF") return;
      held = true;
      std::string row(n, '\0');
      const int fd = ::open(f.c_str(), O_RDWR);
      if (fd < 0 || ::pread(fd, row.data(), n, static_cast<off_t>(at)) != static_cast<ssize_t>(n))
        std::_Exit(5);
      std::string code(to);
      code.resize(12, ' ');
      row.replace(1, 12, code);
      if (::pwrite(fd, row.data(), n, static_cast<off_t>(at)) != static_cast<ssize_t>(n))
        std::_Exit(6);
      ::close(fd);
      const char c = 1;
      if (::write(ready, &c, 1) != 1) std::_Exit(3);
      ::usleep(300 * 1000);
    });
    ws.commit();
    io::setWriteHook(nullptr);
    return held ? 0 : 4;
  });
}

std::unique_ptr<Table> rowsACDE(const TempDir& d) {
  Table::create(d / "T", kRows, kTags);
  auto t = openS(d / "T");
  for (const char* code : {"A", "C", "D", "E"}) {
    EXPECT_TRUE(t->append());
    t->putString("CODE", code);
    t->unlockAll();
  }
  t->setOrder(1);
  return t;
}

}  // namespace

// A scan reads a leaf under one index lock and goes on from it for a moment only: a key
// another station adds next to the current row is met by a later step, and a row it deletes
// is skipped when the scan reaches it.
TEST(Shared, AScanMeetsAnotherStationsChangesAfterAPause) {
  TempDir d;
  auto t = rowsACDE(d);
  t->goTop();
  ASSERT_EQ(t->getString("CODE").substr(0, 1), "A");
  ASSERT_EQ(inChild([&] {
              auto o = openS(d / "T");
              if (!o->append()) return 1;
              o->putString("CODE", "B");
              o->unlockAll();
              if (!o->lockRecord(3)) return 2;
              o->go(3);
              o->deleteRecord();
              o->unlockAll();
              return 0;
            }),
            0);
  ::usleep(50 * 1000);
  std::string seen;
  for (t->skip(); !t->eof(); t->skip()) seen += t->getString("CODE").substr(0, 1);
  EXPECT_EQ(seen, "BCE");
}

namespace {

// Another station, in a child process, appends B, changes D to X and deletes E, one after the
// other, each finished.
int finishedChanges(const TempDir& d) {
  return inChild([&] {
    auto o = openS(d / "T");
    o->setOrder(1);
    if (!o->append()) return 1;
    o->putString("CODE", "B");
    o->unlockAll();
    if (!o->seek("D") || !o->lockRecord()) return 2;
    o->putString("CODE", "X");
    o->unlockAll();
    if (!o->seek("E") || !o->lockRecord()) return 3;
    o->deleteRecord();
    o->unlockAll();
    return 0;
  });
}

}  // namespace

// A seek by a reader holding nothing of the table is answered from the index pages in memory
// while the index file is as they were read: a change another station finished is seen at
// once, and one it is still making (its index and row written, its locks held) is waited for,
// as under the index lock.
TEST(Shared, ASeekWithoutTheLockSeesEveryFinishedChangeAndWaitsForOneInProgress) {
  TempDir d;
  auto t = rowsACDE(d);
  ASSERT_TRUE(t->seek("C"));  // the pages are read under the lock
  struct statfs fs {};
  ASSERT_EQ(::statfs(d.path().c_str(), &fs), 0);
  const auto calls = io::sysCallsTotal();
  ASSERT_TRUE(t->seek("D"));
  if (io::mappingCoherent(fs.f_type, true)) {
    EXPECT_EQ(io::sysCallsTotal(), calls) << "a seek on a local disk makes no system call";
  }
  ASSERT_EQ(finishedChanges(d), 0);
  EXPECT_TRUE(t->seek("B"));
  EXPECT_FALSE(t->seek("D"));
  EXPECT_TRUE(t->seek("X"));
  EXPECT_FALSE(t->seek("E"));
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t kid = changingKey(d, "C", "Y", ready[1]);
  char c;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  EXPECT_FALSE(t->seek("C"));
  EXPECT_TRUE(t->seek("Y"));
  EXPECT_EQ(wait(kid), 0);
  ::close(ready[0]);
  ::close(ready[1]);
}

namespace {

// Another station appending a row of the given code, stopped in its commit with its locks held
// and its index header not written yet: it says so on `ready`, then finishes a moment later (the
// first index page it writes zeroed meanwhile, as if half written) or, with `die`, is killed
// there, before any write.
pid_t appendingStopped(const TempDir& d, const char* code, int ready, bool die) {
  return spawn([&d, code, ready, die] {
    auto o = openS(d / "T");
    if (!o->append()) return 1;
    o->putString("CODE", code);
    bool held = false;
    io::setWriteHook([&](const std::filesystem::path& f, std::uint64_t at, std::size_t n) {
      if (held || f.extension() != ".CDX") return;
      held = true;
      if (!die) {
        const std::string zeros(n, '\0');
        const int fd = ::open(f.c_str(), O_RDWR);
        if (fd < 0 ||
            ::pwrite(fd, zeros.data(), n, static_cast<off_t>(at)) != static_cast<ssize_t>(n))
          std::_Exit(5);
        ::close(fd);
      }
      const char c = 1;
      if (::write(ready, &c, 1) != 1) std::_Exit(3);
      if (die) ::kill(::getpid(), SIGKILL);
      ::usleep(300 * 1000);
    });
    o->unlockAll();
    return 0;
  });
}

std::uint64_t lockCalls() {
  return io::sysCalls[static_cast<int>(io::Sys::Lock)].load();
}

}  // namespace

// A seek for a key the index pages in memory hold no entry for is answered without the index
// lock while the index file's header is unchanged (local disks), also by a reader that holds
// record locks of its own: what another station finished is seen at once; a change it has not
// finished is not seen until it is (as by a reader just before it), and one killed midway is
// never seen, also after it is undone. Where nothing is mapped each seek takes the lock and
// waits for a change in progress.
TEST(Shared, AMissWithoutTheLockShowsTheIndexAsOfItsLastCommit) {
  for (const bool mapped : {true, false}) {
    SCOPED_TRACE(mapped ? "mapped" : "network folder");
    xbasetest::Unmapped unmapped(!mapped);
    TempDir d;
    struct statfs fs {};
    ASSERT_EQ(::statfs(d.path().c_str(), &fs), 0);
    const bool local = mapped && io::mappingCoherent(fs.f_type, true);
    auto t = rowsACDE(d);
    ASSERT_TRUE(t->seek("C"));  // the pages are read under the lock
    auto missesWithoutLock = [&](const char* code) {
      const auto calls = lockCalls();
      const bool found = t->seek(code);
      EXPECT_TRUE(t->eof() || found);
      return !found && lockCalls() == calls;
    };
    EXPECT_EQ(missesWithoutLock("B"), local);
    EXPECT_EQ(missesWithoutLock("Z"), local);  // past the last key
    ASSERT_TRUE(t->lockRecord(2));
    EXPECT_EQ(missesWithoutLock("B"), local);
    t->unlockAll();

    // Finished: an append, a change of key and a delete.
    ASSERT_EQ(finishedChanges(d), 0);
    EXPECT_TRUE(t->seek("B"));
    EXPECT_TRUE(t->seek("X"));
    EXPECT_FALSE(t->seek("D"));
    EXPECT_TRUE(t->eof());
    EXPECT_FALSE(t->seek("E"));

    // In progress, its index not written yet.
    for (const bool die : {false, true}) {
      SCOPED_TRACE(die ? "killed" : "finishing");
      const char* code = die ? "K" : "F";
      EXPECT_FALSE(t->seek(code));
      int ready[2];
      ASSERT_EQ(::pipe(ready), 0);
      const pid_t kid = appendingStopped(d, code, ready[1], die);
      char c;
      ASSERT_EQ(::read(ready[0], &c, 1), 1);
      if (local) {
        EXPECT_TRUE(missesWithoutLock(code));
        const auto calls = lockCalls();
        EXPECT_TRUE(t->seek("C"));
        EXPECT_EQ(lockCalls(), calls);
      } else {
        EXPECT_NE(t->seek(code), die) << "the locked seek waits for the change";
      }
      EXPECT_EQ(wait(kid), die ? 200 + SIGKILL : 0);
      EXPECT_NE(t->seek(code), die);
      ::close(ready[0]);
      ::close(ready[1]);
    }
    // The killed change undone by the next station that writes: still no K, all else there.
    ASSERT_TRUE(t->append());
    t->putString("CODE", "G");
    t->unlockAll();
    EXPECT_FALSE(t->seek("K"));
    for (const char* code : {"A", "B", "C", "F", "G", "X"}) EXPECT_TRUE(t->seek(code)) << code;
  }
}

// A scan that meets a row whose key another station is changing waits for the change and
// goes on in the order it leaves, showing the row once, at its new place.
TEST(Shared, AScanWaitsForAChangeOfKeyInProgressNextToIt) {
  TempDir d;
  auto t = rowsACDE(d);
  t->goTop();
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t kid = changingKey(d, "C", "X", ready[1]);
  char c;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  std::string seen;
  for (t->skip(); !t->eof(); t->skip()) seen += t->getString("CODE").substr(0, 1);
  EXPECT_EQ(seen, "DEX");
  EXPECT_EQ(wait(kid), 0);
  ::close(ready[0]);
  ::close(ready[1]);
}

TEST(Shared, ConcurrentAppendersLoseNothingAndKeepTheIndexWhole) {
  TempDir d;
  Table::create(d / "T", kRows, kTags);
  constexpr int kProcs = 4, kEach = 400;
  std::vector<pid_t> kids;
  for (int p = 0; p < kProcs; ++p)
    kids.push_back(spawn([&, p] {
      auto t = openS(d / "T");
      for (int i = 0; i < kEach; ++i) {
        int tries = 0;
        while (!t->append())
          if (++tries > 1000) return 1;
        t->putString("CODE", "P" + std::to_string(p) + "-" + std::to_string(i));
        t->putInt("WHO", p);
        t->unlockAll();
        if (i % 4 == 0) {  // change an earlier row of our own: it moves in the AMOUNT order
          t->setOrder(1);
          if (!t->seek("P" + std::to_string(p) + "-" + std::to_string(i / 2))) return 2;
          if (!t->lockRecord()) continue;
          t->putMoney("AMOUNT", Money::fromUnits(i));
          t->unlockAll();
          t->setOrder(0);
        }
      }
      return 0;
    }));
  for (pid_t k : kids) EXPECT_EQ(wait(k), 0);
  auto t = Table::openOrThrow(d / "T", {OpenMode::Exclusive});
  EXPECT_EQ(t->recordCount(), std::uint32_t(kProcs * kEach));
  std::set<std::string> codes;
  for (t->goTop(); !t->eof(); t->skip()) codes.insert(t->getString("CODE"));
  EXPECT_EQ(codes.size(), std::size_t(kProcs * kEach));
  for (int tag = 1; tag <= 2; ++tag) {
    t->setOrder(tag);
    std::uint32_t n = 0;
    std::string last;
    for (t->goTop(); !t->eof(); t->skip(), ++n) {
      std::string k = tag == 1 ? t->getString("CODE") : *t->getMoney("AMOUNT").toField(20, 2);
      EXPECT_LE(last, k);
      last = k;
    }
    EXPECT_EQ(n, std::uint32_t(kProcs * kEach)) << tag;
  }
  t->setOrder(1);
  for (int p = 0; p < kProcs; ++p)
    EXPECT_TRUE(t->seek("P" + std::to_string(p) + "-" + std::to_string(kEach - 1)));
}

TEST(Shared, RecordNumbersInTheMillions) {
  TempDir d;
  Table::create(d / "BIG", {{"K", 'C', 10, 0}}, {{"K", "K", "", false, false}});
  // A sparse table of twenty million blank rows, made without writing them.
  const std::uint32_t n = 20'000'000;
  {
    int fd = ::open((d / "BIG.DBF").c_str(), O_RDWR);
    ASSERT_EQ(::ftruncate(fd, 32 + 32 + 1 + std::int64_t(n) * 11), 0);
    unsigned char c[4] = {static_cast<unsigned char>(n), static_cast<unsigned char>(n >> 8),
                          static_cast<unsigned char>(n >> 16), static_cast<unsigned char>(n >> 24)};
    ASSERT_EQ(::pwrite(fd, c, 4, 4), 4);
    ::close(fd);
  }
  const std::uint32_t recnos[] = {1, 255, 65'536, 70'000, 16'777'215, 16'777'216, 19'999'999, n};
  {
    auto t = Table::openOrThrow(d / "BIG", {OpenMode::Exclusive});
    EXPECT_EQ(t->recordCount(), n);
    for (std::uint32_t r : recnos) {
      ASSERT_TRUE(t->go(r));
      t->putString("K", "R" + std::to_string(r));
    }
  }
  auto t = openS(d / "BIG");
  t->setOrder(1);
  for (std::uint32_t r : recnos) {
    ASSERT_TRUE(t->seek("R" + std::to_string(r))) << r;
    EXPECT_EQ(t->recno(), r);
  }
  if (qortest::haveProgram("perl")) {
    auto out = qortest::run({"index_dump", "-type", "char", (d / "BIG.CDX").string(), "K"});
    EXPECT_NE(out.output.find("R20000000 20000000"), std::string::npos);
    EXPECT_NE(out.output.find("R16777216 16777216"), std::string::npos);
  }
}

namespace {

enum class LetGo { Unlocks, Dies, Never };

// Another station holding a lock (what `take` returns keeps it) and, 100 ms after it says so,
// letting it go while it runs on, or dying, or keeping it until the end.
struct Holder {
  pid_t pid = -1;
  int done[2] = {-1, -1};
  Holder(const std::function<std::shared_ptr<void>()>& take, LetGo how) {
    int ready[2];
    EXPECT_EQ(::pipe(ready), 0);
    EXPECT_EQ(::pipe(done), 0);
    pid = spawn([&] {
      std::shared_ptr<void> held = take();
      if (!held) return 1;
      char c = 1;
      if (::write(ready[1], &c, 1) != 1) return 2;
      if (how != LetGo::Never) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (how == LetGo::Dies) ::raise(SIGKILL);
        held.reset();
      }
      return ::read(done[0], &c, 1) == 1 ? 0 : 3;
    });
    char c;
    EXPECT_EQ(::read(ready[0], &c, 1), 1);
    ::close(ready[0]);
    ::close(ready[1]);
  }
  ~Holder() {
    char c = 1;
    (void)!::write(done[1], &c, 1);
    wait(pid);
    ::close(done[0]);
    ::close(done[1]);
  }
};

double secondsOf(const std::function<bool()>& f, bool& result) {
  const auto t0 = std::chrono::steady_clock::now();
  result = f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Runs f in a thread that blocks every signal: no timer can interrupt its waits, which poll.
bool withSignalsBlocked(const std::function<bool()>& f) {
  bool r = false;
  std::thread th([&] {
    sigset_t all;
    sigfillset(&all);
    ::pthread_sigmask(SIG_BLOCK, &all, nullptr);
    r = f();
  });
  th.join();
  return r;
}

}  // namespace

// A waiter gets a lock as soon as its holder lets go of it or dies, and gives up at its limit
// while the holder keeps it; with the thread's timer, or polling where signals are blocked.
TEST(Shared, ALockWaitEndsWhenTheLockIsFreedAndGivesUpAtItsLimit) {
  TempDir d;
  Table::create(d / "T", kRows, kTags);
  {
    auto t = openS(d / "T");
    ASSERT_TRUE(t->append());
    t->unlockAll();
  }
  const std::filesystem::path cdx = d / "T.CDX";
  for (bool polled : {false, true})
    for (LetGo how : {LetGo::Unlocks, LetGo::Dies, LetGo::Never}) {
      SCOPED_TRACE(std::to_string(polled) + " " + std::to_string(int(how)));
      const auto limit =
          how == LetGo::Never ? std::chrono::milliseconds(300) : std::chrono::milliseconds(30000);
      auto run = [&](const std::function<bool()>& f) {
        return polled ? withSignalsBlocked(f) : f();
      };
      bool got = false;
      // A brief lock: the index lock of another station.
      {
        Holder h(
            [&]() -> std::shared_ptr<void> {
              auto fd = std::make_shared<xbase::io::Fd>(::open(cdx.c_str(), O_RDWR));
              if (!oslock::tryLock(fd->get(), 0x7FFFFFFE, 1, oslock::Kind::Write)) return nullptr;
              return fd;
            },
            how);
        int fd = ::open(cdx.c_str(), O_RDWR);
        const std::uint64_t before = oslock::briefTimeouts();
        const double s = secondsOf(
            [&] {
              return run([&] {
                return oslock::lockBriefly(fd, 0x7FFFFFFE, 1, oslock::Kind::Write, limit);
              });
            },
            got);
        EXPECT_EQ(got, how != LetGo::Never);
        EXPECT_EQ(oslock::briefTimeouts() - before, how == LetGo::Never ? 1u : 0u);
        if (how == LetGo::Never) {
          EXPECT_GE(s, 0.3);
        }
        EXPECT_LT(s, 10.0);  // freed long before the limit, or given up soon after it
        ::close(fd);
      }
      // A record lock waited for: the row is this station's, or nothing is locked.
      {
        Holder h(
            [&]() -> std::shared_ptr<void> {
              std::shared_ptr<Table> o = openS(d / "T");
              return o->lockRecord(1) ? o : nullptr;
            },
            how);
        auto t = openS(d / "T");
        const double s =
            secondsOf([&] { return run([&] { return t->lockRecord(1, limit); }); }, got);
        EXPECT_EQ(got, how != LetGo::Never);
        EXPECT_EQ(t->isLocked(1), got);
        EXPECT_LT(s, 10.0);
        if (got) {
          EXPECT_EQ(inChild([&] { return openS(d / "T")->lockRecord(1) ? 1 : 0; }), 0);
          t->putString("CODE", "MINE");
          t->unlockAll();
        }
      }
    }
  EXPECT_EQ(openS(d / "T")->getString("CODE").substr(0, 4), "MINE");
}

// A run of records is locked at once or not at all, in both lock schemes, and each of its
// records is then another station's to wait for and this one's to let go of alone.
TEST(Shared, ARunOfRecordsIsLockedWholeOrNotAtAll) {
  TempDir d;
  Table::create(d / "T", kRows, kTags);
  Table::create(d / "P", kRows);
  for (const char* name : {"T", "P"}) {
    SCOPED_TRACE(name);
    auto t = openS(d / name);
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(t->append());
    t->unlockAll();
    {
      Holder h(
          [&]() -> std::shared_ptr<void> {
            std::shared_ptr<Table> o = openS(d / name);
            return o->lockRecord(3) ? o : nullptr;
          },
          LetGo::Never);
      EXPECT_FALSE(t->lockRecords({2, 3, 4}, std::chrono::milliseconds(0)));
      EXPECT_FALSE(t->lockRecords({2, 3, 4}, std::chrono::milliseconds(100)));
      for (std::uint32_t n = 1; n <= 5; ++n) EXPECT_FALSE(t->isLocked(n)) << n;
    }
    ASSERT_TRUE(t->lockRecords({2, 3, 4}, std::chrono::milliseconds(0)));
    EXPECT_EQ(inChild([&] {
                auto o = openS(d / name);
                return (o->lockRecord(1) ? 0 : 1) | (o->lockRecord(2) ? 2 : 0) |
                       (o->lockRecord(4) ? 4 : 0) | (o->lockRecord(5) ? 0 : 8);
              }),
              0);
    t->unlockRecord(3);
    ASSERT_TRUE(t->lockRecord(5));
    ASSERT_TRUE(t->lockRecord(1));  // below those held
    for (std::uint32_t n = 1; n <= 5; ++n) EXPECT_EQ(t->isLocked(n), n != 3) << n;
    EXPECT_EQ(inChild([&] {
                auto o = openS(d / name);
                return (o->lockRecord(3) ? 0 : 1) | (o->lockRecord(2) ? 2 : 0);
              }),
              0);
    t->unlockAll();
    EXPECT_EQ(inChild([&] { return openS(d / name)->lockRecords({1, 2, 3, 4, 5}) ? 0 : 1; }), 0);
  }
}

TEST(Shared, ARefusedIndexLockLeavesTheRecordUnwrittenAndPending) {
  TempDir d;
  auto t = oneRow(d, "OLD");
  t->flush();
  int ready[2], done[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(done), 0);
  pid_t holder = spawn([&] {  // another station inside a long index update
    int fd = ::open((d / "T.CDX").c_str(), O_RDWR);
    if (!xbase::oslock::tryLock(fd, 0x7FFFFFFE, 1, xbase::oslock::Kind::Write)) return 1;
    char c = 1;
    if (::write(ready[1], &c, 1) != 1 || ::read(done[0], &c, 1) != 1) return 2;
    return 0;
  });
  char c;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  t->putString("CODE", "NEW");
  EXPECT_THROW(t->flush(), Error);
  {
    auto other = Table::openOrThrow(d / "T", {OpenMode::Shared, true, false});
    EXPECT_EQ(other->getString("CODE").substr(0, 3), "OLD");  // nothing written without keys
  }
  ASSERT_EQ(::write(done[1], &c, 1), 1);
  EXPECT_EQ(wait(holder), 0);
  t->flush();  // the change was kept and goes through now
  t->setOrder(1);
  EXPECT_TRUE(t->seek("NEW"));
  EXPECT_FALSE(t->seek("OLD"));
}

namespace {

// Every file of the folder with its bytes.
std::map<std::string, std::string> folderBytes(const std::filesystem::path& dir) {
  std::map<std::string, std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    out[e.path().filename().string()] = qortest::readFile(e.path());
  return out;
}

const Structure kNotes = {{"CODE", 'C', 12, 0}, {"NOTE", 'M', 10, 0}};

}  // namespace

TEST(Shared, ShareLocksLieBeyondTheDataWhereWholeFileLocksDoNotReach) {
  TempDir d;
  Table::create(d / "T", kNotes, {{"CODE", "CODE", "", false, false}});
  {
    auto t = openS(d / "T");
    ASSERT_TRUE(t->append());
    t->putString("CODE", "FIRST");
    t->putMemo("NOTE", "first note");
  }
  // What a network client makes of another program's flock: a read lock over the whole file.
  qortest::OtherStation flocker([&] {
    for (const char* f : {"T.DBF", "T.CDX", "T.FPT"}) {
      int fd = ::open((d / f).c_str(), O_RDONLY);
      struct flock fl {};
      fl.l_type = F_RDLCK;
      fl.l_whence = SEEK_SET;
      fl.l_len = static_cast<off_t>(std::filesystem::file_size(d / f));
      if (fd < 0 || ::fcntl(fd, F_OFD_SETLK, &fl) != 0 || ::flock(fd, LOCK_SH) != 0) return false;
    }
    return true;
  });
  ASSERT_TRUE(flocker.holding());
  auto t = openS(d / "T");
  EXPECT_TRUE(heldAt(d / "T.DBF", oslock::kShareByte, 1));
  EXPECT_TRUE(heldAt(d / "T.CDX", oslock::kShareByte, 1));
  EXPECT_TRUE(heldAt(d / "T.FPT", oslock::kShareByte, 1));
  ASSERT_TRUE(t->lockRecord(1));
  t->putString("CODE", "CHANGED");
  t->putMemo("NOTE", "second note");
  ASSERT_TRUE(t->append());
  t->putString("CODE", "APPENDED");
  t->unlockAll();
  t->setOrder(1);
  EXPECT_TRUE(t->seek("CHANGED"));
  EXPECT_EQ(t->getMemo("NOTE"), "second note");
  EXPECT_TRUE(t->seek("APPENDED"));
  // Other stations share the table; an exclusive open is refused while any station has it.
  EXPECT_EQ(inChild([&] {
              auto o = openS(d / "T");
              o->setOrder(1);
              return (o->seek("APPENDED") ? 1 : 0) | (o->lockRecord(1) ? 2 : 0);
            }),
            3);
  EXPECT_EQ(inChild([&] { return int(Table::open(d / "T", {OpenMode::Exclusive}).status); }),
            int(OpenStatus::Held));
  t.reset();
  EXPECT_EQ(inChild([&] { return int(Table::open(d / "T", {OpenMode::Exclusive}).status); }),
            int(OpenStatus::Ok));
}

TEST(Shared, AFolderWhoseFileSystemKeepsNoLocksIsRefusedAndNothingWritten) {
  TempDir d;
  Table::create(d / "T", kNotes, {{"CODE", "CODE", "", false, false}});
  const auto before = folderBytes(d.path());
  for (auto fs : {oslock::TestFileSystem::Refuse, oslock::TestFileSystem::Invisible}) {
    for (OpenMode mode : {OpenMode::Shared, OpenMode::Exclusive}) {
      oslock::setTestFileSystem(fs);
      std::string message;
      try {
        auto t = Table::open(d / "T", {mode});
        if (t.table) t.table->append();
      } catch (const Error& e) {
        message = e.info().description;
      }
      oslock::setTestFileSystem(oslock::TestFileSystem::Normal);
      EXPECT_NE(message.find(d.path().string()), std::string::npos) << message;
      EXPECT_NE(message.find("local_lock=none"), std::string::npos) << message;
      EXPECT_NE(message.find("nobrl"), std::string::npos) << message;
    }
  }
  EXPECT_EQ(folderBytes(d.path()), before);
}

// A large table's rows are counted in slices while a window is idle, and placed by estimates
// meanwhile: a slice after another station's change starts the count again, so the figure it
// ends with is of the table as it is; estimates stay near the rows' real places.
TEST(Shared, CountsInSlicesAndEstimatesFollowOtherStations) {
  TempDir d;
  Table::create(d / "T", kRows, kTags);
  constexpr int kN = 20000;
  {
    auto t = Table::openOrThrow(d / "T", {OpenMode::Exclusive, false, true});
    for (int i = 0; i < kN; ++i) {
      ASSERT_TRUE(t->append());
      t->putString("CODE", "K" + std::to_string(100000 + (i * 7919) % kN));
      if (i % 50 == 7) t->deleteRecord();
    }
  }
  auto t = openS(d / "T");
  t->setOrder(1);
  std::vector<std::uint32_t> walked;
  auto walk = [&] {
    walked.clear();
    for (t->goTop(); !t->eof(); t->skip()) walked.push_back(t->recno());
  };
  walk();
  ASSERT_FALSE(t->positionsCounted());
  const auto near = [](double got, double want, double by) { return std::abs(got - want) <= by; };
  for (std::size_t i : {std::size_t(0), walked.size() / 3, walked.size() - 1}) {
    ASSERT_TRUE(t->go(walked[i]));
    const Table::PositionEstimate e = t->estimatePosition();
    EXPECT_FALSE(e.exact);
    EXPECT_TRUE(near(e.count, double(walked.size()), walked.size() * 0.3)) << e.count;
    // Its place is about as far through the estimated count as the row is through the rows.
    EXPECT_TRUE(near(double(e.position) / e.count, double(i + 1) / double(walked.size()), 0.05))
        << i << " " << e.position << " of " << e.count;
    // And back: the row placed there is about where it was.
    ASSERT_TRUE(t->goEstimatedPosition(e.position, e.count));
    const auto at = std::find(walked.begin(), walked.end(), t->recno()) - walked.begin();
    EXPECT_TRUE(near(double(at), double(i), walked.size() * 0.1)) << i << " " << at;
  }
  ASSERT_TRUE(t->goEstimatedPosition(1, 1000));
  EXPECT_EQ(t->recno(), walked.front());
  ASSERT_TRUE(t->go(walked[100]));
  int slices = 0;
  while (!t->countPositions(std::chrono::microseconds(0))) {
    ASSERT_LT(++slices, 10000);
    if (slices == 3) {
      // Mid-count, another station deletes the first row and appends one at the top.
      ASSERT_EQ(inChild([&] {
                  auto o = openS(d / "T");
                  o->setOrder(1);
                  o->goTop();
                  if (!o->lockRecord()) return 1;
                  o->deleteRecord();
                  o->unlockAll();
                  if (!o->append()) return 2;
                  o->putString("CODE", "A");
                  o->unlockAll();
                  return 0;
                }),
                0);
    }
  }
  EXPECT_GT(slices, 3);
  EXPECT_EQ(t->recno(), walked[100]);  // counting leaves the current row alone
  ASSERT_TRUE(t->positionsCounted());
  walk();
  EXPECT_EQ(t->keyCount(), walked.size());
  EXPECT_TRUE(t->goPosition(1));
  EXPECT_EQ(t->getString("CODE").substr(0, 1), "A");
  ASSERT_TRUE(t->go(walked[500]));
  const Table::PositionEstimate e = t->estimatePosition();
  EXPECT_TRUE(e.exact);
  EXPECT_EQ(e.position, 501u);
  EXPECT_EQ(e.count, walked.size());
  // A scope: the estimate counts within it.
  t->setScope("K1001", "K1001");
  walk();
  ASSERT_TRUE(t->go(walked[5]));
  const Table::PositionEstimate s = t->estimatePosition();
  EXPECT_TRUE(near(s.count, double(walked.size()), walked.size() * 0.3 + 30)) << s.count;
}
