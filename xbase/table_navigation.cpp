#include "xbase/table.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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

// First value above every key that begins with p; empty when there is none.
std::string prefixSuccessor(std::string_view p) {
  std::string s(p);
  while (!s.empty() && static_cast<unsigned char>(s.back()) == 0xFF) s.pop_back();
  if (!s.empty()) s.back() = static_cast<char>(static_cast<unsigned char>(s.back()) + 1);
  return s;
}

}  // namespace

// ---------------------------------------------------------------- position

std::uint32_t Table::recordCount() const {
  impl_->refreshCount();
  return impl_->count;
}
std::uint32_t Table::recno() const {
  return impl_->eof ? impl_->count + 1 : impl_->recno;
}
bool Table::eof() const {
  return impl_->eof;
}
bool Table::bof() const {
  return impl_->bof;
}
bool Table::isDeleted() const {
  return !impl_->eof && static_cast<unsigned char>(impl_->rec[0]) == kDeleted;
}
std::string_view Table::recordBytes() const {
  if (impl_->eof) return {};
  return std::string_view(impl_->rec.data(), impl_->recLen);
}
void Table::setShowDeleted(bool show) {
  impl_->showDeleted = show;
}

namespace {

// Logical movements in a tag, descending tags walked backwards.
struct TagWalk {
  Table::Impl& t;
  const TagState& tag;
  CdxFile::Cursor& c;
  TagWalk(Table::Impl& t, const TagState& tag) : t(t), tag(tag), c(t.walkCursor(tag.index)) {}
  TagWalk(Table::Impl& t, const TagState& tag, CdxFile::Cursor& c) : t(t), tag(tag), c(c) {}
  bool desc() const { return tag.def.descending; }

