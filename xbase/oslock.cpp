#include "xbase/oslock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <system_error>
#include <thread>

namespace xbase::oslock {
namespace {

bool setlk(int fd, short type, std::uint64_t offset, std::uint64_t length) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = static_cast<off_t>(offset);
  fl.l_len = static_cast<off_t>(length);
  fl.l_pid = 0;
  for (;;) {
    if (::fcntl(fd, F_OFD_SETLK, &fl) == 0) return true;
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EACCES) return false;
    throw std::system_error(errno, std::generic_category(), "fcntl(F_OFD_SETLK)");
  }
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
  return false;
}

bool tryShare(int fd, bool exclusive) {
  for (;;) {
    if (::flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0) return true;
    if (errno == EINTR) continue;
    if (errno == EWOULDBLOCK) return false;
    throw std::system_error(errno, std::generic_category(), "flock");
  }
}

}  // namespace xbase::oslock
