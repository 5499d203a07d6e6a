// Writes valid tables (with tags and memos) as seed inputs for fuzz_tables.
#include <filesystem>
#include <fstream>
#include <sstream>

#include "fuzz_input.h"
#include "xbase/table.h"

namespace fs = std::filesystem;

static std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  fs::path out = argv[1];
  fs::create_directories(out);
  fs::path work = fs::temp_directory_path() / "qorfuzz-seed";
  fs::remove_all(work);
  fs::create_directories(work);
  using namespace xbase;
  const int sizes[] = {1, 5, 300};
  for (int n : sizes) {
    fs::path t = work / ("S" + std::to_string(n));
    Table::create(t,
                  {{"CODE", 'C', 10, 0},
                   {"AMOUNT", 'N', 12, 2},
                   {"DAY", 'D', 8, 0},
                   {"OK", 'L', 1, 0},
                   {"NOTE", 'M', 10, 0}},
                  {{"CODE", "CODE", "", false, false},
                   {"AMOUNT", "AMOUNT", "AMOUNT > 0", false, false},
                   {"MIX", "LEFT(CODE,3)+DTOS(DAY)", "", false, true}});
    {
      auto tb = Table::openOrThrow(t, {OpenMode::Exclusive});
      for (int i = 0; i < n; ++i) {
        tb->append();
        tb->putString("CODE", "C" + std::to_string(i * 37 % 1000));
        tb->putMoney("AMOUNT", Money::fromCents(i * 1001 - 500));
        tb->putDate("DAY", Date::fromYmd(2007, 1, 1)->addDays(i));
        tb->putBool("OK", i % 2);
        if (i % 3 == 0) tb->putMemo("NOTE", std::string(static_cast<std::size_t>(i % 200), 'm'));
        if (i % 7 == 3) tb->deleteRecord();
      }
    }
    std::string dbf = slurp(fs::path(t).replace_extension(".DBF"));
    std::string cdx = slurp(fs::path(t).replace_extension(".CDX"));
    std::string fpt = slurp(fs::path(t).replace_extension(".FPT"));
    std::ofstream(out / ("seed" + std::to_string(n)), std::ios::binary)
        << qorfuzz::join({dbf, cdx, fpt});
  }
  fs::remove_all(work);
  return 0;
}
