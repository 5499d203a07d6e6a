#include "xbase/oslock.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <map>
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

using Clock = std::chrono::steady_clock;

std::atomic<bool> counting{false};
std::mutex countsMutex;
std::map<std::pair<std::string, std::uint64_t>, LockWaits> counts;

// The names of the descriptors waited on, each with the file it was found open on. A wait is
// noted with the lock just had, while other stations may be waiting for it: a statx of the
// inode number tells whether the descriptor still opens that file, where reading its name from
// /proc costs ten times as much. (Asking for the file's times would make the next write of
// another station take a fine-grained time stamp and update the inode.)
struct Named {
  std::uint64_t dev = 0, ino = 0;
  std::string file;
};
std::map<int, Named> names;

const std::string& nameOf(int fd) {
  static const std::string unknown = "?";
  struct statx st {};
  if (::statx(fd, "", AT_EMPTY_PATH | AT_STATX_SYNC_AS_STAT, STATX_INO, &st) != 0) return unknown;
  const std::uint64_t dev = (std::uint64_t{st.stx_dev_major} << 32) | st.stx_dev_minor;
  Named& n = names[fd];
  if (n.file.empty() || n.dev != dev || n.ino != st.stx_ino) {
    char link[32], name[PATH_MAX];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t len = ::readlink(link, name, sizeof name);
    n = {dev, st.stx_ino, len > 0 ? std::string(name, static_cast<std::size_t>(len)) : unknown};
  }
  return n.file;
}

void note(int fd, std::uint64_t offset, bool refused, bool gaveUp, double seconds) {
  std::lock_guard<std::mutex> g(countsMutex);
  const std::string& file = nameOf(fd);
  LockWaits& w = counts[{file, offset}];
  w.file = file;
  w.offset = offset;
  if (refused) {
    ++w.refusals;
    return;
  }
  ++w.waits;
  if (gaveUp) ++w.timeouts;
  w.seconds += seconds;
  w.worst = std::max(w.worst, seconds);
}

struct flock request(short type, std::uint64_t offset, std::uint64_t length) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = static_cast<off_t>(offset);
  fl.l_len = static_cast<off_t>(length);
  fl.l_pid = 0;
  return fl;
}