  // Last entry whose key, on the length of p, is <= p.
  bool lastWithPrefix(std::string_view p) {
    std::string s = prefixSuccessor(p);
    if (s.empty()) return c.last();
    if (c.seek(s)) return c.prev();
    return c.last();
  }
  bool first() {
    if (!desc()) return t.scopeTop ? c.seek(*t.scopeTop) : c.first();
    return t.scopeBottom ? lastWithPrefix(*t.scopeBottom) : c.last();
  }
  bool last() {
    if (desc()) return t.scopeTop ? c.seek(*t.scopeTop) : c.first();
    return t.scopeBottom ? lastWithPrefix(*t.scopeBottom) : c.last();
  }
  bool next() { return desc() ? c.prev() : c.next(); }
  bool prev() { return desc() ? c.next() : c.prev(); }
  // One step from the current row, found again by its key and record number so that changes
  // by other stations since the last move do not matter.
  bool stepFrom(bool forward) {
    bool up = forward != desc();
    if (c.valid() && c.recno() == t.recno && c.key() == std::string_view(t.currentKey()))
      return up ? c.next() : c.prev();
    bool v = c.seek(t.currentKey(), t.recno);
    bool exact = v && c.key() == std::string_view(t.currentKey()) && c.recno() == t.recno;
    if (up) return v && (exact ? c.next() : true);
    return v ? c.prev() : c.last();
  }
  bool inScope(std::string_view k) const {
    auto cmp = [&](const std::string& s) {
      std::size_t n = std::min(s.size(), k.size());
      int r = std::memcmp(k.data(), s.data(), n);
      return r != 0 ? r : (k.size() < s.size() ? -1 : 0);
    };
    if (t.scopeTop && cmp(*t.scopeTop) < 0) return false;
    if (t.scopeBottom && cmp(*t.scopeBottom) > 0) return false;
    return true;
  }
  // From the cursor's entry onwards (in the walking direction) to the first visible row.
  template <class Match>
  bool settle(bool ok, bool forward, Match match) {
    while (ok && c.valid()) {
      std::string_view k = c.key();
      if (!inScope(k) || !match(k)) return false;
      if (t.load(c.recno()) && t.visible()) {
        t.curKey.assign(k);
        t.keyStale = false;
        return true;
      }
      ok = forward ? next() : prev();
    }
    return false;
  }
  bool settle(bool ok, bool forward) {
    return settle(ok, forward, [](std::string_view) { return true; });
  }
};

bool naturalFrom(Table::Impl& t, std::uint32_t n, int dir) {
  for (; n >= 1; n = dir > 0 ? n + 1 : n - 1) {
    if (n > t.count) t.refreshCount();
    if (n > t.count) return false;
    if (t.load(n) && t.visible()) return true;
  }
  return false;
}

const TagState* currentTag(Table::Impl& t) {
  return t.order > 0 ? &t.tags[static_cast<std::size_t>(t.order - 1)] : nullptr;
}

// How long the leaf read under the last index lock may serve a shared scan without the lock,
// where the index file's header cannot be seen without a system call (no mapping).
constexpr auto kLeafServes = std::chrono::milliseconds(20);

// A reader outside any write set of the table: no header, file or index lock, no change
// pending. What the index pages in memory say of the index may answer it.
bool indexIdle(const Table::Impl& t) {
  return t.shared() && t.cdx && t.cdxReadDepth == 0 && t.cdxWriteDepth == 0 && !t.beforeWrite &&
         !t.headerHeld && !t.appendSet && !t.fileLock;
}

// The row just loaded still has the key its index entry gives it (a station that has not
// finished changing it may have written the index before the row, or the row before the index).
bool rowHasKey(Table::Impl& t, const TagState& tag, std::string_view k) {
  if (tag.forExpr && !tag.forExpr->test(t.rec)) return false;
  t.keyCheck.resize(static_cast<std::size_t>(tag.key.length()));
  tag.key.keyInto(t.rec, t.keyCheck.data());
  return std::string_view(t.keyCheck) == k;
}

// A step of a shared scan within the leaf that the last locked move read: no lock, no
// system call for the index header, only the record (checked against its entry's key). True when it
// found the next visible row; false leaves the rest to a locked step (from the row it reached,
// which the cursor holds).
bool stepInLeaf(Table::Impl& t, const TagState& tag, bool forward) {
  if (!t.shared() || !t.cdx || t.cdxReadDepth > 0 || t.cdxWriteDepth > 0) return false;
  if (!t.walk || t.walkTag != tag.index) return false;
  // Where the index header can be seen without a system call, the leaf serves while the file
  // is as it was when the leaf was read; elsewhere for a moment after the last lock.
  if (t.cdx->headerMapped() ? !t.cdx->unchangedSinceLocked()
                            : std::chrono::steady_clock::now() - t.indexReadAt > kLeafServes)
    return false;
  TagWalk w(t, tag);
  const bool up = forward != w.desc();
  for (;;) {
    if (!w.c.valid() || w.c.recno() != t.recno || w.c.key() != std::string_view(t.currentKey()))
      return false;
    if (!w.c.stepInLeaf(up)) return false;
    const std::string_view k = w.c.key();
    if (!w.inScope(k)) {
      w.c.stepInLeaf(!up);  // back to the row it came from, for the locked step
      return false;
    }
    if (!t.load(w.c.recno()) || !rowHasKey(t, tag, k)) {
      w.c.stepInLeaf(!up);
      return false;
    }
    t.curKey.assign(k);
    t.keyStale = false;
    if (t.visible()) return true;
  }
}

}  // namespace

namespace {

// To the first (top) or last visible row of the controlling order; EOF and BOF when none.
void goEnd(Table::Impl& t, bool top) {
  t.flushRecord();
  bool ok;
  if (const TagState* tag = currentTag(t)) {
    ReadLock lock(t);
    TagWalk w(t, *tag);
    ok = w.settle(top ? w.first() : w.last(), top);
  } else {
    t.refreshCount();
    ok = naturalFrom(t, top ? 1 : t.count, top ? 1 : -1);
  }
  if (!ok) {
    t.setEof();
    t.bof = true;
  }
}

}  // namespace

void Table::goTop() {
  goEnd(*impl_, true);
}
void Table::goBottom() {
  goEnd(*impl_, false);
}

