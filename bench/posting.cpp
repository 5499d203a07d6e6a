// Posting throughput and the rebuild of the totals, beside SQLite doing the same row changes.
//
// Posting: lines on a sub-auxiliary account (all six levels), a third party and a sub-centre,
// in shared mode, one write set per line; SQLite runs one transaction per line over the same
// rows, looked up by the same code (core/line_rows.h). Neither forces the data to the disk
// at commit (the write set does not fsync; SQLite runs with synchronous=OFF and a rollback
// journal, or like for like a write-ahead log and the movement table's five indexes), so both
// survive a killed process and neither a power cut. The engine's system calls per line are
// counted in its file layer.
//
// Rebuild: every total recounted from the movements, 100k lines; 1M lines with --big; beside
// SQLite doing the same recount, and ledger-cli's "ledger balance" over the same lines written
// as a ledger journal (each line its account and cost-centre postings).
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <new>
#include <random>

#include "bench_company.h"
#include "capture/posting.h"
#include "capture/totals_rebuild.h"
#include "core/company.h"
#include "core/company_files.h"
#include "core/session.h"
#include "core/shipped.h"
#include "platform/paths.h"
#include "platform/settings.h"
#include "platform/xtext.h"
#include "xbase/fileio.h"

namespace fs = std::filesystem;
using namespace qor::capture;
using xbase::Money;
using xbase::Table;

using namespace benchcompany;

// Every allocation of the program counted, for the rebuild's allocations per line.
namespace {
std::atomic<std::uint64_t> allocations{0};
}
void* operator new(std::size_t n) {
  ++allocations;
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}

