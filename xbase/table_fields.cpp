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

// The field text of scaled = value * 10^dec (already rounded), right aligned in `width`, into
// out[0 .. width); false when it does not fit.
bool formatScaled(std::int64_t scaled, int width, int dec, char* out) {
  const bool neg = scaled < 0;
  std::uint64_t a =
      neg ? 0 - static_cast<std::uint64_t>(scaled) : static_cast<std::uint64_t>(scaled);
  // From the last digit back: at least dec + 1 digits when there are decimals.
  char* p = out + width;
  int digits = 0;
  do {
    if (p == out) return false;
    *--p = static_cast<char>('0' + a % 10);
    a /= 10;
    if (++digits == dec && dec > 0) {
      if (p == out) return false;
      *--p = '.';
    }
  } while (a != 0 || (dec > 0 && digits <= dec));
  if (neg && scaled != 0) {
    if (p == out) return false;
    *--p = '-';
  }
  std::memset(out, ' ', static_cast<std::size_t>(p - out));
  return true;
}

}  // namespace

namespace tbl {

namespace {
bool isWordByte(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}
char upperAscii(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}
}  // namespace

std::vector<std::string> textWords(std::string_view text) {
  std::vector<std::string> words;
  for (std::size_t i = 0; i < text.size();) {
    if (!isWordByte(text[i])) {
      ++i;
      continue;
    }
    std::string w;
    for (; i < text.size() && isWordByte(text[i]); ++i) w += upperAscii(text[i]);
    words.push_back(std::move(w));
  }
  return words;
}

void checkWritable(Table& table, Table::Impl& t) {
  if (t.opts.readOnly) fail(EG_READONLY, "Table is read-only", t.path, "REPLACE");
  if (t.eof) fail(EG_ARG, "No current record", t.path, "REPLACE");
  if (!table.isLocked(t.recno)) fail(EG_UNLOCKED, "Record not locked", t.path, "REPLACE");
}

}  // namespace tbl

// ---------------------------------------------------------------- fields

std::uint64_t nextTableSerial() {
  static std::atomic<std::uint64_t> last{0};
  return ++last;
}

std::uint64_t Table::serial() const {
  return impl_->serial;
}

