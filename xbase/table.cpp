// The state of an open table, its record I/O and its locks.
//
// Locks between stations (open-file-description byte-range locks, F_OFD_SETLK with l_pid 0,
// never flock; every one lies beyond the data of its file):
//   DBF with the structural-CDX flag (the FoxPro scheme):
//     record N         write lock, 1 byte at 0x7FFFFFFE - N
//     file lock        write lock, 0x77FFFFFF, length 0x07FFFFFF (up to 0x7FFFFFFD)
//     header / append  write lock, 1 byte at 0x7FFFFFFE
//   DBF without it:
//     record N         write lock, 1 byte at 0x40000000 + header length + (N - 1) x recLen
//     file lock        write lock, 0x40000001, length 0x3FFFFFFD
//     header / append  write lock, 1 byte at 0x40000000
//   CDX index lock     1 byte at 0x7FFFFFFE of the CDX: read lock around each read or seek,
//                      write lock around each update (see cdx.cpp). A reader that holds nothing
//                      of the table takes none for a skip within the leaf in memory or a seek
//                      answered from the pages in memory, while the CDX header (seen through
//                      the mapping, local disks only) shows the file as it was when they were
//                      read, and the row found still has the key of its entry; nor for an
//                      exact or prefix seek of a key those pages hold no entry for (also with
//                      record locks of its own); where there is no mapping, a skip within the
//                      leaf takes none within 20 ms of the last lock
//   FPT memo lock      1 byte at 0xFFFFFFFE of the FPT (oslock::kMemoLockByte): read lock to
//                      read a memo, write lock to allocate and write one (see memo.cpp)
//   share mode         1 byte at 0xFFFFFFFF (oslock::kShareByte) of DBF, CDX and FPT: read lock
//                      for a shared open, write lock for an exclusive one, held while open
//   journal owner      write lock on 0xFFFFFFFF of the station's WS<pid>_<n>.JRN, held while
//                      the station runs (see writeset_journal.cpp)
// Who takes them, and how:
//   - Share, record and file locks are tried once, never waited for: a refusal is an answer.
//     A record lock taken makes the table look for an orphaned journal (its link file) once,
//     before its next read or write, for all the locks taken until then.
//     Posting alone waits for its record locks, briefly and in one order on every station
//     (lockOrder() of the tables, then record number), before it takes any other lock.
//     A row read or written under its record lock is kept as it is on disk and not read again
//     until the lock goes (an undone journal drops what was kept). Several records locked at
//     once take one lock call per run of consecutive records (their bytes lie side by side),
//     all or none, and are read with one read per run.
//   - The header, CDX and FPT locks are brief: tried with a bounded retry (about 2 s) and held
//     for one operation, except that a write set holds the header and CDX write locks of its
//     tables from begin() to commit().
//   - An append takes the header lock, recomputes the count from the file size and locks
//     record count + 1. Inside a write set the record, the header's count and date and the
//     record's keys are then written once, with its values, when the record is first flushed.
//     (Outside one, in a table without a structural index, the blank record and the header
//     are written at once and the header lock goes.)
//   - A change of keys outside a write set runs as a write set of its own table (header lock,
//     link file, CDX write lock, journal: all or nothing). So does an append to a table with a
//     structural index, from the append until its values are written (the next flush, move,
//     unlock or close): one journal write for the row, its count and its keys.
//   - Inside a write set the DBF writes wait for its commit (this station reads them from the
//     write set meanwhile); the commit journals the before-images of every table (rows,
//     headers, index pages) in one write, then makes the writes, then marks the journal idle.
//     Table by table the index goes first, then the rows; on local disks the writes inside a
//     file are stores through its mapping (appended rows are written with system calls), and
//     then the table's change counter in its link file moves, after everything else: other
//     stations compare it with the file's size and time. Where nothing is mapped, or the
//     counter cannot be stored, each table's last write is a system call (an appended row
//     when there is one), which moves the file's time after everything else.
//   - A write set takes its record locks first (tried), then in begin(), table by table in one
//     order on every station (upper-case file name, then absolute path): the header lock, the
//     table's link file, the CDX write lock (none for a table whose keys it promises to keep;
//     a key change there fails before the record is written). Between begin() and commit() it reads
//     only its own tables, so no two stations wait on each other in a cycle.
//   - A write set lets go of a table's append lock and its record locks in one call (one
//     range from the highest record up to the append lock) when they are all its own; an
//     append alone whose row is unlocked lets the row's lock go with it.
//   - A write set reads the table's link file under the append lock and writes its text only
//     when it names another journal (its change counter, beyond the text, is stored at every
//     commit that stores into the table); a station looks through a folder for orphaned
//     journals at its first write set there and then at most once a second (the links lead to
//     the rest).
//   - Restoring an orphaned journal takes the header and CDX write locks of each table in it,
//     briefly and on a best-effort basis.
#include "xbase/table.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <ctime>

