#pragma once
// The permission rows of a user (QORUSUB, key DMMENU = user code + permission code of a menu
// entry in seven characters, six "A"/"N" flags): the fixed list of menu entries with the code
// each is stored under, the addition of a row for a chosen entry (AGREUSUA) and the write of a
// row's six flags (GRABNIVE).
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "catalogs/catalog.h"
#include "core/tpublica.h"
#include "ui/messages.h"
#include "xbase/table.h"

namespace qor::admin {

struct MenuEntry {
  std::string text;  // Windows-1252, indented two blanks per level, padded to 47
  std::string code;  // the permission code the entry is stored under
};

// The 96 entries in the order of the menu tree.
const std::vector<MenuEntry>& menuEntries();

// The six flag fields in the order of the rights dialog's boxes.
inline constexpr std::array<const char*, 6> kFlagFields = {"DMAU01",  "DM1CREA", "DM1MODI",
                                                           "DM1BORR", "DM1IMPR", "DM1CAMB"};
using Flags = std::array<bool, 6>;

// Only the user's rows of the permission table show, from the first one.
void showRowsOf(xbase::Table& HUSB, std::string_view userCode);

// AGREUSUA: the row of `userCode` for entry `index` of the list: entry refused, every action
// allowed. A key the user has already (two entries may share a code) gives "!ATENCIÓN, Ya
// existe" and adds nothing; the key is sought again under a lock of the table at the append.
catalogs::Outcome AGREUSUA(xbase::Table& HUSB, const core::TPUBLICA& Pub, std::string_view userCode,
                           std::size_t index, ui::Messages& msgs);

// The flags of the current row ("A" grants).
Flags flagsOf(const xbase::Table& HUSB);
// GRABNIVE: "A" for every granted flag and "N" for the others, on row `recno` under its lock.
catalogs::Outcome GRABNIVE(xbase::Table& HUSB, std::uint32_t recno, const Flags& flags,
                           const core::TPUBLICA& Pub, ui::Messages& msgs);

}  // namespace qor::admin
