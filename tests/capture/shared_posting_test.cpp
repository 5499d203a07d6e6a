// Several stations (processes) posting into one company at the same time.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>

#include "capture/company.h"
#include "capture/posting.h"
#include "capture/totals_rebuild.h"
#include "xbase/oslock.h"
#include "xbase/writeset_journal.h"

using namespace qor::capture;
using qortest::Company;
using xbase::Money;
using xbase::Table;

namespace {

const VoucherLine kLines[] = {
    {"110510", "SU", "800100", "01", "A", Money::fromUnits(1), true},
    {"11050501", "AA", "900200", "0102", "B", Money::fromUnits(1), true},
    {"1105050201", "AB", "800100", "0111", "C", Money::fromUnits(1), true},
    {"111005", "SU", "900200", "", "D", Money::fromUnits(1), true},
};

VoucherLine standardLine(int i, int id) {
  return kLines[(i + id) % 4];
}

// What a station posts as its i-th line.
struct Posting {
  VoucherDocument doc;
  VoucherLine line;
};
Posting standardPosting(int i, int id) {
  return {{"01", "FFRA.", id, "", 1 + i % 28}, standardLine(i, id)};
}

// Posts `count` lines, trying a line again while another station holds one of its records.
// Exit status 0 when every line went in; 4 when a lock wait of the station ran out of attempts.
// With `report`, its lines per second and its slowest line (seconds, retries included) are
// written there.
[[noreturn]] void station(Company& c, int id, int count,
                          Posting (*plan)(int, int) = standardPosting, int report = -1) {
  int status = 0;
  try {
    auto w = c.open("03", false);
    auto t = w->tables();
    DocumentTotals totals;
    std::mt19937 rng(static_cast<unsigned>(id));
    const auto start = std::chrono::steady_clock::now();
    double worst = 0;
    for (int i = 0; i < count; ++i) {
      const auto lineStart = std::chrono::steady_clock::now();
      const Posting p = plan(i, id);
      for (;;) {
        PostResult r = GRABA(w->session, t, p.doc, p.line, std::nullopt, totals);
        if (r.status == PostStatus::Posted) break;
        if (r.status != PostStatus::Locked) {
          status = 2;
          break;
        }
        usleep(rng() % 2000);
      }
      worst = std::max(
          worst,
          std::chrono::duration<double>(std::chrono::steady_clock::now() - lineStart).count());
    }
    const double s =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double figures[2] = {count / s, worst};
    if (report >= 0) (void)!write(report, figures, sizeof figures);
    if (status == 0 && xbase::oslock::briefTimeouts() > 0) status = 4;
  } catch (const std::exception& e) {
    fprintf(stderr, "station %d: %s\n", id, e.what());
    status = 3;
  }
  _exit(status);
}

int waitFor(pid_t pid) {
  int st = 0;
  waitpid(pid, &st, 0);
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

std::uint32_t liveRows(const std::filesystem::path& p) {
  auto t = Table::openOrThrow(p);
  t->setOrder(0);
  std::uint32_t n = 0;
  for (t->goTop(); !t->eof(); t->skip()) ++n;
  return n;
}

}  // namespace

TEST(SharedPosting, FourStationsAtOnceLoseNothing) {
  constexpr int kStations = 4, kLinesEach = 500;
  Company c;
  qortest::standardChart(c);
  std::vector<pid_t> pids;
  for (int s = 1; s <= kStations; ++s) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) station(c, s, kLinesEach);
    pids.push_back(pid);
  }
  for (pid_t pid : pids) EXPECT_EQ(waitFor(pid), 0);

  EXPECT_EQ(liveRows(c.HMOV[2]), static_cast<std::uint32_t>(kStations * kLinesEach));
  auto kept = c.totals();
  EXPECT_EQ(kept["HM0126.DBF:" + padRight("1", 25) + "|CL"], "HMDEBI03=2000.00 ");
  EXPECT_EQ(kept["HC0126.DBF:01|"], "HCDEBI03=2000.00 HCREGI03=2000.00 ");
  ASSERT_TRUE(rebuildTotals(c.rebuildPaths()).done);
  EXPECT_EQ(c.totals(), kept);
}

TEST(SharedPosting, StationsRacingToCreateTheSameRowsCreateEachOnce) {
  constexpr int kStations = 4, kParties = 60;
  Company c;
  qortest::standardChart(c);
  for (int p = 0; p < kParties; ++p) c.party(std::to_string(5000 + p), "TERCERO");
  // Every station posts the same new pairs of account and third party in the same order.
  auto sameOrder = [](int i, int id) {
    return Posting{
        {"01", "FFRA.", id, "", 1 + i % 28},
        {"11050501", "AA", std::to_string(5000 + i), "0102", "R", Money::fromUnits(1), true}};
  };
  std::vector<pid_t> pids;
  for (int s = 1; s <= kStations; ++s) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) station(c, s, kParties, sameOrder);
    pids.push_back(pid);
  }
  for (pid_t pid : pids) EXPECT_EQ(waitFor(pid), 0);
  auto kept = c.totals();  // fails on two rows with one code and class
  for (int p = 0; p < kParties; ++p)
    EXPECT_EQ(kept["HM0126.DBF:" + lineCode("11050501", std::to_string(5000 + p)) + "|TA"],
              "HMDEBI03=4.00 ");
  ASSERT_TRUE(rebuildTotals(c.rebuildPaths()).done);
  EXPECT_EQ(c.totals(), kept);
}