namespace {

struct FieldRef {
  const FieldDef& def;
  std::size_t offset;
};

FieldRef fieldRef(const Table::Impl& t, int i) {
  if (i < 0 || static_cast<std::size_t>(i) >= t.fields.size())
    io::fail(EG_NOVAR, "Variable does not exist: field " + std::to_string(i + 1), t.path, 0,
             "FIELD");
  return {t.fields[static_cast<std::size_t>(i)],
          static_cast<std::size_t>(t.offsets[static_cast<std::size_t>(i)])};
}

FieldRef fieldRef(const Table& table, const Table::Impl& t, std::string_view name) {
  const int i = table.fieldIndex(name);
  if (i < 0)
    io::fail(EG_NOVAR, "Variable does not exist: " + std::string(name), t.path, 0, "FIELD");
  return fieldRef(t, i);
}

FieldRef checkType(const Table::Impl& t, FieldRef f, char type) {
  if (f.def.type != type)
    io::fail(EG_DATATYPE, "Data type error: " + f.def.name, t.path, 0, "FIELD");
  return f;
}

FieldRef typedRef(const Table& table, const Table::Impl& t, std::string_view name, char type) {
  return checkType(t, fieldRef(table, t, name), type);
}

FieldRef typedRef(const Table::Impl& t, int field, char type) {
  return checkType(t, fieldRef(t, field), type);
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

std::string_view Table::fieldView(std::string_view field) const {
  return rawOf(*impl_, fieldRef(*this, *impl_, field));
}

bool Table::fieldEquals(std::string_view field, std::string_view raw) const {
  return rawOf(*impl_, fieldRef(*this, *impl_, field)) == raw;
}

bool Table::keysMention(std::string_view field) const {
  // A name that is not one word could only be met inside the texts themselves.
  const bool oneWord = !field.empty() && std::all_of(field.begin(), field.end(),
                                                     [](char c) { return isWordByte(c); });
  for (const TagState& tag : impl_->tags) {
    if (!oneWord) {
      for (const std::string* text : {&tag.def.keyExpr, &tag.def.forExpr}) {
        std::string u(*text), f(field);
        for (char& c : u) c = upperAscii(c);
        for (char& c : f) c = upperAscii(c);
        for (std::size_t at = u.find(f); at != std::string::npos; at = u.find(f, at + 1))
          if ((at == 0 || !isWordByte(u[at - 1])) &&
              (at + f.size() == u.size() || !isWordByte(u[at + f.size()])))
            return true;
      }
      continue;
    }
    for (const std::string& w : tag.words)
      if (w.size() == field.size() && std::equal(w.begin(), w.end(), field.begin(),
                                                 [](char a, char b) { return a == upperAscii(b); }))
        return true;
  }
  return false;
}

namespace {

Money moneyOf(const Table::Impl& t, const FieldRef& f) {
  auto m = Money::parse(rawOf(t, f));
  if (!m) badValue(t, f);
  return *m;
}

}  // namespace

Money Table::getMoney(std::string_view field) const {
  return moneyOf(*impl_, typedRef(*this, *impl_, field, 'N'));
}

std::string_view Table::fieldView(int field) const {
  return rawOf(*impl_, fieldRef(*impl_, field));
}

Money Table::getMoney(int field) const {
  return moneyOf(*impl_, typedRef(*impl_, field, 'N'));
}

std::size_t Table::fieldOffset(int field) const {
  return fieldRef(*impl_, field).offset;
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
  // Formatted in place: the record keeps its old bytes when the value does not fit.
  char text[256];
  if (!formatScaled(scaled, f.def.length, dec, text)) tooWide(t, f);
  store(t, f, std::string_view(text, static_cast<std::size_t>(f.def.length)));
}

void putText(Table& table, Table::Impl& t, const FieldRef& f, std::string_view value) {
  checkWritable(table, t);
  const std::size_t len = static_cast<std::size_t>(f.def.length);
  if (value.size() > len) {
    if (value.find_first_not_of(' ', len) != std::string_view::npos) tooWide(t, f);
    value = value.substr(0, len);
  }
  std::memcpy(t.rec.data() + f.offset, value.data(), value.size());
  std::memset(t.rec.data() + f.offset + value.size(), ' ', len - value.size());
  t.dirty = true;
}

void putCents(Table& table, Table::Impl& t, const FieldRef& f, Money value) {
  checkWritable(table, t);
  putScaled(t, f, value.cents(), 2);
}

void putDay(Table& table, Table::Impl& t, const FieldRef& f, Date value) {
  checkWritable(table, t);
  char text[8];
  value.dtos(text);
  store(t, f, std::string_view(text, 8));
}

}  // namespace

void Table::putString(std::string_view field, std::string_view value) {
  putText(*this, *impl_, typedRef(*this, *impl_, field, 'C'), value);
}

void Table::putMoney(std::string_view field, Money value) {
  putCents(*this, *impl_, typedRef(*this, *impl_, field, 'N'), value);
}

void Table::putString(int field, std::string_view value) {
  putText(*this, *impl_, typedRef(*impl_, field, 'C'), value);
}

void Table::putMoney(int field, Money value) {
  putCents(*this, *impl_, typedRef(*impl_, field, 'N'), value);
}

void Table::putDate(int field, Date value) {
  putDay(*this, *impl_, typedRef(*impl_, field, 'D'), value);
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
  putDay(*this, *impl_, typedRef(*this, *impl_, field, 'D'), value);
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
  impl_->flushAll(true);
}

void Table::Impl::flushAll(bool withIndex) {
  Impl& t = *this;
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
  if (!withIndex) return;
  if (t.cdx && !t.opts.readOnly) t.cdx->flush();
  // Asked for by name inside a write set: what waits for its commit goes out now.
  if (!t.deferred.empty() && t.writeJournal) {
    t.writeJournal();
    t.writeDeferred();
  }
}

void Table::commit(bool sync) {
  flush();
  Impl& t = *impl_;
  if (!sync || t.opts.readOnly) return;
  io::sync(t.fd.get(), t.path);
  if (t.memo) io::sync(t.memo->fd(), t.fptPath);
  if (t.cdx) t.cdx->sync();
}
}  // namespace xbase
