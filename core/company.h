#pragma once
// Company creation: the checks of the create dialog and the creation of a company's folder,
// the tables of its first year with their tags and seeded rows, and its row in the companies
// table. The window shows the texts; nothing here shows a box.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "core/tinicia.h"
#include "core/tpublica.h"
#include "xbase/table.h"

namespace qor::core {

// Result of a field check: on failure, the alert text (titled Pub:MINFOR).
struct Check {
  bool ok = true;
  std::string message;
};

// Code as typed (already upper case by the field's picture): two characters of [0-9A-Z], not
// already in the companies table (sought in its code order whatever order the browse shows;
// the table's position and order are left as they were).
Check PASCOD(std::string_view code, xbase::Table& HEMP);
Check PASANO(int year);    // 1994 to 2093
Check PASPER(int period);  // 1 to 12
Check PASEMP(std::string_view name);

// The create dialog's values (Windows-1252 texts as typed).
struct NewCompany {
  std::string QORECODI;
  std::int64_t QORENITC = 0;
  std::string QOREDIGI, QOREEMPR, QORETELE, QORETFAX, QOREDIRE, QOREGERE, QOREDOMI;
  std::string password;  // as typed; stored as a hash, never in a readable form
  std::string QORESINO = "NO";
  std::string QOREACTI;
  std::string QOREPUCS = "PUC";
  std::string QOREIMPR = "NO";
  std::string QOREPERS = "Juridica";
  std::string QOREREGI = "Com\xFAn";
  int year = 0;      // first year, four digits
  int QORPERIO = 0;  // starting period 1 to 12
};

// Step of the progress meter: step 1 to 19 of `total` (21), with the step's text.
using CreationProgress = std::function<void(int step, int total, const std::string& text)>;

struct CreationResult {
  bool ok = false;
  std::string title;    // of the box that shows the message
  std::string message;  // on success the last step's text
};

// Creates the company: checks again everything the dialog checked, refuses when the code
// exists or any of the company's files is already on disk, creates the folder (when missing)
// and the 58 tables, and appends the company row last, under a lock of the companies table
// with the code checked once more. Any failure removes what this call created. Pub:CodUsu
// stamps the rows; no other member of Pub changes.
CreationResult CREARCHI(const TPUBLICA& Pub, const TINICIA& Bas, const NewCompany& company,
                        const CreationProgress& progress = {});

}  // namespace qor::core
