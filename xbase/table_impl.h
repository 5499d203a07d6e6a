#pragma once
// The state behind an open Table, shared by the table code and the write set.
#include <algorithm>
#include <array>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "xbase/cdx.h"
#include "xbase/expr.h"
#include "xbase/fileio.h"
#include "xbase/memo.h"
#include "xbase/table.h"

namespace xbase {

struct TagState {
  CdxFile::Tag def;
  int index = 0;  // position in the CDX
  Expression key;
  std::optional<Expression> forExpr;
  char keyType = 'C';
  // The words (runs of letters, digits and '_') of the key and FOR texts, upper case: what
  // Table::keysMention compares field names with.
  std::vector<std::string> words;
};

std::uint64_t nextTableSerial();

struct Table::Impl {
  Table* self = nullptr;
  std::uint64_t serial = nextTableSerial();  // Table::serial()
  std::filesystem::path path, cdxPath, fptPath;
  // Taken at the open: the folder (the journal's for a change alone), the absolute paths a
  // journal names, and the key that orders the tables of a write set on every station.
  std::filesystem::path folder;
  std::string absDbf, absCdx, setOrder;
  void takePaths();
  io::Fd fd;
  io::Mapping map;  // the DBF in shared use, where the file system allows (see fileio.h)
  OpenOptions opts;

  Structure fields;
  std::vector<int> offsets;  // of each field in the record, the deleted flag being byte 0
  RecordLayout layout;
  std::unordered_map<std::string, int> names;  // upper-case field name -> index
  // The same, packed for the lookup behind every field access by name.
  class FieldNames {
   public:
    void build(const Structure& fields);
    // The name packed as build() packs it: upper case, no trailing blanks, at most 11 bytes,
    // no NUL, zero filled to 16 bytes.
    int find(std::uint64_t a, std::uint64_t b) const;

   private:
    struct Slot {
      std::uint64_t a = 0, b = 0;
      int index = -1;
    };
    static std::size_t hash(std::uint64_t a, std::uint64_t b);
    std::vector<Slot> slots_;
    std::size_t mask_ = 0;
  } fieldNames;
  std::array<unsigned char, 32> header{};
  std::uint32_t headerLen = 0;
  std::uint32_t recLen = 0;
  std::uint32_t count = 0;
  bool headerDirty = false;  // count and date to write (exclusive use)
  bool dateDirty = false;    // a record was written since the last flush
  bool lockScheme = false;   // true: the scheme of tables with a structural CDX

  std::string rec;          // current record image
  std::string orig;         // the record as last read or written (old keys)
  bool origOnDisk = false;  // orig is on disk as it stands, read or written under our lock
  std::string blank;
  std::uint32_t recno = 0;
  bool eof = true, bof = true, dirty = false, isNew = false, found = false;
  bool showDeleted = false;
  Filter filter;

  // The record locks held, sorted in one block: a posting holds a few dozen, and a node per
  // lock cost an allocation each.
  class RecordSet {
   public:
    std::size_t count(std::uint32_t n) const {
      return std::binary_search(v_.begin(), v_.end(), n) ? 1 : 0;
    }
    void insert(std::uint32_t n) {
      if (v_.empty() || v_.back() < n) return v_.push_back(n);  // runs come in order
      const auto it = std::lower_bound(v_.begin(), v_.end(), n);
      if (*it != n) v_.insert(it, n);
    }
    void erase(std::uint32_t n) {
      const auto it = std::lower_bound(v_.begin(), v_.end(), n);
      if (it != v_.end() && *it == n) v_.erase(it);
    }
    std::size_t size() const { return v_.size(); }
    bool empty() const { return v_.empty(); }
    std::uint32_t last() const { return v_.empty() ? 0 : v_.back(); }
    void clear() { v_.clear(); }
    auto begin() const { return v_.begin(); }
    auto end() const { return v_.end(); }

