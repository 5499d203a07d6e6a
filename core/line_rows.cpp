#include "core/line_rows.h"

#include <algorithm>

namespace qor::core {

namespace {

// The next row of `out.totals`, one left by an earlier call when there is one.
TotalsRow& slot(LineRows& out, std::size_t n) {
  if (n == out.totals.size()) out.totals.emplace_back();
  return out.totals[n];
}

void take(TotalsRow& r, TotalsTable table, std::string_view cls, std::uint32_t recno,
          std::string_view name, char HSN, char HSX) {
  r.table = table;
  r.cls.assign(cls);
  r.recno = recno;
  r.name.assign(name);
  r.HSN = HSN;
  r.HSX = HSX;
}

}  // namespace

std::optional<ChartRow> CatalogueView::chartRow(const std::string& code, std::string_view cls) {
  ChartRow r;
  if (!findChart(code, cls, r)) return std::nullopt;
  return r;
}

std::optional<ThirdPartyRow> CatalogueView::thirdParty(const std::string& nit) {
  ThirdPartyRow r;
  if (!findParty(nit, r)) return std::nullopt;
  return r;
}

LineRows rowsOfLine(const LineFacts& line, CatalogueView& view) {
  LineRows out;
  rowsOfLine(line, view, out);
  return out;
}

void rowsOfLine(const LineFacts& line, CatalogueView& view, LineRows& out) {
  LineRows::Scratch& kept = out.scratch;
  std::string& code = kept.code;
  padRightInto(code, line.code, kLineCodeWidth);
  // The code is padded to the chart's width already: the account and the NIT are its parts.
  const std::string_view account = std::string_view(code).substr(0, kAccountWidth);
  out.nit.assign(code, kAccountWidth);
  if (!out.thirdParty) out.thirdParty.emplace();
  if (!view.findParty(out.nit, *out.thirdParty)) out.thirdParty.reset();
  out.voucherType = view.voucherType(line.voucherType);

  // Levels that count, with what the cross rows copy from them (kept.levels). The 8- and
  // 10-character codes of a shorter account are the sub-account's (or auxiliary's) code again:
  // the class test keeps them from counting twice.
  std::string_view heads[6];  // the account's first n characters, of each level found
  std::size_t n = 0, found = 0;
  bool needsCentre = false;
  char hmn = ' ', hmx = ' ';
  for (int level = 1; level <= 6; ++level) {
    const auto len = static_cast<std::size_t>(levelLength(level));
    const std::string_view head = account.substr(0, std::min(account.size(), len));
    std::string_view cls = level >= 5 ? classOfLevel(level) : std::string_view();
    if (found == kept.levels.size()) kept.levels.emplace_back();
    ChartRow& row = kept.levels[found];
    TotalsRow& r = slot(out, n);
    padRightInto(r.code, head, kLineCodeWidth);
    if (!view.findChart(r.code, cls, row)) continue;
    if (len == 4) needsCentre = row.HMC == 'S';
    hmn = row.HMN;
    hmx = row.HMX;
    take(r, TotalsTable::Chart, row.cls, row.recno, {}, ' ', ' ');
    heads[found++] = head;
    ++n;
  }

  static const std::string kNoName;
  const std::string& partyName = out.thirdParty ? out.thirdParty->name : kNoName;
  const bool leafFound = view.findChart(code, "", kept.leaf);
  TotalsRow& leaf = slot(out, n++);
  leaf.code.assign(code);
  take(leaf, TotalsTable::Chart, leafFound ? std::string_view(kept.leaf.cls) : line.lineClass,
       leafFound ? kept.leaf.recno : 0, partyName, ' ', ' ');

  auto done = [&] { out.totals.resize(n); };
  if (!needsCentre) return done();

  const std::string cc = padRight(line.costCentre, 4);
  const std::string_view ccv = cc;
  TotalsRow& ca = slot(out, n);
  padRightInto(ca.code, ccv.substr(0, 2), kCentreCodeWidth);
  const std::optional<std::uint32_t> centre = view.centreRow(ca.code, "CA  ");
  if (centre) {
    take(ca, TotalsTable::CostCentres, "CA  ", *centre, {}, ' ', ' ');
    ++n;
  }
  std::optional<std::uint32_t> sub;
  if (ccv.substr(2, 2) != "  ") {
    TotalsRow& cb = slot(out, n);
    padRightInto(cb.code, cc, kCentreCodeWidth);
    sub = view.centreRow(cb.code, "CB  ");
    if (sub) {
      take(cb, TotalsTable::CostCentres, "CB  ", *sub, {}, ' ', ' ');
      ++n;
    }
  }
  if (!centre && !sub) return done();

  // Cross rows belong to the deepest centre row the line reaches.
  const std::string owner = trimRight(sub ? ccv : ccv.substr(0, 2));
  const std::string_view prefix = sub ? "CB" : "CA";
  std::string cls;
  // The next row, its code already in place.
  auto cross = [&](TotalsRow& r, std::string_view clsOfRow, std::string_view name) {
    cls.assign(prefix).append(clsOfRow);
    cls.resize(kCentreClassWidth, ' ');
    const std::optional<std::uint32_t> at = view.centreRow(r.code, cls);
    take(r, TotalsTable::CostCentres, cls, at.value_or(0), {}, hmn, hmx);
    padRightInto(r.name, name, 35);
    ++n;
  };
  for (std::size_t i = 0; i < found; ++i) {
    TotalsRow& r = slot(out, n);
    r.code.assign(owner).append(heads[i]);
    r.code.resize(kCentreCodeWidth, ' ');
    cross(r, kept.levels[i].cls, kept.levels[i].name);
  }
  // The leaf's cross row keeps the NIT in characters 15 to 29 whatever the owner's length.
  TotalsRow& r = slot(out, n);
  r.code.assign(owner).append(account);
  r.code.resize(14, ' ');
  r.code.append(out.nit);
  cross(r, line.lineClass, partyName);
  done();
}

bool MemoryCatalogue::findChart(const std::string& code, std::string_view cls, ChartRow& row) {
  auto it = chart_.find(code);
  if (it == chart_.end()) return false;
  for (const ChartRow& r : it->second)
    if (cls.empty() || r.cls == cls) {
      row = r;
      return true;
    }
  return false;
}

std::optional<std::uint32_t> MemoryCatalogue::centreRow(const std::string& code,
                                                        const std::string& cls) {
  auto it = centres_.find(code + '\0' + cls);
  if (it == centres_.end()) return std::nullopt;
  return it->second;
}

bool MemoryCatalogue::findParty(const std::string& nit, ThirdPartyRow& row) {
  auto it = parties_.find(nit);
  if (it == parties_.end()) return false;
  row = it->second;
  return true;
}

std::optional<std::uint32_t> MemoryCatalogue::voucherType(const std::string& code) {
  auto it = types_.find(padRight(code, 2));
  if (it == types_.end()) return std::nullopt;
  return it->second;
}

void MemoryCatalogue::addChart(const std::string& code, ChartRow r) {
  chart_[code].push_back(std::move(r));
}
void MemoryCatalogue::addCentre(const std::string& code, const std::string& cls,
                                std::uint32_t recno) {
  centres_.emplace(code + '\0' + cls, recno);
}
void MemoryCatalogue::addParty(const std::string& nit, ThirdPartyRow r) {
  parties_.emplace(nit, std::move(r));
}
void MemoryCatalogue::addType(const std::string& code, std::uint32_t recno) {
  types_.emplace(padRight(code, 2), recno);
}

std::vector<std::pair<std::string, std::string>> newRowFields(const TotalsRow& r) {
  if (r.table == TotalsTable::Chart)
    return {{"HMCODIGO", r.code}, {"HMCUENTA", r.name}, {"HMCLASES", r.cls}};
  return {{"HSCODIGO", r.code},
          {"HSCUENTA", r.name},
          {"HSCLASES", r.cls},
          {"HSN", std::string(1, r.HSN)},
          {"HSX", std::string(1, r.HSX)}};
}

}  // namespace qor::core
