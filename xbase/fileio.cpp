#include "xbase/fileio.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <setjmp.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <system_error>

namespace xbase::io {

void fail(int genCode, std::string description, const std::filesystem::path& file, int osCode,
          std::string operation, std::string subsystem) {
  ErrorInfo e;
  e.subsystem = std::move(subsystem);
  e.genCode = genCode;
  e.osCode = osCode;
  e.description = std::move(description);
  e.operation = std::move(operation);
  e.fileName = file.string();
  e.canRetry = genCode == EG_LOCK || genCode == EG_APPENDLOCK;
  throw Error(std::move(e));
}

std::size_t readAt(int fd, void* buf, std::size_t n, std::uint64_t off,
                   const std::filesystem::path& file) {
  auto* p = static_cast<char*>(buf);
  std::size_t done = 0;
  while (done < n) {
    counted(Sys::Read);
    ssize_t r = ::pread(fd, p + done, n - done, static_cast<off_t>(off + done));
    if (r < 0) {
      if (errno == EINTR) continue;
      fail(EG_READ, "Read error", file, errno, "READ");
    }
    if (r == 0) break;
    bytesRead.fetch_add(static_cast<std::uint64_t>(r), std::memory_order_relaxed);
    done += static_cast<std::size_t>(r);
  }
  return done;
}

std::size_t readOnce(int fd, void* buf, std::size_t n, std::uint64_t off,
                     const std::filesystem::path& file) {
  for (;;) {
    counted(Sys::Read);
    ssize_t r = ::pread(fd, buf, n, static_cast<off_t>(off));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) fail(EG_READ, "Read error", file, errno, "READ");
    bytesRead.fetch_add(static_cast<std::uint64_t>(r), std::memory_order_relaxed);
    return static_cast<std::size_t>(r);
  }
}

namespace {
WriteHook& writeHook() {
  static WriteHook hook;
  return hook;
}
}  // namespace

void setWriteHook(WriteHook hook) {
  writeHook() = std::move(hook);
}

void beforeWrite(const std::filesystem::path& file, std::uint64_t off, std::size_t n) {
  if (writeHook()) writeHook()(file, off, n);
}

namespace {
void pwriteAll(int fd, const void* buf, std::size_t n, std::uint64_t off,
               const std::filesystem::path& file) {
  const auto* p = static_cast<const char*>(buf);
  std::size_t done = 0;
  while (done < n) {
    counted(Sys::Write);
    ssize_t r = ::pwrite(fd, p + done, n - done, static_cast<off_t>(off + done));
    if (r < 0) {
      if (errno == EINTR) continue;
      fail(EG_WRITE, "Write error", file, errno, "WRITE");
    }
    done += static_cast<std::size_t>(r);
  }
  writesMade.fetch_add(1, std::memory_order_relaxed);
}
}  // namespace

void writeAt(int fd, const void* buf, std::size_t n, std::uint64_t off,
             const std::filesystem::path& file) {
  beforeWrite(file, off, n);
  pwriteAll(fd, buf, n, off, file);
}

int openFile(const std::filesystem::path& file, bool readOnly, bool exclusive) {
  counted(Sys::Open);
  if (!readOnly || exclusive) {
    int fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
    if (fd >= 0 || !readOnly || (errno != EACCES && errno != EROFS && errno != EPERM)) return fd;
  }
  return ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
}

std::uint64_t fileSize(int fd, const std::filesystem::path& file) {
  // The size alone: asking for the times too would make the kernel give the file's next write
  // a fine-grained time stamp, one more inode update on every write after each look.
  struct statx st {};
  counted(Sys::Stat);
  if (::statx(fd, "", AT_EMPTY_PATH | AT_STATX_SYNC_AS_STAT, STATX_SIZE, &st) != 0) {
    if (errno != ENOSYS) fail(EG_READ, "Read error", file, errno, "FSTAT");
    struct stat old {};
    if (::fstat(fd, &old) != 0) fail(EG_READ, "Read error", file, errno, "FSTAT");
    return static_cast<std::uint64_t>(old.st_size);
  }
  return static_cast<std::uint64_t>(st.stx_size);
}

void truncate(int fd, std::uint64_t size, const std::filesystem::path& file) {
  counted(Sys::Truncate);
  while (::ftruncate(fd, static_cast<off_t>(size)) != 0) {
    if (errno != EINTR) fail(EG_WRITE, "Write error", file, errno, "TRUNCATE");
  }
}

void sync(int fd, const std::filesystem::path& file) {
  if (::fsync(fd) != 0) fail(EG_WRITE, "Write error", file, errno, "COMMIT");
}

void Fd::reset() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

// ---- mappings