#include "xbase/oslock.h"
#include "xbase/table_impl.h"
#include "xbase/table_internal.h"
#include "xbase/writeset_journal.h"

namespace xbase {
namespace fs = std::filesystem;
using namespace tbl;

namespace {
constexpr std::uint64_t kFileLockOffset = 0x77FFFFFF, kFileLockLength = 0x07FFFFFF;
constexpr std::uint64_t kPlainFileLockOffset = 0x40000001, kPlainFileLockLength = 0x3FFFFFFD;
}  // namespace

// ---------------------------------------------------------------- Impl basics

std::uint64_t Table::Impl::recordLockOffset(std::uint32_t n) const {
  if (lockScheme) return 0x7FFFFFFEull - n;
  return 0x40000000ull + headerLen + static_cast<std::uint64_t>(n - 1) * recLen;
}

void Table::Impl::writeDbf(const void* data, std::size_t n, std::uint64_t off) {
  if (beforeWrite) {
    beforeWrite(off, n, nullptr);
    const char* p = static_cast<const char*>(data);
    // Neighbours (rows written in order) go out in one write, the later bytes over the
    // earlier.
    if (!deferred.empty() && off >= deferred.back().off &&
        off <= deferred.back().off + deferred.back().bytes.size()) {
      std::string& b = deferred.back().bytes;
      const auto at = static_cast<std::size_t>(off - deferred.back().off);
      if (b.size() < at + n) b.resize(at + n);
      std::memcpy(b.data() + at, p, n);
    } else {
      deferred.push_back({off, std::string(p, n)});
    }
    return;
  }
  io::writeAt(fd.get(), data, n, off, path);
}

void Table::Impl::writeDeferred() {
  if (deferred.empty()) return;
  // Other stations see a change of the table by its size, its modification time and its change
  // counter. On local disks the writes inside the file are stores through the mapping, which
  // move neither size nor time: the counter moves after them (release order), so that a
  // station that sees it moved sees every store. Where it cannot, one pwrite comes last instead
  // (the time moves only with a write system call): the last one that grows the file (an
  // appended row, which cannot be stored) when no later write overlaps it, else the last write.
  // Appended rows are written with system calls either way.
  const bool counter = counterWritable();
  const std::size_t stores = counter ? deferred.size() : deferred.size() - 1;
  std::size_t last = counter ? deferred.size() : deferred.size() - 1;
  std::uint64_t size = heldSize;
  if (size == 0 && stores > 0 && map.writable()) {
    // Rows read under their record locks are in the file while the locks stand: writes up to
    // the last of them need not ask the file its size.
    std::uint32_t held = 0;
    for (const auto& [n, row] : lockedRows) held = std::max(held, n);
    const std::uint64_t known = headerLen + std::uint64_t(held) * recLen;
    bool inside = held > 0;
    for (std::size_t i = 0; inside && i < stores; ++i)
      inside = deferred[i].off + deferred[i].bytes.size() <= known;
    if (inside)
      size = known;  // a bound only: heldSize stays the file's size or unknown
    else
      size = heldSize = io::fileSize(fd.get(), path);
  }
  for (std::size_t i = deferred.size(); !counter && i-- > 0;) {
    const Deferred& d = deferred[i];
    if (d.off + d.bytes.size() <= size) continue;
    bool overlapped = false;
    for (std::size_t j = i + 1; j < deferred.size() && !overlapped; ++j)
      overlapped = deferred[j].off < d.off + d.bytes.size() &&
                   d.off < deferred[j].off + deferred[j].bytes.size();
    if (!overlapped) last = i;
    break;
  }
  // In the order written otherwise: a later write of the same bytes wins.
  for (std::size_t i = 0; i < deferred.size(); ++i) {
    if (i == last) continue;
    const Deferred& d = deferred[i];
    if (d.off + d.bytes.size() <= size) {
      io::writeInPlace(map, fd.get(), d.bytes.data(), d.bytes.size(), d.off, size, path);
    } else {
      io::writeAt(fd.get(), d.bytes.data(), d.bytes.size(), d.off, path);
      size = std::max<std::uint64_t>(size, d.off + d.bytes.size());
    }
  }
  // A counter that cannot be stored after all: the time moves instead, by writing the last
  // bytes again with a system call.
  if (counter && !moveCounter()) last = deferred.size() - 1;
  if (last < deferred.size()) {
    const Deferred& d = deferred[last];
    io::writeAt(fd.get(), d.bytes.data(), d.bytes.size(), d.off, path);
    size = std::max<std::uint64_t>(size, d.off + d.bytes.size());
  }
  if (heldSize) heldSize = size;
  deferred.clear();
}

bool Table::Impl::readDeferred(std::uint32_t n) {
  const std::uint64_t off = recordOffset(n);
  bool found = false;
  for (const Deferred& d : deferred)
    if (d.off <= off && off + recLen <= d.off + d.bytes.size()) {
      rec.assign(d.bytes, static_cast<std::size_t>(off - d.off), recLen);
      found = true;
    }
  return found;
}

void Table::Impl::takePaths() {
  const fs::path abs = fs::absolute(path);
  folder = abs.parent_path();
  absDbf = abs.string();
  setOrder = upper(path.filename().string()) + '\0' + absDbf;
}

const fs::path& Table::Impl::linkPath() {
  if (linkFile.empty()) linkFile = journal::linkOf(path);
  return linkFile;
}

int Table::Impl::link(bool create) {
  if (linkFd && linkReadOnly && create) {
    linkMap.reset();
    linkFd.reset();
    linkReadOnly = false;
  }
  if (!linkFd) {
    io::counted(io::Sys::Open);
    linkFd = io::Fd(::open(linkPath().c_str(), O_RDWR | O_CLOEXEC | (create ? O_CREAT : 0), 0666));
    // A station that may only read the folder still follows the change counter.
    if (!linkFd && !create && (errno == EACCES || errno == EROFS || errno == EPERM)) {
      io::counted(io::Sys::Open);
      linkFd = io::Fd(::open(linkPath().c_str(), O_RDONLY | O_CLOEXEC));
      linkReadOnly = bool(linkFd);
    }
    if (linkFd) linkMap.map(linkFd.get(), !linkReadOnly);
  }
  return linkFd.get();
}

std::uint64_t Table::Impl::changeCounter() {
  if (!shared()) return kNoCounter;
  const int l = link(false);
  if (l < 0) return kNoCounter;
  std::uint64_t v = 0;
  constexpr std::uint64_t at = journal::kChangeCounterOffset, end = journal::kChangeCounterEnd;
  // Through the mapping once the file is known to hold it (no system call); else the file
  // answers, and shows whether it holds one.
  if (!(hasCounter && linkMap.read(&v, sizeof v, at, end))) {
    if (io::readOnce(l, &v, sizeof v, at, linkPath()) != sizeof v) return kNoCounter;
    hasCounter = true;
  }
  // The stores of the commit that moved it are seen with it.
  std::atomic_thread_fence(std::memory_order_acquire);
  return v;
}

bool Table::Impl::counterWritable() {
  if (!shared() || !headerHeld || !map.writable() || !linkFd || linkReadOnly || !linkMap.writable())
    return false;
  if (!hasCounter) {
    // Added once per file, under the append lock: zeros up to it and over it.
    std::uint64_t v = 0;
    constexpr std::uint64_t at = journal::kChangeCounterOffset;
    if (io::readOnce(linkFd.get(), &v, sizeof v, at, linkPath()) != sizeof v) {
      v = 0;
      io::writeAt(linkFd.get(), &v, sizeof v, at, linkPath());
    }
    hasCounter = true;
  }
  return true;
}

bool Table::Impl::moveCounter() {
  constexpr std::uint64_t at = journal::kChangeCounterOffset, end = journal::kChangeCounterEnd;
  std::uint64_t v = 0;
  if (!linkMap.read(&v, sizeof v, at, end)) return false;
  ++v;
  io::beforeWrite(linkPath(), at, sizeof v);
  std::atomic_thread_fence(std::memory_order_release);
  return linkMap.write(&v, sizeof v, at, end);
}

void Table::Impl::writeHeader() {
  stampDate(header.data());
  io::putLe32(header.data() + 4, count);
  writeDbf(header.data() + 1, 7, 1);
  headerDirty = false;
}

void Table::Impl::refreshCount() {
  // Under the append lock the count is this station's (its appends may not be on disk yet).
  if (!shared() || headerHeld) return;
  std::uint64_t size = io::fileSize(fd.get(), path);
  count = size <= headerLen ? 0 : static_cast<std::uint32_t>((size - headerLen) / recLen);
}

bool Table::Impl::load(std::uint32_t n) {
  recoverOrphansIfDue();
  if (n > count) refreshCount();  // rows appended by another station since the last look
  if (n < 1 || n > count) return false;
  auto held = lockedRows.find(n);
  if (held != lockedRows.end()) {
    rec = held->second;
  } else if (!deferred.empty() && readDeferred(n)) {
  } else {
    if (!readRow(n, rec.data())) {
      refreshCount();
      return false;
    }
    if (shared() && locks.count(n)) lockedRows[n] = rec;
  }
  orig = rec;
  recno = n;
  eof = bof = false;
  origOnDisk = shared() && (fileLock || locks.count(n) > 0);
  return true;
}

// Through the mapping when there is one (no system call, and no access time to update). A flag
// byte that is neither live nor deleted is how a row another station cut off reads there (the
// end mark or zeros of the last page): the file itself answers then.
bool Table::Impl::readRow(std::uint32_t n, char* out) {
  return readRows(n, 1, out) == recLen;
}

std::size_t Table::Impl::readRows(std::uint32_t first, std::uint32_t k, char* out) {
  const std::uint64_t off = recordOffset(first);
  const std::size_t len = std::size_t{k} * recLen;
  if (first + k - 1 <= count && map.read(out, len, off, recordOffset(count + 1))) {
    bool whole = true;
    for (std::size_t at = 0; at < len && whole; at += recLen) {
      const auto flag = static_cast<unsigned char>(out[at]);
      whole = flag == kLive || flag == kDeleted;
    }
    if (whole) return len;
  }
  return io::readAt(fd.get(), out, len, off, path);
}

void Table::Impl::setEof() {
  rec = blank;
  orig = blank;
  origOnDisk = false;
  recno = count + 1;
  eof = true;
  curKey.clear();
  keyStale = false;
}

bool Table::Impl::visible() {
  if (!showDeleted && static_cast<unsigned char>(rec[0]) == kDeleted) return false;
  return !filter || filter(*self);
}

// Nested uses take the CDX lock once; a write lock covers reads inside it.
void Table::Impl::lockRead() {
  if (cdxReadDepth == 0 && cdxWriteDepth == 0 && cdx) cdx->lockRead();
  ++cdxReadDepth;
}
void Table::Impl::unlockRead() {
  if (--cdxReadDepth == 0 && cdxWriteDepth == 0 && cdx) {
    cdx->unlockRead();
    indexReadAt = std::chrono::steady_clock::now();
  }
}
void Table::Impl::lockWrite() {
  if (keysKept && cdx)
    fail(EG_WRITE, "Index change in a write set that keeps the keys", cdxPath, "REPLACE");
  if (cdxWriteDepth == 0 && cdx) {
    recoverOrphans();
    cdx->lockWrite();
  }
  ++cdxWriteDepth;
}
void Table::Impl::unlockWrite() {
  if (--cdxWriteDepth == 0 && cdx) cdx->unlockWrite();
}

// A write set whose owner died left its changes half done and its locks free: they are undone
// before this station changes anything, or restoring them later would undo its work too.
void Table::Impl::recoverOrphans() {
  orphanCheckDue = false;
  if (!shared() || headerHeld || opts.readOnly) return;
  const int l = link(false);
  if (l >= 0 && journal::recoverTable(path, l, &linkMap)) {
    writtenSize = 0;
    refreshCount();
    lockedRows.clear();
  }
}

bool Table::Impl::lockHeader() {
  if (!shared() || headerHeld) return true;
  return oslock::lockBriefly(fd.get(), headerLockOffset(), 1, oslock::Kind::Write);
}
void Table::Impl::unlockHeader() {
  if (!shared() || headerHeld) return;
  oslock::unlock(fd.get(), headerLockOffset(), 1);
}

void Table::Impl::flushRecord() {
  if (dirty) recoverOrphansIfDue();
  if (!dirty) {
    if (appendSet) endAppendSet(true);  // an appended row left blank
    return;
  }
  if (recno < 1 || recno > count) fail(EG_WRITE, "Record no longer exists", path, "REPLACE");
  // The key changes first, so that a refused index lock leaves the record unwritten (and
  // still pending) rather than written without its keys.
  keyChanges.resize(tags.size());
  bool anyChange = false;
  // A row changed in place in none of the bytes its keys and conditions read keeps them all.
  auto same = [&](const Expression& e) {
    for (auto [off, len] : e.reads())
      if (std::memcmp(rec.data() + off, orig.data() + off, static_cast<std::size_t>(len)) != 0)
        return false;
    return true;
  };
  bool keysAsBefore = !isNew && orig.size() == rec.size();
  for (std::size_t i = 0; keysAsBefore && i < tags.size(); ++i)
    keysAsBefore = same(tags[i].key) && (!tags[i].forExpr || same(*tags[i].forExpr));
  for (std::size_t i = 0; i < tags.size() && !keysAsBefore; ++i) {
    const TagState& t = tags[i];
    KeyChange& c = keyChanges[i];
    c.inNew = !t.forExpr || t.forExpr->test(rec);
    // Into buffers kept from the last write: no allocation per record.
    const std::size_t len = static_cast<std::size_t>(t.key.length());
    c.newKey.resize(c.inNew ? len : 0);
    if (c.inNew) t.key.keyInto(rec, c.newKey.data());
    c.inOld = !isNew && (!t.forExpr || t.forExpr->test(orig));
    c.oldKey.resize(c.inOld ? len : 0);
    if (c.inOld) t.key.keyInto(orig, c.oldKey.data());
    c.changed = c.inOld != c.inNew || c.oldKey != c.newKey;
    anyChange = anyChange || c.changed;
  }
  // Alone (outside a write set), a change of keys is journaled like a write set, so that a
  // failure or a killed program between the DBF and CDX writes leaves neither half.
  if (anyChange && shared() && !beforeWrite) return journaled([this] { flushRecord(); });
  if (anyChange) lockWrite();
  try {
    auto changeKeys = [&] {
      for (std::size_t i = 0; anyChange && i < tags.size(); ++i) {
        const TagState& t = tags[i];
        const KeyChange& c = keyChanges[i];
        if (!c.changed) continue;
        // A unique tag keeps the entry of the record that had the key first; when that record
        // leaves the key, other records with it stay out of the tag until it is rebuilt, as in
        // other xBase engines: the change costs the tag's own pages only.
        if (c.inOld) cdx->remove(t.index, c.oldKey, recno);
        if (c.inNew) cdx->insert(t.index, c.newKey, recno);
      }
    };
    if (rowPending) {
      // The row with the end-of-file mark after it, and the header's count (the write set
      // writes them after journaling them with the index pages).
      const std::uint64_t off = recordOffset(recno);
      static const char eofMark = 0x1A;
      const char* endNow = ownEnd ? &eofMark : nullptr;
      const char* headerNow = ownEnd ? reinterpret_cast<const char*>(header.data() + 1) : nullptr;
      // Another station appended last: what it left is read through the mapping, under the
      // append lock, rather than by the journal with a read of its own.
      char seen[7 + 1];
      if (!ownEnd && off <= heldSize && heldSize - off <= 1 && map.read(seen, 7, 1, heldSize) &&
          map.read(seen + 7, heldSize - off, off, heldSize)) {
        headerNow = seen;
        endNow = seen + 7;
      }
      beforeWrite(off, recLen + 1, endNow);
      beforeWrite(1, 7, headerNow);
      rec.push_back(0x1A);
      writeDbf(rec.data(), recLen + 1, off);
      rec.pop_back();
      writeHeader();
      writtenSize = off + recLen + 1;
      ownEnd = true;
      rowPending = false;
      changeKeys();
    } else {
      if (!(isNew && rec == orig)) writeDbf(rec.data(), recLen, recordOffset(recno));
      changeKeys();
    }
  } catch (...) {
    if (anyChange) unlockWrite();
    if (appendSet) endAppendSet(false);
    throw;
  }
  if (anyChange) unlockWrite();
  dateDirty = true;
  keyStale = false;
  if (order > 0) {
    const std::size_t o = static_cast<std::size_t>(order - 1);
    // Outside a FOR condition the row still has a place to move on from.
    if (!keysAsBefore && keyChanges[o].inNew)
      curKey = keyChanges[o].newKey;
    else
      tags[o].key.keyInto(rec, curKey);
  }
  orig = rec;
  origOnDisk = shared() && (fileLock || locks.count(recno) > 0);
  if (shared() && locks.count(recno)) lockedRows[recno] = rec;
  dirty = false;
  isNew = false;
  if (appendSet) endAppendSet(true);
}

void Table::Impl::journaled(const std::function<void()>& change) {
  const bool pending = dirty;
  dirty = false;  // begin() writes a pending record first; here it is written by `change`
  WriteSet ws(folder);
  ws.reserveAppend(*self);
  try {
    ws.begin();
  } catch (...) {
    dirty = pending;
    throw;
  }
  dirty = pending;
  change();
  ws.commit();
}

void Table::Impl::discardRecord() {
  if (appendSet) return endAppendSet(false);
  rowPending = false;
  rec = orig;
  dirty = false;
  isNew = false;
}

void Table::Impl::openIndex() {
  tags.clear();
  walk.reset();
  cdx.reset();
  if (!(header[28] & 0x01) || !opts.openIndex) return;
  cdxPath = io::companion(path, ".CDX");
  absCdx = (folder / cdxPath.filename()).string();
  std::error_code ec;
  if (!fs::exists(cdxPath, ec))
    fail(EG_OPEN, "Structural index not found", cdxPath, "DBUSEAREA", ENOENT);
  cdx = CdxFile::open(cdxPath, opts.readOnly, !shared());
  if (!oslock::tryShare(cdx->fd(), !shared(), cdxPath))
    fail(EG_SHARED, "Index is in use", cdxPath, "DBUSEAREA");
  cdx->setExclusive(!shared());
  const auto& defs = cdx->tags();
  for (std::size_t i = 0; i < defs.size(); ++i) {
    tags.push_back(compileTag(defs[i], static_cast<int>(i), layout, cdxPath));
    cdx->setKeyType(static_cast<int>(i), tags.back().keyType);
  }
}

void Table::Impl::reloadAfterRestore() {
  unsigned char h[32];
  if (io::readAt(fd.get(), h, 32, 0, path) == 32) std::memcpy(header.data(), h, 32);
  std::uint64_t size = io::fileSize(fd.get(), path);
  count = size <= headerLen ? 0 : static_cast<std::uint32_t>((size - headerLen) / recLen);
  headerDirty = false;
  dirty = isNew = rowPending = false;
  writtenSize = heldSize = 0;
  lockedRows.clear();
  int keep = order;
  if (cdx) {
    walk.reset();
    cdx.reset();
    openIndex();
  }
  order = keep <= static_cast<int>(tags.size()) ? keep : 0;
  std::uint32_t r = recno;
  if (!load(r)) setEof();
  keyStale = false;
  if (order > 0 && !eof) tags[static_cast<std::size_t>(order - 1)].key.keyInto(rec, curKey);
}

// ---------------------------------------------------------------- structure

const fs::path& Table::path() const {
  return impl_->path;
}
const Structure& Table::structure() const {
  return impl_->fields;
}
int Table::recordLength() const {
  return static_cast<int>(impl_->recLen);
}
bool Table::exclusive() const {
  return !impl_->shared();
}
bool Table::readOnly() const {
  return impl_->opts.readOnly;
}

namespace {

void packName(std::string_view name, std::uint64_t& a, std::uint64_t& b) {
  char buf[16] = {};
  std::memcpy(buf, name.data(), name.size());
  std::memcpy(&a, buf, 8);
  std::memcpy(&b, buf + 8, 8);
}

}  // namespace

std::size_t Table::Impl::FieldNames::hash(std::uint64_t a, std::uint64_t b) {
  const std::uint64_t h = a * 0x9E3779B97F4A7C15ull ^ b * 0xC2B2AE3D27D4EB4Full;
  return static_cast<std::size_t>(h ^ (h >> 29));
}

void Table::Impl::FieldNames::build(const Structure& fields) {
  std::size_t size = 8;
  while (size < 2 * fields.size()) size *= 2;
  slots_.assign(size, Slot{});
  mask_ = size - 1;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    Slot s;
    packName(fields[i].name, s.a, s.b);
    s.index = static_cast<int>(i);
    std::size_t at = hash(s.a, s.b) & mask_;
    while (slots_[at].index >= 0) at = (at + 1) & mask_;
    slots_[at] = s;
  }
}

