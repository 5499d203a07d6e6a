#pragma once
// The rows a line reaches (core/line_rows.h) looked up by seeks on the open catalogue tables:
// posting asks here, and so do the catalogues' month viewers, which list the lines that
// reached a row.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/line_rows.h"
#include "xbase/table.h"

namespace qor::core {

// The first row whose code field equals `code` exactly and, when `cls` is given, whose class
// field equals it too, sought in order 1 without filter. Leaves the table on that row (or at
// the end).
std::optional<std::uint32_t> findRow(xbase::Table& t, std::string_view codeField,
                                     const std::string& code, std::string_view classField,
                                     std::string_view cls);

// The first character of a one-letter flag field, a blank when the field is empty.
char rowFlag(const xbase::Table& t, std::string_view field);

// Looks rows up by seeks on the open tables in their first order, without filter, for posting
// and for readers that need the same rows a line reaches. It moves the tables: whoever browses
// them puts order, filter and position back afterwards.
class TableCatalogue : public CatalogueView {
 public:
  TableCatalogue(xbase::Table& HMAE, xbase::Table& HCTO, xbase::Table& HTER, xbase::Table& HCPD)
      : HMAE_(HMAE), HCTO_(HCTO), HTER_(HTER), HCPD_(HCPD) {}
  bool findChart(const std::string& code, std::string_view cls, ChartRow& row) override;
  std::optional<std::uint32_t> centreRow(const std::string& code, const std::string& cls) override;
  bool findParty(const std::string& nit, ThirdPartyRow& row) override;
  std::optional<std::uint32_t> voucherType(const std::string& code) override;

 private:
  xbase::Table& HMAE_;
  xbase::Table& HCTO_;
  xbase::Table& HTER_;
  xbase::Table& HCPD_;
};

}  // namespace qor::core
