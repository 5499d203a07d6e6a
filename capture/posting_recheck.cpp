#include "capture/posting_recheck.h"

#include <algorithm>

namespace qor::capture::detail {

using core::findRow;
using xbase::Table;

namespace {

bool sameBut(std::string_view a, std::string_view b, Recheck::Spans& skip) {
  if (a.size() != b.size()) return false;
  std::sort(skip.begin(), skip.end());
  std::size_t at = 0;
  for (auto [off, len] : skip) {
    if (off > at && a.substr(at, off - at) != b.substr(at, off - at)) return false;
    at = std::max(at, off + len);
  }
  return at >= a.size() || a.substr(at) == b.substr(at);
}

// The row is still there with that code (and class): among rows of one key a row added
// since comes after it, so it is still the first.
// `row`: its bytes as read now.
bool still(std::string_view row, TableFields& f, int codeField, const std::string& code,
           int classField, std::string_view cls) {
  if (row.empty() || row[0] == '*') return false;
  return f.of(row, codeField) == code && (cls.empty() || f.of(row, classField) == cls);
}

// What a lookup of a row number alone reads of the row.
void nothing(std::uint32_t, std::string_view) {}

char flag(std::string_view row, TableFields& f, int field) {
  const std::string_view v = f.of(row, field);
  return v.empty() ? ' ' : v[0];
}

}  // namespace

Recheck::Recheck(PostingTables& t, TableFields& HMAE, TableFields& HCTO, TableFields& HTER,
                 TableFields& HCPD, TableFields& HCOM, Buffers& buffers)
    : t_(t),
      HMAE_(HMAE),
      HCTO_(HCTO),
      HTER_(HTER),
      HCPD_(HCPD),
      HCOM_(HCOM),
      seek_(t.HMAE, t.HCTO, t.HTER, t.HCPD),
      known_(t.known ? *t.known : local_),
      seen_(buffers.seen),
      seenAt_(buffers.seenAt),
      bytes_(buffers.bytes),
      missing_(buffers.missing),
      key_(buffers.key),
      row_(buffers.row) {}

void Recheck::pass(bool locked) {
  keeping_ = !locked;
  if (keeping_) {
    seen_.clear();
    seenAt_.clear();
    bytes_.clear();
    missing_.clear();
  }
}

void Recheck::saw(Table& t, std::uint32_t r) {
  if (!keeping_ || seen(t, r)) return;
  if (t.recno() != r || t.eof()) t.go(r);
  keep(t, r, t.recordBytes());
}

bool Recheck::seen(const Table& t, std::uint32_t r) const {
  return seenAt_.find(&t, r) != RowIndex::kNone;
}

void Recheck::keep(Table& t, std::uint32_t r, std::string_view row) {
  seenAt_.add(&t, r, static_cast<std::uint32_t>(seen_.size()));
  seen_.push_back({&t, r, bytes_.size(), row.size()});
  bytes_.append(row);
}

bool Recheck::confirm(const std::function<void(const Table&, std::uint32_t, Spans&)>& written) {
  Spans skip;
  for (const Seen& s : seen_) {
    if (!s.table->isLocked(s.recno)) return false;
    std::optional<std::string_view> row = s.table->heldRow(s.recno);
    if (!row) {
      if (!s.table->go(s.recno)) return false;
      row = s.table->recordBytes();
    }
    skip.clear();
    written(*s.table, s.recno, skip);
    if (!sameBut(*row, std::string_view(bytes_).substr(s.at, s.length), skip)) return false;
  }
  return stillMissing();
}

bool Recheck::stillMissing() {
  for (const Missing& m : missing_)
    if (seekAgain(m)) return false;
  return true;
}

template <class Read, class Seek>
std::uint32_t Recheck::lookup(char table, const std::string& code, std::string_view cls, Table& t,
                              TableFields& f, int codeField, int classField, Read read, Seek seek) {
  key_.assign(1, table).append(code).append(1, '\x01').append(cls);
  auto& rows = known_.rows;
  auto it = rows.find(key_);
  std::uint32_t r = it != rows.end() ? it->second.recno : 0;
  // A row found before is read where it lies, without moving the table.
  if (r && t.recordAt(r, row_) && still(row_, f, codeField, code, classField, cls)) {
    read(r, std::string_view(row_));
    if (keeping_ && !seen(t, r)) keep(t, r, row_);
  } else if ((r = seek())) {
    saw(t, r);
  }
  if (r) {
    if (it == rows.end()) it = rows.emplace(key_, Row{}).first;
    it->second.recno = r;
  } else {
    if (it != rows.end()) it->second.recno = 0;
    if (keeping_) missing_.push_back({table, code, std::string(cls)});
  }
  return r;
}

bool Recheck::findChart(const std::string& code, std::string_view cls, ChartRow& row) {
  TableFields& f = HMAE_;
  return lookup(
             'M', code, cls, t_.HMAE, f, f[F::HMCODIGO], f[F::HMCLASES],
             [&](std::uint32_t r, std::string_view rec) {
               row.recno = r;
               row.cls.assign(f.of(rec, f[F::HMCLASES]));
               row.name.assign(f.of(rec, f[F::HMCUENTA]));
               row.HMC = flag(rec, f, f[F::HMC]);
               row.HMN = flag(rec, f, f[F::HMN]);
               row.HMX = flag(rec, f, f[F::HMX]);
             },
             [&] { return seek_.findChart(code, cls, row) ? row.recno : 0; }) != 0;
}

std::optional<std::uint32_t> Recheck::centreRow(const std::string& code, const std::string& cls) {
  const std::uint32_t r =
      lookup('S', code, cls, t_.HCTO, HCTO_, HCTO_[F::HSCODIGO], HCTO_[F::HSCLASES], nothing,
             [&] { return seek_.centreRow(code, cls).value_or(0); });
  return r ? std::optional<std::uint32_t>(r) : std::nullopt;
}

bool Recheck::findParty(const std::string& nit, ThirdPartyRow& row) {
  return lookup(
             'T', nit, "", t_.HTER, HTER_, HTER_[F::HTCODIGO], -1,
             [&](std::uint32_t r, std::string_view rec) {
               row.recno = r;
               row.name.assign(HTER_.of(rec, HTER_[F::HTNOMBRE]));
             },
             [&] { return seek_.findParty(nit, row) ? row.recno : 0; }) != 0;
}

std::optional<std::uint32_t> Recheck::voucherType(const std::string& code) {
  const std::string c = padRight(code, 2);
  const std::uint32_t r = lookup('C', c, "", t_.HCPD, HCPD_, HCPD_[F::HCCODIGO], -1, nothing,
                                 [&] { return seek_.voucherType(code).value_or(0); });
  return r ? std::optional<std::uint32_t>(r) : std::nullopt;
}

std::optional<std::uint32_t> Recheck::header(const std::string& key) {
  const std::uint32_t r = lookup('H', key, "", t_.HCOM, HCOM_, HCOM_[F::HCDCTO], -1, nothing, [&] {
    return findRow(t_.HCOM, "HCDCTO", key, "", "").value_or(0);
  });
  return r ? std::optional<std::uint32_t>(r) : std::nullopt;
}

bool Recheck::seekAgain(const Missing& m) {
  switch (m.table) {
    case 'M':
      return seek_.chartRow(m.code, m.cls).has_value();
    case 'S':
      return seek_.centreRow(m.code, m.cls).has_value();
    case 'T':
      return seek_.thirdParty(m.code).has_value();
    case 'C':
      return seek_.voucherType(m.code).has_value();
    default:
      return findRow(t_.HCOM, "HCDCTO", m.code, "", "").has_value();
  }
}

}  // namespace qor::capture::detail