int Table::Impl::FieldNames::find(std::uint64_t a, std::uint64_t b) const {
  if (slots_.empty()) return -1;
  for (std::size_t at = hash(a, b) & mask_;; at = (at + 1) & mask_) {
    const Slot& s = slots_[at];
    if (s.index < 0) return -1;
    if (s.a == a && s.b == b) return s.index;
  }
}

int Table::fieldIndex(std::string_view name) const {
  if (name.empty() || name.size() > 11) return -1;
  std::size_t n = name.size();
  while (n > 0 && name[n - 1] == ' ') --n;
  if (n == 0) return -1;
  // Field names are ASCII: upper-cased without the locale, which a lookup on every field access
  // cannot afford, eight bytes at a time in the packed form the lookup compares.
  char buf[16] = {};
  for (std::size_t i = 0; i < n; ++i) {
    if (name[i] == '\0') return -1;
    buf[i] = name[i];
  }
  std::uint64_t w[2];
  std::memcpy(w, buf, 16);
  constexpr std::uint64_t kOnes = 0x0101010101010101ull, kHigh = 0x8080808080808080ull;
  for (std::uint64_t& x : w) {
    const std::uint64_t low7 = x & ~kHigh;
    const std::uint64_t atLeastA = low7 + (0x80 - 'a') * kOnes;
    const std::uint64_t aboveZ = low7 + (0x80 - 'z' - 1) * kOnes;
    const std::uint64_t lower = (atLeastA ^ aboveZ) & ~x & kHigh;  // 'a'..'z', ASCII only
    x -= lower >> 2;                                               // 0x20 off each of them
  }
  return impl_->fieldNames.find(w[0], w[1]);
}

