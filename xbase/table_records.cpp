#include "xbase/table.h"

#include <fcntl.h>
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

// ---------------------------------------------------------------- records

namespace {

// Adds a blank record under the append lock and makes it current, locked in shared use. Inside
// a write set the row itself, the header's count and the row's keys are written with its
// values, when the record is first flushed (the count covers it meanwhile; no other station
// appends while the write set holds the append lock).
bool appendBlank(Table::Impl& t) {
  t.recoverOrphans();  // before the append lock, which the repair takes itself
  if (!t.lockHeader()) return false;
  std::uint32_t n;
  try {
    // A write set counted the rows when it took the append lock, and only it appends since.
    if (t.shared() && !t.headerHeld) {
      std::uint64_t size = io::fileSize(t.fd.get(), t.path);
      t.count =
          size <= t.headerLen ? 0 : static_cast<std::uint32_t>((size - t.headerLen) / t.recLen);
    }
    if (t.count == 0xFFFFFFFEu) fail(EG_WRITE, "Table full", t.path, "APPEND");
    n = t.count + 1;
    if (t.shared() && !t.fileLock && !t.locks.count(n)) {
      if (!oslock::tryLock(t.fd.get(), t.recordLockOffset(n), 1, oslock::Kind::Write)) {
        t.unlockHeader();
        return false;
      }
      t.locks.insert(n);
    }
    if (t.beforeWrite && t.shared()) {
      t.rowPending = true;
    } else {
      std::string out = t.blank;
      out.push_back(0x1A);
      t.writeDbf(out.data(), out.size(), t.recordOffset(n));
    }
    t.count = n;
    if (t.rowPending)
      ;  // the header goes with the row
    else if (t.shared())
      t.writeHeader();
    else
      t.headerDirty = true;
  } catch (...) {
    t.rowPending = false;
    t.unlockHeader();
    throw;
  }
  t.unlockHeader();
  t.rec = t.orig = t.blank;
  t.origOnDisk = false;
  t.recno = n;
  t.eof = t.bof = false;
  t.isNew = true;
  t.dirty = true;  // the keys go into the indexes when the record is written
  return true;
}

// The record lock of a row that a rolled-back write set took away.
void dropLockBeyondEnd(Table::Impl& t, std::uint32_t n) {
  if (n <= t.count || !t.locks.count(n)) return;
  t.unlocked(n);
  oslock::unlock(t.fd.get(), t.recordLockOffset(n), 1);
}

}  // namespace

void Table::Impl::endAppendSet(bool ok) {
  auto ws = std::move(appendSet);
  if (!ws) return;
  const std::uint32_t n = recno;
  if (ok) {
    ws->commit();
    spareAppendSet = std::move(ws);
    return;
  }
  rowPending = false;
  try {
    ws->rollback();
  } catch (...) {
    dropLockBeyondEnd(*this, n);
    throw;
  }
  dropLockBeyondEnd(*this, n);
}

bool Table::append() {
  Impl& t = *impl_;
  if (t.opts.readOnly) fail(EG_READONLY, "Table is read-only", t.path, "APPEND");
  t.flushRecord();
  // Inside a write set its journal covers the row until its keys go in. Alone, the append is a
  // write set of its own until the row's values are written (flush, move, unlock, close), so
  // that no station ever sees the row without its keys: the row, the count and the keys then
  // go out together, after one journal write.
  if (!t.shared() || !t.cdx || t.beforeWrite) return appendBlank(t);
  // The last append's write set, committed, serves again: its buffers are kept.
  std::unique_ptr<WriteSet> ws = std::move(t.spareAppendSet);
  if (!ws) ws = std::make_unique<WriteSet>(t.folder);
  ws->reserveAppend(*this);
  try {
    ws->begin();
  } catch (const Error& e) {
    if (e.info().genCode == EG_LOCK) return false;
    throw;
  }
  bool ok = false;
  try {
    ok = appendBlank(t);
  } catch (...) {
    t.appendSet = std::move(ws);
    t.endAppendSet(false);
    throw;
  }
  if (!ok) {
    ws->commit();  // nothing was written
    t.spareAppendSet = std::move(ws);
    return false;
  }
  t.appendSet = std::move(ws);
  return true;
}