void Table::skip(int n) {
  Impl& t = *impl_;
  t.flushRecord();
  if (n == 0) {
    if (!t.eof && !t.load(t.recno)) t.setEof();
    return;
  }
  const bool forward = n > 0;
  int steps = forward ? n : -n;
  const TagState* tag = currentTag(t);
  for (int i = 0; i < steps; ++i) {
    bool ok;
    if (t.eof) {
      if (forward) return;
      goBottom();
      continue;
    }
    if (tag && stepInLeaf(t, *tag, forward)) continue;
    if (tag) {
      ReadLock lock(t);
      TagWalk w(t, *tag);
      ok = w.settle(w.stepFrom(forward), forward);
    } else {
      std::uint32_t from = t.recno;
      ok = naturalFrom(t, forward ? from + 1 : from - 1, forward ? 1 : -1);
    }
    if (!ok) {
      if (forward) {
        t.setEof();
        t.bof = false;
      } else {
        goTop();
        t.bof = true;
      }
      return;
    }
  }
}

bool Table::go(std::uint32_t n) {
  Impl& t = *impl_;
  t.flushRecord();
  if (!t.load(n)) {
    t.setEof();
    t.bof = false;
    return false;
  }
  t.keyStale = currentTag(t) != nullptr;
  return true;
}

bool Table::recordAt(std::uint32_t n, std::string& bytes) {
  Impl& t = *impl_;
  if (n == t.recno && !t.eof) {
    bytes.assign(t.rec);  // a move there would write these first
    return true;
  }
  // Inside a write set its writes wait: the row reads as a move there shows it.
  if (!t.deferred.empty()) {
    const std::uint32_t was = t.recno;
    const bool found = go(n);
    if (found) bytes.assign(t.rec);
    go(was);
    return found;
  }
  t.recoverOrphansIfDue();
  if (n > t.count) t.refreshCount();  // rows appended by another station since the last look
  if (n < 1 || n > t.count) return false;
  if (auto held = t.lockedRows.find(n); held != t.lockedRows.end()) {
    bytes.assign(held->second);
    return true;
  }
  bytes.resize(t.recLen);
  if (t.readRow(n, bytes.data())) return true;
  t.refreshCount();
  return false;
}

// ---------------------------------------------------------------- orders

int Table::tagCount() const {
  return static_cast<int>(impl_->tags.size());
}

std::vector<TagInfo> Table::tags() const {
  std::vector<TagInfo> r;
  for (const auto& t : impl_->tags) {
    TagInfo i;
    i.def = {t.def.name, t.def.keyExpr, t.def.forExpr, t.def.unique, t.def.descending};
    i.keyType = t.keyType;
    i.keyLength = t.def.keyLength;
    r.push_back(std::move(i));
  }
  return r;
}

void Table::setOrder(int n) {
  Impl& t = *impl_;
  if (n < 0 || n > static_cast<int>(t.tags.size()))
    fail(EG_NOORDER, "Invalid order " + std::to_string(n), t.path, "ORDSETFOCUS");
  t.flushRecord();
  t.order = n;
  t.scopeTop.reset();
  t.scopeBottom.reset();
  t.keyStale = false;
  if (n > 0 && !t.eof) t.tags[static_cast<std::size_t>(n - 1)].key.keyInto(t.rec, t.curKey);
}

bool Table::setOrder(std::string_view name) {
  std::string n = upper(name);
  for (std::size_t i = 0; i < impl_->tags.size(); ++i)
    if (impl_->tags[i].def.name == n) {
      setOrder(static_cast<int>(i) + 1);
      return true;
    }
  return false;
}

int Table::order() const {
  return impl_->order;
}

