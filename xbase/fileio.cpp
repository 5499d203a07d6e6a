#include "xbase/fileio.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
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

void writeAt(int fd, const void* buf, std::size_t n, std::uint64_t off,
             const std::filesystem::path& file) {
  beforeWrite(file, off, n);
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
  struct stat st {};
  counted(Sys::Stat);
  if (::fstat(fd, &st) != 0) fail(EG_READ, "Read error", file, errno, "FSTAT");
  return static_cast<std::uint64_t>(st.st_size);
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
