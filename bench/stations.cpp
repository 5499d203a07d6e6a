// Several stations posting into one company at once: 1, 2, 4 and 8 station processes, each
// posting its own documents of voucher type "01" through GRABA in shared mode. Prints the
// aggregate lines per second, its ratio to one station, and the worst waits (99th percentile
// and maximum time of one line over all stations, retries of a line whose rows were in use
// included).
//
// QOR_BENCH_LINES sets the lines each station posts (default 1,000).
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench_company.h"

using namespace benchcompany;
using xbase::Money;

namespace {

double now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// One station: waits for the start, posts `lines` lines, writes each line's time to `out`.
int station(Root& root, int id, int lines, int start, int out) {
  char go;
  if (::read(start, &go, 1) != 1) return 1;
  auto opened = openCaptureTables(root.session.Pub, root.session.Pub.HCP1, false);
  if (!opened.tables) return 2;
  DocumentTotals totals;
  std::vector<double> times;
  times.reserve(static_cast<std::size_t>(lines));
  for (int i = 0; i < lines; ++i) {
    PostingTables t = opened.tables->tables();
    // Documents of their own per station, as at several desks.
    VoucherDocument doc{"01", "FFRA.", 1 + id * 100000 + i / 50, "", 1 + i % 28};
    VoucherLine line{"1105050201", "AB",    nitOf((i + id * 37) % kParties),
                     "0102",       "LINEA", Money::fromCents(100 + i % 997),
                     i % 2 == 0};
    // A row in use is an answer, not a wait: the station tries again at once, as its user
    // would; the line's time runs until it is posted.
    const double t0 = now();
    PostResult r = GRABA(root.session, t, doc, line, std::nullopt, totals);
    while (r.status == PostStatus::Locked) {
      ::usleep(200);
      r = GRABA(root.session, t, doc, line, std::nullopt, totals);
    }
    times.push_back(now() - t0);
    if (r.status != PostStatus::Posted) {
      std::fprintf(stderr, "station %d line %d: %s\n", id, i, r.message.c_str());
      return 3;
    }
  }
  const auto bytes = static_cast<ssize_t>(times.size() * sizeof(double));
  return ::write(out, times.data(), static_cast<std::size_t>(bytes)) == bytes ? 0 : 4;
}

struct Result {
  double rate = 0, p99 = 0, worst = 0;
};

Result run(Root& root, int stations, int lines) {
  int start[2], out[2];
  if (::pipe(start) != 0 || ::pipe(out) != 0) std::exit(1);
  std::vector<pid_t> kids;
  for (int s = 0; s < stations; ++s) {
    pid_t pid = ::fork();
    if (pid == 0) {
      ::close(start[1]);
      ::close(out[0]);
      std::_Exit(station(root, s, lines, start[0], out[1]));
    }
    kids.push_back(pid);
  }
  ::close(start[0]);
  ::close(out[1]);
  const double t0 = now();
  for (int s = 0; s < stations; ++s)
    if (::write(start[1], "g", 1) != 1) std::exit(1);
  std::vector<double> times;
  std::vector<double> buf(1024);
  for (;;) {
    ssize_t n = ::read(out[0], buf.data(), buf.size() * sizeof(double));
    if (n <= 0) break;
    times.insert(times.end(), buf.begin(), buf.begin() + n / static_cast<ssize_t>(sizeof(double)));
  }
  for (pid_t pid : kids) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
      std::fprintf(stderr, "a station failed (%d)\n", status);
  }
  const double elapsed = now() - t0;
  ::close(start[1]);
  ::close(out[0]);
  Result r;
  if (times.empty()) return r;
  std::sort(times.begin(), times.end());
  r.rate = static_cast<double>(times.size()) / elapsed;
  r.p99 = times[std::min(times.size() - 1, times.size() * 99 / 100)];
  r.worst = times.back();
  return r;
}

}  // namespace

int main() {
  int lines = 1000;
  if (const char* env = std::getenv("QOR_BENCH_LINES")) lines = std::atoi(env);
  Root root;
  std::printf("%-9s %12s %10s %12s %12s\n", "stations", "lines/s", "ratio", "p99 wait ms",
              "worst ms");
  double one = 0;
  for (int stations : {1, 2, 4, 8}) {
    Result r = run(root, stations, lines);
    if (stations == 1) one = r.rate;
    std::printf("%-9d %12.0f %10.2f %12.1f %12.1f\n", stations, r.rate, one ? r.rate / one : 0,
                r.p99 * 1000, r.worst * 1000);
  }
  std::printf("goal: 8 stations at least 1.5 times one, p99 under 50 ms, worst under 1000 ms\n");
  return 0;
}