   private:
    std::vector<std::uint32_t> v_;
  } locks;
  // Rows read or written under their record lock, as they are on disk: no other station
  // writes them while the lock is held, so each is read once per lock. Looked up like a map
  // by record number; an entry stays where it is (views of its row hold) until it goes, and
  // the room of entries gone serves the next ones (a posting locks the same few dozen rows
  // line after line).
  class RowCopies {
   public:
    struct Entry {
      std::uint32_t first = 0;
      std::string second;
    };
    struct iterator {
      Entry* const* p;
      Entry& operator*() const { return **p; }
      Entry* operator->() const { return *p; }
      iterator& operator++() { return ++p, *this; }
      bool operator==(const iterator&) const = default;
    };
    iterator begin() const { return {used_.data()}; }
    iterator end() const { return {used_.data() + used_.size()}; }
    iterator find(std::uint32_t n) const {
      const auto it = at(n);
      return it != used_.end() && (*it)->first == n ? iterator{&*it} : end();
    }
    std::string& operator[](std::uint32_t n) {
      const auto it = at(n);
      if (it != used_.end() && (*it)->first == n) return (*it)->second;
      if (spare_.empty()) {
        all_.push_back(std::make_unique<Entry>());
        spare_.push_back(all_.back().get());
      }
      Entry* e = spare_.back();
      spare_.pop_back();
      e->first = n;
      e->second.clear();
      return (*used_.insert(it, e))->second;
    }
    void erase(std::uint32_t n) {
      const auto it = at(n);
      if (it == used_.end() || (*it)->first != n) return;
      spare_.push_back(*it);
      used_.erase(it);
    }
    void clear() {
      used_.clear();
      if (all_.size() > 256) {  // not kept after an unusually large set of locks
        all_.clear();
        spare_.clear();
        return;
      }
      spare_.clear();
      for (const auto& e : all_) spare_.push_back(e.get());
    }

   private:
    std::vector<Entry*>::const_iterator at(std::uint32_t n) const {
      return std::lower_bound(used_.begin(), used_.end(), n,
                              [](const Entry* e, std::uint32_t v) { return e->first < v; });
    }
    std::vector<std::unique_ptr<Entry>> all_;
    std::vector<Entry*> used_;  // by record number
    std::vector<Entry*> spare_;
  } lockedRows;
  void unlocked(std::uint32_t n) {
    locks.erase(n);
    lockedRows.erase(n);
  }
  bool fileLock = false;
  bool headerHeld = false;  // the header/append lock held across a write set
  bool keysKept = false;    // a write set holds the table without its index: no key may change

  std::unique_ptr<MemoFile> memo;
  std::unique_ptr<CdxFile> cdx;
  std::vector<TagState> tags;
  int order = 0;
  std::string curKey;  // key of the current row in the controlling order (see currentKey)
  // A move by record number leaves the key to be worked out from `orig` (the row as the move
  // read it) when it is first asked for: most such moves never need it.
  bool keyStale = false;
  const std::string& currentKey() {
    if (keyStale) {
      keyStale = false;
      if (order > 0 && !eof) tags[static_cast<std::size_t>(order - 1)].key.keyInto(orig, curKey);
    }
    return curKey;
  }
  std::optional<std::string> scopeTop, scopeBottom;
  int cdxReadDepth = 0, cdxWriteDepth = 0;
  // When the index lock was last let go: the leaf read under it still serves the next rows of
  // a scan for a moment (the lock held across a leaf page rather than taken per row).
  std::chrono::steady_clock::time_point indexReadAt{};
  // The cursor of the last move, kept so that the next skip goes on from it instead of
  // descending again; it finds its place again by itself when the tree changed.
  std::optional<CdxFile::Cursor> walk;
  int walkTag = -1;
  CdxFile::Cursor& walkCursor(int tag) {
    if (!walk || walkTag != tag) walk.emplace(cdx->cursor(tag)), walkTag = tag;
    return *walk;
  }
  struct KeyChange {
    bool inOld = false, inNew = false, changed = false;
    std::string oldKey, newKey;
  };
  std::vector<KeyChange> keyChanges;  // per tag, kept to spare allocations
  std::string keyCheck;               // the key of a row read without the index lock
  struct {
    std::vector<std::uint32_t> recnos;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> runs;
    std::string rows;  // a run's rows as read
  } lockScratch;  // lockRecords' lists and buffer, kept to spare allocations

  // Set by an active write set: called before any byte range of the DBF is overwritten
  // (`known`: the bytes there now, when the caller has them). The writes then wait in
  // `deferred` until the write set has journaled every table in one write (its commit): this
  // station reads them from there (and from lockedRows) meanwhile.
  std::function<void(std::uint64_t, std::uint64_t, const char*)> beforeWrite;
  struct Deferred {
    std::uint64_t off;
    std::string bytes;
  };
  std::vector<Deferred> deferred;
  std::function<void()> writeJournal;  // writes out what the write set journaled so far
  void writeDeferred();
  bool readDeferred(std::uint32_t n);  // into rec: the row as this write set left it
  // The file size after this station's last append, and whether the file is still that size
  // under the append lock (then its header and end-of-file mark are as this station wrote them).
  std::uint64_t writtenSize = 0;
  bool ownEnd = false;
  // The file's size while a write set holds the append lock (no station cuts the file then),
  // when looked up; 0 when not known. Writes inside it may be stores through the mapping.
  std::uint64_t heldSize = 0;

