#pragma once
// An open DBF table: one file handle set with its own current record, controlling order,
// filter and locks. Whoever opens it owns it; the destructor flushes and closes.
//
// Character values are Windows-1252 byte strings with xBase semantics (blank padded to the
// field width). Numeric amounts go through Money, never through floating point.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "xbase/date.h"
#include "xbase/error.h"
#include "xbase/money.h"

namespace xbase {

struct FieldDef {
  std::string name;  // at most 10 characters, stored upper case
  char type = 'C';   // 'C', 'N', 'L', 'D', 'M'
  int length = 0;    // D is 8, L is 1, M is 10
  int decimals = 0;
};
using Structure = std::vector<FieldDef>;

struct TagDef {
  std::string name;     // at most 10 characters
  std::string keyExpr;  // xBase expression, e.g. "HMCODIGO" or "LEFT(HOCODIGO,4)+HOCOMPR"
  std::string forExpr;  // empty = no FOR condition
  bool unique = false;
  bool descending = false;
};

struct TagInfo {
  TagDef def;
  char keyType = 'C';  // 'C', 'N', 'D', 'L' (numeric and date keys are 8 bytes)
  int keyLength = 0;
};

enum class OpenMode { Shared, Exclusive };

struct OpenOptions {
  OpenMode mode = OpenMode::Shared;
  bool readOnly = false;
  bool openIndex = true;  // false: the structural CDX is not opened (index rebuild)
};

enum class OpenStatus {
  Ok,
  Held,     // another station holds the file (exclusive against shared, or the reverse)
  Missing,  // no such table
};

enum class SeekMode {
  Exact,   // the whole key must be equal (a shorter text is blank padded first)
  Prefix,  // the first key that begins with the given bytes; an empty key finds the first row
  Soft,    // the first key >= the value; EOF when none
};

class Table;
using Filter = std::function<bool(const Table&)>;

class Table {
 public:
  // Creates a new table (path with or without ".DBF"; the CDX and FPT take the same base
  // name) and its tags in the given order. Refuses to overwrite an existing file.
  static void create(const std::filesystem::path& file, const Structure& fields,
                     const std::vector<TagDef>& tags = {});

  struct OpenResult {
    std::unique_ptr<Table> table;
    OpenStatus status = OpenStatus::Missing;
  };
  // Opens a table; broken files and I/O failures throw Error.
  static OpenResult open(const std::filesystem::path& file, OpenOptions options = {});
  // As open(), but a table that is missing or held is an Error too.
  static std::unique_ptr<Table> openOrThrow(const std::filesystem::path& file,
                                            OpenOptions options = {});

  ~Table();
  Table(const Table&) = delete;
  Table& operator=(const Table&) = delete;

  // ---- structure
  const std::filesystem::path& path() const;  // the .DBF file
  const Structure& structure() const;
  int fieldIndex(std::string_view name) const;  // -1 when there is no such field (any case)
  // No other table this process opened has the same number: it tells this table from one
  // opened later at the same address (whose fields may lie elsewhere).
  std::uint64_t serial() const;
  bool hasField(std::string_view name) const { return fieldIndex(name) >= 0; }
  int recordLength() const;
  bool exclusive() const;
  bool readOnly() const;

  // ---- position. Deleted records are hidden from every operation unless showDeleted.
  std::uint32_t recordCount() const;  // physical count, deleted rows included (RECCOUNT)
  std::uint32_t recno() const;        // recordCount()+1 at EOF
  bool eof() const;
  bool bof() const;
  bool isDeleted() const;
  // The current record's bytes (deleted flag first) as read, with the changes not yet written;
  // empty at EOF. Posting compares a row read before its lock with the row read under it.
  std::string_view recordBytes() const;
  void setShowDeleted(bool show);  // raw mode for maintenance

  void goTop();
  void goBottom();
  void skip(int n = 1);
  // Goes to the record even when it is deleted or filtered out (explicit addressing, as
  // GOTO); false when out of range (then EOF).
  bool go(std::uint32_t recno);
  // The bytes a move to the record would show in recordBytes(), without moving (for a row
  // only looked at); false when there is no such record.
  bool recordAt(std::uint32_t recno, std::string& bytes);

  // ---- orders (1-based tag numbers as created; 0 = natural order)
  int tagCount() const;
  std::vector<TagInfo> tags() const;
  // Does the text of a tag's key or FOR condition name the field, as a word in any case? A
  // doubt counts as yes: a change of that field may change a key.
  bool keysMention(std::string_view field) const;
  void setOrder(int n);
  bool setOrder(std::string_view tagName);  // false when there is no such tag
  int order() const;

  bool seek(std::string_view key, SeekMode mode = SeekMode::Exact);
  bool seek(Money value, SeekMode mode = SeekMode::Exact);  // numeric tags
  bool seek(Date value, SeekMode mode = SeekMode::Exact);   // date tags
  bool found() const;                                       // result of the last seek

