#pragma once
// The one place that decides which catalogue rows a voucher line reaches: every level of the
// account and the third party's leaf row in the chart, the cost centre, sub-centre and their
// cross rows, the third party and the voucher type. Posting (GRABA, BORRAR) and the rebuild of
// the totals both ask here, so a rebuild after any sequence of postings changes nothing.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/chart.h"
#include "xbase/money.h"

namespace qor::core {

// Widths of the codes and classes as stored.
// The chart's widths (kLineCodeWidth, kAccountWidth, kNitWidth) are in core/chart.h.
inline constexpr int kCentreCodeWidth = 29;  // HSCODIGO
inline constexpr int kCentreClassWidth = 4;  // HSCLASES

// A voucher line as far as the totals are concerned (a movement row, or a line about to be
// posted).
struct LineFacts {
  std::string code;         // HOCODIGO: account (10, blank padded) + NIT (15, right aligned)
  std::string lineClass;    // HOCLASES: "TS", "TA", "TB"
  std::string costCentre;   // HOCTO: centre (2) + sub-centre (2), blank when none
  std::string voucherType;  // "01", "00", ...
  xbase::Money debit;
  xbase::Money credit;

  std::string account() const { return code.substr(0, kAccountWidth); }
  std::string nit() const { return code.size() > 10 ? code.substr(10) : std::string(); }
};

struct ChartRow {
  std::uint32_t recno = 0;
  std::string cls;   // HMCLASES
  std::string name;  // HMCUENTA
  char HMC = ' ';
  char HMN = ' ';
  char HMX = ' ';

  bool operator==(const ChartRow&) const = default;
};

struct ThirdPartyRow {
  std::uint32_t recno = 0;
  std::string name;  // HTNOMBRE

  bool operator==(const ThirdPartyRow&) const = default;
};

// How the rows are looked up: seeks on the shared tables while posting, maps in memory while
// rebuilding. Every lookup is exact: a code is compared in full, blank padded to its field.
class CatalogueView {
 public:
  virtual ~CatalogueView() = default;
  // The first chart row with exactly this code; with a class, the first of those rows that
  // also has that class: into `row` (whose texts are reused), false when there is none.
  virtual bool findChart(const std::string& code, std::string_view cls, ChartRow& row) = 0;
  // The cost-centre row with exactly this code and class.
  virtual std::optional<std::uint32_t> centreRow(const std::string& code,
                                                 const std::string& cls) = 0;
  virtual bool findParty(const std::string& nit, ThirdPartyRow& row) = 0;
  virtual std::optional<std::uint32_t> voucherType(const std::string& code) = 0;

  // The same as copies.
  std::optional<ChartRow> chartRow(const std::string& code, std::string_view cls);
  std::optional<ThirdPartyRow> thirdParty(const std::string& nit);
};

// The catalogues as maps, for the rebuild, which reads every row once and must also find the
// rows it is going to append. Among rows with one code the first added answers, as the first
// key of that value in an index does.
class MemoryCatalogue : public CatalogueView {
 public:
  bool findChart(const std::string& code, std::string_view cls, ChartRow& row) override;
  std::optional<std::uint32_t> centreRow(const std::string& code, const std::string& cls) override;
  bool findParty(const std::string& nit, ThirdPartyRow& row) override;
  std::optional<std::uint32_t> voucherType(const std::string& code) override;

  void addChart(const std::string& code, ChartRow r);
  void addCentre(const std::string& code, const std::string& cls, std::uint32_t recno);
  void addParty(const std::string& nit, ThirdPartyRow r);
  void addType(const std::string& code, std::uint32_t recno);

 private:
  std::unordered_map<std::string, std::vector<ChartRow>> chart_;
  std::unordered_map<std::string, std::uint32_t> centres_;
  std::unordered_map<std::string, ThirdPartyRow> parties_;
  std::unordered_map<std::string, std::uint32_t> types_;
};

enum class TotalsTable { Chart, CostCentres };

// A row whose period debit and credit take the line's value.
struct TotalsRow {
  TotalsTable table = TotalsTable::Chart;
  std::string code;         // padded to HMCODIGO or HSCODIGO
  std::string cls;          // HMCLASES or HSCLASES as found (or as it is to be created)
  std::uint32_t recno = 0;  // 0: missing; only leaf and cross rows are then created
  // What a missing row is created with.
  std::string name;
  char HSN = ' ';
  char HSX = ' ';

  bool operator==(const TotalsRow&) const = default;
};

struct LineRows {
  std::vector<TotalsRow> totals;             // in posting order
  std::string nit;                           // NIT part of the line code
  std::optional<ThirdPartyRow> thirdParty;   // line counter HTNUM
  std::optional<std::uint32_t> voucherType;  // HCPD row: totals and line counter HCREGI

  // What the lookups read (the rows of the account's levels, what the cross rows copy), kept
  // so that asking again into the same LineRows allocates little; not part of the result.
  struct Scratch {
    std::vector<ChartRow> levels;
    ChartRow leaf;
    std::string code, text;
  } scratch;

  bool operator==(const LineRows& o) const {
    return totals == o.totals && nit == o.nit && thirdParty == o.thirdParty &&
           voucherType == o.voucherType;
  }
};

LineRows rowsOfLine(const LineFacts& line, CatalogueView& view);
// The same into `out`, whose rows and texts are reused (asked for every posted line).
void rowsOfLine(const LineFacts& line, CatalogueView& view, LineRows& out);

// The fields a missing leaf or cross row is created with (code, name, class, flags).
std::vector<std::pair<std::string, std::string>> newRowFields(const TotalsRow& row);

// The period columns: family + period ("HMDEBI" + "03").
inline std::string periodField(std::string_view family, std::string_view Mes) {
  std::string name(family);
  name.append(Mes);
  return name;
}

}  // namespace qor::core
