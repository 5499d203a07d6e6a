// The table engine against SQLite on the same rows (C12 + N12,2 + D + C40, two indexes), at
// the same durability (no fsync per row on either side): shared appends with a record lock
// each, random seeks, an ordered scan and a rebuild of the indexes. Ratios are printed at the
// end (above 1: the engine is faster).
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "xbase/table.h"

namespace {
namespace fs = std::filesystem;
using namespace xbase;

struct Rows {
  std::vector<std::string> codes;  // unique, in a random order
  std::vector<std::int64_t> cents;
  std::vector<int> days;
};

const Rows& rows(int n) {
  static std::map<int, Rows> cache;
  auto it = cache.find(n);
  if (it != cache.end()) return it->second;
  Rows r;
  std::mt19937_64 rng(42);
  std::vector<std::int64_t> ids(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) ids[static_cast<std::size_t>(i)] = i * 7 + 3;
  std::shuffle(ids.begin(), ids.end(), rng);
  char buf[32];
  for (int i = 0; i < n; ++i) {
    std::snprintf(buf, sizeof buf, "K%011lld",
                  static_cast<long long>(ids[static_cast<std::size_t>(i)]));
    r.codes.emplace_back(buf);
    r.cents.push_back(static_cast<std::int64_t>(rng() % 100000000) - 50000000);
    r.days.push_back(static_cast<int>(rng() % 3650));
  }
  return cache.emplace(n, std::move(r)).first->second;
}

fs::path workDir() {
  static fs::path dir = [] {
    fs::path p = fs::temp_directory_path() / ("qor-bench-" + std::to_string(::getpid()));
    fs::create_directories(p);
    return p;
  }();
  return dir;
}

fs::path dbfOf(int n) {
  return workDir() / ("T" + std::to_string(n) + ".DBF");
}
fs::path sqlOf(int n) {
  return workDir() / ("T" + std::to_string(n) + ".sqlite");
}

const Date kBase = *Date::fromYmd(2000, 1, 1);
const std::string kName = "Movimiento de prueba para la comparacion";

std::map<std::string, double> seconds;  // per benchmark name, for the ratios

void record(benchmark::State& state, const std::string& name, double s, int n) {
  seconds[name + "/" + std::to_string(state.range(0))] = s;
  state.SetIterationTime(s);
  state.counters["rows/s"] = n / s;
}

double since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Runs body once per iteration under the clock; body returns a value that must be computed.
template <class F>
void timed(benchmark::State& state, const std::string& name, int n, F body) {
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(body());
    record(state, name, since(t0), n);
  }
}

constexpr int kSeeks = 200000;

// ------------------------------------------------------------------ engine

void EngineAppend(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const Rows& r = rows(n);
  fs::remove(dbfOf(n));
  fs::remove(fs::path(dbfOf(n)).replace_extension(".CDX"));
  Table::create(
      dbfOf(n),
      {{"CODE", 'C', 12, 0}, {"AMOUNT", 'N', 12, 2}, {"DAY", 'D', 8, 0}, {"NAME", 'C', 40, 0}},
      {{"CODE", "CODE", "", false, false}, {"DAY", "DAY", "", false, false}});
  auto t = Table::openOrThrow(dbfOf(n));
  timed(state, "append", n, [&] {
    for (int i = 0; i < n; ++i) {
      const auto k = static_cast<std::size_t>(i);
      if (!t->append()) state.SkipWithError("append lock");
      t->putString("CODE", r.codes[k]);
      t->putMoney("AMOUNT", Money::fromCents(r.cents[k]));
      t->putDate("DAY", kBase.addDays(r.days[k]));
      t->putString("NAME", kName);
      t->unlockRecord(t->recno());
    }
    t.reset();
    return n;
  });
}

void EngineSeek(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const Rows& r = rows(n);
  auto t = Table::openOrThrow(dbfOf(n));
  t->setOrder(1);
  std::mt19937 rng(1);
  timed(state, "seek", kSeeks, [&] {
    std::int64_t sum = 0;
    for (int i = 0; i < kSeeks; ++i) {
      if (!t->seek(r.codes[rng() % r.codes.size()])) state.SkipWithError("not found");
      sum += t->getMoney("AMOUNT").cents();
    }
    return sum;
  });
}

void EngineScan(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  auto t = Table::openOrThrow(dbfOf(n));
  t->setOrder(1);
  timed(state, "scan", n, [&] {
    std::int64_t sum = 0;
    int seen = 0;
    for (t->goTop(); !t->eof(); t->skip(), ++seen) sum += t->getMoney("AMOUNT").cents();
    if (seen != n) state.SkipWithError("scan count");
    return sum;
  });
}

void EngineReindex(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  auto t = Table::openOrThrow(dbfOf(n), {OpenMode::Exclusive});
  timed(state, "reindex", n, [&] {
    t->reindex();
    return n;
  });
}

// ------------------------------------------------------------------ SQLite

sqlite3* openSql(int n) {
  sqlite3* db = nullptr;
  sqlite3_open(sqlOf(n).c_str(), &db);
  sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=OFF;", nullptr, nullptr, nullptr);
  return db;
}

