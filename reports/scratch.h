#pragma once
// The scratch tables of a report: made anew in the current folder on every build and held
// exclusively while the report is built and printed.
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "xbase/table.h"

namespace qor::reports {

struct ScratchLayout {
  std::string name;  // without extension: "BALANCE", "OFICIAL", "REPORTE"
  xbase::Structure fields;
  std::vector<xbase::TagDef> tags;
};

struct ScratchOpen {
  std::vector<std::unique_ptr<xbase::Table>> tables;  // in the order of the layouts
  std::string heldName;  // "REPORTE.DBF" when that one is held by another station
  bool ok() const { return heldName.empty(); }
};

// Every old table of the layouts is held before any is replaced, so a build that meets one in
// use elsewhere changes nothing and names it.
ScratchOpen createScratchTables(const std::filesystem::path& folder,
                                const std::vector<ScratchLayout>& layouts);

// Writes a text into a character field, blank padded or cut to the field's width.
void putText(xbase::Table& t, std::string_view field, std::string_view text);

}  // namespace qor::reports
