#include "capture/totals_rebuild.h"

#include <memory>
#include <unordered_map>
#include <unordered_set>

#include "capture/posting.h"
#include "core/company_files.h"
#include "core/line_rows.h"
#include "platform/paths.h"
#include "xbase/table.h"

namespace qor::capture {

using xbase::Money;
using xbase::Table;

std::string voucherTypeOfMovement(const std::string& HOCOMPR) {
  std::string t = padRight(HOCOMPR, 2).substr(0, 2);
  return t == "  " ? "00" : t;
}

namespace {

constexpr int kPeriods = 13;

std::string mes(int p) {
  return (p < 9 ? "0" : "") + std::to_string(p + 1);
}

char flagOf(const Table& t, std::string_view field) {
  std::string v = t.getString(field);
  return v.empty() ? ' ' : v[0];
}

// Totals of one table: per record number, debit and credit (or a counter) per period.
struct Totals {
  std::vector<std::array<Money, kPeriods>> a, b;
  void resize(std::uint32_t n) {
    a.resize(n + 1);
    b.resize(n + 1);
  }
};

std::unique_ptr<Table> openExclusive(const std::filesystem::path& p, bool readOnly) {
  xbase::OpenOptions o;
  o.mode = xbase::OpenMode::Exclusive;
  o.readOnly = readOnly;
  Table::OpenResult r = Table::open(p, o);
  if (r.status != xbase::OpenStatus::Ok) return nullptr;
  return std::move(r.table);
}

// Visits every visible row in record order.
template <typename F>
void eachRow(Table& t, F f) {
  t.setOrder(0);
  for (t.goTop(); !t.eof(); t.skip()) f();
}

}  // namespace

RebuildResult rebuildTotals(const RebuildPaths& paths,
                            const std::function<void(const std::filesystem::path&)>& progress) {
  RebuildResult result;
  auto tell = [&](const std::filesystem::path& p) {
    if (progress) progress(p);
  };

  // Every table is opened before anything is read, so a held one changes nothing.
  std::unique_ptr<Table> HMAE, HCTO, HCPD, HTER, HCIU, HGRU;
  std::array<std::unique_ptr<Table>, kPeriods> HMOV;
  struct Want {
    std::unique_ptr<Table>* slot;
    const std::filesystem::path* path;
    bool readOnly;
  };
  std::vector<Want> wants = {{&HMAE, &paths.HMAE, false},
                             {&HCTO, &paths.HCTO, false},
                             {&HCPD, &paths.HCPD, false},
                             {&HTER, &paths.HTER, false}};
  if (paths.HCIU) wants.push_back({&HCIU, &*paths.HCIU, false});
  if (paths.HGRU) wants.push_back({&HGRU, &*paths.HGRU, false});
  for (int p = 0; p < kPeriods; ++p) wants.push_back({&HMOV[p], &paths.HMOV[p], true});
  for (Want& w : wants) {
    *w.slot = openExclusive(*w.path, w.readOnly);
    if (!*w.slot) {
      result.failedPath = *w.path;
      return result;
    }
  }

  // ---- the catalogues in memory
  MemoryCatalogue view;
  eachRow(*HMAE, [&] {
    view.addChart(HMAE->getString("HMCODIGO"),
                  ChartRow{HMAE->recno(), HMAE->getString("HMCLASES"), HMAE->getString("HMCUENTA"),
                           flagOf(*HMAE, "HMC"), flagOf(*HMAE, "HMN"), flagOf(*HMAE, "HMX")});
  });
  eachRow(*HCTO, [&] {
    view.addCentre(HCTO->getString("HSCODIGO"), HCTO->getString("HSCLASES"), HCTO->recno());
  });
  eachRow(*HTER, [&] {
    view.addParty(HTER->getString("HTCODIGO"),
                  ThirdPartyRow{HTER->recno(), HTER->getString("HTNOMBRE")});
  });
  eachRow(*HCPD, [&] { view.addType(HCPD->getString("HCCODIGO"), HCPD->recno()); });

  Totals chart, centres, types, typeLines, parties;
  std::uint32_t chartCount = HMAE->recordCount(), centreCount = HCTO->recordCount();
  chart.resize(chartCount);
  centres.resize(centreCount);
  types.resize(HCPD->recordCount());
  typeLines.resize(HCPD->recordCount());
  parties.resize(HTER->recordCount());
  std::vector<TotalsRow> newChart, newCentres;

  // ---- every line, counted as posting counts it
  for (int p = 0; p < kPeriods; ++p) {
    Table& HO = *HMOV[p];
    eachRow(HO, [&] {
      PostedLine stored = readPosted(HO);
      LineRows rows =
          rowsOfLine(factsOf(stored, voucherTypeOfMovement(HO.getString("HOCOMPR"))), view);
      for (TotalsRow& r : rows.totals) {
        const bool isChart = r.table == TotalsTable::Chart;
        Totals& tot = isChart ? chart : centres;
        if (r.recno == 0) {
          // Appended in this order, in an exclusive table: these are their record numbers.
          std::uint32_t& count = isChart ? chartCount : centreCount;
          r.recno = ++count;
          tot.resize(count);
          if (isChart) {
            view.addChart(r.code, ChartRow{r.recno, r.cls, r.name, ' ', ' ', ' '});
            newChart.push_back(r);
          } else {
            view.addCentre(r.code, r.cls, r.recno);
            newCentres.push_back(r);
          }
        }
        tot.a[r.recno][p] += stored.HODEBIT;
        tot.b[r.recno][p] += stored.HOCREDI;
      }
      if (rows.voucherType) {
        types.a[*rows.voucherType][p] += stored.HODEBIT;
        types.b[*rows.voucherType][p] += stored.HOCREDI;
        typeLines.a[*rows.voucherType][p] += Money::fromUnits(1);
      }
      if (rows.thirdParty) parties.a[rows.thirdParty->recno][p] += Money::fromUnits(1);
    });
  }

  // ---- usage of cities and groups
  struct Usage {
    Table* table;
    const char* codeField;
    const char* countField;
    const char* partyField;
    const char* message;
    std::unordered_map<std::string, std::uint32_t> rows;
    std::vector<Money> counts;
    std::unordered_set<std::string> missing;
  };
  std::vector<Usage> usages;
  if (HCIU)
    usages.push_back({HCIU.get(), "QORCIUCOD", "QORCIUREG", "HTCIUDAD", kMsgCityError, {}, {}, {}});
  if (HGRU)
    usages.push_back(
        {HGRU.get(), "QORGRUCOD", "QORGRUREG", "HTGRUPOS", kMsgGroupError, {}, {}, {}});
  for (Usage& u : usages) {
    u.counts.resize(u.table->recordCount() + 1);
    eachRow(*u.table,
            [&] { u.rows.emplace(trimRight(u.table->getString(u.codeField)), u.table->recno()); });
  }
  if (!usages.empty()) {
    eachRow(*HTER, [&] {
      for (Usage& u : usages) {
        const std::string code = trimRight(HTER->getString(u.partyField));
        auto it = u.rows.find(code);
        if (it == u.rows.end() || code.empty()) {
          // Once per missing code: a city dropped from the table would otherwise bring one box
          // for each of its third parties.
          if (u.missing.insert(code).second) result.messages.push_back(u.message);
        } else
          u.counts[it->second] += Money::fromUnits(1);
      }
    });
  }

  // ---- every value must fit before the first write
  auto fits = [](const Table& t, const std::string& name, Money m) {
    int i = t.fieldIndex(name);
    const xbase::FieldDef& f = t.structure()[static_cast<size_t>(i)];
    return m.toField(f.length, f.decimals).has_value();
  };
  auto check = [&](Table& t, const Totals& tot, const char* fa, const char* fb,
                   const std::string& what) -> bool {
    for (std::uint32_t r = 1; r < tot.a.size(); ++r)
      for (int p = 0; p < kPeriods; ++p)
        if (!fits(t, periodField(fa, mes(p)), tot.a[r][p]) ||
            (fb && !fits(t, periodField(fb, mes(p)), tot.b[r][p]))) {
          result.overflow = what + " " + std::to_string(r) + " " + mes(p);
          return false;
        }
    return true;
  };
  if (!check(*HMAE, chart, "HMDEBI", "HMCRED", "HMAE") ||
      !check(*HCTO, centres, "HMDEBI", "HMCRED", "HCTO") ||
      !check(*HCPD, types, "HCDEBI", "HCCRED", "HCPD") ||
      !check(*HCPD, typeLines, "HCREGI", nullptr, "HCPD") ||
      !check(*HTER, parties, "HTNUM", nullptr, "HTER"))
    return result;
  for (const Usage& u : usages)
    for (const Money& n : u.counts)
      if (!fits(*u.table, u.countField, n)) {
        result.overflow = u.table->path().filename().string();
        return result;
      }

  // ---- write, all of it or nothing: a run killed here leaves the journal, and the next open
  // of any of these tables puts the old totals back.
  xbase::WriteSet ws(HMAE->path().parent_path());
  for (Table* t : {HMAE.get(), HCTO.get(), HCPD.get(), HTER.get(), HCIU.get(), HGRU.get()})
    if (t) ws.include(*t);
  ws.begin();
  bool appendFailed = false;
  auto writeRow = [&](Table& t, std::uint32_t r, const Totals& tot, const char* fa,
                      const char* fb) {
    for (int p = 0; p < kPeriods; ++p) {
      t.putMoney(periodField(fa, mes(p)), r < tot.a.size() ? tot.a[r][p] : Money());
      if (fb) t.putMoney(periodField(fb, mes(p)), r < tot.b.size() ? tot.b[r][p] : Money());
    }
  };
  auto writeTable = [&](Table& t, const Totals& tot, const char* fa, const char* fb,
                        const std::vector<TotalsRow>& appended) {
    eachRow(t, [&] { writeRow(t, t.recno(), tot, fa, fb); });
    for (const TotalsRow& row : appended) {
      if (!ws.append(t)) {
        appendFailed = true;
        return;
      }
      for (auto& [f, v] : newRowFields(row)) putText(t, f, v);
      writeRow(t, t.recno(), tot, fa, fb);
    }
    t.flush();
    tell(t.path());
  };
  writeTable(*HMAE, chart, "HMDEBI", "HMCRED", newChart);
  writeTable(*HCTO, centres, "HMDEBI", "HMCRED", newCentres);
  if (appendFailed) {
    // The write set puts back what was written when it goes.
    result.failedPath = HMAE->path();
    return result;
  }
  eachRow(*HCPD, [&] {
    writeRow(*HCPD, HCPD->recno(), types, "HCDEBI", "HCCRED");
    writeRow(*HCPD, HCPD->recno(), typeLines, "HCREGI", nullptr);
  });
  HCPD->flush();
  tell(HCPD->path());
  writeTable(*HTER, parties, "HTNUM", nullptr, {});
  for (Usage& u : usages) {
    eachRow(*u.table, [&] { u.table->putMoney(u.countField, u.counts[u.table->recno()]); });
    u.table->flush();
    tell(u.table->path());
  }
  for (Table* t : {HMAE.get(), HCTO.get(), HCPD.get(), HTER.get(), HCIU.get(), HGRU.get()})
    if (t) t->commit(true);
  ws.commit();
  result.done = true;
  return result;
}

RebuildPaths rebuildPaths(const core::TPUBLICA& Pub) {
  auto file = [](const std::string& programPath) { return platform::resolve(programPath, ".DBF"); };
  RebuildPaths p;
  p.HMAE = file(Pub.HMAE);
  p.HCTO = file(Pub.HCTO);
  p.HCPD = file(Pub.HCPD);
  p.HTER = file(Pub.HTER);
  const std::string folder = core::companyFolder(Pub, Pub.CodEmp);
  for (int m = 1; m <= kPeriods; ++m)
    p.HMOV[static_cast<size_t>(m - 1)] =
        file(core::companyTable(folder, "HO", Pub.CodEmp, Pub.Ano, core::periodCode(m)));
  p.HCIU = file(Pub.HCIU);
  p.HGRU = file(Pub.HGRU);
  return p;
}

SessionRebuild rebuildTotals(core::Session& session,
                             const std::function<void(const std::filesystem::path&)>& progress) {
  SessionRebuild r;
  r.result = rebuildTotals(rebuildPaths(session.Pub), progress);
  if (!r.result.failedPath.empty()) r.message = session.Pub.MERROR;
  return r;
}

}  // namespace qor::capture
