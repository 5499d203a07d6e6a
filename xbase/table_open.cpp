// DBF tables: creating and opening them. The format as this engine writes and reads it
// (FoxPro 2.x flavour; all integers little-endian):
//
// Header, 32 bytes:
//   0      version: written 0x03 (no memo) or 0xF5 (FPT memo); read also 0x83, 0x30, 0x31,
//          0x8B, 0x04
//   1-3    date of the last update: year % 100, month, day (a year - 1900 is read as well)
//   4-7    record count (u32). Read: (file size - header length) / record length wins when the
//          two disagree; in shared use the count is always taken from the file size
//   8-9    header length = offset of the first record (u16); written 32 + 32n + 1, always
//          trusted when reading
//   10-11  record length including the deleted flag (u16)
//   12-27  zero
//   28     flags: 0x01 = a structural CDX of the same name exists (and the FoxPro lock offsets
//          apply, see table.cpp)
//   29     code page mark, written 0x03 (Windows-1252)
//   30-31  zero
// Field descriptors, 32 bytes each from offset 32, then the terminator 0x0D:
//   0-10   name, upper case, NUL padded (10 characters at most)
//   11     type: C N L D M (F is read as N)
//   12-15  offset of the field in the record (u32; written, never trusted: offsets are summed
//          from the lengths, the deleted flag being byte 0)
//   16     length; 17 decimals (a C field longer than 255 keeps the high byte of its length
//          here when read); 18-31 zero
// A new file ends with 0x1A after the header; each append writes the record and 0x1A after it.
// Records: the flag byte (0x20 live, 0x2A deleted), then the fields without padding:
//   C  Windows-1252, blank padded, at most 254       N  ASCII right aligned, '.' and '-',
//   L  'T' / 'F' (T t Y y read true; '?' blank false)   exactly `decimals` decimals
//   D  "YYYYMMDD", 8 blanks when empty ("00000000" is read as empty)
//   M  the FPT block number, right aligned in 10; all blanks = no memo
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

namespace {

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

}  // namespace

namespace tbl {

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
  // Every append stamps the header: the date is worked out once per second.
  thread_local std::time_t last = -1;
  thread_local unsigned char ymd[3];
  const std::time_t t = std::time(nullptr);
  if (t != last) {
    std::tm tm{};
    ::localtime_r(&t, &tm);
    ymd[0] = static_cast<unsigned char>(tm.tm_year % 100);
    ymd[1] = static_cast<unsigned char>(tm.tm_mon + 1);
    ymd[2] = static_cast<unsigned char>(tm.tm_mday);
    last = t;
  }
  std::memcpy(h + 1, ymd, 3);
}

TagState compileTag(const CdxFile::Tag& def, int index, const RecordLayout& layout,
                    const fs::path& file) {
  TagState t{def, index, Expression::compile(def.keyExpr, layout), std::nullopt, 'C', {}};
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
  t.words = textWords(def.keyExpr + ' ' + def.forExpr);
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

}  // namespace tbl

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
  auto impl = std::make_unique<Impl>();
  Impl& t = *impl;
  t.path = file;
  t.opts = options;
  t.takePaths();
  t.fd = io::Fd(io::openFile(file, options.readOnly, options.mode == OpenMode::Exclusive));
  if (!t.fd) {
    if (errno == ENOENT || errno == ENOTDIR) return {nullptr, OpenStatus::Missing};
    fail(EG_OPEN, "Open error", file, "DBUSEAREA", errno);
  }
  if (!oslock::tryShare(t.fd.get(), options.mode == OpenMode::Exclusive, file))
    return {nullptr, OpenStatus::Held};
  // What a station killed in a write set left is undone before this one reads anything.
  journal::recoverTable(file);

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
  t.fieldNames.build(t.fields);
  t.count = io::le32(t.header.data() + 4);
  std::uint64_t bySize = (size - t.headerLen) / t.recLen;
  if (bySize > 0xFFFFFFFFull) corrupt("file too large");
  if (t.count != bySize) t.count = static_cast<std::uint32_t>(bySize);
  t.lockScheme = (t.header[28] & 0x01) != 0;
  t.blank.assign(t.recLen, ' ');
  t.rec = t.orig = t.blank;
  t.origOnDisk = false;
  // Exclusive use cuts the file itself (PACK, ZAP) and reads in large runs: no mapping.
  if (options.mode == OpenMode::Shared) t.map.map(t.fd.get(), !options.readOnly);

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
}  // namespace xbase
