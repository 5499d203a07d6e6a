#pragma once
// The scratch tables of a report in the current folder, made anew and held exclusively while
// the report is built and printed.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "xbase/table.h"

namespace qor::reports {

struct ScratchLayout {
  const char* name;  // file name without extension, e.g. "REPORTE"
  xbase::Structure fields;
  std::vector<xbase::TagDef> tags;
};

struct ScratchSet {
  std::vector<std::unique_ptr<xbase::Table>> tables;  // in the order of the layouts
  std::string heldName;  // "REPORTE.DBF" when another station holds it; then no tables
};

// Creates every table of `layouts` anew in `folder` and opens it exclusively. When another
// station holds any of them nothing is changed and its name is returned.
ScratchSet makeScratch(const std::filesystem::path& folder,
                       const std::vector<ScratchLayout>& layouts);

}  // namespace qor::reports
