// The FPT memo file (all integers big-endian):
//   header, 512 bytes: next free block (u32) at 0; 4-5 unused; block size (u16) at 6 (written
//   64; 0 is read as 512); the rest zero
//   a memo starts on a block boundary: type (u32, 1 = text), length (u32), the text, padded
//   with zeros to whole blocks; its byte offset = block number x block size, never inside the
//   header (with 64-byte blocks the first is block 8)
// New text always goes to fresh blocks at max(next free block, end of file): blocks are never
// reused, so that a record put back by a journal still points at intact text.
// Lock: 1 byte at 0xFFFFFFFE (oslock::kMemoLockByte), beyond the data (SMB locks are mandatory):
// a read lock to read a memo, a write lock to allocate and write one; brief, bounded retry.
#include "xbase/memo.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "xbase/oslock.h"

namespace xbase {
namespace {

constexpr std::uint64_t kHeaderSize = 512;

[[noreturn]] void memoFail(int code, const std::string& what, const std::filesystem::path& p,
                           int os = 0) {
  io::fail(code, what, p, os, "MEMO", "DBFFPT");
}

// A reserved byte beyond the data guards the header: read lock to read, write lock to allocate
// or write.
class FptLock {
 public:
  FptLock(int fd, bool active, oslock::Kind kind, const std::filesystem::path& p)
      : fd_(fd), active_(active) {
    if (active_ && !oslock::lockBriefly(fd_, oslock::kMemoLockByte, 1, kind))
      memoFail(EG_LOCK, "Memo file lock timeout", p);
  }
  ~FptLock() {
    if (active_) oslock::unlock(fd_, oslock::kMemoLockByte, 1);
  }
  FptLock(const FptLock&) = delete;
  FptLock& operator=(const FptLock&) = delete;

 private:
  int fd_;
  bool active_;
};

}  // namespace

void MemoFile::create(const std::filesystem::path& file, int blockSize) {
  io::Fd fd(::open(file.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
  if (!fd) memoFail(EG_CREATE, "Create error", file, errno);
  unsigned char h[kHeaderSize] = {};
  std::uint32_t first = static_cast<std::uint32_t>((kHeaderSize + blockSize - 1) / blockSize);
  io::putBe32(h, first);
  h[6] = static_cast<unsigned char>(blockSize >> 8);
  h[7] = static_cast<unsigned char>(blockSize);
  io::writeAt(fd.get(), h, sizeof h, 0, file);
}

std::unique_ptr<MemoFile> MemoFile::open(const std::filesystem::path& file, bool readOnly,
                                         bool exclusive) {
  std::unique_ptr<MemoFile> m(new MemoFile);
  m->path_ = file;
  m->readOnly_ = readOnly;
  m->exclusive_ = exclusive;
  m->fd_ = io::Fd(io::openFile(file, readOnly, exclusive));
  if (!m->fd_) memoFail(EG_OPEN, "Open error", file, errno);
  if (!oslock::tryShare(m->fd_.get(), exclusive, file)) memoFail(EG_SHARED, "File is in use", file);
  unsigned char h[8];
  if (io::readAt(m->fd_.get(), h, 8, 0, file) != 8)
    memoFail(EG_CORRUPTION, "Corruption detected", file);
  std::uint32_t bs = (static_cast<std::uint32_t>(h[6]) << 8) | h[7];
  if (bs == 0) bs = 512;  // some writers leave it zero for the classic 512-byte blocks
  m->blockSize_ = bs;
  return m;
}

std::string MemoFile::read(std::uint32_t block) {
  FptLock lock(fd(), !exclusive_, oslock::Kind::Read, path_);
  const std::uint64_t off = static_cast<std::uint64_t>(block) * blockSize_;
  const std::uint64_t size = io::fileSize(fd(), path_);
  unsigned char h[8];
  if (off < kHeaderSize || off + 8 > size || io::readAt(fd(), h, 8, off, path_) != 8)
    memoFail(EG_CORRUPTION, "Memo block out of range", path_);
  std::uint32_t len = io::be32(h + 4);
  if (len > size - off - 8) memoFail(EG_CORRUPTION, "Memo length out of range", path_);
  std::string out(len, '\0');
  if (io::readAt(fd(), out.data(), len, off + 8, path_) != len)
    memoFail(EG_CORRUPTION, "Memo length out of range", path_);
  return out;
}

std::uint32_t MemoFile::write(std::string_view text) {
  if (readOnly_) memoFail(EG_READONLY, "Read-only memo file", path_);
  FptLock lock(fd(), !exclusive_, oslock::Kind::Write, path_);
  unsigned char h[4];
  if (io::readAt(fd(), h, 4, 0, path_) != 4) memoFail(EG_CORRUPTION, "Corruption detected", path_);
  std::uint32_t next = io::be32(h);
  // Never hand out blocks below the end of the file: a wrong header must not overwrite text.
  std::uint64_t end = io::fileSize(fd(), path_);
  std::uint64_t endBlock = (end + blockSize_ - 1) / blockSize_;
  std::uint64_t minBlock = (kHeaderSize + blockSize_ - 1) / blockSize_;
  std::uint64_t block = std::max<std::uint64_t>({next, endBlock, minBlock});
  std::uint64_t blocks = (8 + text.size() + blockSize_ - 1) / blockSize_;
  if (block + blocks > 0xFFFFFFFFull) memoFail(EG_WRITE, "Memo file full", path_);
  std::vector<unsigned char> buf(blocks * blockSize_, 0);
  io::putBe32(buf.data(), 1);
  io::putBe32(buf.data() + 4, static_cast<std::uint32_t>(text.size()));
  std::copy(text.begin(), text.end(), buf.begin() + 8);
  io::writeAt(fd(), buf.data(), buf.size(), block * blockSize_, path_);
  io::putBe32(h, static_cast<std::uint32_t>(block + blocks));
  io::writeAt(fd(), h, 4, 0, path_);
  return static_cast<std::uint32_t>(block);
}

void MemoFile::clear() {
  FptLock lock(fd(), !exclusive_, oslock::Kind::Write, path_);
  unsigned char h[4];
  std::uint32_t first = static_cast<std::uint32_t>((kHeaderSize + blockSize_ - 1) / blockSize_);
  io::putBe32(h, first);
  io::writeAt(fd(), h, 4, 0, path_);
  io::truncate(fd(), std::max<std::uint64_t>(kHeaderSize, first * blockSize_), path_);
}

}  // namespace xbase