namespace {

enum class InMemory { Unknown, Found, Missing };

// A seek without the index lock, while the index file is as it was when its pages in memory
// were read (its header, seen through the mapping, unchanged):
// - a visible row whose key is the sought one (read fresh, and still holding the key of its
//   entry) is found, by a reader that holds nothing of the table;
// - a key the pages hold no entry for is missing (not for a soft seek, which goes on to the
//   next row). A change another station has not finished has not written the index header
//   yet, nor any row (the index goes first, its header last), so the pages show the table as
//   of its last commit, as a locked seek just before that commit would; a killed change is
//   undone to that same state and moves the update counter. The reader's own record locks do
//   not matter, it reads no row; inside a write set (header held, index locked) the locked seek
//   answers, which is where posting asks again what it did not find.
// Anything else (a hidden row, since the row is read now and the index is of before; a page
// not in memory; a row that changed) is left to the locked seek, so that every change another
// station finished is seen as under the lock.
InMemory seekInMemory(Table::Impl& t, const TagState& tag, const std::string& key, SeekMode mode) {
  if (tag.def.descending || !indexIdle(t)) return InMemory::Unknown;
  const bool rows = t.locks.empty();  // and no record lock: it reads rows as they are now
  if (!t.cdx->unchangedSinceLocked()) return InMemory::Unknown;
  CdxFile::CachedOnly cachedOnly(*t.cdx);
  try {
    TagWalk w(t, tag);
    bool first = true;
    for (bool ok = w.c.seek(key);; ok = w.c.next(), first = false) {
      const bool entry = ok && w.c.valid();
      const std::string_view k = entry ? w.c.key() : std::string_view();
      if (!entry || !w.inScope(k) || k.substr(0, key.size()) != key)
        return first && mode != SeekMode::Soft ? InMemory::Missing : InMemory::Unknown;
      if (!rows || !t.load(w.c.recno()) || !rowHasKey(t, tag, k)) return InMemory::Unknown;
      if (t.visible()) {
        t.curKey.assign(k);
        t.keyStale = false;
        t.found = true;
        return InMemory::Found;
      }
    }
  } catch (const CdxFile::NotCached&) {
  }
  return InMemory::Unknown;
}

bool seekKey(Table::Impl& t, std::string key, SeekMode mode) {
  t.flushRecord();
  t.found = false;
  const TagState* tag = currentTag(t);
  if (!tag) fail(EG_NOORDER, "No controlling order", t.path, "DBSEEK");
  const std::size_t len = static_cast<std::size_t>(tag->def.keyLength);
  const char pad = tag->keyType == 'C' ? ' ' : '\0';
  if (key.size() > len) {
    if (key.find_first_not_of(pad, len) != std::string::npos) {
      t.setEof();
      return false;
    }
    key.resize(len);
  }
  if (mode == SeekMode::Exact) key.resize(len, pad);
  bool ok = false;
  switch (seekInMemory(t, *tag, key, mode)) {
    case InMemory::Found:
      return true;
    case InMemory::Missing:
      break;
    case InMemory::Unknown: {
      ReadLock lock(t);
      TagWalk w(t, *tag);
      bool start = w.desc() ? w.lastWithPrefix(key) : w.c.seek(key);
      auto match = [&](std::string_view k) { return k.substr(0, key.size()) == key; };
      if (mode == SeekMode::Soft) {
        ok = w.settle(start, true);
        t.found = ok && match(t.currentKey());
      } else {
        ok = w.settle(start, true, match);
        t.found = ok;
      }
    } break;
  }
  if (!ok) {
    t.setEof();
    t.bof = false;
  }
  return t.found;
}

}  // namespace

bool Table::seek(std::string_view key, SeekMode mode) {
  Impl& t = *impl_;
  const TagState* tag = currentTag(t);
  if (tag && tag->keyType == 'N' && !key.empty()) {
    double v = 0;
    std::string s(key);
    s.erase(0, s.find_first_not_of(' '));
    auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    if (r.ec != std::errc()) fail(EG_DATATYPE, "Numeric key expected", t.path, "DBSEEK");
    return seekKey(t, encodeNumberKey(v), mode);
  }
  if (tag && tag->keyType == 'D' && !key.empty()) {
    auto d = Date::fromDtos(key);
    if (!d) fail(EG_DATATYPE, "Date key expected", t.path, "DBSEEK");
    return seekKey(t, encodeDateKey(*d), mode);
  }
  return seekKey(t, std::string(key), mode);
}