// ---------------------------------------------------------------- locks

bool Table::lockRecord(std::uint32_t n) {
  return lockRecord(n, std::chrono::milliseconds(0));
}

namespace {

// A record lock range: tried once, or waited for at most `wait`.
bool lockBytes(Table::Impl& t, std::uint64_t at, std::uint64_t length,
               std::chrono::milliseconds wait) {
  return wait.count() > 0 ? oslock::lockWithin(t.fd.get(), at, length, oslock::Kind::Write, wait)
                          : oslock::tryLock(t.fd.get(), at, length, oslock::Kind::Write);
}

}  // namespace

bool Table::lockRecord(std::uint32_t n, std::chrono::milliseconds wait) {
  Impl& t = *impl_;
  if (!t.shared()) return true;
  if (t.opts.readOnly) return false;
  if (n > t.count) t.refreshCount();
  if (n < 1 || n > t.count) return false;
  if (t.fileLock || t.locks.count(n)) return true;
  if (!lockBytes(t, t.recordLockOffset(n), 1, wait)) return false;
  t.locks.insert(n);
  // A dead station's journal is undone before the row is read or written, in one look for
  // all the rows locked until then.
  t.orphanCheckDue = true;
  if (t.recno == n && !t.dirty && !t.eof && !t.load(n)) t.setEof();
  return true;
}

