#include "core/line_rows.h"

namespace qor::core {

LineRows rowsOfLine(const LineFacts& line, CatalogueView& view) {
  LineRows out;
  const std::string code = chartKey(line.code);
  const std::string account = accountPart(code);
  out.nit = nitPart(code);
  out.thirdParty = view.thirdParty(out.nit);
  out.voucherType = view.voucherType(line.voucherType);

  // Levels that count, with what the cross rows copy from them. The 8- and 10-character codes
  // of a shorter account are the sub-account's (or auxiliary's) code again: the class test
  // keeps them from counting twice.
  struct Level {
    std::string code;  // the account's first n characters
    ChartRow row;
  };
  std::vector<Level> levels;
  levels.reserve(6);
  out.totals.reserve(16);
  bool needsCentre = false;
  char hmn = ' ', hmx = ' ';
  for (int level = 1; level <= 6; ++level) {
    const int len = levelLength(level);
    const std::string head = levelCode(account, len);
    const std::string rowCode = chartKey(head);
    std::string_view cls = level >= 5 ? classOfLevel(level) : std::string_view();
    std::optional<ChartRow> row = view.chartRow(rowCode, cls);
    if (!row) continue;
    if (len == 4) needsCentre = row->HMC == 'S';
    hmn = row->HMN;
    hmx = row->HMX;
    out.totals.push_back({TotalsTable::Chart, rowCode, row->cls, row->recno, {}, ' ', ' '});
    levels.push_back({head, *row});
  }

  const std::string partyName = out.thirdParty ? out.thirdParty->name : std::string();
  std::optional<ChartRow> leaf = view.chartRow(code, "");
  out.totals.push_back({TotalsTable::Chart, code, leaf ? leaf->cls : line.lineClass,
                        leaf ? leaf->recno : 0, partyName, ' ', ' '});

  if (!needsCentre) return out;

  const std::string cc = padRight(line.costCentre, 4);
  const std::string centreCode = padRight(cc.substr(0, 2), kCentreCodeWidth);
  std::optional<std::uint32_t> centre = view.centreRow(centreCode, "CA  ");
  if (centre) out.totals.push_back({TotalsTable::CostCentres, centreCode, "CA  ", *centre, {}});
  std::optional<std::uint32_t> sub;
  if (cc.substr(2, 2) != "  ") {
    const std::string subCode = padRight(cc, kCentreCodeWidth);
    sub = view.centreRow(subCode, "CB  ");
    if (sub) out.totals.push_back({TotalsTable::CostCentres, subCode, "CB  ", *sub, {}});
  }
  if (!centre && !sub) return out;

  // Cross rows belong to the deepest centre row the line reaches.
  const std::string owner = trimRight(sub ? cc : cc.substr(0, 2));
  const std::string prefix = sub ? "CB" : "CA";
  auto cross = [&](const std::string& rowCode, const std::string& cls, const std::string& name) {
    std::optional<std::uint32_t> r = view.centreRow(rowCode, cls);
    out.totals.push_back(
        {TotalsTable::CostCentres, rowCode, cls, r.value_or(0), padRight(name, 35), hmn, hmx});
  };
  for (const Level& level : levels)
    cross(padRight(owner + level.code, kCentreCodeWidth),
          padRight(prefix + level.row.cls, kCentreClassWidth), level.row.name);
  // The leaf's cross row keeps the NIT in characters 15 to 29 whatever the owner's length.
  cross(padRight(owner + account, 14) + out.nit,
        padRight(prefix + line.lineClass, kCentreClassWidth), partyName);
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