namespace {

// A read of a mapped page that another process cut from the file raises SIGBUS; the read in
// progress on this thread is abandoned instead (and answered by pread). Any other SIGBUS goes
// where it went before.
thread_local sigjmp_buf* mappedRead = nullptr;
struct sigaction previousBus {};

extern "C" void onBus(int sig, siginfo_t* info, void* context) {
  if (sigjmp_buf* jump = mappedRead) {
    mappedRead = nullptr;
    siglongjmp(*jump, 1);
  }
  if ((previousBus.sa_flags & SA_SIGINFO) && previousBus.sa_sigaction) {
    previousBus.sa_sigaction(sig, info, context);
  } else if (!(previousBus.sa_flags & SA_SIGINFO) && previousBus.sa_handler != SIG_DFL &&
             previousBus.sa_handler != SIG_IGN) {
    previousBus.sa_handler(sig);
  } else {
    ::signal(SIGBUS, SIG_DFL);  // the fault happens again on return, as it would have
  }
}

bool catchCutPages() {
  static std::once_flag once;
  static bool installed = false;
  std::call_once(once, [] {
    struct sigaction sa {};
    sa.sa_sigaction = onBus;
    // Not blocked inside the handler: the jump out of it leaves the signal mask as it was,
    // with no system call to save and restore it around every read.
    sa.sa_flags = SA_SIGINFO | SA_NODEFER | SA_ONSTACK;
    sigemptyset(&sa.sa_mask);
    installed = ::sigaction(SIGBUS, &sa, &previousBus) == 0;
  });
  return installed;
}

// Copies from or into a mapping; false when a page is gone from the file (or, for a store,
// finds no room on the disk). Kept apart and not inlined so that nothing of the caller lives
// across the jump.
[[gnu::noinline]] bool guardedCopy(void* dst, const void* src, std::size_t n) {
  sigjmp_buf jump;
  if (sigsetjmp(jump, 0) != 0) return false;
  mappedRead = &jump;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  std::memcpy(dst, src, n);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  mappedRead = nullptr;
  return true;
}

constexpr std::uint64_t kMapStep = 64ull << 20;  // the window grows in these steps

void unmap(const unsigned char* base, std::size_t length) {
  counted(Sys::Open);  // setting up and taking down a mapping counts with the opens
  ::munmap(const_cast<unsigned char*>(base), length);
}

std::atomic<bool> mappingsAllowed{true};

}  // namespace

void allowMappings(bool allowed) {
  mappingsAllowed.store(allowed, std::memory_order_relaxed);
}

bool mappingCoherent(long fsType, bool writable) {
  switch (static_cast<unsigned long>(fsType) & 0xFFFFFFFFul) {
    case EXT4_SUPER_MAGIC:  // ext2, ext3 and ext4 share it
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case TMPFS_MAGIC:
    case F2FS_SUPER_MAGIC:
      return true;
    case OVERLAYFS_SUPER_MAGIC:
      // A file opened for reading only may be copied up later by a writer: a mapping made
      // before that would keep showing the old copy.
      return writable;
    default:  // NFS, SMB/CIFS, FUSE and anything unknown: reads go to the file
      return false;
  }
}

void Mapping::map(int fd, bool writable) {
  reset();
  struct statfs fs {};
  if (fd < 0 || !mappingsAllowed.load(std::memory_order_relaxed)) return;
  counted(Sys::Stat);
  if (::fstatfs(fd, &fs) != 0 || !mappingCoherent(fs.f_type, writable)) return;
  if (!catchCutPages()) return;
  fd_ = fd;
  writable_ = writable;
  grow(1);
}

void Mapping::reset() {
  if (base_) unmap(base_, length_);
  base_ = nullptr;
  length_ = 0;
  fd_ = -1;
  writable_ = false;
}

// The window covers every offset below `end`; a mapping may reach past the end of the file
// (pages there are never touched: reads stop at the size the caller knows).
bool Mapping::grow(std::uint64_t end) {
  if (fd_ < 0) return false;
  if (base_ && end <= length_) return true;
  const std::uint64_t want = (end + end / 2 + kMapStep) / kMapStep * kMapStep;
  if (want > SIZE_MAX / 2) return false;
  counted(Sys::Open);
  const int prot = writable_ ? PROT_READ | PROT_WRITE : PROT_READ;
  void* p = ::mmap(nullptr, static_cast<std::size_t>(want), prot, MAP_SHARED, fd_, 0);
  if (p == MAP_FAILED) return false;
  if (base_) unmap(base_, length_);
  base_ = static_cast<const unsigned char*>(p);
  length_ = static_cast<std::size_t>(want);
  return true;
}

bool Mapping::read(void* dst, std::size_t n, std::uint64_t off, std::uint64_t fileSize) {
  if (!base_ || off + n > fileSize || off + n < off) return false;
  if (off + n > length_ && !grow(fileSize)) return false;
  if (!guardedCopy(dst, base_ + off, n)) return false;
  bytesRead.fetch_add(n, std::memory_order_relaxed);
  return true;
}

bool Mapping::write(const void* src, std::size_t n, std::uint64_t off, std::uint64_t fileSize) {
  if (!base_ || !writable_ || off + n > fileSize || off + n < off) return false;
  if (off + n > length_ && !grow(fileSize)) return false;
  if (!guardedCopy(const_cast<unsigned char*>(base_) + off, src, n)) return false;
  writesMade.fetch_add(1, std::memory_order_relaxed);
  return true;
}

void writeInPlace(Mapping& map, int fd, const void* buf, std::size_t n, std::uint64_t off,
                  std::uint64_t fileSize, const std::filesystem::path& file) {
  beforeWrite(file, off, n);
  if (!map.write(buf, n, off, fileSize)) pwriteAll(fd, buf, n, off, file);
}

std::filesystem::path companion(const std::filesystem::path& file, std::string_view ext) {
  namespace fs = std::filesystem;
  std::string own = file.extension().string();
  bool lower = !own.empty() && std::islower(static_cast<unsigned char>(own.back()));
  std::string want(ext);
  if (lower)
    for (char& c : want) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  fs::path p = file;
  p.replace_extension(want);
  std::error_code ec;
  if (fs::exists(p, ec)) return p;
  std::string stem = p.filename().string();
  auto upper = [](std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
  };
  const std::string target = upper(stem);
  fs::path dir = file.parent_path().empty() ? fs::path(".") : file.parent_path();
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    if (upper(it->path().filename().string()) == target) return it->path();
  }
  return p;
}

}  // namespace xbase::io
