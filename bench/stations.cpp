// Several stations posting into one company at once: 1, 2, 4 and 8 station processes, each
// posting its own documents through GRABA in shared mode, with opening-balance lines (type
// "00", which all share the one blank document header) among the lines of type "01", as at a
// company whose desks capture both. Prints the aggregate lines per second, its ratio to one
// station, the worst waits (99th percentile and maximum time of one line over all stations,
// retries of a line whose rows were in use included), the retries and the engine's system
// calls per line, the time of each phase of a line (planning before the locks, then under
// the shared rows' locks: taking them, planning again, begin, writes, commit and release) with
// the share of a line that runs under those locks, and the locks waited for longest.
//
// Before the runs one station posts a line for every third party, so that every run posts into
// rows that exist.
//
// QOR_BENCH_LINES sets the lines each station posts (default 1,000); QOR_BENCH_OPENING the
// share of type "00" lines in percent (default 20); QOR_BENCH_STATIONS the station counts
// (default "1 2 4 8"; the first is the reference of the ratio).
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

#include "bench_company.h"
#include "xbase/fileio.h"
#include "xbase/oslock.h"

using namespace benchcompany;
using xbase::Money;
namespace oslock = xbase::oslock;

namespace {

double now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Spread evenly: line i is an opening-balance line when the running share steps up at i.
bool openingLine(int i, int percent) {
  return (i + 1) * percent / 100 != i * percent / 100;
}

// The station that creates the rows every line reaches before the runs, with documents of its
// own.
constexpr int kWarmUpStation = 99;

fs::path reportOf(const Root& root, int id) {
  return root.dir / ("station" + std::to_string(id) + ".txt");
}

// One station: waits for the start, posts `lines` lines, writes what it saw to its report.
int station(Root& root, int id, int lines, int percent, int start) {
  char go;
  if (::read(start, &go, 1) != 1) return 1;
  auto opened = openCaptureTables(root.session.Pub, root.session.Pub.HCP1, false);
  if (!opened.tables) return 2;
  oslock::countWaits(true);
  countPhases(true);
  for (auto& c : xbase::io::sysCalls) c = 0;
  DocumentTotals totals;
  std::vector<double> times;
  times.reserve(static_cast<std::size_t>(lines));
  long retries = 0;
  for (int i = 0; i < lines; ++i) {
    PostingTables t = opened.tables->tables();
    // Documents of their own per station, as at several desks; opening balances all go to
    // the one document of type "00".
    const bool opening = openingLine(i, percent);
    VoucherDocument doc =
        opening ? VoucherDocument{"00", "", 0, "", 1}
                : VoucherDocument{"01", "FFRA.", 1 + id * 100000 + i / 50, "", 1 + i % 28};
    VoucherLine line{"1105050201", "AB",    nitOf((i + id * 37) % kParties),
                     "0102",       "LINEA", Money::fromCents(100 + i % 997),
                     i % 2 == 0};
    // A row in use is an answer, not a wait: the station tries again at once, as its user
    // would; the line's time runs until it is posted.
    const double t0 = now();
    PostResult r = GRABA(root.session, t, doc, line, std::nullopt, totals);
    while (r.status == PostStatus::Locked) {
      ++retries;
      ::usleep(200);
      r = GRABA(root.session, t, doc, line, std::nullopt, totals);
    }
    times.push_back(now() - t0);
    if (r.status != PostStatus::Posted) {
      std::fprintf(stderr, "station %d line %d: %s\n", id, i, r.message.c_str());
      return 3;
    }
  }
  std::ofstream out(reportOf(root, id));
  out << "retries " << retries << "\n";
  for (int k = 0; k < static_cast<int>(xbase::io::Sys::Kinds); ++k)
    out << "sys " << k << " " << xbase::io::sysCalls[k] << "\n";
  for (const oslock::LockWaits& w : oslock::waitCounts())
    out << "wait " << w.file << " " << w.offset << " " << w.waits << " " << w.refusals << " "
        << w.timeouts << " " << w.seconds << " " << w.worst << "\n";
  const PostingPhases p = postingPhases();
  out << "phases " << p.plan << " " << p.lock << " " << p.recheck << " " << p.begin << " "
      << p.write << " " << p.commit << " " << p.attempts << "\n";
  for (double t : times) out << "t " << t << "\n";
  return out.good() ? 0 : 4;
}

struct Result {
  double rate = 0, p99 = 0, worst = 0, retries = 0, sys = 0;
  double lineTime = 0;              // the lines' times summed over every station
  PostingPhases phases;             // summed over every station
  std::map<int, double> sysByKind;  // per line
  std::map<std::pair<std::string, std::uint64_t>, oslock::LockWaits> waits;
};

Result run(Root& root, int stations, int lines, int percent, int firstId = 0) {
  int start[2];
  if (::pipe(start) != 0) std::exit(1);
  std::vector<pid_t> kids;
  for (int s = 0; s < stations; ++s) {
    pid_t pid = ::fork();
    if (pid == 0) {
      ::close(start[1]);
      std::_Exit(station(root, firstId + s, lines, percent, start[0]));
    }
    kids.push_back(pid);
  }
  ::close(start[0]);
  const double t0 = now();
  for (int s = 0; s < stations; ++s)
    if (::write(start[1], "g", 1) != 1) std::exit(1);
  for (pid_t pid : kids) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
      std::fprintf(stderr, "a station failed (%d)\n", status);
  }
  const double elapsed = now() - t0;
  ::close(start[1]);
  Result r;
  std::vector<double> times;
  long retries = 0;
  std::map<int, std::uint64_t> sys;
  for (int s = 0; s < stations; ++s) {
    std::ifstream in(reportOf(root, firstId + s));
    std::string word;
    while (in >> word) {
      if (word == "t") {
        double t;
        in >> t;
        times.push_back(t);
      } else if (word == "retries") {
        long n;
        in >> n;
        retries += n;
      } else if (word == "sys") {
        int k;
        std::uint64_t n;
        in >> k >> n;
        sys[k] += n;
      } else if (word == "phases") {
        PostingPhases p;
        in >> p.plan >> p.lock >> p.recheck >> p.begin >> p.write >> p.commit >> p.attempts;
        PostingPhases& sum = r.phases;
        sum.plan += p.plan;
        sum.lock += p.lock;
        sum.recheck += p.recheck;
        sum.begin += p.begin;
        sum.write += p.write;
        sum.commit += p.commit;
        sum.attempts += p.attempts;
      } else if (word == "wait") {
        oslock::LockWaits w;
        in >> w.file >> w.offset >> w.waits >> w.refusals >> w.timeouts >> w.seconds >> w.worst;
        oslock::LockWaits& sum = r.waits[{w.file, w.offset}];
        sum.file = w.file;
        sum.offset = w.offset;
        sum.waits += w.waits;
        sum.refusals += w.refusals;
        sum.timeouts += w.timeouts;
        sum.seconds += w.seconds;
        sum.worst = std::max(sum.worst, w.worst);
      }
    }
    fs::remove(reportOf(root, firstId + s));
  }
  if (times.empty()) return r;
  const double n = static_cast<double>(times.size());
  std::sort(times.begin(), times.end());
  r.rate = n / elapsed;
  for (double t : times) r.lineTime += t;
  r.p99 = times[std::min(times.size() - 1, times.size() * 99 / 100)];
  r.worst = times.back();
  r.retries = static_cast<double>(retries) / n;
  for (auto [k, c] : sys) {
    r.sysByKind[k] = static_cast<double>(c) / n;
    r.sys += static_cast<double>(c) / n;
  }
  return r;
}

