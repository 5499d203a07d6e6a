// The ledger and journal books over a year of movement lines, beside ledger-cli's "ledger
// register" over the same lines written as a ledger journal (Debian package "ledger").
//
// The lines are balanced two-line documents on ten sub-accounts and 300 third parties, spread
// over periods 01 to 12, one in ten without a voucher type (opening lines and other types).
// They are written straight into the movement tables (exclusive appends), and the totals are
// rebuilt from them once, as posting would have left them. Measured:
//   ledger      the ledger book's rows from the chart's totals, as the program builds them;
//   ledger+rebuild  the same after recounting every total from the lines: the book from the
//               lines alone, the work ledger-cli does;
//   journal     the journal books of the twelve periods: every line read once, in the order
//               of the tag HOOFI.
// 200,000 lines by default; QOR_BENCH_LINES=1000000 for a million (several minutes to set up).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>

#include "bench_company.h"
#include "capture/totals_rebuild.h"
#include "reports/journal_book.h"
#include "reports/ledger_book.h"

using namespace benchcompany;
using namespace qor::reports;
using xbase::Money;

namespace {

std::map<std::string, double> rates;  // lines per second, by benchmark name

// Times the runs of a benchmark for the ratios printed at the end.
struct Rate {
  const char* name;
  int lines;
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  int runs = 0;
  ~Rate() {
    const double s =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (runs > 0 && s > 0) rates[name] = double(lines) * runs / s;
  }
};

int lineCount() {
  const char* n = std::getenv("QOR_BENCH_LINES");
  return n && std::atoi(n) > 0 ? std::atoi(n) : 200000;
}

const char* kAccounts[][2] = {{"110505", "1105"}, {"111005", "1110"}, {"130505", "1305"},
                              {"220505", "2205"}, {"233505", "2335"}, {"310505", "3105"},
                              {"413505", "4135"}, {"417505", "4175"}, {"510506", "5105"},
                              {"513505", "5135"}};
constexpr int kAccountCount = 10;

// Line i of the year: documents of two lines, debit then credit of the same amount.
struct BenchLine {
  int period;  // 1 .. 12
  int day;
  std::string account;
  std::string nit;
  Money value;
  bool debit;
  bool typed;  // voucher type 01; false: no type in HOCOMPR
};
BenchLine lineNo(int i, int n) {
  const int doc = i / 2;
  const bool debit = i % 2 == 0;
  const int a = debit ? doc % kAccountCount : (doc * 7 + 3) % kAccountCount;
  return {1 + static_cast<int>(static_cast<long long>(i) * 12 / n),
          1 + doc % 28,
          kAccounts[a][0],
          nitOf((doc * 31 + (debit ? 0 : 17)) % kParties),
          Money::fromCents(100 + doc % 9973),
          debit,
          doc % 10 != 0};
}

struct Company : Root {
  int n;
  explicit Company(int lines) : n(lines) {
    xbase::OpenOptions ex;
    ex.mode = xbase::OpenMode::Exclusive;
    auto HMAE = Table::openOrThrow(file(session.Pub.HMAE), ex);
    std::map<std::string, const char*> rows;
    for (auto& a : kAccounts) {
      rows[std::string(a[0]).substr(0, 1)] = "CL";
      rows[std::string(a[0]).substr(0, 2)] = "GR";
      rows[a[1]] = "CU";
      rows[a[0]] = "SU";
    }
    for (HMAE->goTop(); !HMAE->eof(); HMAE->skip())
      rows.erase(qor::platform::RTrim(HMAE->getString("HMCODIGO")));
    for (const auto& [code, cls] : rows) {
      HMAE->append();
      putText(*HMAE, "HMCODIGO", code);
      putText(*HMAE, "HMCUENTA", "CUENTA " + code);
      putText(*HMAE, "HMCLASES", cls);
      for (const char* f : {"HMC", "HMN", "HMX"}) putText(*HMAE, f, "N");
    }
    HMAE->commit();
    HMAE.reset();

    RebuildPaths p = rebuildPaths(session.Pub);
    std::unique_ptr<Table> HO;
    int open = 0;
    for (int i = 0; i < n; ++i) {
      const BenchLine l = lineNo(i, n);
      if (l.period != open) {
        if (HO) HO->commit();
        HO = Table::openOrThrow(p.HMOV[static_cast<size_t>(l.period - 1)], ex);
        open = l.period;
      }
      HO->append();
      putText(*HO, "HOCODIGO", lineCode(l.account, l.nit));
      putText(*HO, "HOCLASES", "TS");
      if (l.typed) putText(*HO, "HOCOMPR", "01" + qor::core::periodCode(l.period));
      HO->putMoney(l.debit ? "HODEBIT" : "HOCREDI", l.value);
      HO->putMoney(l.debit ? "HOCREDI" : "HODEBIT", Money());
    }
    if (HO) HO->commit();
    HO.reset();
    if (!rebuildTotals(session).result.done) throw std::runtime_error("rebuild");
  }