bool Table::seek(Money value, SeekMode mode) {
  return seekKey(*impl_, encodeNumberKey(static_cast<double>(value.cents()) / 100.0), mode);
}

bool Table::seek(Date value, SeekMode mode) {
  return seekKey(*impl_, encodeDateKey(value), mode);
}

bool Table::found() const {
  return impl_->found;
}

namespace {

// Size and time of the table's file, its change counter and the engine's writes in this
// process: while none moves, no record changed (a commit elsewhere moves the counter when it
// stores into the file, another program's write moves the time).
Table::Impl::Positions::Stamp fileStamp(Table::Impl& t) {
  const std::uint64_t counter = t.changeCounter();
  struct stat st {};
  io::counted(io::Sys::Stat);
  if (::fstat(t.fd.get(), &st) != 0) fail(EG_READ, "Read error", t.path, "FSTAT");
  return {std::uint64_t(st.st_size),
          std::uint64_t(st.st_mtim.tv_sec),
          std::uint64_t(st.st_mtim.tv_nsec),
          counter,
          io::writesMade.load() + io::sysCalls[int(io::Sys::Truncate)].load(),
          t.count};
}

using Clock = std::chrono::steady_clock;

bool sameInputs(const Table::Impl& t, const Table::Impl::Positions& p,
                const Table::Impl::Positions::Stamp& stamp, std::uint64_t generation) {
  return p.fileStamp == stamp && p.generation == generation && p.order == t.order &&
         p.showDeleted == t.showDeleted && p.scopeTop == t.scopeTop &&
         p.scopeBottom == t.scopeBottom && p.filter == p.filterVersion;
}

// Counts the visible rows of the controlling order on from where the last slice stopped
// (from the top when what they depend on moved), until done or past `until`. True when the
// count is complete and up to date. The current row is left where it was.
bool countOn(Table::Impl& t, Clock::time_point until) {
  t.flushRecord();
  ReadLock lock(t);  // re-reads the index's update counter: another station's keys count
  t.refreshCount();
  Table::Impl::Positions& p = t.positions;
  const TagState* tag = currentTag(t);
  const auto stamp = fileStamp(t);
  const std::uint64_t generation = tag ? t.cdx->generation(tag->index) : 0;
  const bool same = sameInputs(t, p, stamp, generation);
  if (same && p.valid) return true;
  if (!same || !p.counting) {
    p.valid = false;
    p.counting = true;
    p.rows.clear();
    p.posOf.assign(std::size_t(t.count) + 1, 0);
    p.walk.reset();
    p.naturalNext = 1;
    p.fileStamp = stamp;
    p.generation = generation;
    p.order = t.order;
    p.showDeleted = t.showDeleted;
    p.scopeTop = t.scopeTop;
    p.scopeBottom = t.scopeBottom;
    p.filter = p.filterVersion;
  }
  auto late = [&] { return until != Clock::time_point::max() && Clock::now() >= until; };
  // Without a filter only the deleted flags matter: one pass over the file gives them all,
  // kept until the file changes.
  if (!t.filter && !t.showDeleted && !(p.deletedValid && p.deletedStamp == stamp)) {
    if (p.deletedStamp != stamp || p.deleted.size() != std::size_t(t.count) + 1) {
      p.deletedValid = false;
      p.deletedStamp = stamp;
      p.deleted.assign(std::size_t(t.count) + 1, false);
      p.scanNext = 1;
    }
    const std::uint32_t run = until == Clock::time_point::max() ? t.count : 1u << 10;
    while (p.scanNext <= t.count) {
      const std::uint32_t last =
          std::min<std::uint64_t>(t.count, std::uint64_t(p.scanNext) + run - 1);
      scanRecords(t, p.scanNext, last, [&](std::uint32_t r, std::string_view rec) {
        p.deleted[r] = static_cast<unsigned char>(rec[0]) == kDeleted;
      });
      p.scanNext = last + 1;
      if (p.scanNext <= t.count && late()) return false;
    }
    p.deletedValid = true;
  }
  const std::string saveRec = t.rec, saveKey = t.currentKey();
  const std::uint32_t saveNo = t.recno;
  const bool saveEof = t.eof, saveBof = t.bof;
  auto shown = [&](std::uint32_t r) {
    if (!t.filter) return t.showDeleted || (r < p.deleted.size() && !p.deleted[r]);
    return t.load(r) && t.visible();
  };
  auto add = [&](std::uint32_t r) {
    p.rows.push_back(r);
    if (r < p.posOf.size() && p.posOf[r] == 0) p.posOf[r] = std::uint32_t(p.rows.size());
  };
  bool done = true;
  if (tag) {
    const bool resumed = p.walk.has_value();
    if (!resumed) p.walk.emplace(t.cdx->cursor(tag->index));
    TagWalk w(t, *tag, *p.walk);
    int n = 0;
    for (bool ok = resumed ? w.next() : w.first(); ok && w.c.valid(); ok = w.next()) {
      if (!w.inScope(w.c.key())) break;
      if (shown(w.c.recno())) add(w.c.recno());
      if (++n % 512 == 0 && late()) {
        done = false;
        break;
      }
    }
  } else {
    for (; p.naturalNext <= t.count; ++p.naturalNext) {
      if (shown(p.naturalNext)) add(p.naturalNext);
      if (p.naturalNext % 512 == 0 && late()) {
        ++p.naturalNext;
        done = false;
        break;
      }
    }
  }
  if (t.filter) {
    t.rec = t.orig = saveRec;
    t.origOnDisk = false;
    t.curKey = saveKey;
    t.keyStale = false;
    t.recno = saveNo;
    t.eof = saveEof;
    t.bof = saveBof;
  }
  if (!done) return false;
  p.walk.reset();
  p.counting = false;
  p.valid = true;
  return true;
}

// The visible rows of the controlling order, counted again only when something they depend
// on moved; pending changes of the current record are written first.
const Table::Impl::Positions& positions(Table::Impl& t) {
  countOn(t, Clock::time_point::max());
  return t.positions;
}

}  // namespace

