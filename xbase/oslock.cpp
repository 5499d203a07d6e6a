#include "xbase/oslock.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <system_error>
#include <thread>

#include "xbase/fileio.h"

namespace xbase::oslock {
namespace {

TestFileSystem testFs = TestFileSystem::Normal;
std::atomic<std::uint64_t> timeouts{0};

bool setlk(int fd, short type, std::uint64_t offset, std::uint64_t length) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = static_cast<off_t>(offset);
  fl.l_len = static_cast<off_t>(length);
  fl.l_pid = 0;
  for (;;) {
    if (testFs == TestFileSystem::Refuse && type != F_UNLCK)
      throw std::system_error(ENOLCK, std::generic_category(), "fcntl(F_OFD_SETLK)");
    io::counted(io::Sys::Lock);
    if (::fcntl(fd, F_OFD_SETLK, &fl) == 0) return true;
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EACCES) return false;
    throw std::system_error(errno, std::generic_category(), "fcntl(F_OFD_SETLK)");
  }
}

// True when another open file description sees the share lock that fd holds: a write lock
// on the byte must be reported as blocked by it.
bool visibleElsewhere(const std::filesystem::path& file, std::uint64_t offset) {
  if (testFs == TestFileSystem::Invisible) return false;
  io::Fd other(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  if (!other) return true;  // cannot look; the open itself went through
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = static_cast<off_t>(offset);
  fl.l_len = 1;
  fl.l_pid = 0;
  while (::fcntl(other.get(), F_OFD_GETLK, &fl) != 0) {
    if (errno != EINTR) return false;
  }
  return fl.l_type != F_UNLCK;
}

[[noreturn]] void refuseFolder(const std::filesystem::path& file, int os, const std::string& why) {
  std::filesystem::path folder = std::filesystem::absolute(file).parent_path();
  io::fail(EG_OPEN,
           "The data folder " + folder.string() + " does not keep locks between stations (" + why +
               "): shared use is refused. Mount it with byte-range locks that every station "
               "sees: NFS version 4 (or 3 with the lock service) with local_lock=none, SMB 3 "
               "without nobrl and with cache=strict.",
           file, os, "DBUSEAREA");
}

}  // namespace

bool tryLock(int fd, std::uint64_t offset, std::uint64_t length, Kind kind) {
  return setlk(fd, kind == Kind::Read ? F_RDLCK : F_WRLCK, offset, length);
}

void unlock(int fd, std::uint64_t offset, std::uint64_t length) {
  setlk(fd, F_UNLCK, offset, length);
}

bool lockBriefly(int fd, std::uint64_t offset, std::uint64_t length, Kind kind, int attempts) {
  for (int i = 0; i < attempts; ++i) {
    if (tryLock(fd, offset, length, kind)) return true;
    if (i < 20)
      std::this_thread::yield();
    else
      std::this_thread::sleep_for(std::chrono::microseconds(i < 200 ? 50 : 1000));
  }
  ++timeouts;
  return false;
}

std::uint64_t briefTimeouts() {
  return timeouts;
}

bool tryShare(int fd, bool exclusive, const std::filesystem::path& file) {
  bool got = false;
  try {
    try {
      got = tryLock(fd, kShareByte, 1, exclusive ? Kind::Write : Kind::Read);
    } catch (const std::system_error& e) {
      // A file that cannot be opened for writing: its exclusive open keeps out other
      // exclusive opens only.
      if (e.code().value() != EBADF || !exclusive) throw;
      got = tryLock(fd, kShareByte, 1, Kind::Read);
    }
  } catch (const std::system_error& e) {
    refuseFolder(file, e.code().value(),
                 std::string("byte-range locks refused: ") + std::strerror(e.code().value()));
  }
  if (!got) return false;
  // Once per folder: a lock that another open cannot see keeps nobody out.
  static std::mutex mutex;
  static std::set<std::string> seen;
  const std::string folder = std::filesystem::absolute(file).parent_path().string();
  {
    std::lock_guard<std::mutex> g(mutex);
    if (testFs == TestFileSystem::Normal && seen.count(folder)) return true;
  }
  if (!visibleElsewhere(file, kShareByte)) {
    unlock(fd, kShareByte, 1);
    refuseFolder(file, 0, "a lock taken is not seen by another open of the file");
  }
  std::lock_guard<std::mutex> g(mutex);
  seen.insert(folder);
  return true;
}

void setTestFileSystem(TestFileSystem fs) {
  testFs = fs;
}

}  // namespace xbase::oslock
