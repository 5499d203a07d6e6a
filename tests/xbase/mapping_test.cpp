// Rows read through a mapping of the table file: every change, of this process or of another,
// shows at once; rows another station cuts off are gone, never a fault; network folders are
// read from the file.
#include <gtest/gtest.h>
#include <linux/magic.h>
#include <signal.h>
#include <sys/statfs.h>

#include <string>

#include "child.h"
#include "support/support.h"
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

std::uint64_t reads() {
  return io::sysCalls[static_cast<int>(io::Sys::Read)].load();
}

}  // namespace

TEST(MappedReads, RowsAnotherStationCutsOffAreGoneAndNothingFaults) {
  TempDir d;
  Table::create(d / "T", kRows, kTags);
  {
    auto x = Table::openOrThrow(d / "T", {OpenMode::Exclusive});
    for (int i = 1; i <= 100; ++i) {
      x->append();
      x->putString("CODE", code(i));
    }
  }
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