// Which lock of the scheme an offset of a file is.
std::string lockName(const std::string& file, std::uint64_t offset) {
  const std::string name = fs::path(file).filename().string();
  const bool cdx = name.size() > 4 && (name.ends_with(".CDX") || name.ends_with(".cdx"));
  if (offset == oslock::kShareByte) return name + (name.ends_with(".JRN") ? " owner" : " share");
  if (offset == oslock::kMemoLockByte) return name + " memo";
  if (offset == 0x7FFFFFFEull) return name + (cdx ? " index" : " append");
  if (offset == 0x77FFFFFFull) return name + " file";
  if (offset < 0x7FFFFFFEull && offset > 0x77FFFFFFull)
    return name + " record " + std::to_string(0x7FFFFFFEull - offset);
  return name + " @" + std::to_string(offset);
}

// The phases of a line in microseconds per line, and the share of a line's time that runs
// under the locks of the rows every line shares (from taking them to their release).
void printPhases(const Result& r, int stations, double lines) {
  const PostingPhases& p = r.phases;
  const double held = p.lock + p.recheck + p.begin + p.write + p.commit;
  std::printf(
      "  %d stations, us per line: before the locks %.0f | taking them %.0f, under them: "
      "again %.0f, begin %.0f, writes %.0f, commit %.0f | whole line %.0f; attempts/line %.2f; "
      "under the shared locks %.0f%%\n",
      stations, 1e6 * p.plan / lines, 1e6 * p.lock / lines, 1e6 * p.recheck / lines,
      1e6 * p.begin / lines, 1e6 * p.write / lines, 1e6 * p.commit / lines,
      1e6 * r.lineTime / lines, static_cast<double>(p.attempts) / lines,
      r.lineTime > 0 ? 100 * held / r.lineTime : 0);
}

