#include "core/table_upgrade.h"

#include <system_error>

#include "xbase/fileio.h"

namespace qor::core {

namespace fs = std::filesystem;

namespace {

// The copy lies beside the original under a name no table of the system has.
fs::path copyPath(const fs::path& dbf) {
  return dbf.parent_path() / (dbf.stem().string() + "_UPG.DBF");
}

void removeCopy(const fs::path& copy) {
  std::error_code ec;
  for (const char* ext : {".DBF", ".CDX", ".FPT"}) {
    fs::path p = copy;
    fs::remove(p.replace_extension(ext), ec);
  }
}

}  // namespace

UpgradeStatus addFields(const fs::path& dbf, const xbase::Structure& fields,
                        const std::function<void(xbase::Table&, xbase::Table&)>& fill) {
  const fs::path copy = copyPath(dbf);
  try {
    xbase::OpenOptions exclusive;
    exclusive.mode = xbase::OpenMode::Exclusive;
    xbase::Table::OpenResult opened = xbase::Table::open(dbf, exclusive);
    if (opened.status == xbase::OpenStatus::Held) return UpgradeStatus::Held;
    if (!opened.table) return UpgradeStatus::Failed;
    xbase::Table& original = *opened.table;

    xbase::Structure structure = original.structure();
    for (const xbase::FieldDef& f : fields)
      if (!original.hasField(f.name)) structure.push_back(f);
    if (structure.size() == original.structure().size()) {
      // Another station upgraded it first: what was to go into the copy goes in here.
      if (fill) fill(original, original);
      original.commit(true);
      return UpgradeStatus::Done;
    }
    std::vector<xbase::TagDef> tags;
    for (const xbase::TagInfo& t : original.tags()) tags.push_back(t.def);

    removeCopy(copy);  // what an upgrade that died left
    xbase::Table::create(copy, structure, tags);
    {
      auto target = xbase::Table::openOrThrow(copy, exclusive);
      original.setShowDeleted(true);
      original.clearFilter();
      original.setOrder(0);
      target->appendFrom(original);
      for (std::uint32_t r = 1; r <= original.recordCount(); ++r) {
        if (original.go(r) && original.isDeleted() && target->go(r)) target->deleteRecord();
      }
      if (target->recordCount() != original.recordCount()) {
        target.reset();
        removeCopy(copy);
        return UpgradeStatus::Failed;
      }
      if (fill) fill(original, *target);
      target->commit(true);
    }
    // The index first: until the table itself is replaced, the new index describes the same
    // rows at the same record numbers.
    const fs::path copyIndex = xbase::io::companion(copy, ".CDX");
    if (fs::exists(copyIndex)) fs::rename(copyIndex, xbase::io::companion(dbf, ".CDX"));
    const fs::path copyMemo = xbase::io::companion(copy, ".FPT");
    if (fs::exists(copyMemo)) fs::rename(copyMemo, xbase::io::companion(dbf, ".FPT"));
    fs::rename(copy, dbf);
    return UpgradeStatus::Done;
  } catch (const xbase::Error&) {
  } catch (const fs::filesystem_error&) {
  }
  removeCopy(copy);
  return UpgradeStatus::Failed;
}

}  // namespace qor::core
