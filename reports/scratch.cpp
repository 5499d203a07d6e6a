#include "reports/scratch.h"

#include <cerrno>
#include <system_error>

#include "platform/xtext.h"

namespace qor::reports {

namespace fs = std::filesystem;
using xbase::Table;

ScratchOpen createScratchTables(const fs::path& folder, const std::vector<ScratchLayout>& layouts) {
  auto dbf = [&](const ScratchLayout& s) { return folder / (s.name + ".DBF"); };
  auto held = [](const ScratchLayout& s) { return ScratchOpen{{}, s.name + ".DBF"}; };

  std::vector<std::unique_ptr<Table>> old;
  std::error_code ec;
  for (const ScratchLayout& s : layouts) {
    if (!fs::exists(dbf(s), ec)) continue;
    try {
      Table::OpenResult r = Table::open(dbf(s), {xbase::OpenMode::Exclusive, false, false});
      if (r.status == xbase::OpenStatus::Held) return held(s);
      old.push_back(std::move(r.table));
    } catch (const xbase::Error&) {
      // A scratch table that cannot be read is replaced like any other.
    }
  }
  for (const ScratchLayout& s : layouts) {
    fs::remove(dbf(s), ec);
    fs::path cdx = dbf(s);
    fs::remove(cdx.replace_extension(".CDX"), ec);
  }
  old.clear();

  ScratchOpen out;
  for (const ScratchLayout& s : layouts) {
    try {
      Table::create(dbf(s), s.fields, s.tags);
    } catch (const xbase::Error& e) {
      if (e.info().osCode != EEXIST) throw;
      return held(s);  // another station made it in between
    }
    Table::OpenResult r = Table::open(dbf(s), {xbase::OpenMode::Exclusive, false, true});
    if (r.status != xbase::OpenStatus::Ok) return held(s);
    out.tables.push_back(std::move(r.table));
  }
  return out;
}

void putText(Table& t, std::string_view field, std::string_view text) {
  const int i = t.fieldIndex(field);
  t.putString(field, platform::PadR(text, t.structure()[static_cast<size_t>(i)].length));
}

}  // namespace qor::reports
