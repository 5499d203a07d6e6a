#pragma once
// The tables shipped with the program (the system never creates them at run time): their
// layouts and tags, and the laying out of a new data root by the installer.
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/tpublica.h"
#include "xbase/date.h"
#include "xbase/table.h"

namespace qor::core {

struct ShippedTable {
  std::string name;  // "QORUSUA"
  std::string path;  // program path from Pub (without extension)
  xbase::Structure fields;
  std::vector<xbase::TagDef> tags;
};

// The system tables, the chart template, the configuration table and the eight capture work
// tables, with the paths of `Pub` (after Rutas).
std::vector<ShippedTable> shippedTables(const TPUBLICA& Pub);

struct InstallOptions {
  std::filesystem::path dataDir;  // the CSV sources (data/ of the project)
  std::string adminAlias = "ADMIN";
  std::optional<std::string> adminPassword;  // none: a random one is made
  bool demo = false;                         // also company "01" for the current year
  xbase::Date today = xbase::Date::today();
};

struct InstallResult {
  bool ok = false;
  std::string message;  // UTF-8, for the terminal
  std::string adminAlias;
  std::string adminPassword;  // the password set up (shown once)
  bool passwordGenerated = false;
};

// Lays out a data root under the drive root: the QORDENAn folder with SYS\DBF, SYS\PUC,
// TEMPORAL, TEMPORAL\ARC and REPORTES, every shipped table with its tags and rows, and with
// `demo` company "01". Never touches an existing QORDENAn folder; on failure nothing is left.
InstallResult installDataRoot(const InstallOptions& options,
                              const std::function<void(const std::string&)>& log = {});

// The CSV sources: setting QORDENAN_DATA, else the project's data/ folder.
std::filesystem::path defaultDataDir();

// The open-code mark of the chart template: "S" on accounts the official chart gives no
// sub-account, and on the sub-accounts numbered 95 (the chart's "others" of each account).
std::string openCodeMark(const std::string& code, const std::set<std::string>& allCodes);

}  // namespace qor::core