TEST(SharedPosting, ALockHeldElsewhereLeavesEveryFileAsItWas) {
  Company c;
  qortest::standardChart(c);
  auto w = c.open("03");
  auto t = w->tables();
  DocumentTotals totals;
  ASSERT_EQ(GRABA(w->session, t, VoucherDocument{"01", "FFRA.", 1, "", 1}, kLines[0], std::nullopt,
                  totals)
                .status,
            PostStatus::Posted);

  // Another station locks the group row 11 and waits.
  int up[2], down[2];
  ASSERT_EQ(pipe(up), 0);
  ASSERT_EQ(pipe(down), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    auto HMAE = Table::openOrThrow(c.HMAE);
    HMAE->setOrder(1);
    char ok = HMAE->seek(padRight("11", 25)) && HMAE->lockRecord() ? 'y' : 'n';
    (void)!write(up[1], &ok, 1);
    char buf;
    (void)!read(down[0], &buf, 1);
    _exit(0);
  }
  char ok = 0;
  ASSERT_EQ(read(up[0], &ok, 1), 1);
  ASSERT_EQ(ok, 'y');

  auto files = c.files();
  DocumentTotals kept = totals;
  for (const VoucherLine& l : {kLines[0], kLines[1]}) {
    PostResult r =
        GRABA(w->session, t, VoucherDocument{"01", "FFRA.", 1, "", 1}, l, std::nullopt, totals);
    EXPECT_EQ(r.status, PostStatus::Locked);
    EXPECT_EQ(r.message, kMsgLocked);
  }
  EXPECT_EQ(totals, kept);
  EXPECT_EQ(c.files(), files);

  (void)!write(down[1], "x", 1);
  EXPECT_EQ(waitFor(pid), 0);
  EXPECT_EQ(GRABA(w->session, t, VoucherDocument{"01", "FFRA.", 1, "", 1}, kLines[1], std::nullopt,
                  totals)
                .status,
            PostStatus::Posted);
}

// A journal left holding something: the station died inside a write set, between its first
// change and its commit (a station keeps its journal, idle, between lines).
bool journalLeft(const Company& c) {
  for (const auto& e : std::filesystem::directory_iterator(c.folder()))
    if (e.path().extension() == ".JRN" && xbase::journal::holdsChanges(e.path())) return true;
  return false;
}

TEST(SharedPosting, AStationKilledInTheMiddleOfALineLeavesNoHalfLine) {
  Company c;
  qortest::standardChart(c);
  std::mt19937 rng(7);
  std::uint32_t lines = 0;
  int midLine = 0;
  // Until a few kills have landed inside a line (a journal left behind proves it): the
  // shorter a line's writes, the more rounds that takes.
  for (int round = 0; round < 240 && midLine < 3; ++round) {
    SCOPED_TRACE(round);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) station(c, round + 1, 1000000);
    usleep(20000 + rng() % 80000);
    kill(pid, SIGKILL);
    waitFor(pid);
    if (journalLeft(c)) ++midLine;
    // The next open puts back whatever the killed line had begun to write.
    { auto w = c.open("03", false); }
    auto kept = c.totals();
    ASSERT_TRUE(rebuildTotals(c.rebuildPaths()).done);
    EXPECT_EQ(c.totals(), kept);
    std::uint32_t now = liveRows(c.HMOV[2]);
    EXPECT_GE(now, lines);
    lines = now;
  }
  EXPECT_EQ(midLine, 3);
  EXPECT_GT(lines, 0u);
}

namespace {

// Lines of type 01 (which has a voucher-type row) and 00 (opening balances, which has none),
// each in a document of its own and with a third party of its own, so that its header and
// totals rows are created under the write set's locks. Opening balances go to other accounts:
// the two kinds share no record.
Posting mixedPosting(int i, int id) {
  const bool opening = (i + id) % 5 == 0;
  const std::string party = std::to_string(10000 + id * 1000 + i);
  VoucherDocument doc{opening ? "00" : "01", "FFRA.", id * 100000 + i, "", 1 + i % 28};
  if (opening) return {doc, {"22100501", "AA", party, "", "M", Money::fromUnits(1), true}};
  return {doc, {"11050501", "AA", party, "0102", "M", Money::fromUnits(1), true}};
}

}  // namespace

TEST(SharedPosting, StationsPostingOpeningBalancesNeverWaitOnEachOtherInACycle) {
  for (int stations : {2, 8}) {
    SCOPED_TRACE(stations);
    constexpr int kLinesEach = 100;
    Company c;
    qortest::standardChart(c);
    c.account("2210", "CU");
    c.account("221005", "SU", 'N', 'S');
    c.account("22100501", "AA");
    for (int s = 1; s <= stations; ++s)
      for (int i = 0; i < kLinesEach; ++i) c.party(std::to_string(10000 + s * 1000 + i), "T");
    int rates[2];
    ASSERT_EQ(pipe(rates), 0);
    std::vector<pid_t> pids;
    for (int s = 1; s <= stations; ++s) {
      pid_t pid = fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) station(c, s, kLinesEach, mixedPosting, rates[1]);
      pids.push_back(pid);
    }
    for (pid_t pid : pids) EXPECT_EQ(waitFor(pid), 0);
    double total = 0, worst = 0, r[2];
    for (int s = 0; s < stations; ++s)
      if (read(rates[0], r, sizeof r) == sizeof r) total += r[0], worst = std::max(worst, r[1]);
    close(rates[0]);
    close(rates[1]);
    printf("%d stations: %.0f lines/s together, the slowest line %.3f s\n", stations, total, worst);
    EXPECT_EQ(liveRows(c.HMOV[2]), static_cast<std::uint32_t>(stations * kLinesEach));
    auto kept = c.totals();
    ASSERT_TRUE(rebuildTotals(c.rebuildPaths()).done);
    EXPECT_EQ(c.totals(), kept);
  }
}