void Table::deleteRecord() {
  Impl& t = *impl_;
  checkWritable(*this, t);
  t.rec[0] = static_cast<char>(kDeleted);
  t.dirty = true;
}

void Table::recall() {
  Impl& t = *impl_;
  checkWritable(*this, t);
  t.rec[0] = static_cast<char>(kLive);
  t.dirty = true;
}

namespace tbl {

void requireExclusive(Table::Impl& t, const char* op) {
  if (t.shared()) fail(EG_SHARED, "Exclusive use required", t.path, op);
  if (t.opts.readOnly) fail(EG_READONLY, "Table is read-only", t.path, op);
}

void buildTags(Table::Impl& t) {
  if (!t.cdx) return;
  WriteLock lock(t);
  std::vector<std::vector<std::pair<std::string, std::uint32_t>>> keys(t.tags.size());
  for (std::size_t k = 0; k < t.tags.size(); ++k)
    if (!t.tags[k].forExpr) keys[k].reserve(t.count);  // every record gives a key
  scanRecords(t, [&](std::uint32_t recno, std::string_view r) {
    for (std::size_t k = 0; k < t.tags.size(); ++k) {
      const TagState& tag = t.tags[k];
      if (tag.forExpr && !tag.forExpr->test(r)) continue;
      keys[k].emplace_back(tag.key.key(r), recno);
    }
  });
  for (std::size_t k = 0; k < t.tags.size(); ++k) t.cdx->build(t.tags[k].index, std::move(keys[k]));
  t.cdx->flush();
}

}  // namespace tbl

void Table::zap() {
  Impl& t = *impl_;
  requireExclusive(t, "ZAP");
  t.discardRecord();
  t.count = 0;
  io::truncate(t.fd.get(), t.headerLen, t.path);
  unsigned char eofMark = 0x1A;
  t.writeDbf(&eofMark, 1, t.headerLen);
  t.writeHeader();
  if (t.memo) t.memo->clear();
  buildTags(t);
  goTop();
}

void Table::pack() {
  Impl& t = *impl_;
  requireExclusive(t, "PACK");
  t.flushRecord();
  const std::uint32_t total = t.count;
  std::uint32_t out = 0;
  for (std::uint32_t r = 1; r <= total; ++r) {
    if (io::readAt(t.fd.get(), t.rec.data(), t.recLen, t.recordOffset(r), t.path) != t.recLen)
      break;
    if (static_cast<unsigned char>(t.rec[0]) == kDeleted) continue;
    ++out;
    if (out != r) t.writeDbf(t.rec.data(), t.recLen, t.recordOffset(out));
  }
  t.count = out;
  unsigned char eofMark = 0x1A;
  io::truncate(t.fd.get(), t.recordOffset(out + 1), t.path);
  t.writeDbf(&eofMark, 1, t.recordOffset(out + 1));
  t.writeHeader();
  buildTags(t);
  goTop();
}

namespace {

// Copies the current row of `from` into the current (new) row of `to`, field by field by name.
void copyRow(Table& from, const Table::Impl& s, Table& to, Table::Impl& d) {
  const Structure& sf = from.structure();
  for (std::size_t i = 0; i < d.fields.size(); ++i) {
    const FieldDef& df = d.fields[i];
    int si = from.fieldIndex(df.name);
    if (si < 0 || sf[static_cast<std::size_t>(si)].type != df.type) continue;
    const FieldDef& sfd = sf[static_cast<std::size_t>(si)];
    std::string_view raw = std::string_view(s.rec).substr(
        static_cast<std::size_t>(s.offsets[static_cast<std::size_t>(si)]),
        static_cast<std::size_t>(sfd.length));
    switch (df.type) {
      case 'C': {
        std::size_t n = std::min(raw.size(), static_cast<std::size_t>(df.length));
        to.putString(df.name, raw.substr(0, n));
        break;
      }
      case 'N':
        if (sfd.decimals == df.decimals && sfd.length == df.length)
          std::memcpy(d.rec.data() + d.offsets[i], raw.data(), raw.size());
        else
          to.putDouble(df.name, from.getDouble(df.name));
        break;
      case 'M':
        to.putMemo(df.name, from.getMemo(df.name));
        break;
      default:
        std::memcpy(d.rec.data() + d.offsets[i], raw.data(), raw.size());
    }
  }
  d.dirty = true;
}

}  // namespace