  // Keys in the controlling order that pass the filter (the natural order counts records).
  std::uint32_t keyCount();
  // 1-based position of the current row in the controlling order; 0 at EOF.
  std::uint32_t keyPosition();
  // Goes to the row at the given 1-based position of the controlling order.
  bool goPosition(std::uint32_t position);
  // The three above count the visible rows once (a pass over the table and its order) and
  // answer from that count until the table, its order, scope or filter change. A window over
  // a large table counts in slices while it is idle and shows estimates meanwhile:
  // True when the count is there and up to date (the three answer without a pass); false
  // while the current record has changes not written.
  bool positionsCounted();
  // Counts on for about `slice`; true when the count is complete and up to date. Does nothing
  // (false) while the current record has changes not written.
  bool countPositions(std::chrono::microseconds slice);
  // The current row's place and the number of rows, exact when counted, else estimated from
  // the index's pages on the path to the row (a few pages, deleted and filtered rows taken as
  // shown). Position 0 at EOF and when the current row is not shown.
  struct PositionEstimate {
    std::uint32_t position = 0, count = 0;
    bool exact = false;
  };
  PositionEstimate estimatePosition();
  // To the first visible row at or after the place that estimatePosition would give as
  // `position` of `count` (the last row when none follows); false when no row is shown.
  bool goEstimatedPosition(std::uint32_t position, std::uint32_t count);

  // Scope on the controlling order: keys outside [top, bottom] (prefix compare) are hidden.
  // The bounds are key bytes: text for character tags, the 8-byte encodings of xbase/expr.h
  // (encodeNumberKey, encodeDateKey) for numeric and date tags. Changing the order clears it.
  void setScope(std::optional<std::string> top, std::optional<std::string> bottom);
  void clearScope();

  void setFilter(Filter f);
  void clearFilter();
  const Filter& filter() const;

  // ---- fields. An unknown field name throws Error (EG_NOVAR).
  std::string getString(std::string_view field) const;  // raw, blank padded
  // The same bytes in the current record: valid until the record moves or is written.
  std::string_view fieldView(std::string_view field) const;
  bool fieldEquals(std::string_view field, std::string_view raw) const;  // getString() == raw
  Money getMoney(std::string_view field) const;                          // numeric fields
  std::int64_t getInt(std::string_view field) const;  // numeric fields without decimals
  double getDouble(std::string_view field) const;     // numeric fields, any decimals
  Date getDate(std::string_view field) const;
  bool getBool(std::string_view field) const;
  std::string getMemo(std::string_view field) const;

  // Writes go to the current record. In shared mode the record (or the file) must be locked
  // by this table, or the call throws Error (EG_UNLOCKED). Text longer than the field throws
  // unless the excess is blanks; a number that does not fit throws (EG_DATAWIDTH).
  void putString(std::string_view field, std::string_view value);
  void putMoney(std::string_view field, Money value);
  void putInt(std::string_view field, std::int64_t value);
  void putDouble(std::string_view field, double value);  // rounded half away from zero
  void putDate(std::string_view field, Date value);
  void putBool(std::string_view field, bool value);
  void putMemo(std::string_view field, std::string_view value);

  // The same by field number (the order of structure()), for callers that look a name up once
  // with fieldIndex() and then use it on every row. A number out of range throws Error
  // (EG_NOVAR).
  std::string_view fieldView(int field) const;
  Money getMoney(int field) const;
  void putString(int field, std::string_view value);
  void putMoney(int field, Money value);
  void putDate(int field, Date value);
  // Where the field's bytes begin in recordBytes() (the deleted flag is byte 0).
  std::size_t fieldOffset(int field) const;

  // Pending changes of the current record are written (record and indexes) by flush(),
  // by any movement, by unlocking and by closing.
  void flush();
  void commit(bool sync = false);  // flush, then fsync every file when sync

  // ---- records
  // Appends a blank record and makes it current; in shared mode it is locked. False when the
  // header lock could not be had in a short bounded wait.
  bool append();
  void deleteRecord();  // sets the deleted flag of the current record (needs its lock)
  void recall();
  void zap();   // exclusive only: removes every record, empties every tag
  void pack();  // exclusive only: removes deleted records, rebuilds the indexes

  // Copies the rows of `source` that pass `cond` (deleted rows skipped) by field name:
  // missing fields stay empty, extra fields are dropped. Returns the rows appended.
  std::uint32_t appendFrom(const std::filesystem::path& source, const Filter& cond = {});
  // The same from a table already open (in its controlling order and filter); its position
  // is kept.
  std::uint32_t appendFrom(Table& source, const Filter& cond = {});
  // Writes the visible rows that pass `cond` into a new table of the same structure.
  std::uint32_t copyTo(const std::filesystem::path& target, const Filter& cond = {});

  // ---- index maintenance
  void reindex();                     // rebuilds every tag from the records
  void createTag(const TagDef& tag);  // adds a tag (exclusive), building it
  // Adds tags (exclusive) and builds them together in one pass over the records.
  void createTags(const std::vector<TagDef>& tags);
  void deleteIndex();  // removes the CDX and clears the structural flag (exclusive)

