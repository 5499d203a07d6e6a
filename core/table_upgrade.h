#pragma once
// Bringing a table from an older installation to the current structure: a complete copy with
// the missing fields, made under an exclusive open and put in place of the original only when
// whole, so a station that dies in the middle leaves the original as it was.
#include <filesystem>
#include <functional>

#include "xbase/table.h"

namespace qor::core {

enum class UpgradeStatus {
  Done,    // the table has the fields (already had them, or has them now)
  Held,    // another station has it open: nothing changed
  Failed,  // it cannot be read or written: nothing changed
};

// Adds those of `fields` that the table at `dbf` lacks, after its own fields, keeping every
// row at its record number (deleted rows included) and every tag. `fill` works on the complete
// copy, open exclusively, before it replaces the original (the original is open beside it,
// exclusively, for reading); on a table that has the fields already it works on that table,
// open exclusively, given as both.
UpgradeStatus addFields(
    const std::filesystem::path& dbf, const xbase::Structure& fields,
    const std::function<void(xbase::Table& original, xbase::Table& copy)>& fill = {});

}  // namespace qor::core