std::uint32_t Table::appendFrom(const fs::path& source, const Filter& cond) {
  auto src = openOrThrow(source, {OpenMode::Shared, true, false});
  return appendFrom(*src, cond);
}

std::uint32_t Table::appendFrom(Table& src, const Filter& cond) {
  Impl& s = *src.impl_;
  s.flushRecord();
  const std::uint32_t saveNo = s.recno;
  const bool saveEof = s.eof;
  std::uint32_t n = 0;
  for (src.goTop(); !src.eof(); src.skip()) {
    if (cond && !cond(src)) continue;
    if (!append()) fail(EG_APPENDLOCK, "Append lock failed", impl_->path, "APPEND");
    copyRow(src, s, *this, *impl_);
    flush();
    if (impl_->shared()) unlockRecord(impl_->recno);
    ++n;
  }
  if (saveEof || !src.go(saveNo)) s.setEof();
  return n;
}

std::uint32_t Table::copyTo(const fs::path& target, const Filter& cond) {
  Impl& t = *impl_;
  t.flushRecord();
  create(target, t.fields);
  auto dst = openOrThrow(target, {OpenMode::Exclusive, false, false});
  const std::uint32_t saveNo = t.recno;
  const bool saveEof = t.eof;
  std::uint32_t n = 0;
  for (goTop(); !eof(); skip()) {
    if (cond && !cond(*this)) continue;
    dst->append();
    copyRow(*this, *impl_, *dst, *dst->impl_);
    ++n;
  }
  dst->flush();
  if (saveEof || !go(saveNo)) {
    t.setEof();
  }
  return n;
}

// ---------------------------------------------------------------- index maintenance

void Table::reindex() {
  Impl& t = *impl_;
  requireExclusive(t, "REINDEX");
  t.flushRecord();
  buildTags(t);
  goTop();
}

void Table::createTag(const TagDef& def) {
  createTags({def});
}

void Table::createTags(const std::vector<TagDef>& defs) {
  Impl& t = *impl_;
  requireExclusive(t, "INDEX");
  t.flushRecord();
  if (defs.empty()) return;
  if (!t.cdx) {
    t.cdxPath = io::companion(t.path, ".CDX");
    t.absCdx = (t.folder / t.cdxPath.filename()).string();
    std::error_code ec;
    if (fs::exists(t.cdxPath, ec)) fail(EG_CREATE, "Index file exists", t.cdxPath, "INDEX", EEXIST);
    t.walk.reset();
    t.cdx = CdxFile::create(t.cdxPath);
    oslock::tryShare(t.cdx->fd(), true, t.cdxPath);
    t.cdx->setExclusive(true);
    t.header[28] |= 0x01;
    t.lockScheme = true;
    t.writeDbf(t.header.data() + 28, 1, 28);
  }
  addTags(*t.cdx, defs, t.layout, t.cdxPath);
  const auto& all = t.cdx->tags();
  // Only the new tags are built, in one pass over the records; the others are already current.
  std::vector<TagState> old = std::move(t.tags);
  t.tags.clear();
  for (std::size_t i = all.size() - defs.size(); i < all.size(); ++i)
    t.tags.push_back(compileTag(all[i], static_cast<int>(i), t.layout, t.cdxPath));
  auto merge = [&] {
    for (TagState& n : t.tags) old.push_back(std::move(n));
    t.tags = std::move(old);
  };
  try {
    buildTags(t);
  } catch (...) {
    merge();
    throw;
  }
  merge();
}

void Table::deleteIndex() {
  Impl& t = *impl_;
  requireExclusive(t, "DELETEINDEX");
  t.flushRecord();
  t.tags.clear();
  t.walk.reset();
  t.cdx.reset();
  t.order = 0;
  t.scopeTop.reset();
  t.scopeBottom.reset();
  fs::path p = io::companion(t.path, ".CDX");
  std::error_code ec;
  fs::remove(p, ec);
  t.header[28] &= static_cast<unsigned char>(~0x01);
  t.lockScheme = false;
  t.writeDbf(t.header.data() + 28, 1, 28);
}
}  // namespace xbase