bool Table::lockRecords(const std::vector<std::uint32_t>& wanted, std::chrono::milliseconds wait) {
  Impl& t = *impl_;
  if (!t.shared()) return true;
  if (t.opts.readOnly) return false;
  if (wanted.empty()) return true;
  std::vector<std::uint32_t>& recnos = t.lockScratch.recnos;
  recnos.assign(wanted.begin(), wanted.end());
  std::sort(recnos.begin(), recnos.end());
  recnos.erase(std::unique(recnos.begin(), recnos.end()), recnos.end());
  if (recnos.back() > t.count) t.refreshCount();
  if (recnos.front() < 1 || recnos.back() > t.count) return false;
  if (t.fileLock) return true;
  std::erase_if(recnos, [&](std::uint32_t n) { return t.locks.count(n) > 0; });
  if (recnos.empty()) return true;
  // Runs of consecutive records, whose lock bytes lie side by side in the scheme of tables with
  // a structural index (one byte per record, just below the append lock).
  auto& runs = t.lockScratch.runs;  // first, count
  runs.clear();
  for (std::uint32_t n : recnos) {
    if (!runs.empty() && runs.back().first + runs.back().second == n && t.lockScheme)
      ++runs.back().second;
    else
      runs.emplace_back(n, 1);
  }
  auto lockRange = [&](std::uint32_t first, std::uint32_t k) {
    const std::uint64_t a = t.recordLockOffset(first), b = t.recordLockOffset(first + k - 1);
    return std::pair{std::min(a, b), std::uint64_t{k}};
  };
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + wait;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    auto [off, len] = lockRange(runs[i].first, runs[i].second);
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (!lockBytes(t, off, len,
                   wait.count() > 0 ? std::max(left, std::chrono::milliseconds(1)) : wait)) {
      for (std::size_t j = 0; j < i; ++j) {
        auto [o, l] = lockRange(runs[j].first, runs[j].second);
        oslock::unlock(t.fd.get(), o, l);
      }
      return false;
    }
  }
  for (std::uint32_t n : recnos) t.locks.insert(n);
  t.recoverOrphans();
  // Kept from call to call: no allocation, nor zero fill, per run.
  std::string& buf = t.lockScratch.rows;
  for (auto [first, k] : runs) {
    if (buf.size() < std::size_t{k} * t.recLen) buf.resize(std::size_t{k} * t.recLen);
    const std::size_t got = t.readRows(first, k, buf.data());
    for (std::uint32_t i = 0; i < k && std::size_t{i + 1} * t.recLen <= got; ++i)
      t.lockedRows[first + i].assign(buf.data() + std::size_t{i} * t.recLen, t.recLen);
  }
  if (t.locks.count(t.recno) && !t.dirty && !t.eof && !t.load(t.recno)) t.setEof();
  return true;
}

