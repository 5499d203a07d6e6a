// The voucher window opening a document of 1,000 lines: the window built, the document recalled
// into the work table and the window painted once, beside a plain read of the same rows from
// the movement table by the same index. The goal is one screen refresh (1/60 s) plus that read.
#include <QApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "bench_company.h"
#include "capture/voucher.h"
#include "capture/voucher_window.h"
#include "ui/messages.h"

using namespace benchcompany;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kLines = 1000;
constexpr int kRuns = 7;
std::vector<double> phases[3];  // window built, document recalled, window painted

double ms(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Posts the document's lines as the window would, one posting each.
void postDocument(Root& root) {
  OpenedCapture o = openCaptureTables(root.session.Pub, root.session.Pub.HCP1, false);
  PostingTables t = o.tables->tables();
  DocumentTotals totals;
  for (int i = 0; i < kLines; ++i) {
    VoucherLine l{"1105050201", "AB",    nitOf(i % kParties),
                  "0102",       "LINEA", xbase::Money::fromCents(100 + i),
                  i % 2 == 0};
    PostResult r =
        GRABA(root.session, t, VoucherDocument{"01", "FFRA.", 1, "", 5}, l, std::nullopt, totals);
    if (r.status != PostStatus::Posted) throw std::runtime_error("posting");
  }
}

// The rows of the document read by the HOC3 index, every field the window shows.
double plainRead(Root& root, const std::string& key) {
  const Clock::time_point start = Clock::now();
  xbase::OpenOptions o;
  o.readOnly = true;
  auto HO = Table::openOrThrow(root.file(root.session.Pub.HMOV), o);
  HO->setOrder("HOOC3");
  std::vector<PostedLine> lines;
  if (HO->seek(key.substr(0, 10)))
    for (; !HO->eof() && HO->getString("HOC3") == key.substr(0, 10); HO->skip())
      if (HO->getString("HOC31") == key.substr(10, 2)) lines.push_back(readPosted(*HO));
  if (lines.size() != kLines) throw std::runtime_error("plain read");
  return ms(Clock::now() - start);
}

double windowRecall(Root& root) {
  const Clock::time_point start = Clock::now();
  OpenedCapture o = openCaptureTables(root.session.Pub, root.session.Pub.HCP1, false);
  std::optional<WorkTable> work = takeWorkTable(root.session.Pub);
  o.tables->HTEM = std::move(work->table);
  qor::ui::ScriptedMessages msgs;
  CatalogueHooks hooks;
  VoucherWindow w(root.session, *o.tables, Mode::Vouchers, {"A", "A", "A"}, hooks, msgs, nullptr);
  const Clock::time_point built = Clock::now();
  w.voucher().chooseType("01");
  w.findChild<qor::ui::Field*>("103")->setInteger(1);
  w.PASDOC();
  const Clock::time_point recalled = Clock::now();
  w.show();
  w.grab();  // one paint of the whole window, the lines browse included
  phases[0].push_back(ms(built - start));
  phases[1].push_back(ms(recalled - built));
  phases[2].push_back(
      ms(Clock::now() - recalled));  // one paint of the whole window, the lines browse included
  const double took = ms(Clock::now() - start);
  if (w.voucher().lines().size() != kLines) throw std::runtime_error("recall");
  return took;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM",
          qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
  QApplication app(argc, argv);
  Root root;
  postDocument(root);
  const std::string key = VoucherDocument{"01", "FFRA.", 1, "", 5}.key();
  std::vector<double> window, plain;
  for (int i = 0; i < kRuns; ++i) {
    plain.push_back(plainRead(root, key));
    window.push_back(windowRecall(root));
  }
  const double refresh = 1000.0 / 60;
  const double w = median(window), p = median(plain);
  std::printf("window open + recall + paint of %d lines %8.2f ms\n", kLines, w);
  std::printf("  of which built %.2f, recalled %.2f, painted %.2f ms\n", median(phases[0]),
              median(phases[1]), median(phases[2]));
  std::printf("plain read of the same rows            %8.2f ms\n", p);
  std::printf("one screen refresh + plain read        %8.2f ms  ratio %.2f\n", refresh + p,
              w / (refresh + p));
  return 0;
}
