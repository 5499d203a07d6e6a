#pragma once
// Thin positioned I/O over file descriptors that reports failures as xbase::Error, and the
// little/big-endian field helpers of the xBase file formats.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "xbase/error.h"

namespace xbase::io {

// The system calls the engine makes on its files, counted for the benchmarks.
enum class Sys { Read, Write, Lock, Stat, Truncate, Open, Kinds };
inline std::atomic<std::uint64_t> sysCalls[static_cast<int>(Sys::Kinds)];
inline void counted(Sys kind) {
  sysCalls[static_cast<int>(kind)].fetch_add(1, std::memory_order_relaxed);
}
// Bytes the engine read from its files, counted for the benchmarks.
inline std::atomic<std::uint64_t> bytesRead{0};
// Writes this process made to its files, whether by a system call or through a mapping: while
// it stands still, nothing this process did changed a file.
inline std::atomic<std::uint64_t> writesMade{0};
inline std::uint64_t sysCallsTotal() {
  std::uint64_t n = 0;
  for (const auto& c : sysCalls) n += c.load(std::memory_order_relaxed);
  return n;
}

[[noreturn]] void fail(int genCode, std::string description, const std::filesystem::path& file,
                       int osCode = 0, std::string operation = {},
                       std::string subsystem = "DBFCDX");

// Reads up to n bytes at off; returns the number read (short only at end of file).
std::size_t readAt(int fd, void* buf, std::size_t n, std::uint64_t off,
                   const std::filesystem::path& file);
void writeAt(int fd, const void* buf, std::size_t n, std::uint64_t off,
             const std::filesystem::path& file);
// Up to n bytes at off in one read: for small files (a link file) whose end a short read shows.
std::size_t readOnce(int fd, void* buf, std::size_t n, std::uint64_t off,
                     const std::filesystem::path& file);
// Test hook: called with the file and the range before every write of a table, index or memo
// file; a hook that throws makes that write fail (a full disk, a lost network mount).
using WriteHook = std::function<void(const std::filesystem::path&, std::uint64_t, std::size_t)>;
void setWriteHook(WriteHook hook);
void beforeWrite(const std::filesystem::path& file, std::uint64_t off, std::size_t n);

// Opens a table, index or memo file (O_CLOEXEC); -1 and errno on failure. An exclusive open of
// a read-only table is opened for writing where the file allows it, so that its share lock can
// be the write lock that keeps other opens out.
int openFile(const std::filesystem::path& file, bool readOnly, bool exclusive);

std::uint64_t fileSize(int fd, const std::filesystem::path& file);
void truncate(int fd, std::uint64_t size, const std::filesystem::path& file);
void sync(int fd, const std::filesystem::path& file);

inline std::uint16_t le16(const unsigned char* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
inline std::uint32_t le32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
inline std::uint32_t be32(const unsigned char* p) {
  return (static_cast<std::uint32_t>(p[0]) << 24) | (static_cast<std::uint32_t>(p[1]) << 16) |
         (static_cast<std::uint32_t>(p[2]) << 8) | static_cast<std::uint32_t>(p[3]);
}
inline void putLe16(unsigned char* p, std::uint32_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
}
inline void putLe32(unsigned char* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}
inline void putBe32(unsigned char* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * (3 - i)));
}

// A file descriptor that closes itself.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() { reset(); }
  Fd(Fd&& o) noexcept : fd_(o.release()) {}
  Fd& operator=(Fd&& o) noexcept {
    if (this != &o) {
      reset();
      fd_ = o.release();
    }
    return *this;
  }
  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  int release() {
    int f = fd_;
    fd_ = -1;
    return f;
  }
  void reset();

 private:
  int fd_ = -1;
};

// A read-only shared mapping of a table or index file: reads without a system call. Made only
// where the kernel keeps the mapping coherent with every process's writes on this machine (the
// local file systems; never network folders, where pread asks the server). The bytes of a
// file another station cut short are never returned: a page gone from the file is caught and
// the read fails (the caller reads with pread instead), so a mapping never kills the program.
class Mapping {
 public:
  Mapping() = default;
  ~Mapping() { reset(); }
  Mapping(const Mapping&) = delete;
  Mapping& operator=(const Mapping&) = delete;

  // Maps fd when its file system allows; otherwise the mapping stays empty and every read
  // fails. `writable`: fd was opened for writing (an overlay file is then its upper copy), and
  // the mapping then also takes stores (write).
  void map(int fd, bool writable);
  void reset();
  bool mapped() const { return base_ != nullptr; }
  // Copies n bytes at off: false when not mapped, past the mapped window (which grows to
  // `fileSize` first), or when the bytes are no longer in the file.
  bool read(void* dst, std::size_t n, std::uint64_t off, std::uint64_t fileSize);
  // Stores n bytes at off, inside the file (off + n <= fileSize), into the pages every process
  // shares: a write without a system call, kept when the process dies as a write is. False
  // (nothing to rely on written; the caller writes with pwrite) when the mapping is read-only,
  // past the window, or a page is no longer in the file or gets no room on the disk. A store
  // made counts in writesMade.
  bool write(const void* src, std::size_t n, std::uint64_t off, std::uint64_t fileSize);
  bool writable() const { return base_ != nullptr && writable_; }

 private:
  bool grow(std::uint64_t end);
  int fd_ = -1;
  bool writable_ = false;
  const unsigned char* base_ = nullptr;
  std::size_t length_ = 0;
};

// Writes n bytes at off of a file inside its size (`fileSize`), through `map` where it takes
// stores, else with pwrite; the write hook sees it either way. A file's modification time moves
// only with the system call: a caller that stores into a table through the mapping moves the
// table's change counter after it in the same commit, or writes something of the same file with
// pwrite (the stations' change checks look at the size, the time and the counter).
void writeInPlace(Mapping& map, int fd, const void* buf, std::size_t n, std::uint64_t off,
                  std::uint64_t fileSize, const std::filesystem::path& file);
// Whether a file system of this statfs type keeps shared mappings coherent with other
// processes' writes (local disks and memory); `writable` as for Mapping::map.
bool mappingCoherent(long fsType, bool writable);
// Test hook: with false, files mapped from then on get no mapping, as on a network folder.
void allowMappings(bool allowed);

// The companion file of `file` with another extension (".CDX", ".FPT"): the existing file
// whatever the case of its name, else the name in the case of the table's own extension.
std::filesystem::path companion(const std::filesystem::path& file, std::string_view ext);

}  // namespace xbase::io