  void period(int p) {
    session.Pub.MesNom = qor::platform::MonthName(p);
    qor::core::buildPeriodPaths(session.Pub);
  }

  // The same lines as a ledger journal, one transaction a document.
  fs::path journal() const {
    const fs::path f = dir / "year.ledger";
    std::ofstream out(f);
    for (int i = 0; i + 1 < n; i += 2) {
      const BenchLine d = lineNo(i, n), c = lineNo(i + 1, n);
      writeLedgerTransaction(
          out, d.period, d.day, "Doc " + std::to_string(i / 2),
          {{"A:" + d.account.substr(0, 4) + ":" + d.account + ":" + d.nit, d.value},
           {"A:" + c.account.substr(0, 4) + ":" + c.account + ":" + c.nit, -c.value}});
    }
    return f;
  }
};

Company& company() {
  static Company c(lineCount());
  return c;
}

LedgerBook ledgerBook(Company& c, const fs::path& folder) {
  c.period(12);
  BookScratchResult t = createBookScratch(folder, c.session.Pub, ledgerStructure(),
                                          {{"HRCOD", "HMCODIGO", "", false, false}});
  if (!t.tables) throw std::runtime_error("scratch");
  return PROCOFI01(*t.tables, c.file(c.session.Pub.HMAE), c.session.Pub, c.session.Bas);
}

void BM_Ledger(benchmark::State& state) {
  Company& c = company();
  TempFolder scratch;
  Rate rate{"BM_Ledger", c.n};
  for (auto _ : state) {
    benchmark::DoNotOptimize(ledgerBook(c, scratch.dir).rows.size());
    ++rate.runs;
  }
  state.SetItemsProcessed(state.iterations() * c.n);
}

void BM_LedgerWithRebuild(benchmark::State& state) {
  Company& c = company();
  TempFolder scratch;
  Rate rate{"BM_LedgerWithRebuild", c.n};
  for (auto _ : state) {
    if (!rebuildTotals(c.session).result.done) state.SkipWithError("rebuild");
    benchmark::DoNotOptimize(ledgerBook(c, scratch.dir).rows.size());
    ++rate.runs;
  }
  state.SetItemsProcessed(state.iterations() * c.n);
}

void BM_JournalYear(benchmark::State& state) {
  Company& c = company();
  TempFolder scratch;
  Rate rate{"BM_JournalYear", c.n};
  for (auto _ : state) {
    ++rate.runs;
    for (int p = 1; p <= 12; ++p) {
      c.period(p);
      auto HMOV = Table::openOrThrow(c.file(c.session.Pub.HMOV));
      auto HCPD = Table::openOrThrow(c.file(c.session.Pub.HCPD));
      BookScratchResult t = createBookScratch(scratch.dir, c.session.Pub, journalStructure(), {});
      if (!t.tables || !hasJournalOrder(*HMOV)) state.SkipWithError("journal");
      benchmark::DoNotOptimize(
          PROCOFI02(*t.tables, c.file(c.session.Pub.HMAE), *HMOV, *HCPD, c.session.Pub)
              .rows.size());
    }
  }
  state.SetItemsProcessed(state.iterations() * c.n);
}

void BM_LedgerCliRegister(benchmark::State& state) {
  Company& c = company();
  const fs::path journal = c.journal();
  const std::string command = "ledger -f '" + journal.string() + "' register > /dev/null";
  Rate rate{"BM_LedgerCliRegister", c.n};
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) state.SkipWithError("ledger register failed");
    ++rate.runs;
  }
  state.SetItemsProcessed(state.iterations() * c.n);
}

}  // namespace

BENCHMARK(BM_Ledger)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LedgerWithRebuild)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_JournalYear)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LedgerCliRegister)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  const auto start = std::chrono::steady_clock::now();
  company();
  std::printf("%d lines written and their totals rebuilt in %.1f s\n", lineCount(),
              std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  benchmark::RunSpecifiedBenchmarks();
  const double cli = rates["BM_LedgerCliRegister"];
  std::printf("\nbooks / ledger register over %d lines (above 1 the books are faster)\n",
              lineCount());
  for (const char* b : {"BM_Ledger", "BM_LedgerWithRebuild", "BM_JournalYear"})
    if (cli > 0 && rates.count(b))
      std::printf("%-22s %12.0f lines/s  ledger-cli %10.0f lines/s  ratio %.1f\n", b, rates[b], cli,
                  rates[b] / cli);
  benchmark::Shutdown();
  return 0;
}