void SqliteAppend(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const Rows& r = rows(n);
  fs::remove(sqlOf(n));
  sqlite3* db = openSql(n);
  sqlite3_exec(db,
               "CREATE TABLE t(code TEXT, amount INTEGER, day TEXT, name TEXT);"
               "CREATE INDEX t_code ON t(code); CREATE INDEX t_day ON t(day);",
               nullptr, nullptr, nullptr);
  sqlite3_stmt* ins = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO t VALUES(?,?,?,?)", -1, &ins, nullptr);
  timed(state, "sqlite append", n, [&] {
    for (int i = 0; i < n; ++i) {  // one transaction per row, as one posted row each
      const auto k = static_cast<std::size_t>(i);
      sqlite3_bind_text(ins, 1, r.codes[k].c_str(), 12, SQLITE_STATIC);
      sqlite3_bind_int64(ins, 2, r.cents[k]);
      std::string day = kBase.addDays(r.days[k]).dtos();
      sqlite3_bind_text(ins, 3, day.c_str(), 8, SQLITE_TRANSIENT);
      sqlite3_bind_text(ins, 4, kName.c_str(), 40, SQLITE_STATIC);
      if (sqlite3_step(ins) != SQLITE_DONE) state.SkipWithError("insert");
      sqlite3_reset(ins);
    }
    sqlite3_finalize(ins);
    sqlite3_close(db);
    return n;
  });
}

void SqliteSeek(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const Rows& r = rows(n);
  sqlite3* db = openSql(n);
  sqlite3_stmt* q = nullptr;
  sqlite3_prepare_v2(db, "SELECT amount FROM t WHERE code=? ORDER BY code, rowid LIMIT 1", -1, &q,
                     nullptr);
  std::mt19937 rng(1);
  timed(state, "sqlite seek", kSeeks, [&] {
    std::int64_t sum = 0;
    for (int i = 0; i < kSeeks; ++i) {
      const std::string& c = r.codes[rng() % r.codes.size()];
      sqlite3_bind_text(q, 1, c.c_str(), 12, SQLITE_STATIC);
      if (sqlite3_step(q) != SQLITE_ROW) state.SkipWithError("not found");
      sum += sqlite3_column_int64(q, 0);
      sqlite3_reset(q);
    }
    return sum;
  });
  sqlite3_finalize(q);
  sqlite3_close(db);
}

void SqliteScan(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  sqlite3* db = openSql(n);
  sqlite3_stmt* q = nullptr;
  sqlite3_prepare_v2(db, "SELECT amount FROM t ORDER BY code", -1, &q, nullptr);
  timed(state, "sqlite scan", n, [&] {
    std::int64_t sum = 0;
    int seen = 0;
    for (; sqlite3_step(q) == SQLITE_ROW; ++seen) sum += sqlite3_column_int64(q, 0);
    sqlite3_reset(q);
    if (seen != n) state.SkipWithError("scan count");
    return sum;
  });
  sqlite3_finalize(q);
  sqlite3_close(db);
}

void SqliteReindex(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  sqlite3* db = openSql(n);
  timed(state, "sqlite reindex", n, [&] {
    sqlite3_exec(db, "REINDEX t;", nullptr, nullptr, nullptr);
    return n;
  });
  sqlite3_close(db);
}

std::vector<int> sizes() {
  const char* env = std::getenv("QOR_BENCH_ROWS");  // e.g. "20000" for a quick run
  if (env) return {std::atoi(env)};
  return {100000, 1000000};
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Every size in one run (this library version does not survive a second run).
  for (int n : sizes()) {
    auto reg = [&](const char* name, void (*f)(benchmark::State&)) {
      benchmark::RegisterBenchmark(name, f)->Arg(n)->Iterations(1)->UseManualTime()->Unit(
          benchmark::kMillisecond);
    };
    reg("engine/append", EngineAppend);
    reg("sqlite/append", SqliteAppend);
    reg("engine/seek", EngineSeek);
    reg("sqlite/seek", SqliteSeek);
    reg("engine/scan", EngineScan);
    reg("sqlite/scan", SqliteScan);
    reg("engine/reindex", EngineReindex);
    reg("sqlite/reindex", SqliteReindex);
  }
  benchmark::RunSpecifiedBenchmarks();
  std::printf("\nrows/s, ratio = engine speed / SQLite speed\n%-8s %-10s %12s %12s %8s\n", "rows",
              "operation", "engine", "sqlite", "ratio");
  for (int n : sizes()) {
    const int perOp[] = {n, kSeeks, n, n};
    int i = 0;
    for (const std::string op : {"append", "seek", "scan", "reindex"}) {
      const std::string size = "/" + std::to_string(n);
      double e = seconds[op + size], s = seconds["sqlite " + op + size];
      std::printf("%-8d %-10s %12.0f %12.0f %8.2f\n", n, op.c_str(), perOp[i] / e, perOp[i] / s,
                  s / e);
      ++i;
    }
  }
  std::error_code ec;
  fs::remove_all(workDir(), ec);
  benchmark::Shutdown();
  return 0;
}
