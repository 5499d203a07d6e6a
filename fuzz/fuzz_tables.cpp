// Opening and reading a table from arbitrary DBF, CDX and FPT bytes: an error is fine, a crash,
// a hang or a sanitizer report is not.
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "fuzz_input.h"
#include "xbase/cdx.h"
#include "xbase/table.h"

namespace {

namespace fs = std::filesystem;

const fs::path& dir() {
  static fs::path d = [] {
    fs::path p = fs::temp_directory_path() / ("qorfuzz-" + std::to_string(::getpid()));
    fs::create_directories(p);
    return p;
  }();
  return d;
}

void put(const fs::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

template <class F>
void guarded(F f) {
  try {
    f();
  } catch (const xbase::Error&) {
  }
}

void readRow(xbase::Table& t) {
  for (const auto& f : t.structure()) {
    guarded([&] { t.getString(f.name); });
    switch (f.type) {
      case 'N':
        guarded([&] { t.getMoney(f.name); });
        guarded([&] { t.getDouble(f.name); });
        break;
      case 'D':
        guarded([&] { t.getDate(f.name); });
        break;
      case 'L':
        guarded([&] { t.getBool(f.name); });
        break;
      case 'M':
        guarded([&] { t.getMemo(f.name); });
        break;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto parts = qorfuzz::split(data, size);
  put(dir() / "T.DBF", parts[0]);
  put(dir() / "T.CDX", parts[1]);
  put(dir() / "T.FPT", parts[2]);
  guarded([&] {
    auto cdx = xbase::CdxFile::open(dir() / "T.CDX", true);
    for (int i = 0; i < static_cast<int>(cdx->tags().size()); ++i) {
      auto c = cdx->cursor(i);
      int n = 0;
      for (bool ok = c.first(); ok && n < 5000; ok = c.next()) ++n;
      c.seek("A");
      c.last();
      c.prev();
      const auto e = c.estimate();
      c.goEstimate(e.position / 2 + 1, e.count + 1);
      cdx->keyCount(i);
    }
  });
  guarded([&] {
    auto r = xbase::Table::open(dir() / "T.DBF", {xbase::OpenMode::Exclusive, true, true});
    if (!r.table) return;
    xbase::Table& t = *r.table;
    std::uint32_t limit = std::min<std::uint32_t>(t.recordCount(), 400) + 5;
    for (int order = 0; order <= t.tagCount(); ++order) {
      guarded([&] {
        t.setOrder(order);
        std::uint32_t n = 0;
        for (t.goTop(); !t.eof() && n < limit; t.skip(), ++n) readRow(t);
        t.goBottom();
        t.skip(-1);
        if (order > 0) {
          t.seek("A", xbase::SeekMode::Soft);
          t.seek("", xbase::SeekMode::Prefix);
          const auto e = t.estimatePosition();
          t.goEstimatedPosition(e.position / 2 + 1, e.count + 1);
          t.countPositions(std::chrono::microseconds(0));
          t.keyCount();
          t.keyPosition();
        }
      });
    }
    t.setShowDeleted(true);
    t.setOrder(0);
    for (std::uint32_t i = 1; i <= limit; ++i)
      if (t.go(i)) readRow(t);
  });
  return 0;
}
