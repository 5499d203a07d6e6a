#include "catalogs/month_moves.h"

#include <map>
#include <tuple>

#include "core/catalogue_tables.h"
#include "core/company_files.h"
#include "core/helpers.h"
#include "core/line_rows.h"
#include "core/text.h"
#include "platform/paths.h"
#include "platform/xtext.h"

namespace qor::catalogs {

using xbase::Money;
using xbase::Table;

std::string monthWord(int period) {
  return period == 13 ? std::string("Cierre") : platform::MonthName(period);
}

std::string periodText(int period, bool withName) {
  std::string t = core::twoDigits(period);
  if (withName) t += monthWord(period);
  return t;
}

int periodOf(const std::string& CMes) {
  for (int p = 1; p <= 13; ++p)
    if (CMes.substr(0, 2) == core::twoDigits(p)) return p;
  return 0;
}

std::string movementPath(const core::TPUBLICA& Pub, int period) {
  return core::companyTable(core::companyFolder(Pub, Pub.CodEmp), "HO", Pub.CodEmp, Pub.Ano,
                            core::periodCode(period));
}

LineFilter linesUnderCode(const std::string& code) {
  const std::string prefix = platform::AllTrim(code);
  return [prefix](const Table& t) { return t.getString("HOCODIGO").starts_with(prefix); };
}

LineFilter linesOfNit(const std::string& nit) {
  const std::string key = core::padLeft(platform::AllTrim(nit), core::kNitWidth);
  return [key](const Table& t) {
    return core::padRight(t.getString("HOCODIGO"), core::kLineCodeWidth).substr(10) == key;
  };
}

LineFilter linesOfVoucherType(const std::string& code) {
  const std::string key = core::padRight(code, 2).substr(0, 2);
  return [key](const Table& t) { return t.getString("HOCOMPR").substr(0, 2) == key; };
}

CentreLookup openCentreLookup(const core::TPUBLICA& Pub, std::string& failedPath) {
  CentreLookup l;
  const std::pair<std::unique_ptr<Table>*, const std::string*> wants[] = {
      {&l.HMAE, &Pub.HMAE}, {&l.HCTO, &Pub.HCTO}, {&l.HTER, &Pub.HTER}, {&l.HCPD, &Pub.HCPD}};
  for (const auto& [slot, path] : wants) {
    xbase::OpenOptions o;
    o.readOnly = true;
    Table::OpenResult r = Table::open(platform::resolve(*path, ".DBF"), o);
    if (r.status != xbase::OpenStatus::Ok) {
      failedPath = *path;
      return {};
    }
    *slot = std::move(r.table);
    (*slot)->setOrder(1);
  }
  return l;
}

LineFilter linesOfCentreRow(const std::string& code, const std::string& cls, CentreLookup& lookup) {
  const std::string rowCode = core::padRight(code, core::kCentreCodeWidth);
  const std::string rowClass = core::padRight(cls, core::kCentreClassWidth);
  auto view = std::make_shared<core::TableCatalogue>(*lookup.HMAE, *lookup.HCTO, *lookup.HTER,
                                                     *lookup.HCPD);
  // Lines of one account, class and centre reach the same rows: each is worked out once.
  using Key = std::tuple<std::string, std::string, std::string>;
  auto known = std::make_shared<std::map<Key, bool>>();
  return [rowCode, rowClass, view, known](const Table& t) {
    core::LineFacts line;
    line.code = core::padRight(t.getString("HOCODIGO"), core::kLineCodeWidth);
    line.lineClass = t.getString("HOCLASES");
    line.costCentre = t.getString("HOCTO").substr(0, 4);
    line.voucherType = t.getString("HOCOMPR").substr(0, 2);
    Key key{line.code, line.lineClass, line.costCentre};
    auto it = known->find(key);
    if (it != known->end()) return it->second;
    bool reached = false;
    for (const core::TotalsRow& r : core::rowsOfLine(line, *view).totals)
      if (r.table == core::TotalsTable::CostCentres && r.code == rowCode && r.cls == rowClass)
        reached = true;
    known->emplace(std::move(key), reached);
    return reached;
  };
}

MonthLines collectLines(Table& HMOC, const LineFilter& which) {
  MonthLines out;
  const std::uint32_t recno = HMOC.recno();
  const xbase::Filter filter = HMOC.filter();
  if (filter) HMOC.clearFilter();
  for (HMOC.goTop(); !HMOC.eof(); HMOC.skip()) {
    if (!which(HMOC)) continue;
    out.recnos.insert(HMOC.recno());
    out.debits += HMOC.getMoney("HODEBIT");
    out.credits += HMOC.getMoney("HOCREDI");
  }
  if (filter) HMOC.setFilter(filter);
  HMOC.go(recno);
  return out;
}

std::string viewerAccount(const Table& HMOC) {
  const std::string code = core::padRight(HMOC.getString("HOCODIGO"), core::kLineCodeWidth);
  const std::string cls = HMOC.getString("HOCLASES");
  if (cls == "TS") return code.substr(0, 6);
  if (cls == "TA") return code.substr(0, 6) + "-" + code.substr(6, 2);
  if (cls == "TB") return code.substr(0, 6) + "-" + code.substr(6, 4);
  return {};
}

void SDOANUCTO(core::TINICIA& Bas, const Table& HCTO) {
  const auto periods = core::rollForward(HCTO);
  for (int p = 1; p <= 13; ++p) {
    const core::PeriodBalance& b = periods[p - 1];
    Bas.S(p, 's') = b.opening.abs();
    Bas.S(p, 'd') = b.debits;
    Bas.S(p, 'c') = b.credits;
    Bas.S(p, 'f') = b.closing.abs();
  }
}

std::array<std::int64_t, 14> lineCounts(const Table& HTER) {
  std::array<std::int64_t, 14> out{};
  for (int p = 1; p <= 13; ++p) {
    out[p - 1] = HTER.getInt("HTNUM" + core::twoDigits(p));
    out[13] += out[p - 1];
  }
  return out;
}

}  // namespace qor::catalogs