namespace {

std::map<std::string, double> rates;  // lines per second, by benchmark name
std::map<int, double> sysPerLine;     // the engine's file system calls per posted line, by size

VoucherLine lineNo(int i) {
  return VoucherLine{"1105050201", "AB",    nitOf(i % kParties),
                     "0102",       "LINEA", Money::fromCents(100 + i % 997),
                     i % 2 == 0};
}

// A period holds at most 99,999.99 lines of a voucher type (HCREGI is N 8.2), so the lines
// go to a new period every 10,000, as a year of work would.
void BM_PostQor(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Root root;
  DocumentTotals totals;
  std::uint64_t calls = 0;
  std::uint64_t allocs = 0;
  for (auto _ : state) {
    std::optional<CaptureTables> tables;
    for (int i = 0; i < n; ++i) {
      if (i % 10000 == 0) {
        tables.reset();
        root.session.Pub.MesNom = qor::platform::MonthName(1 + i / 10000 % 12);
        qor::core::buildPeriodPaths(root.session.Pub);
        tables =
            std::move(openCaptureTables(root.session.Pub, root.session.Pub.HCP1, false).tables);
      }
      PostingTables t = tables->tables();
      VoucherDocument doc{"01", "FFRA.", 1 + i / 50, "", 1 + i % 28};
      const std::uint64_t before = xbase::io::sysCallsTotal();
      const std::uint64_t allocsBefore = allocations;
      PostResult r = GRABA(root.session, t, doc, lineNo(i), std::nullopt, totals);
      allocs += allocations - allocsBefore;
      calls += xbase::io::sysCallsTotal() - before;
      if (r.status != PostStatus::Posted) {
        state.SkipWithError(("line " + std::to_string(i) + ": " + r.message).c_str());
        break;
      }
    }
  }
  state.SetItemsProcessed(state.iterations() * n);
  sysPerLine[n] = static_cast<double>(calls) / n;
  state.counters["syscalls/line"] = sysPerLine[n];
  state.counters["allocs/line"] = static_cast<double>(allocs) / n;
}

// ---- SQLite, the same rows in tables keyed by code and class.

struct Sql {
  sqlite3* db = nullptr;
  // Like for like: a write-ahead log and the five indexes of the movement table.
  explicit Sql(const fs::path& file, bool likeForLike = false) {
    sqlite3_open(file.c_str(), &db);
    exec("PRAGMA synchronous=OFF");
    exec(likeForLike ? "PRAGMA journal_mode=WAL" : "PRAGMA journal_mode=DELETE");
    exec(
        "CREATE TABLE chart(code TEXT, cls TEXT, name TEXT, hmc TEXT, hmn TEXT, hmx TEXT, "
        "debit INTEGER DEFAULT 0, credit INTEGER DEFAULT 0);"
        "CREATE INDEX chart_code ON chart(code, cls);"
        "CREATE TABLE centre(code TEXT, cls TEXT, name TEXT, hsn TEXT, hsx TEXT, "
        "debit INTEGER DEFAULT 0, credit INTEGER DEFAULT 0);"
        "CREATE INDEX centre_code ON centre(code, cls);"
        "CREATE TABLE party(nit TEXT, name TEXT, num INTEGER DEFAULT 0);"
        "CREATE INDEX party_nit ON party(nit);"
        "CREATE TABLE vtype(code TEXT, debit INTEGER DEFAULT 0, credit INTEGER DEFAULT 0, "
        "regi INTEGER DEFAULT 0, last TEXT, lastdate TEXT);"
        "CREATE INDEX vtype_code ON vtype(code);"
        "CREATE TABLE header(key TEXT, nit TEXT, date TEXT, usu TEXT, fec TEXT, tim TEXT);"
        "CREATE INDEX header_key ON header(key);"
        "CREATE TABLE movement(code TEXT, cls TEXT, cto TEXT, c1 TEXT, c2 TEXT, c3 TEXT, "
        "c31 TEXT, c4 TEXT, debit INTEGER, credit INTEGER, date TEXT, compr TEXT, regi INTEGER, "
        "period INTEGER, usu TEXT, fec TEXT, tim TEXT);");
    if (likeForLike)
      exec(
          "CREATE INDEX mov_compr ON movement(compr); CREATE INDEX mov_c31 ON movement(c31);"
          "CREATE INDEX mov_c3 ON movement(c3); CREATE INDEX mov_code ON movement(code);"
          "CREATE INDEX mov_ofi ON movement(substr(code,1,4)||compr);");
  }
  ~Sql() { sqlite3_close(db); }
  void exec(const char* s) {
    char* err = nullptr;
    if (sqlite3_exec(db, s, nullptr, nullptr, &err) != SQLITE_OK) {
      std::string e = err ? err : "?";
      sqlite3_free(err);
      throw std::runtime_error(e);
    }
  }
  struct Stmt {
    sqlite3_stmt* s = nullptr;
    Stmt(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &s, nullptr); }
    ~Stmt() { sqlite3_finalize(s); }
    Stmt& text(int i, const std::string& v) {
      sqlite3_bind_text(s, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
      return *this;
    }
    Stmt& num(int i, std::int64_t v) {
      sqlite3_bind_int64(s, i, v);
      return *this;
    }
    bool step() { return sqlite3_step(s) == SQLITE_ROW; }
    void run() {
      sqlite3_step(s);
      sqlite3_reset(s);
    }
    std::int64_t col(int i) { return sqlite3_column_int64(s, i); }
    std::string str(int i) { return std::string(view(i)); }
    std::string_view view(int i) {
      const unsigned char* t = sqlite3_column_text(s, i);
      return t ? std::string_view(reinterpret_cast<const char*>(t),
                                  static_cast<std::size_t>(sqlite3_column_bytes(s, i)))
               : std::string_view();
    }
    char letter(int i) {
      const std::string_view v = view(i);
      return v.empty() ? '\0' : v[0];
    }
    void reset() { sqlite3_reset(s); }
  };
};

// The catalogue looked up in SQLite, so the same code decides the rows.
class SqlCatalogue : public CatalogueView {
 public:
  explicit SqlCatalogue(Sql& sql)
      : chart_(sql.db, "SELECT rowid, cls, name, hmc, hmn, hmx FROM chart WHERE code=?"),
        centre_(sql.db, "SELECT rowid FROM centre WHERE code=? AND cls=?"),
        party_(sql.db, "SELECT rowid, name FROM party WHERE nit=?"),
        type_(sql.db, "SELECT rowid FROM vtype WHERE code=?") {}
  bool findChart(const std::string& code, std::string_view cls, ChartRow& row) override {
    chart_.text(1, code);
    bool found = false;
    while (!found && chart_.step())
      if (cls.empty() || chart_.view(1) == cls) {
        row.recno = static_cast<std::uint32_t>(chart_.col(0));
        row.cls.assign(chart_.view(1));
        row.name.assign(chart_.view(2));
        row.HMC = chart_.letter(3);
        row.HMN = chart_.letter(4);
        row.HMX = chart_.letter(5);
        found = true;
      }
    chart_.reset();
    return found;
  }
  std::optional<std::uint32_t> centreRow(const std::string& code, const std::string& cls) override {
    centre_.text(1, code).text(2, cls);
    std::optional<std::uint32_t> r;
    if (centre_.step()) r = static_cast<std::uint32_t>(centre_.col(0));
    centre_.reset();
    return r;
  }
  bool findParty(const std::string& nit, ThirdPartyRow& row) override {
    party_.text(1, nit);
    const bool found = party_.step();
    if (found) {
      row.recno = static_cast<std::uint32_t>(party_.col(0));
      row.name.assign(party_.view(1));
    }
    party_.reset();
    return found;
  }
  std::optional<std::uint32_t> voucherType(const std::string& code) override {
    type_.text(1, code);
    std::optional<std::uint32_t> r;
    if (type_.step()) r = static_cast<std::uint32_t>(type_.col(0));
    type_.reset();
    return r;
  }