void Table::unlockRecord(std::uint32_t n) {
  Impl& t = *impl_;
  if (!t.locks.count(n)) return;
  // The row of an append alone: its lock goes with the append lock, in one call.
  if (t.appendSet && t.recno == n && t.locks.size() == 1 && !t.fileLock)
    t.appendSet->adopt(*this, n);
  if (t.recno == n) t.flushRecord();
  if (t.recno == n) t.origOnDisk = false;
  if (!t.locks.count(n)) return;
  t.unlocked(n);
  if (!t.fileLock) oslock::unlock(t.fd.get(), t.recordLockOffset(n), 1);
}

bool Table::lockFile() {
  Impl& t = *impl_;
  if (!t.shared()) return true;
  if (t.opts.readOnly) return false;
  if (t.fileLock) return true;
  const bool scheme = t.lockScheme;
  if (!oslock::tryLock(t.fd.get(), scheme ? kFileLockOffset : kPlainFileLockOffset,
                       scheme ? kFileLockLength : kPlainFileLockLength, oslock::Kind::Write))
    return false;
  t.fileLock = true;
  t.recoverOrphans();
  return true;
}

void Table::unlockAll() {
  Impl& t = *impl_;
  t.flushRecord();
  t.origOnDisk = false;
  if (!t.shared()) return;
  if (t.fileLock) {
    const bool scheme = t.lockScheme;
    oslock::unlock(t.fd.get(), scheme ? kFileLockOffset : kPlainFileLockOffset,
                   scheme ? kFileLockLength : kPlainFileLockLength);
    t.fileLock = false;
  }
  for (std::uint32_t n : t.locks) oslock::unlock(t.fd.get(), t.recordLockOffset(n), 1);
  t.locks.clear();
  t.lockedRows.clear();
}

bool Table::isLocked(std::uint32_t n) const {
  const Impl& t = *impl_;
  return !t.shared() || t.fileLock || t.locks.count(n) > 0;
}

std::optional<std::string_view> Table::heldRow(std::uint32_t n) const {
  const Impl& t = *impl_;
  if (!t.shared() || n < 1 || n > t.count || !t.locks.count(n)) return std::nullopt;
  auto it = t.lockedRows.find(n);
  if (it == t.lockedRows.end()) return std::nullopt;
  return std::string_view(it->second);
}

bool Table::fileLocked() const {
  return !impl_->shared() || impl_->fileLock;
}

std::uint64_t Table::changeCounter() const {
  return impl_->changeCounter();
}

void Table::refresh() {
  Impl& t = *impl_;
  t.flushRecord();
  // A filter may test what the window changed since: its rows are taken again.
  if (t.filter) t.positions.valid = false;
  t.refreshCount();
  unsigned char h[32];
  if (io::readAt(t.fd.get(), h, 32, 0, t.path) == 32) std::memcpy(t.header.data(), h, 32);
  if (!t.eof && !t.load(t.recno)) t.setEof();
}

}  // namespace xbase