  // ---- locks (never wait unless told to; failure is a return value)
  bool lockRecord(std::uint32_t recno);
  // Waits for the record's lock at most `wait` (the holder's lock is freed by it or by its
  // death); for callers that take several in lockOrder() and hold no other lock meanwhile.
  bool lockRecord(std::uint32_t recno, std::chrono::milliseconds wait);
  bool lockRecord() { return lockRecord(recno()); }
  // Locks several records, without waiting or waiting at most `wait` in all: each run of
  // consecutive numbers with one lock call, in record order, and reads them with one read per
  // run, so that each row is read once under its lock (moves to them read nothing until the
  // lock goes). False, with none of them newly locked, when one cannot be had.
  bool lockRecords(const std::vector<std::uint32_t>& recnos,
                   std::chrono::milliseconds wait = std::chrono::milliseconds(0));
  void unlockRecord(std::uint32_t recno);
  bool lockFile();  // fails while another station holds any record lock, and the reverse
  void unlockAll();
  bool isLocked(std::uint32_t recno) const;  // held by this table
  // The bytes of a row held under this table's record lock as read or last written there (what
  // a move to it would load), without moving; none when this table keeps no such copy.
  std::optional<std::string_view> heldRow(std::uint32_t recno) const;
  bool fileLocked() const;

  // Re-reads the header and the current record from disk (another station's changes).
  void refresh();
  // Moves at every commit that stores into the table's file through a mapping (local disks),
  // which moves neither the file's size nor its time: with those two, what shows that another
  // station changed the table. A constant while nothing moves it (one value while none is kept).
  std::uint64_t changeCounter() const;

  struct Impl;

 private:
  explicit Table(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
  friend class WriteSet;
  friend std::string lockOrder(const Table& table);
};

// All-or-nothing change of records in several tables (posting a voucher line).
//
//   WriteSet ws(journalFolder);
//   if (!ws.lock(t1, r1) || !ws.lock(t2, r2) || !ws.reserveAppend(t3)) { /* nothing written */ }
//   ws.begin();         // before-images of every locked record (and index pages) journaled
//   ... puts, appends (ws.append(t3)) ...
//   ws.commit();        // flush everything, mark the journal idle, release the locks (table
//                       // by table, in the reverse order of taking)
//
// Destroying a begun, uncommitted write set restores the before-images. A process killed in
// between leaves its journal; the next open of any table it touched, the next lock or index
// change on one of them by another station, or a begin() in the folder (which looks through
// the folder at most once a second) restores them.
// From begin() to commit the append locks and index locks of the touched tables stay taken
// (no index lock for a table whose keys it keeps), so other stations' appends and index
// updates wait (briefly) for the posting. begin() takes
// them table by table in one global order (file name, then path), the same on every station;
// record locks are tried, or waited for (lock() with a wait) in lockOrder() before begin().
// Between begin() and commit, read only tables that are in the write set. The tables must
// outlive the write set.
// The one order in which every station takes the locks of several tables: by file name in
// upper case (the same whatever folder each station mounted the share on), then by path.
std::string lockOrder(const Table& table);

class WriteSet {
 public:
  explicit WriteSet(std::filesystem::path journalFolder);
  ~WriteSet();
  WriteSet(const WriteSet&) = delete;
  WriteSet& operator=(const WriteSet&) = delete;

  // Each returns false, and the write set releases every lock it took, when a lock cannot be
  // had at once.
  bool lock(Table& table, std::uint32_t recno);
  // Waits for the record's lock at most `wait`. Locks taken so must come in lockOrder() of
  // their tables, then by record number, so that no two stations wait on each other.
  bool lock(Table& table, std::uint32_t recno, std::chrono::milliseconds wait);
  // Table::lockRecords, waiting at most `wait` in all when it is given.
  bool lock(Table& table, const std::vector<std::uint32_t>& recnos,
            std::chrono::milliseconds wait = std::chrono::milliseconds(0));
  bool lockFile(Table& table);  // for appends that must not race (missing rows created)
  // Announces a table that will get appends, so that begin() takes its append lock with the
  // others (in a fixed order) instead of append() taking it later.
  bool reserveAppend(Table& table);
  // Brings in a table that the caller reads under the write set's locks (a check of rows
  // found before): begin() takes its append and index locks with the others, so that every
  // lock comes in the one order and no two stations wait on each other in a cycle.
  bool include(Table& table);
  // Promises that the write set changes no index key of the table and appends nothing to it:
  // begin() then leaves its index alone (no index lock, nothing of it journaled), and a change
  // of its keys, or an append, fails before anything of that record is written.
  void keepKeys(Table& table);

  void begin();
  bool append(Table& table);  // inside a begun write set; undone on rollback
  // A record lock the table holds already, let go with the write set's locks at commit.
  void adopt(Table& table, std::uint32_t recno);
  void commit();
  void rollback();

  struct Impl;

 private:
  static Table::Impl& tableImpl(Table& t) { return *t.impl_; }
  std::unique_ptr<Impl> impl_;
};

}  // namespace xbase