 private:
  Sql::Stmt chart_, centre_, party_, type_;
};

void seedSql(Sql& sql) {
  sql.exec(
      "INSERT INTO chart(code,cls,name,hmc,hmn,hmx) VALUES "
      "(printf('%-25s','1'),'CL','CUENTA 1','S','N','N'),"
      "(printf('%-25s','11'),'GR','CUENTA 11','S','N','N'),"
      "(printf('%-25s','1105'),'CU','CUENTA 1105','S','N','N'),"
      "(printf('%-25s','110505'),'SU','CUENTA 110505','S','S','N'),"
      "(printf('%-25s','11050502'),'AA','CUENTA 11050502','S','N','S'),"
      "(printf('%-25s','1105050201'),'AB','CUENTA 1105050201','S','N','N');"
      "INSERT INTO centre(code,cls,name,hsn,hsx) VALUES "
      "(printf('%-29s','01'),'CA  ','C01','S','N'),(printf('%-29s','0102'),'CB  ','C0102','N','N');"
      "INSERT INTO vtype(code) VALUES ('01');");
  Sql::Stmt p(sql.db, "INSERT INTO party(nit,name) VALUES(?,?)");
  for (int i = 0; i < kParties; ++i) p.text(1, padLeft(nitOf(i), 15)).text(2, "TERCERO").run();
}

void postSqlite(benchmark::State& state, bool likeForLike) {
  const int n = static_cast<int>(state.range(0));
  TempFolder folder;
  {
    {
      Sql sql(folder.dir / "ledger.db", likeForLike);
      seedSql(sql);
      SqlCatalogue view(sql);
      Sql::Stmt addChart(sql.db, "UPDATE chart SET debit=debit+?, credit=credit+? WHERE rowid=?");
      Sql::Stmt newChart(sql.db, "INSERT INTO chart(code,cls,name,debit,credit) VALUES(?,?,?,?,?)");
      Sql::Stmt addCentre(sql.db, "UPDATE centre SET debit=debit+?, credit=credit+? WHERE rowid=?");
      Sql::Stmt newCentre(
          sql.db, "INSERT INTO centre(code,cls,name,hsn,hsx,debit,credit) VALUES(?,?,?,?,?,?,?)");
      Sql::Stmt party(sql.db, "UPDATE party SET num=num+1 WHERE rowid=?");
      Sql::Stmt type(sql.db,
                     "UPDATE vtype SET debit=debit+?, credit=credit+?, regi=regi+1, last=?, "
                     "lastdate=? WHERE rowid=?");
      Sql::Stmt findHeader(sql.db, "SELECT rowid FROM header WHERE key=?");
      Sql::Stmt newHeader(sql.db, "INSERT INTO header(key) VALUES(?)");
      Sql::Stmt header(sql.db,
                       "UPDATE header SET nit=?, date=?, usu=?, fec=?, tim=? WHERE rowid=?");
      Sql::Stmt move(sql.db,
                     "INSERT INTO movement VALUES(?,?,?,'F','FRA.',?,'  ','LINEA',?,?,?,'0103',0,"
                     "3,'00','20260327','12:00:00')");
      Sql::Stmt regi(sql.db, "UPDATE movement SET regi=rowid WHERE rowid=last_insert_rowid()");
      LineRows rows;  // as posting, kept from line to line
      for (auto _ : state) {
        for (int i = 0; i < n; ++i) {
          VoucherLine l = lineNo(i);
          const std::int64_t d = l.GDEBI ? l.VALOR.cents() : 0, c = l.GDEBI ? 0 : l.VALOR.cents();
          const std::string key = padLeft(std::to_string(1 + i / 50), 10) + "  ";
          sql.exec("BEGIN IMMEDIATE");
          LineFacts f{lineCode(l.CODIGO, l.TERCERO),
                      "TB",
                      l.COSTOS,
                      "01",
                      Money::fromCents(d),
                      Money::fromCents(c)};
          rowsOfLine(f, view, rows);
          for (const TotalsRow& r : rows.totals) {
            const bool isChart = r.table == TotalsTable::Chart;
            if (r.recno != 0) {
              (isChart ? addChart : addCentre).num(1, d).num(2, c).num(3, r.recno).run();
            } else if (isChart) {
              newChart.text(1, r.code).text(2, r.cls).text(3, r.name).num(4, d).num(5, c).run();
            } else {
              newCentre.text(1, r.code).text(2, r.cls).text(3, r.name);
              newCentre.text(4, std::string(1, r.HSN)).text(5, std::string(1, r.HSX));
              newCentre.num(6, d).num(7, c).run();
            }
          }
          if (rows.thirdParty) party.num(1, rows.thirdParty->recno).run();
          if (rows.voucherType)
            type.num(1, d)
                .num(2, c)
                .text(3, key)
                .text(4, "20260327")
                .num(5, *rows.voucherType)
                .run();
          findHeader.text(1, key);
          std::int64_t h = findHeader.step() ? findHeader.col(0) : 0;
          findHeader.reset();
          if (h == 0) {
            newHeader.text(1, key).run();
            h = sqlite3_last_insert_rowid(sql.db);
          }
          header.text(1, f.nit()).text(2, "20260327").text(3, "00").text(4, "20260327");
          header.text(5, "12:00:00").num(6, h).run();
          move.text(1, f.code).text(2, "TB").text(3, l.COSTOS).text(4, key.substr(0, 10));
          move.num(5, d).num(6, c).text(7, "20260327").run();
          regi.run();
          sql.exec("COMMIT");
        }
      }
    }
  }
  state.SetItemsProcessed(state.iterations() * n);
}

void BM_PostSqlite(benchmark::State& state) {
  postSqlite(state, false);
}
void BM_PostSqliteWal(benchmark::State& state) {
  postSqlite(state, true);
}

// ---- rebuild

// Movement rows written straight into the thirteen period tables (exclusive appends), as many
// as posting would have left: the rebuild reads them all.
void fillMovements(Root& root, int n) {
  xbase::OpenOptions ex;
  ex.mode = xbase::OpenMode::Exclusive;
  RebuildPaths p = rebuildPaths(root.session.Pub);
  for (int m = 0; m < 13; ++m) {
    auto HO = Table::openOrThrow(p.HMOV[static_cast<size_t>(m)], ex);
    for (int i = m; i < n; i += 13) {
      VoucherLine l = lineNo(i);
      HO->append();
      putText(*HO, "HOCODIGO", lineCode(l.CODIGO, l.TERCERO));
      putText(*HO, "HOCLASES", "TB");
      putText(*HO, "HOCTO", l.COSTOS);
      putText(*HO, "HOCOMPR", "01" + qor::core::periodCode(m + 1));
      HO->putMoney(l.GDEBI ? "HODEBIT" : "HOCREDI", l.VALOR);
    }
    HO->commit();
  }
}

void BM_RebuildQor(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Root root;
  fillMovements(root, n);
  const std::uint64_t before = allocations;
  for (auto _ : state) {
    SessionRebuild r = rebuildTotals(root.session);
    if (!r.result.done) state.SkipWithError("rebuild failed");
  }
  state.SetItemsProcessed(state.iterations() * n);
  state.counters["allocs/line"] =
      static_cast<double>(allocations - before) / static_cast<double>(state.iterations() * n);
}

// The same recount over SQLite: every movement read, counted by the same code, and the
// totals written back in one transaction.
void BM_RebuildSqlite(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  TempFolder folder;
  {
    Sql sql(folder.dir / "ledger.db");
    seedSql(sql);
    sql.exec("BEGIN");
    {
      Sql::Stmt move(sql.db,
                     "INSERT INTO movement(code,cls,cto,compr,debit,credit,period) "
                     "VALUES(?,'TB',?,?,?,?,?)");
      for (int i = 0; i < n; ++i) {
        VoucherLine l = lineNo(i);
        move.text(1, lineCode(l.CODIGO, l.TERCERO)).text(2, l.COSTOS);
        move.text(3, "01" + qor::core::periodCode(i % 13 + 1));
        move.num(4, l.GDEBI ? l.VALOR.cents() : 0).num(5, l.GDEBI ? 0 : l.VALOR.cents());
        move.num(6, i % 13 + 1).run();
      }
    }
    sql.exec("COMMIT");
    for (auto _ : state) {
      // The catalogues in memory, as the engine's rebuild holds them.
      MemoryCatalogue view;
      Sql::Stmt chart(sql.db, "SELECT rowid, code, cls, name, hmc, hmn, hmx FROM chart");
      while (chart.step())
        view.addChart(chart.str(1),
                      ChartRow{static_cast<std::uint32_t>(chart.col(0)), chart.str(2), chart.str(3),
                               chart.str(4)[0], chart.str(5)[0], chart.str(6)[0]});
      Sql::Stmt centre(sql.db, "SELECT rowid, code, cls FROM centre");
      while (centre.step())
        view.addCentre(centre.str(1), centre.str(2), static_cast<std::uint32_t>(centre.col(0)));
      Sql::Stmt party(sql.db, "SELECT rowid, nit, name FROM party");
      while (party.step())
        view.addParty(party.str(1), {static_cast<std::uint32_t>(party.col(0)), party.str(2)});
      view.addType("01", 1);
      std::map<std::pair<int, std::uint32_t>, std::array<std::int64_t, 26>> totals;
      std::map<std::uint32_t, std::array<std::int64_t, 13>> parties;
      Sql::Stmt scan(sql.db, "SELECT code, cls, cto, compr, debit, credit, period FROM movement");
      while (scan.step()) {
        LineFacts f{scan.str(0),
                    scan.str(1),
                    scan.str(2),
                    voucherTypeOfMovement(scan.str(3)),
                    Money::fromCents(scan.col(4)),
                    Money::fromCents(scan.col(5))};
        const int period = static_cast<int>(scan.col(6)) - 1;
        LineRows rows = rowsOfLine(f, view);
        for (const TotalsRow& r : rows.totals) {
          auto& t = totals[{r.table == TotalsTable::Chart ? 0 : 1, r.recno}];
          t[static_cast<size_t>(period)] += f.debit.cents();
          t[static_cast<size_t>(13 + period)] += f.credit.cents();
        }
        if (rows.thirdParty) parties[rows.thirdParty->recno][static_cast<size_t>(period)] += 1;
      }
      sql.exec("BEGIN");
      Sql::Stmt put(sql.db, "UPDATE chart SET debit=?, credit=? WHERE rowid=?");
      for (const auto& [k, t] : totals) put.num(1, t[2]).num(2, t[15]).num(3, k.second).run();
      Sql::Stmt num(sql.db, "UPDATE party SET num=? WHERE rowid=?");
      for (const auto& [k, t] : parties) num.num(1, t[2]).num(2, k).run();
      sql.exec("COMMIT");
    }
  }
  state.SetItemsProcessed(state.iterations() * n);
}

// ledger-cli totals every account of the same lines; the journal is written outside the
// timing.
void BM_RebuildLedgerCli(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  TempFolder folder;
  const fs::path journal = folder.dir / "year.ledger";
  {
    std::ofstream out(journal);
    for (int i = 0; i < n; ++i) {
      VoucherLine l = lineNo(i);
      const Money v = l.GDEBI ? l.VALOR : -l.VALOR;
      writeLedgerTransaction(out, std::min(12, i % 13 + 1), 1 + i % 28,
                             "Linea " + std::to_string(i),
                             {{"A:" + l.CODIGO + ":" + nitOf(i % kParties), v, true},
                              {"C:" + l.COSTOS.substr(0, 2) + ":" + l.COSTOS, v, true}});
    }
  }
  const std::string command = "ledger -f '" + journal.string() + "' balance > /dev/null";
  for (auto _ : state)
    if (std::system(command.c_str()) != 0) state.SkipWithError("ledger balance failed");
  state.SetItemsProcessed(state.iterations() * n);
}

// Keeps the lines-per-second figure of every run for the ratios printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      auto it = r.counters.find("items_per_second");
      if (it != r.counters.end()) rates[r.benchmark_name()] = it->second;
    }
  }
};

