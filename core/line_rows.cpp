#include "core/line_rows.h"

#include <algorithm>

namespace qor::core {

LineRows rowsOfLine(const LineFacts& line, CatalogueView& view) {
  LineRows out;
  const std::string code = chartKey(line.code);
  // The code is padded to the chart's width already: the account and the NIT are its parts.
  const std::string_view account = std::string_view(code).substr(0, kAccountWidth);
  out.nit = code.substr(kAccountWidth);
  out.thirdParty = view.thirdParty(out.nit);
  out.voucherType = view.voucherType(line.voucherType);

  // Levels that count, with what the cross rows copy from them. The 8- and 10-character codes
  // of a shorter account are the sub-account's (or auxiliary's) code again: the class test
  // keeps them from counting twice.
  struct Level {
    std::string_view code;  // the account's first n characters
    ChartRow row;
  };
  std::vector<Level> levels;
  levels.reserve(6);
  out.totals.reserve(16);
  bool needsCentre = false;
  char hmn = ' ', hmx = ' ';
  for (int level = 1; level <= 6; ++level) {
    const auto len = static_cast<std::size_t>(levelLength(level));
    const std::string_view head = account.substr(0, std::min(account.size(), len));
    std::string rowCode = chartKey(head);
    std::string_view cls = level >= 5 ? classOfLevel(level) : std::string_view();
    std::optional<ChartRow> row = view.chartRow(rowCode, cls);
    if (!row) continue;
    if (len == 4) needsCentre = row->HMC == 'S';
    hmn = row->HMN;
    hmx = row->HMX;
    out.totals.push_back(
        {TotalsTable::Chart, std::move(rowCode), row->cls, row->recno, {}, ' ', ' '});
    levels.push_back({head, std::move(*row)});
  }

  static const std::string kNoName;
  const std::string& partyName = out.thirdParty ? out.thirdParty->name : kNoName;
  std::optional<ChartRow> leaf = view.chartRow(code, "");
  out.totals.push_back({TotalsTable::Chart, code, leaf ? leaf->cls : line.lineClass,
                        leaf ? leaf->recno : 0, partyName, ' ', ' '});

  if (!needsCentre) return out;

  const std::string cc = padRight(line.costCentre, 4);
  const std::string_view ccv = cc;
  std::string centreCode = padRight(ccv.substr(0, 2), kCentreCodeWidth);
  std::optional<std::uint32_t> centre = view.centreRow(centreCode, "CA  ");
  if (centre)
    out.totals.push_back({TotalsTable::CostCentres, std::move(centreCode), "CA  ", *centre, {}});
  std::optional<std::uint32_t> sub;
  if (ccv.substr(2, 2) != "  ") {
    std::string subCode = padRight(cc, kCentreCodeWidth);
    sub = view.centreRow(subCode, "CB  ");
    if (sub) out.totals.push_back({TotalsTable::CostCentres, std::move(subCode), "CB  ", *sub, {}});
  }
  if (!centre && !sub) return out;

  // Cross rows belong to the deepest centre row the line reaches.
  const std::string owner = trimRight(sub ? ccv : ccv.substr(0, 2));
  const std::string_view prefix = sub ? "CB" : "CA";
  std::string cls;
  auto cross = [&](std::string rowCode, std::string_view clsOfRow, std::string_view name) {
    cls.assign(prefix).append(clsOfRow);
    cls.resize(kCentreClassWidth, ' ');
    std::optional<std::uint32_t> r = view.centreRow(rowCode, cls);
    out.totals.push_back({TotalsTable::CostCentres, std::move(rowCode), cls, r.value_or(0),
                          padRight(name, 35), hmn, hmx});
  };
  std::string rowCode;
  for (const Level& level : levels) {
    rowCode.assign(owner).append(level.code);
    cross(padRight(rowCode, kCentreCodeWidth), level.row.cls, level.row.name);
  }
  // The leaf's cross row keeps the NIT in characters 15 to 29 whatever the owner's length.
  rowCode.assign(owner).append(account);
  cross(padRight(rowCode, 14) + out.nit, line.lineClass, partyName);
  return out;
}

std::optional<ChartRow> MemoryCatalogue::chartRow(const std::string& code, std::string_view cls) {
  auto it = chart_.find(code);
  if (it == chart_.end()) return std::nullopt;
  for (const ChartRow& r : it->second)
    if (cls.empty() || r.cls == cls) return r;
  return std::nullopt;
}

std::optional<std::uint32_t> MemoryCatalogue::centreRow(const std::string& code,
                                                        const std::string& cls) {
  auto it = centres_.find(code + '\0' + cls);
  if (it == centres_.end()) return std::nullopt;
  return it->second;
}

std::optional<ThirdPartyRow> MemoryCatalogue::thirdParty(const std::string& nit) {
  auto it = parties_.find(nit);
  if (it == parties_.end()) return std::nullopt;
  return it->second;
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
