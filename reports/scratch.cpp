#include "reports/scratch.h"

#include <cerrno>
#include <system_error>

namespace qor::reports {

namespace fs = std::filesystem;
using xbase::Table;

ScratchSet makeScratch(const fs::path& folder, const std::vector<ScratchLayout>& layouts) {
  auto dbf = [&](const ScratchLayout& s) { return folder / (std::string(s.name) + ".DBF"); };
  auto held = [](const ScratchLayout& s) { return ScratchSet{{}, std::string(s.name) + ".DBF"}; };

  // Every old table is held here before any is replaced, so a build that meets one in use
  // elsewhere changes nothing.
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

  ScratchSet out;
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

}  // namespace qor::reports
