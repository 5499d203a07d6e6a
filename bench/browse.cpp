// The browse over a cities-like table (code C10 unique and shuffled, name C60, counter N10; a
// tag on each of code and name; one row in a hundred deleted) at 1,000 rows and at a large
// size: opening the browse, a search keystroke, a page down, changing the order, setting and
// clearing a filter, and the refresh after another station's write. Prints each step's time and
// the bytes the engine read, and the ratio of the large size to the small one; then what the
// count of a large table costs while the browse stands idle (one pass, in slices).
//
// QOR_BENCH_ROWS sets the large size (default 1,000,000).
#include <unistd.h>

#include <QApplication>
#include <QKeyEvent>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "ui/browse.h"
#include "xbase/fileio.h"
#include "xbase/table.h"

namespace {
namespace fs = std::filesystem;

std::string code(std::int64_t id) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%010lld", static_cast<long long>(id));
  return buf;
}

fs::path build(const fs::path& dir, int n, const char* name) {
  const fs::path dbf = dir / (std::string(name) + ".DBF");
  xbase::Table::create(
      dbf, {{"QORCIUCOD", 'C', 10, 0}, {"QORCIUNOM", 'C', 60, 0}, {"QORCIUREG", 'N', 10, 0}});
  std::vector<std::int64_t> ids(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) ids[static_cast<std::size_t>(i)] = std::int64_t(i) * 7 + 3;
  std::shuffle(ids.begin(), ids.end(), std::mt19937_64(42));
  xbase::OpenOptions ex;
  ex.mode = xbase::OpenMode::Exclusive;
  {
    auto t = xbase::Table::openOrThrow(dbf, ex);
    for (int i = 0; i < n; ++i) {
      t->append();
      const std::int64_t id = ids[static_cast<std::size_t>(i)];
      t->putString("QORCIUCOD", code(id));
      t->putString("QORCIUNOM", "CIUDAD " + std::to_string(id % 100003) + " DE PRUEBA");
      t->putInt("QORCIUREG", i + 1);
      if (i % 100 == 50) t->deleteRecord();
    }
    t->createTags(
        {{"CODIGO", "QORCIUCOD", "", false, false}, {"NOMBRE", "QORCIUNOM", "", false, false}});
  }
  return dbf;
}

struct Step {
  double ms = 0;
  double mb = 0;
};

// Runs `body` `reps` times; the mean time and bytes read of one run.
template <class F>
Step measure(int reps, F body) {
  double ms = 0, bytes = 0;
  for (int i = 0; i < reps; ++i) {
    const auto b0 = xbase::io::bytesRead.load();
    const auto t0 = std::chrono::steady_clock::now();
    body(i);
    QApplication::processEvents();
    ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    bytes += double(xbase::io::bytesRead.load() - b0);
  }
  return {ms / reps, bytes / reps / 1e6};
}

constexpr const char* kSteps[] = {"open",      "search keystroke",
                                  "page down", "change order",
                                  "filter",    "refresh after another station"};

std::vector<Step> run(const fs::path& dbf) {
  std::vector<Step> r;
  auto table = xbase::Table::openOrThrow(dbf);
  table->setOrder(1);
  table->goTop();
  std::vector<qor::ui::Column> cols{
      {"Código", 90, [](const xbase::Table& t) { return t.getString("QORCIUCOD"); }},
      {"Nombre", 300, [](const xbase::Table& t) { return t.getString("QORCIUNOM"); }}};
  std::unique_ptr<qor::ui::Browse> browse;
  r.push_back(measure(3, [&](int) {
    browse = std::make_unique<qor::ui::Browse>(*table, cols);
    browse->resize(500, 400);
    browse->show();
  }));
  // The code typed a digit at a time, each keystroke a seek and a refresh.
  const std::string typed = code(7 * 437 + 3);
  r.push_back(measure(int(typed.size()), [&](int i) {
    table->seek(typed.substr(0, std::size_t(i) + 1), xbase::SeekMode::Prefix);
    browse->refresh();
    browse->repaint();
  }));
  r.push_back(measure(10, [&](int) {
    QKeyEvent key(QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier);
    QApplication::sendEvent(browse.get(), &key);
    browse->repaint();
  }));
  r.push_back(measure(4, [&](int i) {
    table->setOrder(i % 2 == 0 ? 2 : 1);
    browse->refresh();
    browse->repaint();
  }));
  // A filter set and taken off again, each with its refresh.
  r.push_back(measure(2, [&](int i) {
    if (i == 0)
      table->setFilter([](const xbase::Table& t) { return t.getString("QORCIUNOM")[7] == '1'; });
    else
      table->clearFilter();
    browse->refresh();
    browse->repaint();
  }));
  // Another station's table object changes a row; the browse notices it at its next paint.
  auto other = xbase::Table::openOrThrow(dbf);
  Step sum;
  const int reps = 5;
  for (int i = 0; i < reps; ++i) {
    other->go(std::uint32_t(10 + i));
    other->lockRecord();
    other->putString("QORCIUNOM", "CAMBIADA " + std::to_string(i));
    other->unlockAll();
    ::usleep(20000);  // a file time another station can tell apart
    Step s = measure(1, [&](int) {
      browse->viewport()->update();
      QApplication::processEvents();
      browse->repaint();
    });
    sum.ms += s.ms / reps;
    sum.mb += s.mb / reps;
  }
  r.push_back(sum);
  // Left idle, the browse counts the rows in slices; the time until the count is there.
  Step idle = measure(1, [&](int) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!browse->browseModel()->exactCount() && std::chrono::steady_clock::now() < until) {
      QApplication::processEvents(QEventLoop::AllEvents, 5);
      ::usleep(1000);
    }
  });
  r.push_back(idle);
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const char* env = std::getenv("QOR_BENCH_ROWS");
  const int large = env ? std::max(1000, std::atoi(env)) : 1000000;
  const fs::path dir =
      fs::temp_directory_path() / ("qor-bench-browse-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const auto t0 = std::chrono::steady_clock::now();
  const fs::path small = build(dir, 1000, "SMALL"), big = build(dir, large, "LARGE");
  std::printf("tables built in %.1f s (%.1f MB)\n",
              std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(),
              double(fs::file_size(big)) / 1e6);
  const auto a = run(small);
  const auto b = run(big);
  std::printf("%-31s %12s %10s %12s %10s %8s\n", "step", "1000 ms", "MB read",
              (std::to_string(large) + " ms").c_str(), "MB read", "ratio");
  for (std::size_t i = 0; i + 1 < a.size(); ++i)
    std::printf("%-31s %12.3f %10.3f %12.3f %10.3f %8.1f\n", kSteps[i], a[i].ms, a[i].mb, b[i].ms,
                b[i].mb, b[i].ms / std::max(a[i].ms, 1e-6));
  std::printf(
      "count while idle (after the steps) %10.3f %10.3f %12.3f %10.3f  (waits for a pause)\n",
      a.back().ms, a.back().mb, b.back().ms, b.back().mb);
  fs::remove_all(dir);
  return 0;
}