bool setlk(int fd, short type, std::uint64_t offset, std::uint64_t length) {
  struct flock fl = request(type, offset, length);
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

// A wait sleeps in F_OFD_SETLKW until the lock is freed; a timer of the waiting thread sends
// it a signal whose handler does nothing, so that the wait returns EINTR at its limit. The
// timer fires again every few milliseconds past the limit, in case the first signal came just
// before the wait began.
const int kWaitSignal = SIGRTMIN + 3;
constexpr long kRefireNs = 2'000'000;

void onWaitSignal(int) {}

// The handler is ours unless the program has its own on that signal.
bool handlerReady() {
  static const bool ready = [] {
    struct sigaction old {};
    if (::sigaction(kWaitSignal, nullptr, &old) != 0) return false;
    if ((old.sa_flags & SA_SIGINFO) ||
        (old.sa_handler != SIG_DFL && old.sa_handler != onWaitSignal))
      return false;
    struct sigaction sa {};
    sa.sa_handler = onWaitSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;  // no SA_RESTART: the wait must come back
    return ::sigaction(kWaitSignal, &sa, nullptr) == 0;
  }();
  return ready;
}

class WaitTimer {
 public:
  ~WaitTimer() {
    if (made_ && pid_ == ::getpid()) ::timer_delete(id_);
  }
  // False when this thread cannot be woken by the timer: the wait then polls.
  bool arm(Clock::duration left) {
    if (!ready()) return false;
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
    struct itimerspec it {};
    it.it_value.tv_sec = static_cast<time_t>(ns / 1'000'000'000);
    it.it_value.tv_nsec = std::max<long>(1, static_cast<long>(ns % 1'000'000'000));
    it.it_interval.tv_nsec = kRefireNs;
    return ::timer_settime(id_, 0, &it, nullptr) == 0;
  }
  void disarm() {
    struct itimerspec it {};
    ::timer_settime(id_, 0, &it, nullptr);
  }

 private:
  bool ready() {
    const pid_t pid = ::getpid();
    if (made_ && pid_ == pid) return true;
    made_ = false;  // a parent's timer does not come through fork()
    if (!handlerReady()) return false;
    sigset_t mask;
    if (::pthread_sigmask(SIG_BLOCK, nullptr, &mask) != 0 || sigismember(&mask, kWaitSignal))
      return false;
    struct sigevent ev {};
    ev.sigev_notify = SIGEV_THREAD_ID;
    ev.sigev_signo = kWaitSignal;
    ev._sigev_un._tid = ::gettid();
    if (::timer_create(CLOCK_MONOTONIC, &ev, &id_) != 0) return false;
    made_ = true;
    pid_ = pid;
    return true;
  }
  timer_t id_{};
  pid_t pid_ = 0;
  bool made_ = false;
};

thread_local WaitTimer waitTimer;

enum class Waited { Got, TimedOut, NoTimer };

Waited waitInKernel(int fd, short type, std::uint64_t offset, std::uint64_t length,
                    Clock::time_point deadline) {
  const auto left = deadline - Clock::now();
  if (left <= Clock::duration::zero()) return Waited::TimedOut;
  if (!waitTimer.arm(left)) return Waited::NoTimer;
  struct flock fl = request(type, offset, length);
  for (;;) {
    io::counted(io::Sys::Lock);
    if (::fcntl(fd, F_OFD_SETLKW, &fl) == 0) break;
    const int e = errno;
    if (e == EINTR) {
      if (Clock::now() < deadline) continue;  // another signal, or the timer early
      waitTimer.disarm();
      return Waited::TimedOut;
    }
    waitTimer.disarm();
    throw std::system_error(e, std::generic_category(), "fcntl(F_OFD_SETLKW)");
  }
  waitTimer.disarm();
  return Waited::Got;
}

// Where no timer can wake the thread: short sleeps up to the limit.
bool poll(int fd, short type, std::uint64_t offset, std::uint64_t length,
          Clock::time_point deadline) {
  for (int i = 0; Clock::now() < deadline; ++i) {
    if (setlk(fd, type, offset, length)) return true;
    if (i < 20)
      std::this_thread::yield();
    else
      std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  return setlk(fd, type, offset, length);
}

// True when another open file description sees the share lock that fd holds: a write lock
// on the byte must be reported as blocked by it.
bool visibleElsewhere(const std::filesystem::path& file, std::uint64_t offset) {
  if (testFs == TestFileSystem::Invisible) return false;
  io::Fd other(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  if (!other) return true;  // cannot look; the open itself went through
  struct flock fl = request(F_WRLCK, offset, 1);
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
  if (setlk(fd, kind == Kind::Read ? F_RDLCK : F_WRLCK, offset, length)) return true;
  if (counting) note(fd, offset, true, false, 0);
  return false;
}

void unlock(int fd, std::uint64_t offset, std::uint64_t length) {
  setlk(fd, F_UNLCK, offset, length);
}

bool lockWithin(int fd, std::uint64_t offset, std::uint64_t length, Kind kind,
                std::chrono::milliseconds limit) {
  const short type = kind == Kind::Read ? F_RDLCK : F_WRLCK;
  if (setlk(fd, type, offset, length)) return true;
  const auto start = Clock::now();
  const auto deadline = start + limit;
  Waited w = waitInKernel(fd, type, offset, length, deadline);
  bool got = w == Waited::Got;
  if (w == Waited::NoTimer) got = poll(fd, type, offset, length, deadline);
  if (counting)
    note(fd, offset, false, !got, std::chrono::duration<double>(Clock::now() - start).count());
  return got;
}

bool lockBriefly(int fd, std::uint64_t offset, std::uint64_t length, Kind kind,
                 std::chrono::milliseconds limit) {
  if (lockWithin(fd, offset, length, kind, limit)) return true;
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

void countWaits(bool on) {
  counting = on;
}

std::vector<LockWaits> waitCounts() {
  std::lock_guard<std::mutex> g(countsMutex);
  std::vector<LockWaits> out;
  for (const auto& [key, w] : counts) out.push_back(w);
  return out;
}

void setTestFileSystem(TestFileSystem fs) {
  testFs = fs;
}

}  // namespace xbase::oslock