  // The table's link file (see writeset_journal.h), opened at its first use and kept, and read
  // and written in place through its mapping on local disks (its text is never cut short).
  io::Fd linkFd;
  io::Mapping linkMap;
  std::filesystem::path linkFile;
  const std::filesystem::path& linkPath();
  int link(bool create);
  bool linkReadOnly = false;  // opened for reading only (a folder this station cannot write)
  // The change counter of the link file (see writeset_journal.h), and whether the file is
  // known to hold one (it is never cut): kNoCounter when it has none or the table is not shared.
  static constexpr std::uint64_t kNoCounter = ~std::uint64_t{0};
  bool hasCounter = false;
  std::uint64_t changeCounter();
  // Under the append lock of a write set: whether its commit can move the counter through the
  // link's mapping (adding it to a link file that has none), and moving it after the stores.
  bool counterWritable();
  bool moveCounter();

  bool shared() const { return opts.mode == OpenMode::Shared; }
  std::uint64_t recordOffset(std::uint32_t n) const {
    return headerLen + static_cast<std::uint64_t>(n - 1) * recLen;
  }
  std::uint64_t recordLockOffset(std::uint32_t n) const;
  std::uint64_t headerLockOffset() const { return lockScheme ? 0x7FFFFFFEull : 0x40000000ull; }

  void writeDbf(const void* data, std::size_t n, std::uint64_t off);
  void writeHeader();
  void refreshCount();
  bool load(std::uint32_t n);
  bool readRow(std::uint32_t n, char* out);
  // Rows first..first + k - 1 into out; the bytes read (short at the end of the file).
  std::size_t readRows(std::uint32_t first, std::uint32_t k, char* out);
  void setEof();
  bool visible();
  void flushRecord();
  // The record, the header and, with `withIndex`, the index pages (Table::flush).
  void flushAll(bool withIndex);
  void discardRecord();
  // Runs a change of this table alone inside a write set of its own (journal, append and index
  // locks): all or nothing across DBF and CDX.
  void journaled(const std::function<void()>& change);
  void openIndex();
  void reloadAfterRestore();
  void recoverOrphans();
  // Record locks taken since the last look for orphaned journals: the look is made once, before
  // the next read or write of the table, for all of them.
  bool orphanCheckDue = false;
  void recoverOrphansIfDue() {
    if (orphanCheckDue) recoverOrphans();
  }

  void lockRead();
  void unlockRead();
  void lockWrite();
  void unlockWrite();
  bool lockHeader();
  void unlockHeader();
  // Ends the write set of an append alone: commits it, or undoes the row when `ok` is false.
  void endAppendSet(bool ok);

  // An append alone (shared, outside a write set) is a write set of its own from the append
  // until its row is written with its keys: one journal pass for the row and its values.
  std::unique_ptr<WriteSet> appendSet;
  std::unique_ptr<WriteSet> spareAppendSet;  // the last one, committed: reused by the next
  bool rowPending = false;  // the appended row is not on disk yet (its write set holds it)

  // What keyCount, keyPosition and goPosition answer from: the visible rows of the
  // controlling order, counted in one pass (at once, or in slices by countPositions) and kept
  // while the table's file (size, time, change counter, this process's writes), the tag's tree, the
  // order, scope and filter stay as they were.
  struct Positions {
    using Stamp = std::array<std::uint64_t, 6>;
    bool valid = false;
    Stamp fileStamp{};
    std::uint64_t generation = 0;
    int order = 0;
    bool showDeleted = false;
    std::optional<std::string> scopeTop, scopeBottom;
    std::uint64_t filter = 0;          // filterVersion counted for
    std::uint64_t filterVersion = 0;   // moves at every setFilter and clearFilter
    std::vector<std::uint32_t> rows;   // record numbers, in the order
    std::vector<std::uint32_t> posOf;  // record number -> 1-based position, 0 when not shown
    // A pass under way: goes on where it stopped while what it counts stays as it was.
    bool counting = false;
    std::optional<CdxFile::Cursor> walk;  // the last entry visited
    std::uint32_t naturalNext = 1;
    // The deleted flags of every record, kept on the file stamp alone (an order change reads
    // only the index); read up to scanNext while under way.
    bool deletedValid = false;
    Stamp deletedStamp{};
    std::uint32_t scanNext = 1;
    std::vector<bool> deleted;
  } positions;
};

}  // namespace xbase
