#include "core/catalogue_tables.h"

namespace qor::core {

using xbase::Table;

std::optional<std::uint32_t> findRow(Table& t, std::string_view codeField, const std::string& code,
                                     std::string_view classField, std::string_view cls) {
  if (t.filter()) t.clearFilter();
  if (t.order() != 1) t.setOrder(1);
  if (!t.seek(code, xbase::SeekMode::Exact)) return std::nullopt;
  for (; !t.eof() && t.fieldEquals(codeField, code); t.skip()) {
    if (cls.empty() || t.fieldEquals(classField, cls)) return t.recno();
  }
  return std::nullopt;
}

char rowFlag(const Table& t, std::string_view field) {
  const std::string_view v = t.fieldView(field);
  return v.empty() ? ' ' : v[0];
}

bool TableCatalogue::findChart(const std::string& code, std::string_view cls, ChartRow& row) {
  std::optional<std::uint32_t> r = findRow(HMAE_, "HMCODIGO", code, "HMCLASES", cls);
  if (!r) return false;
  row.recno = *r;
  row.cls.assign(HMAE_.fieldView("HMCLASES"));
  row.name.assign(HMAE_.fieldView("HMCUENTA"));
  row.HMC = rowFlag(HMAE_, "HMC");
  row.HMN = rowFlag(HMAE_, "HMN");
  row.HMX = rowFlag(HMAE_, "HMX");
  return true;
}

std::optional<std::uint32_t> TableCatalogue::centreRow(const std::string& code,
                                                       const std::string& cls) {
  return findRow(HCTO_, "HSCODIGO", code, "HSCLASES", cls);
}

bool TableCatalogue::findParty(const std::string& nit, ThirdPartyRow& row) {
  std::optional<std::uint32_t> r = findRow(HTER_, "HTCODIGO", nit, "", "");
  if (!r) return false;
  row.recno = *r;
  row.name.assign(HTER_.fieldView("HTNOMBRE"));
  return true;
}

std::optional<std::uint32_t> TableCatalogue::voucherType(const std::string& code) {
  return findRow(HCPD_, "HCCODIGO", padRight(code, 2), "", "");
}

}  // namespace qor::core
