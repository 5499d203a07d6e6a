#pragma once
// One compound compact index file (.CDX): a tag of tags and one B-tree per tag, in 512-byte
// pages. Pages are cached decoded; the cache is kept honest between processes by the update
// counter of the file header, re-read whenever the CDX lock is taken (and, by a reader without
// the lock, seen through a mapping of the file).
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "xbase/error.h"

namespace xbase {

struct CdxNode;

class CdxFile {
 public:
  // New file holding only the tag of tags; refuses to overwrite. Opens it read-write.
  static std::unique_ptr<CdxFile> create(const std::filesystem::path& file);
  // Opens an existing file (any valid page packing written by another engine).
  // Broken files throw xbase::Error (EG_CORRUPTION) - never crash or hang.
  // `exclusive`: opened for an exclusive share lock (see io::openFile).
  static std::unique_ptr<CdxFile> open(const std::filesystem::path& file, bool readOnly,
                                       bool exclusive = false);
  ~CdxFile();
  CdxFile(const CdxFile&) = delete;
  CdxFile& operator=(const CdxFile&) = delete;

  int fd() const;
  const std::filesystem::path& path() const;

  struct Tag {
    std::string name, keyExpr, forExpr;
    int keyLength = 0;
    bool unique = false, descending = false;
    std::uint32_t headerOffset = 0;
  };
  const std::vector<Tag>& tags() const;      // creation order (header position)
  int findTag(std::string_view name) const;  // -1 when absent (any case)

  // Adds an empty tag; keyType 'C' pads keys with blanks, other types with 0x00.
  int addTag(const Tag& def, char keyType);
  // The file does not record key types: after open(), tell each tag its type (from the
  // compiled key expression) before reading or writing it. Tags default to 'C'.
  void setKeyType(int tag, char keyType);

  // Replaces the tag's contents with these keys (any order; sorted and packed here).
  void build(int tag, std::vector<std::pair<std::string, std::uint32_t>> keys);
  void insert(int tag, std::string_view key, std::uint32_t recno);
  bool remove(int tag, std::string_view key, std::uint32_t recno);  // false: not there

  // A position in a tag's key order: (key bytes, recno) ascending, as stored. A cursor
  // survives changes of the file: it finds its entry again when the tree has changed.
  class Cursor {
   public:
    bool first();
    bool last();
    bool next();
    bool prev();
    // Goes to the first entry >= (key, recno). A key shorter than the key length compares
    // on its own length only, so that a prefix seek lands on the first key beginning with it.
    bool seek(std::string_view key, std::uint32_t recno = 0);
    // 1-based place of the current entry in the tag (0 when not valid), and the move to
    // such a place (false past the end). They count whole pages, not single keys.
    std::uint64_t position();
    bool goPosition(std::uint64_t position);
    // The place and key count estimated from the path and the root's children alone (a few
    // pages, however large the tag); exact in trees of two levels or fewer. goEstimate is
    // its inverse: to about the entry that estimate() would place at `position` of `count`.
    struct Estimate {
      std::uint64_t position = 0, count = 0;
    };
    Estimate estimate();
    bool goEstimate(std::uint64_t position, std::uint64_t count);
    // One step within the leaf already in memory, with no I/O and no lock: false when the step
    // leaves the leaf, the page is no longer cached or the tree changed since.
    bool stepInLeaf(bool forward);
    bool valid() const { return valid_; }
    std::string_view key() const { return key_; }
    std::uint32_t recno() const { return recno_; }

   private:
    friend class CdxFile;
    Cursor(CdxFile* f, int tag) : file_(f), tag_(tag) {}
    bool settle(bool forward);
    bool step(bool forward);
    bool load();
    bool refresh();
    void checkOrder(const CdxNode& leaf, int i, bool forward) const;
    CdxFile* file_;
    int tag_;
    bool valid_ = false;
    std::string key_;
    std::uint32_t recno_ = 0;
    std::uint64_t generation_ = 0;
    std::vector<std::pair<std::uint32_t, int>> path_;  // (page, index) from the root down
  };
  Cursor cursor(int tag);
  std::uint64_t keyCount(int tag);
  // Changes whenever the tag's tree may have changed (by this process or, as seen when a lock
  // is taken, by another); never repeats.
  std::uint64_t generation(int tag) const;

  // Multi-user: reads and seeks inside lockRead/unlockRead, updates inside
  // lockWrite/unlockWrite (1 byte at 0x7FFFFFFE, short bounded retry; timeout throws
  // EG_LOCK). Taking a lock re-reads the free list and update counter and drops the cache
  // when another process changed them; unlockWrite writes the pages and bumps the counter.
  // In exclusive use the locks are no-ops.
  void setExclusive(bool exclusive);
  // Without a lock: whether the file is still as this station last saw it under a lock (or
  // wrote it), its header read through the mapping. False where there is no mapping (network
  // folders), while a lock is held, or with changes not yet written. A writer that has not
  // finished may have written pages already: only the pages in memory may then be trusted.
  bool unchangedSinceLocked();
  bool headerMapped() const;  // whether unchangedSinceLocked() can ever say yes
  // While one of these lives, a page that is not in memory is not read: the walk throws
  // NotCached instead (so that a walk without the lock never reads a page being written).
  struct NotCached {};
  class CachedOnly {
   public:
    explicit CachedOnly(CdxFile& f);
    ~CachedOnly();
    CachedOnly(const CachedOnly&) = delete;
    CachedOnly& operator=(const CachedOnly&) = delete;

   private:
    CdxFile& f_;
  };
  void lockRead();
  void unlockRead();
  void lockWrite();
  void unlockWrite();

  // Called with (offset, length, the bytes there now or null when not at hand) before any
  // existing byte range of the file is overwritten, and with (old file size, 0, null) before
  // the file grows, so that a journal can keep before-images and the old size.
  void setBeforeWrite(
      std::function<void(std::uint64_t offset, std::uint64_t length, const unsigned char* known)>
          hook);
  // The size of the file as this process last wrote or saw it under the index lock (valid
  // under the write lock: every other writer moves the update counter).
  std::uint64_t knownSize() const;
  // Called after the before-write calls of a group of writes and before the first of them:
  // a flush announces all its ranges, then writes them.
  void setBeforeWriting(std::function<void()> hook);
  void setCacheLimit(std::size_t pages);  // decoded pages kept in memory (default 60000)
  void flush();                           // write dirty pages
  // flush() in two halves, so that a write set journals several files in one write: the
  // pages encoded and their ranges announced (before-write hook), then the before-writing
  // hook and the writes. Any other use of the index writes what was prepared first.
  void prepareFlush();
  void finishFlush();
  void dropPrepared();  // a prepared flush that must not be written (its journal failed)
  void sync();          // flush + fsync
  // Forgets every cached page and re-reads the headers (after the file was restored
  // underneath, e.g. by a journal rollback). Unflushed changes are lost.
  void discardCache();

  struct Impl;

 private:
  explicit CdxFile(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace xbase