std::uint32_t Table::keyCount() {
  Impl& t = *impl_;
  if (!t.filter && t.showDeleted && !t.scopeTop && !t.scopeBottom) {
    if (const TagState* tag = currentTag(t)) {
      t.flushRecord();
      ReadLock lock(t);
      return static_cast<std::uint32_t>(t.cdx->keyCount(tag->index));
    }
    return recordCount();
  }
  return static_cast<std::uint32_t>(positions(t).rows.size());
}

std::uint32_t Table::keyPosition() {
  Impl& t = *impl_;
  if (t.eof) return 0;
  const auto& p = positions(t);
  return t.recno < p.posOf.size() ? p.posOf[t.recno] : 0;
}

bool Table::goPosition(std::uint32_t position) {
  Impl& t = *impl_;
  if (position == 0) {
    t.flushRecord();
    t.setEof();
    return false;
  }
  // A row changed within the file time's granularity is found out when it is read: the rows
  // are walked again once.
  for (int attempt = 0; attempt < 2; ++attempt) {
    const auto& p = positions(t);
    if (position > p.rows.size()) break;
    if (t.load(p.rows[position - 1]) && t.visible()) {
      if (const TagState* tag = currentTag(t)) tag->key.keyInto(t.rec, t.curKey);
      t.keyStale = false;
      return true;
    }
    t.positions.valid = false;
    t.positions.counting = false;
    t.positions.deletedValid = false;
  }
  t.setEof();
  t.bof = false;
  return false;
}

bool Table::positionsCounted() {
  Impl& t = *impl_;
  if (t.dirty) return false;  // its keys may move: nothing written from here
  ReadLock lock(t);
  t.refreshCount();
  const TagState* tag = currentTag(t);
  return t.positions.valid &&
         sameInputs(t, t.positions, fileStamp(t), tag ? t.cdx->generation(tag->index) : 0);
}

