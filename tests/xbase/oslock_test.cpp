#include "xbase/oslock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <thread>

#include "child.h"
#include "support/support.h"
#include "xbase/fileio.h"

using qortest::TempDir;
using namespace xbasetest;
namespace oslock = xbase::oslock;

namespace {

constexpr std::uint64_t kByte = 0x7FFFFFFE;

// Another station holds the lock on `file` for a moment once it tells so through the pipe.
pid_t holdAWhile(const std::filesystem::path& file) {
  int ready[2];
  if (::pipe(ready) != 0) return -1;
  const pid_t pid = spawn([&] {
    ::close(ready[0]);
    xbase::io::Fd fd(::open(file.c_str(), O_RDWR));
    if (!oslock::tryLock(fd.get(), kByte, 1, oslock::Kind::Write)) return 1;
    if (::write(ready[1], "x", 1) != 1) return 2;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return 0;
  });
  ::close(ready[1]);
  char c;
  if (::read(ready[0], &c, 1) != 1) return -1;
  ::close(ready[0]);
  return pid;
}

}  // namespace

// The waits counted name the file each descriptor opened when it waited, also when the
// descriptor was closed and its number given to another file in between.
TEST(OsLock, WaitsAreCountedByTheFileTheDescriptorOpenedThen) {
  TempDir d;
  const std::filesystem::path a = d / "A.DBF", b = d / "B.DBF";
  for (const auto& p : {a, b}) xbase::io::Fd(::open(p.c_str(), O_RDWR | O_CREAT, 0666));
  oslock::countWaits(true);
  int number = -1;
  for (const auto& p : {a, b, a}) {
    const pid_t holder = holdAWhile(p);
    ASSERT_GT(holder, 0);
    xbase::io::Fd fd(::open(p.c_str(), O_RDWR));
    if (number >= 0) {
      EXPECT_EQ(fd.get(), number);  // the number the last file had
    }
    number = fd.get();
    EXPECT_TRUE(
        oslock::lockWithin(fd.get(), kByte, 1, oslock::Kind::Write, std::chrono::seconds(10)));
    EXPECT_EQ(wait(holder), 0);
  }
  oslock::countWaits(false);
  std::map<std::string, std::uint64_t> waits;
  for (const oslock::LockWaits& w : oslock::waitCounts())
    if (w.offset == kByte) waits[std::filesystem::path(w.file).filename().string()] += w.waits;
  EXPECT_EQ(waits, (std::map<std::string, std::uint64_t>{{"A.DBF", 2}, {"B.DBF", 1}}));
}