void printWaits(const Result& r, int stations, double lines) {
  std::vector<oslock::LockWaits> w;
  for (const auto& [key, v] : r.waits) w.push_back(v);
  std::sort(w.begin(), w.end(), [](const auto& a, const auto& b) {
    return a.seconds + 1e-3 * a.refusals > b.seconds + 1e-3 * b.refusals;
  });
  std::printf("  %d stations, locks waited for (per 1,000 lines; time in ms per 1,000 lines):\n",
              stations);
  std::printf("  %-28s %9s %9s %9s %9s %9s\n", "lock", "waits", "wait ms", "worst ms", "refused",
              "timeouts");
  for (std::size_t i = 0; i < w.size() && i < 10; ++i)
    std::printf("  %-28s %9.1f %9.1f %9.1f %9.1f %9llu\n", lockName(w[i].file, w[i].offset).c_str(),
                1000 * static_cast<double>(w[i].waits) / lines, 1e6 * w[i].seconds / lines,
                1000 * w[i].worst, 1000 * static_cast<double>(w[i].refusals) / lines,
                static_cast<unsigned long long>(w[i].timeouts));
  static const char* kinds[] = {"read", "write", "lock", "stat", "truncate", "open"};
  std::printf("  system calls per line:");
  for (auto [k, c] : r.sysByKind) std::printf(" %s %.1f", k < 6 ? kinds[k] : "?", c);
  std::printf("\n");
}

}  // namespace

int main() {
  int lines = 1000, percent = 20;
  if (const char* env = std::getenv("QOR_BENCH_LINES")) lines = std::atoi(env);
  if (const char* env = std::getenv("QOR_BENCH_OPENING"))
    percent = std::clamp(std::atoi(env), 0, 100);
  std::vector<int> counts = {1, 2, 4, 8};
  if (const char* env = std::getenv("QOR_BENCH_STATIONS")) {
    counts.clear();
    std::istringstream in(env);
    for (int n; in >> n;)
      if (n > 0) counts.push_back(n);
  }
  Root root;
  // Every run posts into rows that exist: the first line of each third party creates its leaf
  // and cross rows, which would weigh on the first run only.
  run(root, 1, kParties, percent, kWarmUpStation);
  int opening = 0;
  for (int i = 0; i < lines; ++i) opening += openingLine(i, percent);
  std::printf(
      "mix per station: %d lines, %d of type \"01\" (own documents), %d of type \"00\" "
      "(the one opening document)\n",
      lines, lines - opening, opening);
  std::printf("%-9s %10s %7s %12s %10s %12s %10s\n", "stations", "lines/s", "ratio", "p99 wait ms",
              "worst ms", "retries/line", "calls/line");
  double one = 0;
  std::vector<std::pair<int, Result>> results;
  for (int stations : counts) {
    Result r = run(root, stations, lines, percent);
    if (one == 0) one = r.rate;
    std::printf("%-9d %10.0f %7.2f %12.1f %10.1f %12.2f %10.1f\n", stations, r.rate,
                one ? r.rate / one : 0, r.p99 * 1000, r.worst * 1000, r.retries, r.sys);
    results.emplace_back(stations, std::move(r));
  }
  for (const auto& [stations, r] : results)
    printPhases(r, stations, static_cast<double>(lines) * stations);
  // Every line takes the same rows, so from the first of their locks to the commit the lines
  // run one after another: no run beats the first by more than a line's time over that part
  // of it, and the run's time per line is what the part costs once the rows pass from station
  // to station (the work under the locks, the waking of the next station, its way to them).
  if (!results.empty()) {
    const auto& [first, r1] = results.front();
    const double n1 = static_cast<double>(lines) * first;
    const PostingPhases& p = r1.phases;
    const double held = 1e6 * (p.lock + p.recheck + p.begin + p.write + p.commit) / n1;
    const double line = 1e6 * r1.lineTime / n1;
    std::printf(
        "  bound: a line at %d station(s) %.0f us, %.0f of them under the shared locks: the "
        "ratio stays under %.2f\n",
        first, line, held, held > 0 ? line / held : 0);
    for (const auto& [stations, r] : results)
      std::printf("  %d stations: %.0f us of the run per line (one after another)\n", stations,
                  r.rate > 0 ? 1e6 / r.rate : 0);
  }
  for (const auto& [stations, r] : results)
    printWaits(r, stations, static_cast<double>(lines) * stations);
  std::printf("goal: 8 stations at least 1.5 times one, p99 under 50 ms, worst under 1000 ms\n");
  return 0;
}
