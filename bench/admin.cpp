// The index step of the index rebuild on one movement table of a million lines (QOR_BENCH_ROWS
// for another size), beside the engine's reindex of the same tags, and the rewrite of the table
// to the current movement structure. Prints the times and their ratio.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "admin/index_rebuild.h"
#include "bench_company.h"
#include "core/company_files.h"
#include "core/tinicia.h"

namespace {

double seconds(const std::function<void()>& f) {
  const auto start = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main() {
  const char* env = std::getenv("QOR_BENCH_ROWS");
  const std::uint32_t rows = env ? static_cast<std::uint32_t>(std::atoi(env)) : 1000000;
  benchcompany::TempFolder tmp;
  qor::core::TINICIA Bas;
  Bas.Structuras();
  qor::core::TPUBLICA Pub;
  qor::admin::IndexStep step;
  step.dbf = tmp.dir / "HO012601.DBF";
  for (const qor::core::CompanyTable& t : qor::core::companyTables(Pub, Bas, "01", "26"))
    if (t.structure == "HO") step.tags = t.tags;

  xbase::Table::create(step.dbf, Bas.HO, step.tags);
  {
    xbase::OpenOptions o;
    o.mode = xbase::OpenMode::Exclusive;
    auto t = xbase::Table::openOrThrow(step.dbf, o);
    t->deleteIndex();  // rows first, tags after, as a real year would be rebuilt
    for (std::uint32_t i = 0; i < rows; ++i) {
      t->append();
      t->putString("HOCODIGO", std::to_string(11050500 + (i * 7919u) % 4000));
      t->putString("HOCOMPR", "01" + std::to_string(10 + i % 3));
      t->putString("HOC3", std::to_string(i % 5000));
      t->putString("HOC31", "01");
      t->putMoney("HODEBIT", xbase::Money::fromCents(i % 100000));
    }
    t->createTags(step.tags);
  }
  const double reindex = seconds([&] {
    xbase::OpenOptions o;
    o.mode = xbase::OpenMode::Exclusive;
    xbase::Table::openOrThrow(step.dbf, o)->reindex();
  });
  const double rebuild = seconds([&] { qor::admin::rebuildIndex(step); });
  const double rewrite = seconds([&] { qor::admin::rewriteMovement(step.dbf, Bas.HO); });
  std::printf("movement table of %u lines, five tags\n", rows);
  std::printf("engine reindex          %8.3f s\n", reindex);
  std::printf("index rebuild step      %8.3f s   ratio %.2f\n", rebuild, rebuild / reindex);
  std::printf("rewrite to current form %8.3f s   ratio %.2f\n", rewrite, rewrite / reindex);
  return 0;
}