void printRatio(const char* what, const std::string& qor, const std::string& peer,
                const char* peerName = "SQLite") {
  if (!rates.count(qor) || !rates.count(peer) || rates[peer] == 0) return;
  std::printf("%-28s %10.0f lines/s  %s %10.0f lines/s  ratio %.2f\n", what, rates[qor], peerName,
              rates[peer], rates[qor] / rates[peer]);
}

}  // namespace

int main(int argc, char** argv) {
  // --big adds the rebuild over a million lines (several minutes).
  bool big = false;
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) {
    if (std::strcmp(argv[i], "--big") == 0)
      big = true;
    else
      args.push_back(argv[i]);
  }
  // QOR_BENCH_LINES=2000 posts that many lines instead of 10,000 and 100,000.
  std::vector<std::string> sizes = {"10000", "100000"};
  if (const char* env = std::getenv("QOR_BENCH_LINES")) sizes = {env};
  for (auto* b : {benchmark::RegisterBenchmark("BM_PostQor", BM_PostQor),
                  benchmark::RegisterBenchmark("BM_PostSqlite", BM_PostSqlite),
                  benchmark::RegisterBenchmark("BM_PostSqliteWal", BM_PostSqliteWal)}) {
    for (const std::string& size : sizes) b->Arg(std::atoi(size.c_str()));
    b->Iterations(1)->Unit(benchmark::kSecond);
  }
  for (auto* b : {benchmark::RegisterBenchmark("BM_RebuildQor", BM_RebuildQor),
                  benchmark::RegisterBenchmark("BM_RebuildSqlite", BM_RebuildSqlite),
                  benchmark::RegisterBenchmark("BM_RebuildLedgerCli", BM_RebuildLedgerCli)}) {
    // Real time: ledger-cli runs in a child process.
    b->Arg(100000)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
    if (big) b->Arg(1000000);
  }
  int n = static_cast<int>(args.size());
  benchmark::Initialize(&n, args.data());
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\nengine / SQLite (above 1 the engine is faster)\n");
  for (const std::string& size : sizes) {
    printRatio((std::string("post ") + size).c_str(),
               std::string("BM_PostQor/") + size + "/iterations:1",
               std::string("BM_PostSqlite/") + size + "/iterations:1");
    printRatio((std::string("post ") + size + " (WAL, 5 indexes)").c_str(),
               std::string("BM_PostQor/") + size + "/iterations:1",
               std::string("BM_PostSqliteWal/") + size + "/iterations:1");
    if (sysPerLine.count(std::atoi(size.c_str())))
      std::printf("%-28s %10.1f engine system calls per line (goal: at most 100)\n",
                  (std::string("post ") + size).c_str(), sysPerLine[std::atoi(size.c_str())]);
  }
  for (const char* size : {"100000", "1000000"}) {
    printRatio((std::string("rebuild ") + size).c_str(),
               std::string("BM_RebuildQor/") + size + "/iterations:1/real_time",
               std::string("BM_RebuildSqlite/") + size + "/iterations:1/real_time");
    printRatio((std::string("rebuild ") + size + " (goal: 10)").c_str(),
               std::string("BM_RebuildQor/") + size + "/iterations:1/real_time",
               std::string("BM_RebuildLedgerCli/") + size + "/iterations:1/real_time",
               "ledger-cli balance");
  }
  benchmark::Shutdown();
  return 0;
}
