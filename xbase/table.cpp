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
#include "xbase/writeset_journal.h"

namespace xbase {
namespace fs = std::filesystem;

namespace {

constexpr unsigned char kLive = 0x20;
constexpr unsigned char kDeleted = 0x2A;
constexpr std::uint64_t kFileLockOffset = 0x77FFFFFF, kFileLockLength = 0x07FFFFFF;
constexpr std::uint64_t kPlainFileLockOffset = 0x40000001, kPlainFileLockLength = 0x3FFFFFFD;

[[noreturn]] void fail(int code, const std::string& what, const fs::path& file,
                       const std::string& op = {}, int os = 0) {
  io::fail(code, what, file, os, op);
}

std::string upper(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return r;
}

fs::path dbfPath(const fs::path& file) {
  if (file.has_extension()) return file;
  fs::path p = file;
  p += ".DBF";
  std::error_code ec;
  if (!fs::exists(p, ec)) {
    fs::path low = file;
    low += ".dbf";
    if (fs::exists(low, ec)) return low;
    return io::companion(p, ".DBF");
  }
  return p;
}

void stampDate(unsigned char* h) {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  ::localtime_r(&t, &tm);
  h[1] = static_cast<unsigned char>(tm.tm_year % 100);
  h[2] = static_cast<unsigned char>(tm.tm_mon + 1);
  h[3] = static_cast<unsigned char>(tm.tm_mday);
}

void checkStructure(const Structure& fields, const fs::path& file) {
  if (fields.empty() || fields.size() > 255) fail(EG_CREATE, "Invalid structure", file, "CREATE");
  std::unordered_set<std::string> seen;
  int total = 1;
  for (const auto& f : fields) {
    std::string n = upper(f.name);
    bool okName = !n.empty() && n.size() <= 10 && seen.insert(n).second &&
                  std::all_of(n.begin(), n.end(), [](char c) {
                    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
                  });
    bool okType = (f.type == 'C' && f.length >= 1 && f.length <= 254 && f.decimals == 0) ||
                  (f.type == 'N' && f.length >= 1 && f.length <= 20 && f.decimals >= 0 &&
                   (f.decimals == 0 || f.decimals <= f.length - 2)) ||
                  (f.type == 'D' && f.length == 8) || (f.type == 'L' && f.length == 1) ||
                  (f.type == 'M' && f.length == 10);
    if (!okName || !okType) fail(EG_CREATE, "Invalid field " + f.name, file, "CREATE");
    total += f.length;
  }
  if (total > 65535) fail(EG_CREATE, "Record too long", file, "CREATE");
}

RecordLayout layoutOf(const Structure& fields, const std::vector<int>& offsets) {
  RecordLayout l;
  for (std::size_t i = 0; i < fields.size(); ++i)
    l.push_back({fields[i].name, fields[i].type, offsets[i], fields[i].length, fields[i].decimals});
  return l;
}

std::vector<int> offsetsOf(const Structure& fields) {
  std::vector<int> o;
  int off = 1;
  for (const auto& f : fields) {
    o.push_back(off);
    off += f.length;
  }
  return o;
}

TagState compileTag(const CdxFile::Tag& def, int index, const RecordLayout& layout,
                    const fs::path& file) {
  TagState t{def, index, Expression::compile(def.keyExpr, layout), std::nullopt, 'C'};
  // A key of another width than the stored one would be compared wrongly: refuse the tag
  // rather than walk it in a wrong order.
  if (t.key.length() != def.keyLength)
    fail(EG_SYNTAX,
         "Key length " + std::to_string(def.keyLength) + " of tag " + def.name +
             " does not match its expression " + def.keyExpr,
         file, "DBUSEAREA");
  if (!def.forExpr.empty()) {
    t.forExpr = Expression::compile(def.forExpr, layout);
    if (t.forExpr->type() != 'L')
      fail(EG_SYNTAX, "FOR condition is not logical: " + def.forExpr, file, "DBUSEAREA");
  }
  t.keyType = t.key.type();
  return t;
}

CdxFile::Tag cdxTagOf(const TagDef& d, const Expression& key) {
  CdxFile::Tag t;
  t.name = upper(d.name);
  t.keyExpr = d.keyExpr;
  t.forExpr = d.forExpr;
  t.keyLength = key.length();
  t.unique = d.unique;
  t.descending = d.descending;
  t.headerOffset = 0;
  return t;
}

void addTags(CdxFile& cdx, const std::vector<TagDef>& tags, const RecordLayout& layout,
             const fs::path& file) {
  for (const auto& d : tags) {
    std::string n = upper(d.name);
    if (n.empty() || n.size() > 10) fail(EG_CREATE, "Invalid tag name " + d.name, file, "INDEX");
    for (const auto& t : cdx.tags())
      if (t.name == n) fail(EG_CREATE, "Duplicate tag name " + d.name, file, "INDEX");
    Expression key = Expression::compile(d.keyExpr, layout);
    if (!d.forExpr.empty()) {
      Expression cond = Expression::compile(d.forExpr, layout);
      if (cond.type() != 'L') fail(EG_SYNTAX, "FOR condition is not logical: " + d.forExpr, file);
    }
    cdx.addTag(cdxTagOf(d, key), key.type());
  }
}

// First value above every key that begins with p; empty when there is none.
std::string prefixSuccessor(std::string_view p) {
  std::string s(p);
  while (!s.empty() && static_cast<unsigned char>(s.back()) == 0xFF) s.pop_back();
  if (!s.empty()) s.back() = static_cast<char>(static_cast<unsigned char>(s.back()) + 1);
  return s;
}

std::string formatScaled(std::int64_t scaled, int width, int dec, bool& ok) {
  // scaled = value * 10^dec, already rounded
  bool neg = scaled < 0;
  std::uint64_t a =
      neg ? 0 - static_cast<std::uint64_t>(scaled) : static_cast<std::uint64_t>(scaled);
  std::string digits = std::to_string(a);
  if (dec > 0) {
    if (static_cast<int>(digits.size()) <= dec)
      digits.insert(0, static_cast<std::size_t>(dec + 1) - digits.size(), '0');
    digits.insert(digits.size() - static_cast<std::size_t>(dec), 1, '.');
  }
  if (neg && a != 0) digits.insert(digits.begin(), '-');
  ok = static_cast<int>(digits.size()) <= width;
  if (!ok) return {};
  return std::string(static_cast<std::size_t>(width) - digits.size(), ' ') + digits;
}

}  // namespace

// ---------------------------------------------------------------- Impl basics

std::uint64_t Table::Impl::recordLockOffset(std::uint32_t n) const {
  if (lockScheme) return 0x7FFFFFFEull - n;
  return 0x40000000ull + headerLen + static_cast<std::uint64_t>(n - 1) * recLen;
}

void Table::Impl::writeDbf(const void* data, std::size_t n, std::uint64_t off) {
  if (beforeWrite) beforeWrite(off, n);
  io::writeAt(fd.get(), data, n, off, path);
}

void Table::Impl::writeHeader() {
  stampDate(header.data());
  io::putLe32(header.data() + 4, count);
  writeDbf(header.data() + 1, 7, 1);
  headerDirty = false;
}

void Table::Impl::refreshCount() {
  if (!shared()) return;
  std::uint64_t size = io::fileSize(fd.get(), path);
  count = size <= headerLen ? 0 : static_cast<std::uint32_t>((size - headerLen) / recLen);
}

bool Table::Impl::load(std::uint32_t n) {
  if (n > count) refreshCount();  // rows appended by another station since the last look
  if (n < 1 || n > count) return false;
  if (io::readAt(fd.get(), rec.data(), recLen, recordOffset(n), path) != recLen) {
    refreshCount();
    return false;
  }
  orig = rec;
  recno = n;
  eof = bof = false;
  return true;
}

void Table::Impl::setEof() {
  rec = blank;
  orig = blank;
  recno = count + 1;
  eof = true;
  curKey.clear();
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
  if (--cdxReadDepth == 0 && cdxWriteDepth == 0 && cdx) cdx->unlockRead();
}
void Table::Impl::lockWrite() {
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
  if (!shared() || headerHeld || opts.readOnly) return;
  if (journal::recoverTable(path)) refreshCount();
}

bool Table::Impl::lockHeader() {
  if (!shared() || headerHeld) return true;
  return oslock::lockBriefly(fd.get(), headerLockOffset(), 1, oslock::Kind::Write);
}
void Table::Impl::unlockHeader() {
  if (!shared() || headerHeld) return;
  oslock::unlock(fd.get(), headerLockOffset(), 1);
}

namespace {
struct ReadLock {
  Table::Impl& t;
  explicit ReadLock(Table::Impl& t) : t(t) { t.lockRead(); }
  ~ReadLock() { t.unlockRead(); }
};
struct WriteLock {
  Table::Impl& t;
  explicit WriteLock(Table::Impl& t) : t(t) { t.lockWrite(); }
  ~WriteLock() { t.unlockWrite(); }
};
}  // namespace

namespace {

// Every record in file order, read in large runs: whole-table passes must not cost one read
// per row.
template <class F>
void scanRecords(Table::Impl& t, F f) {
  const std::uint32_t per = std::max<std::uint32_t>(1, (1u << 20) / t.recLen);
  std::string buf(static_cast<std::size_t>(per) * t.recLen, '\0');
  for (std::uint32_t first = 1; first <= t.count; first += per) {
    std::uint32_t n = std::min(per, t.count - first + 1);
    std::size_t got = io::readAt(t.fd.get(), buf.data(), std::size_t(n) * t.recLen,
                                 t.recordOffset(first), t.path);
    n = static_cast<std::uint32_t>(got / t.recLen);
    for (std::uint32_t i = 0; i < n; ++i)
      f(first + i, std::string_view(buf.data() + std::size_t(i) * t.recLen, t.recLen));
  }
}

// A unique tag holds the lowest record number of each key: when that entry goes, the next
// record with the same key takes its place.
void reexpose(Table::Impl& t, const TagState& tag, const std::string& key, std::uint32_t gone) {
  std::uint32_t best = 0;
  scanRecords(t, [&](std::uint32_t r, std::string_view rec) {
    if (best || r == gone) return;
    if ((!tag.forExpr || tag.forExpr->test(rec)) && tag.key.key(rec) == key) best = r;
  });
  if (best) t.cdx->insert(tag.index, key, best);
}

}  // namespace

void Table::Impl::flushRecord() {
  if (!dirty) return;
  if (recno < 1 || recno > count) fail(EG_WRITE, "Record no longer exists", path, "REPLACE");
  // The key changes first, so that a refused index lock leaves the record unwritten (and
  // still pending) rather than written without its keys.
  keyChanges.resize(tags.size());
  bool anyChange = false;
  for (std::size_t i = 0; i < tags.size(); ++i) {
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
  if (anyChange) lockWrite();
  try {
    writeDbf(rec.data(), recLen, recordOffset(recno));
    for (std::size_t i = 0; anyChange && i < tags.size(); ++i) {
      const TagState& t = tags[i];
      const KeyChange& c = keyChanges[i];
      if (!c.changed) continue;
      bool removed = c.inOld && cdx->remove(t.index, c.oldKey, recno);
      if (c.inNew) cdx->insert(t.index, c.newKey, recno);
      if (removed && t.def.unique) reexpose(*this, t, c.oldKey, recno);
    }
  } catch (...) {
    if (anyChange) unlockWrite();
    throw;
  }
  if (anyChange) unlockWrite();
  dateDirty = true;
  if (order > 0) {
    const std::size_t o = static_cast<std::size_t>(order - 1);
    // Outside a FOR condition the row still has a place to move on from.
    curKey = keyChanges[o].inNew ? keyChanges[o].newKey : tags[o].key.key(rec);
  }
  orig = rec;
  dirty = false;
  isNew = false;
}

void Table::Impl::discardRecord() {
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
  std::error_code ec;
  if (!fs::exists(cdxPath, ec))
    fail(EG_OPEN, "Structural index not found", cdxPath, "DBUSEAREA", ENOENT);
  cdx = CdxFile::open(cdxPath, opts.readOnly);
  if (!oslock::tryShare(cdx->fd(), !shared()))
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
  dirty = isNew = false;
  int keep = order;
  if (cdx) {
    walk.reset();
    cdx.reset();
    openIndex();
  }
  order = keep <= static_cast<int>(tags.size()) ? keep : 0;
  std::uint32_t r = recno;
  if (!load(r)) setEof();
  if (order > 0 && !eof) curKey = tags[static_cast<std::size_t>(order - 1)].key.key(rec);
}

// ---------------------------------------------------------------- create / open

void Table::create(const fs::path& fileIn, const Structure& fieldsIn,
                   const std::vector<TagDef>& tagDefs) {
  const fs::path file = dbfPath(fileIn);
  checkStructure(fieldsIn, file);
  Structure fields = fieldsIn;
  for (auto& f : fields) f.name = upper(f.name);
  bool hasMemo = std::any_of(fields.begin(), fields.end(), [](auto& f) { return f.type == 'M'; });
  const fs::path cdxFile = io::companion(file, ".CDX");
  const fs::path fptFile = io::companion(file, ".FPT");
  std::error_code ec;
  if (!tagDefs.empty() && fs::exists(cdxFile, ec))
    fail(EG_CREATE, "Index file exists", cdxFile, "CREATE", EEXIST);
  if (hasMemo && fs::exists(fptFile, ec))
    fail(EG_CREATE, "Memo file exists", fptFile, "CREATE", EEXIST);

  io::Fd fd(::open(file.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
  if (!fd) fail(EG_CREATE, "Create error", file, "CREATE", errno);
  std::vector<fs::path> made{file};
  try {
    const std::uint32_t n = static_cast<std::uint32_t>(fields.size());
    const std::uint32_t headerLen = 32 + 32 * n + 1;
    std::vector<unsigned char> h(headerLen + 1, 0);
    h[0] = hasMemo ? 0xF5 : 0x03;
    stampDate(h.data());
    io::putLe16(h.data() + 8, headerLen);
    std::uint32_t recLen = 1;
    for (const auto& f : fields) recLen += static_cast<std::uint32_t>(f.length);
    io::putLe16(h.data() + 10, recLen);
    h[28] = tagDefs.empty() ? 0 : 0x01;
    h[29] = 0x03;
    std::uint32_t off = 1;
    for (std::uint32_t i = 0; i < n; ++i) {
      unsigned char* d = h.data() + 32 + 32 * i;
      std::memcpy(d, fields[i].name.data(), fields[i].name.size());
      d[11] = static_cast<unsigned char>(fields[i].type);
      io::putLe32(d + 12, off);
      d[16] = static_cast<unsigned char>(fields[i].length);
      d[17] = static_cast<unsigned char>(fields[i].decimals);
      off += static_cast<std::uint32_t>(fields[i].length);
    }
    h[headerLen - 1] = 0x0D;
    h[headerLen] = 0x1A;
    io::writeAt(fd.get(), h.data(), h.size(), 0, file);
    if (hasMemo) {
      MemoFile::create(fptFile);
      made.push_back(fptFile);
    }
    if (!tagDefs.empty()) {
      auto cdx = CdxFile::create(cdxFile);
      made.push_back(cdxFile);
      addTags(*cdx, tagDefs, layoutOf(fields, offsetsOf(fields)), cdxFile);
      cdx->flush();
    }
  } catch (...) {
    fd.reset();
    for (const auto& p : made) fs::remove(p, ec);
    throw;
  }
}

Table::OpenResult Table::open(const fs::path& fileIn, OpenOptions options) {
  const fs::path file = dbfPath(fileIn);
  journal::recoverTable(file);
  auto impl = std::make_unique<Impl>();
  Impl& t = *impl;
  t.path = file;
  t.opts = options;
  t.fd = io::Fd(::open(file.c_str(), (options.readOnly ? O_RDONLY : O_RDWR) | O_CLOEXEC));
  if (!t.fd) {
    if (errno == ENOENT || errno == ENOTDIR) return {nullptr, OpenStatus::Missing};
    fail(EG_OPEN, "Open error", file, "DBUSEAREA", errno);
  }
  if (!oslock::tryShare(t.fd.get(), options.mode == OpenMode::Exclusive))
    return {nullptr, OpenStatus::Held};

  auto corrupt = [&](const std::string& why) -> void {
    fail(EG_CORRUPTION, "Corruption detected: " + why, file, "DBUSEAREA");
  };
  const std::uint64_t size = io::fileSize(t.fd.get(), file);
  if (io::readAt(t.fd.get(), t.header.data(), 32, 0, file) != 32) corrupt("short header");
  const unsigned char v = t.header[0];
  if (v != 0x03 && v != 0x83 && v != 0xF5 && v != 0x30 && v != 0x31 && v != 0x8B && v != 0x04)
    corrupt("unknown version");
  t.headerLen = io::le16(t.header.data() + 8);
  t.recLen = io::le16(t.header.data() + 10);
  if (t.headerLen < 32 + 32 + 1 || t.headerLen > size || t.recLen < 2) corrupt("bad lengths");
  std::vector<unsigned char> desc(t.headerLen - 32);
  if (io::readAt(t.fd.get(), desc.data(), desc.size(), 32, file) != desc.size())
    corrupt("short header");
  std::uint32_t off = 1;
  for (std::size_t p = 0;; p += 32) {
    if (p >= desc.size()) corrupt("no field terminator");
    if (desc[p] == 0x0D) break;
    if (p + 32 > desc.size()) corrupt("no field terminator");
    const unsigned char* d = desc.data() + p;
    FieldDef f;
    std::size_t nl = 0;
    while (nl < 11 && d[nl] != 0) ++nl;
    f.name = upper(std::string_view(reinterpret_cast<const char*>(d), nl));
    while (!f.name.empty() && f.name.back() == ' ') f.name.pop_back();
    f.type = static_cast<char>(std::toupper(d[11]));
    f.length = d[16];
    f.decimals = d[17];
    if (f.type == 'F') f.type = 'N';
    bool ok = !f.name.empty() && f.length > 0;
    switch (f.type) {
      case 'C':
        f.length += 256 * f.decimals;  // wide character fields keep the high byte here
        f.decimals = 0;
        break;
      case 'N':
        ok = ok && f.length <= 32 && f.decimals < f.length;
        break;
      case 'D':
        ok = ok && f.length == 8;
        break;
      case 'L':
        ok = ok && f.length == 1;
        break;
      case 'M':
        ok = ok && f.length == 10;
        break;
      default:
        corrupt("unsupported field type of " + f.name);
    }
    if (!ok || t.names.count(f.name)) corrupt("bad field " + f.name);
    t.names.emplace(f.name, static_cast<int>(t.fields.size()));
    t.offsets.push_back(static_cast<int>(off));
    off += static_cast<std::uint32_t>(f.length);
    t.fields.push_back(std::move(f));
  }
  if (t.fields.empty() || off > t.recLen) corrupt("record length");
  t.layout = layoutOf(t.fields, t.offsets);
  t.count = io::le32(t.header.data() + 4);
  std::uint64_t bySize = (size - t.headerLen) / t.recLen;
  if (bySize > 0xFFFFFFFFull) corrupt("file too large");
  if (t.count != bySize) t.count = static_cast<std::uint32_t>(bySize);
  t.lockScheme = (t.header[28] & 0x01) != 0;
  t.blank.assign(t.recLen, ' ');
  t.rec = t.orig = t.blank;

  bool hasMemo =
      std::any_of(t.fields.begin(), t.fields.end(), [](auto& f) { return f.type == 'M'; });
  try {
    if (hasMemo) {
      t.fptPath = io::companion(file, ".FPT");
      t.memo = MemoFile::open(t.fptPath, options.readOnly, options.mode == OpenMode::Exclusive);
    }
    t.openIndex();
  } catch (const Error& e) {
    if (e.info().genCode == EG_SHARED) return {nullptr, OpenStatus::Held};
    throw;
  }
  std::unique_ptr<Table> table(new Table(std::move(impl)));
  table->goTop();
  return {std::move(table), OpenStatus::Ok};
}

std::unique_ptr<Table> Table::openOrThrow(const fs::path& file, OpenOptions options) {
  auto r = open(file, options);
  if (r.status == OpenStatus::Missing)
    fail(EG_OPEN, "Open error", dbfPath(file), "DBUSEAREA", ENOENT);
  if (r.status == OpenStatus::Held)
    io::fail(EG_SHARED, "File is in use by another", dbfPath(file), 0, "DBUSEAREA");
  return std::move(r.table);
}

Table::Table(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {
  impl_->self = this;
}

Table::~Table() {
  try {
    flush();
    unlockAll();
  } catch (...) {
    // A destructor cannot report; the next open sees the file as it was left.
  }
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

int Table::fieldIndex(std::string_view name) const {
  char buf[12];
  if (name.empty() || name.size() > 11) return -1;
  std::size_t n = 0;
  for (char c : name) buf[n++] = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  while (n > 0 && buf[n - 1] == ' ') --n;
  auto it = impl_->names.find(std::string(buf, n));
  return it == impl_->names.end() ? -1 : it->second;
}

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
    if (c.valid() && c.recno() == t.recno && c.key() == std::string_view(t.curKey))
      return up ? c.next() : c.prev();
    bool v = c.seek(t.curKey, t.recno);
    bool exact = v && c.key() == std::string_view(t.curKey) && c.recno() == t.recno;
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
  if (const TagState* tag = currentTag(t)) t.curKey = tag->key.key(t.rec);
  return true;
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
  if (n > 0 && !t.eof) t.curKey = t.tags[static_cast<std::size_t>(n - 1)].key.key(t.rec);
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
  bool ok;
  {
    ReadLock lock(t);
    TagWalk w(t, *tag);
    bool start = w.desc() ? w.lastWithPrefix(key) : w.c.seek(key);
    auto match = [&](std::string_view k) { return k.substr(0, key.size()) == key; };
    if (mode == SeekMode::Soft) {
      ok = w.settle(start, true);
      t.found = ok && match(t.curKey);
    } else {
      ok = w.settle(start, true, match);
      t.found = ok;
    }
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

// Visits the visible rows of the controlling order from the top; visit returns false to stop.
// The current row is left where it was.
template <class Visit>
void forEachVisible(Table::Impl& t, Visit visit) {
  t.flushRecord();
  const std::string saveRec = t.rec, saveKey = t.curKey;
  const std::uint32_t saveNo = t.recno;
  const bool saveEof = t.eof, saveBof = t.bof;
  ReadLock lock(t);  // one view of the index and the record count for the whole pass
  t.refreshCount();
  // Without a filter only the deleted flags matter: one pass over the file gives them all.
  std::vector<bool> deleted;
  if (!t.filter && !t.showDeleted) {
    deleted.assign(std::size_t(t.count) + 1, false);
    scanRecords(t, [&](std::uint32_t r, std::string_view rec) {
      deleted[r] = static_cast<unsigned char>(rec[0]) == kDeleted;
    });
  }
  auto shown = [&](std::uint32_t r) {
    if (!t.filter) return t.showDeleted || (r < deleted.size() && !deleted[r]);
    return t.load(r) && t.visible();
  };
  if (const TagState* tag = currentTag(t)) {
    TagWalk w(t, *tag);
    for (bool ok = w.first(); ok && w.c.valid(); ok = w.next()) {
      std::string_view k = w.c.key();
      if (!w.inScope(k)) break;
      if (shown(w.c.recno()) && !visit(w.c.recno(), k)) break;
    }
  } else {
    for (std::uint32_t r = 1; r <= t.count; ++r)
      if (shown(r) && !visit(r, std::string_view())) break;
  }
  t.rec = t.orig = saveRec;
  t.curKey = saveKey;
  t.recno = saveNo;
  t.eof = saveEof;
  t.bof = saveBof;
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
  std::uint32_t n = 0;
  forEachVisible(t, [&](std::uint32_t, std::string_view) {
    ++n;
    return true;
  });
  return n;
}

std::uint32_t Table::keyPosition() {
  Impl& t = *impl_;
  if (t.eof) return 0;
  t.flushRecord();
  const std::uint32_t me = t.recno;
  const std::string key = t.curKey;
  const bool tagged = currentTag(t) != nullptr;
  std::uint32_t n = 0, pos = 0;
  forEachVisible(t, [&](std::uint32_t r, std::string_view k) {
    ++n;
    if (r == me && (!tagged || k == key)) {
      pos = n;
      return false;
    }
    return true;
  });
  return pos;
}

bool Table::goPosition(std::uint32_t position) {
  Impl& t = *impl_;
  if (position == 0) {
    t.flushRecord();
    t.setEof();
    return false;
  }
  std::uint32_t n = 0, target = 0;
  std::string key;
  forEachVisible(t, [&](std::uint32_t r, std::string_view k) {
    if (++n < position) return true;
    target = r;
    key.assign(k);
    return false;
  });
  if (target == 0) {
    t.setEof();
    t.bof = false;
    return false;
  }
  t.load(target);
  t.curKey = key;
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
}
void Table::clearFilter() {
  impl_->filter = nullptr;
}
const Filter& Table::filter() const {
  return impl_->filter;
}

// ---------------------------------------------------------------- fields

namespace {

struct FieldRef {
  const FieldDef& def;
  std::size_t offset;
};

FieldRef fieldRef(const Table& table, const Table::Impl& t, std::string_view name) {
  int i = table.fieldIndex(name);
  if (i < 0)
    io::fail(EG_NOVAR, "Variable does not exist: " + std::string(name), t.path, 0, "FIELD");
  return {t.fields[static_cast<std::size_t>(i)],
          static_cast<std::size_t>(t.offsets[static_cast<std::size_t>(i)])};
}

FieldRef typedRef(const Table& table, const Table::Impl& t, std::string_view name, char type) {
  FieldRef f = fieldRef(table, t, name);
  if (f.def.type != type)
    io::fail(EG_DATATYPE, "Data type error: " + f.def.name, t.path, 0, "FIELD");
  return f;
}

std::string_view rawOf(const Table::Impl& t, const FieldRef& f) {
  return std::string_view(t.rec).substr(f.offset, static_cast<std::size_t>(f.def.length));
}

[[noreturn]] void badValue(const Table::Impl& t, const FieldRef& f) {
  io::fail(EG_DATATYPE, "Field holds no valid value: " + f.def.name, t.path, 0, "FIELD");
}

}  // namespace

std::string Table::getString(std::string_view field) const {
  return std::string(rawOf(*impl_, fieldRef(*this, *impl_, field)));
}

Money Table::getMoney(std::string_view field) const {
  FieldRef f = typedRef(*this, *impl_, field, 'N');
  auto m = Money::parse(rawOf(*impl_, f));
  if (!m) badValue(*impl_, f);
  return *m;
}

std::int64_t Table::getInt(std::string_view field) const {
  FieldRef f = typedRef(*this, *impl_, field, 'N');
  std::string_view s = rawOf(*impl_, f);
  std::size_t b = s.find_first_not_of(' ');
  if (b == std::string_view::npos) return 0;
  s = s.substr(b);
  std::size_t dot = s.find('.');
  std::string_view whole = s.substr(0, dot);
  if (dot != std::string_view::npos &&
      s.substr(dot + 1).find_first_not_of('0') != std::string_view::npos)
    badValue(*impl_, f);
  std::int64_t v = 0;
  auto r = std::from_chars(whole.data(), whole.data() + whole.size(), v);
  if (r.ec != std::errc() || r.ptr != whole.data() + whole.size()) badValue(*impl_, f);
  return v;
}

double Table::getDouble(std::string_view field) const {
  FieldRef f = typedRef(*this, *impl_, field, 'N');
  std::string_view s = rawOf(*impl_, f);
  std::size_t b = s.find_first_not_of(' ');
  if (b == std::string_view::npos) return 0;
  s = s.substr(b);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  double v = 0;
  auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  if (r.ec != std::errc() || r.ptr != s.data() + s.size()) badValue(*impl_, f);
  return v;
}

Date Table::getDate(std::string_view field) const {
  FieldRef f = typedRef(*this, *impl_, field, 'D');
  std::string_view s = rawOf(*impl_, f);
  if (s == "00000000") return Date();  // some writers store the blank date as zeros
  auto d = Date::fromDtos(s);
  if (!d) badValue(*impl_, f);
  return *d;
}

bool Table::getBool(std::string_view field) const {
  FieldRef f = typedRef(*this, *impl_, field, 'L');
  char c = rawOf(*impl_, f)[0];
  return c == 'T' || c == 't' || c == 'Y' || c == 'y';
}

std::string Table::getMemo(std::string_view field) const {
  FieldRef f = typedRef(*this, *impl_, field, 'M');
  std::string_view s = rawOf(*impl_, f);
  std::size_t b = s.find_first_not_of(' ');
  if (b == std::string_view::npos) return {};
  s = s.substr(b);
  std::uint32_t block = 0;
  auto r = std::from_chars(s.data(), s.data() + s.size(), block);
  if (r.ec != std::errc()) badValue(*impl_, f);
  if (block == 0) return {};
  return impl_->memo->read(block);
}

namespace {

void checkWritable(Table& table, Table::Impl& t) {
  if (t.opts.readOnly) fail(EG_READONLY, "Table is read-only", t.path, "REPLACE");
  if (t.eof) fail(EG_ARG, "No current record", t.path, "REPLACE");
  if (!table.isLocked(t.recno)) fail(EG_UNLOCKED, "Record not locked", t.path, "REPLACE");
}

void store(Table::Impl& t, const FieldRef& f, std::string_view text) {
  std::memcpy(t.rec.data() + f.offset, text.data(), static_cast<std::size_t>(f.def.length));
  t.dirty = true;
}

[[noreturn]] void tooWide(const Table::Impl& t, const FieldRef& f) {
  io::fail(EG_DATAWIDTH, "Data width error: " + f.def.name, t.path, 0, "REPLACE");
}

void putScaled(Table::Impl& t, const FieldRef& f, std::int64_t scaled, int scale) {
  // scaled is value * 10^scale; the field has f.def.decimals decimals
  int dec = f.def.decimals;
  if (scale > dec) {
    std::int64_t div = 1;
    for (int i = dec; i < scale; ++i) div *= 10;
    if (scaled % div != 0) tooWide(t, f);
    scaled /= div;
  } else {
    for (int i = scale; i < dec; ++i) {
      if (scaled > INT64_MAX / 10 || scaled < INT64_MIN / 10) tooWide(t, f);
      scaled *= 10;
    }
  }
  bool ok = false;
  std::string text = formatScaled(scaled, f.def.length, dec, ok);
  if (!ok) tooWide(t, f);
  store(t, f, text);
}

}  // namespace

void Table::putString(std::string_view field, std::string_view value) {
  Impl& t = *impl_;
  FieldRef f = typedRef(*this, t, field, 'C');
  checkWritable(*this, t);
  const std::size_t len = static_cast<std::size_t>(f.def.length);
  if (value.size() > len) {
    if (value.find_first_not_of(' ', len) != std::string_view::npos) tooWide(t, f);
    value = value.substr(0, len);
  }
  std::memcpy(t.rec.data() + f.offset, value.data(), value.size());
  std::memset(t.rec.data() + f.offset + value.size(), ' ', len - value.size());
  t.dirty = true;
}

void Table::putMoney(std::string_view field, Money value) {
  Impl& t = *impl_;
  FieldRef f = typedRef(*this, t, field, 'N');
  checkWritable(*this, t);
  putScaled(t, f, value.cents(), 2);
}

void Table::putInt(std::string_view field, std::int64_t value) {
  Impl& t = *impl_;
  FieldRef f = typedRef(*this, t, field, 'N');
  checkWritable(*this, t);
  putScaled(t, f, value, 0);
}

void Table::putDouble(std::string_view field, double value) {
  Impl& t = *impl_;
  FieldRef f = typedRef(*this, t, field, 'N');
  checkWritable(*this, t);
  double scaled = value * std::pow(10.0, f.def.decimals);
  if (!std::isfinite(scaled) || std::fabs(scaled) >= 9.2e18) tooWide(t, f);
  // Half away from zero, on the decimal text so that 2.675 rounds as written.
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", f.def.decimals + 3, value);
  double viaText = std::strtod(buf, nullptr) * std::pow(10.0, f.def.decimals);
  putScaled(t, f, static_cast<std::int64_t>(std::llround(std::round(viaText * 1000) / 1000)),
            f.def.decimals);
}

void Table::putDate(std::string_view field, Date value) {
  Impl& t = *impl_;
  FieldRef f = typedRef(*this, t, field, 'D');
  checkWritable(*this, t);
  store(t, f, value.dtos());
}

void Table::putBool(std::string_view field, bool value) {
  Impl& t = *impl_;
  FieldRef f = typedRef(*this, t, field, 'L');
  checkWritable(*this, t);
  store(t, f, value ? "T" : "F");
}

void Table::putMemo(std::string_view field, std::string_view value) {
  Impl& t = *impl_;
  FieldRef f = typedRef(*this, t, field, 'M');
  checkWritable(*this, t);
  if (value.empty()) {
    store(t, f, "          ");
    return;
  }
  std::uint32_t block = t.memo->write(value);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%10u", block);
  store(t, f, buf);
}

void Table::flush() {
  Impl& t = *impl_;
  t.flushRecord();
  if (t.headerDirty && !t.opts.readOnly) {
    t.writeHeader();
  } else if (t.dateDirty && !t.opts.readOnly) {
    // Only the date: in shared use the count belongs to whoever holds the append lock.
    unsigned char was[3] = {t.header[1], t.header[2], t.header[3]};
    stampDate(t.header.data());
    if (std::memcmp(was, t.header.data() + 1, 3) != 0) t.writeDbf(t.header.data() + 1, 3, 1);
  }
  t.dateDirty = false;
  if (t.cdx && !t.opts.readOnly) t.cdx->flush();
}

void Table::commit(bool sync) {
  flush();
  Impl& t = *impl_;
  if (!sync || t.opts.readOnly) return;
  io::sync(t.fd.get(), t.path);
  if (t.memo) io::sync(t.memo->fd(), t.fptPath);
  if (t.cdx) t.cdx->sync();
}

// ---------------------------------------------------------------- records

bool Table::append() {
  Impl& t = *impl_;
  if (t.opts.readOnly) fail(EG_READONLY, "Table is read-only", t.path, "APPEND");
  t.flushRecord();
  t.recoverOrphans();  // before the append lock, which the repair takes itself
  if (!t.lockHeader()) return false;
  std::uint32_t n;
  try {
    if (t.shared()) {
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
    std::string out = t.blank;
    out.push_back(0x1A);
    t.writeDbf(out.data(), out.size(), t.recordOffset(n));
    t.count = n;
    if (t.shared())
      t.writeHeader();
    else
      t.headerDirty = true;
  } catch (...) {
    t.unlockHeader();
    throw;
  }
  t.unlockHeader();
  t.rec = t.orig = t.blank;
  t.recno = n;
  t.eof = t.bof = false;
  t.isNew = true;
  t.dirty = true;  // the keys go into the indexes when the record is written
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

namespace {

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

}  // namespace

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
  Impl& t = *impl_;
  requireExclusive(t, "INDEX");
  t.flushRecord();
  if (!t.cdx) {
    t.cdxPath = io::companion(t.path, ".CDX");
    std::error_code ec;
    if (fs::exists(t.cdxPath, ec)) fail(EG_CREATE, "Index file exists", t.cdxPath, "INDEX", EEXIST);
    t.walk.reset();
    t.cdx = CdxFile::create(t.cdxPath);
    oslock::tryShare(t.cdx->fd(), true);
    t.cdx->setExclusive(true);
    t.header[28] |= 0x01;
    t.lockScheme = true;
    t.writeDbf(t.header.data() + 28, 1, 28);
  }
  addTags(*t.cdx, {def}, t.layout, t.cdxPath);
  const auto& defs = t.cdx->tags();
  t.tags.push_back(compileTag(defs.back(), static_cast<int>(defs.size()) - 1, t.layout, t.cdxPath));
  // Only the new tag is built; the others are already current.
  std::vector<TagState> all = std::move(t.tags);
  t.tags.clear();
  t.tags.push_back(std::move(all.back()));
  all.pop_back();
  try {
    buildTags(t);
  } catch (...) {
    all.push_back(std::move(t.tags.back()));
    t.tags = std::move(all);
    throw;
  }
  all.push_back(std::move(t.tags.back()));
  t.tags = std::move(all);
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

// ---------------------------------------------------------------- locks

bool Table::lockRecord(std::uint32_t n) {
  Impl& t = *impl_;
  if (!t.shared()) return true;
  if (t.opts.readOnly) return false;
  if (n > t.count) t.refreshCount();
  if (n < 1 || n > t.count) return false;
  if (t.fileLock || t.locks.count(n)) return true;
  if (!oslock::tryLock(t.fd.get(), t.recordLockOffset(n), 1, oslock::Kind::Write)) return false;
  t.locks.insert(n);
  t.recoverOrphans();
  if (t.recno == n && !t.dirty && !t.eof && !t.load(n)) t.setEof();
  return true;
}

void Table::unlockRecord(std::uint32_t n) {
  Impl& t = *impl_;
  if (!t.locks.count(n)) return;
  if (t.recno == n) t.flushRecord();
  t.locks.erase(n);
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
  if (!t.shared()) return;
  if (t.fileLock) {
    const bool scheme = t.lockScheme;
    oslock::unlock(t.fd.get(), scheme ? kFileLockOffset : kPlainFileLockOffset,
                   scheme ? kFileLockLength : kPlainFileLockLength);
    t.fileLock = false;
  }
  for (std::uint32_t n : t.locks) oslock::unlock(t.fd.get(), t.recordLockOffset(n), 1);
  t.locks.clear();
}

bool Table::isLocked(std::uint32_t n) const {
  const Impl& t = *impl_;
  return !t.shared() || t.fileLock || t.locks.count(n) > 0;
}

bool Table::fileLocked() const {
  return !impl_->shared() || impl_->fileLock;
}

void Table::refresh() {
  Impl& t = *impl_;
  t.flushRecord();
  t.refreshCount();
  unsigned char h[32];
  if (io::readAt(t.fd.get(), h, 32, 0, t.path) == 32) std::memcpy(t.header.data(), h, 32);
  if (!t.eof && !t.load(t.recno)) t.setEof();
}

}  // namespace xbase