bool Table::countPositions(std::chrono::microseconds slice) {
  // Counting while idle writes nothing: the current record's pending changes are the
  // window's to write.
  if (impl_->dirty) return false;
  return countOn(*impl_, Clock::now() + slice);
}

namespace {

// Estimated places in the tag's ascending key order: of the cursor's entry, and of the first
// and last entries in scope (1 and the key count without a scope).
struct TagPlaces {
  double first = 1, last = 0, total = 0;
};
TagPlaces scopePlaces(Table::Impl& t, CdxFile::Cursor& c) {
  TagPlaces r;
  r.total = double(c.estimate().count);
  r.last = r.total;
  // Scope bounds are ascending key bytes whatever the tag's direction.
  if (t.scopeTop) r.first = c.seek(*t.scopeTop) ? double(c.estimate().position) : r.total + 1;
  if (t.scopeBottom) {
    const std::string s = prefixSuccessor(*t.scopeBottom);
    if (!s.empty() && c.seek(s)) r.last = double(c.estimate().position) - 1;
  }
  return r;
}

}  // namespace

Table::PositionEstimate Table::estimatePosition() {
  Impl& t = *impl_;
  t.flushRecord();
  if (positionsCounted()) {
    const auto& p = t.positions;
    return {t.eof || t.recno >= p.posOf.size() ? 0 : p.posOf[t.recno], std::uint32_t(p.rows.size()),
            true};
  }
  ReadLock lock(t);
  t.refreshCount();
  const TagState* tag = currentTag(t);
  const bool shown = !t.eof && t.visible();
  if (!tag) return {shown ? std::min(t.recno, t.count) : 0, t.count, false};
  CdxFile::Cursor c = t.cdx->cursor(tag->index);
  const TagPlaces places = scopePlaces(t, c);
  const double count = std::max(0.0, places.last - places.first + 1);
  PositionEstimate r{0, std::uint32_t(std::min<double>(count, UINT32_MAX)), false};
  if (!shown || !c.seek(t.currentKey(), t.recno)) return r;
  const double at = double(c.estimate().position);
  const double pos = tag->def.descending ? places.last - at + 1 : at - places.first + 1;
  r.position = std::uint32_t(std::clamp(pos, 1.0, std::max(1.0, count)));
  return r;
}

bool Table::goEstimatedPosition(std::uint32_t position, std::uint32_t count) {
  Impl& t = *impl_;
  t.flushRecord();
  if (position == 0 || count == 0) {
    t.setEof();
    return false;
  }
  const double f = double(std::min(position, count) - 1) / double(count);
  bool ok, toTop = false;
  if (const TagState* tag = currentTag(t)) {
    ReadLock lock(t);
    TagWalk w(t, *tag);
    const TagPlaces places = scopePlaces(t, w.c);
    const double span = std::max(0.0, places.last - places.first);
    const double at = tag->def.descending ? places.last - f * span : places.first + f * span;
    const bool placed = w.c.goEstimate(std::uint64_t(std::max(1.0, at)),
                                       std::uint64_t(std::max(1.0, places.total)));
    ok = placed && w.inScope(w.c.key()) && w.settle(true, true);
    toTop = !ok && f < 0.5;  // an estimate outside the scope: the nearer end
  } else {
    t.refreshCount();
    ok = naturalFrom(t, std::uint32_t(f * t.count) + 1, 1);
  }
  if (!ok) {
    toTop ? goTop() : goBottom();
    return !t.eof;
  }
  return true;
}

void Table::setScope(std::optional<std::string> top, std::optional<std::string> bottom) {
  impl_->scopeTop = std::move(top);
  impl_->scopeBottom = std::move(bottom);
}
void Table::clearScope() {
  setScope(std::nullopt, std::nullopt);
}

void Table::setFilter(Filter f) {
  impl_->filter = std::move(f);
  ++impl_->positions.filterVersion;
}
void Table::clearFilter() {
  impl_->filter = nullptr;
  ++impl_->positions.filterVersion;
}
const Filter& Table::filter() const {
  return impl_->filter;
}
}  // namespace xbase
