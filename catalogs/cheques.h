#pragma once
// Cheque print layouts per bank (HCHE, keyed by the bank's NIT): the catalogue's table, columns
// and delete on the pattern, the bank's name from the third parties, the NIT check of the create
// dialog and its Accept. Boxes go through ui::Messages.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "catalogs/catalog.h"
#include "core/tpublica.h"
#include "ui/messages.h"
#include "xbase/table.h"

namespace qor::catalogs {

// The fourteen positions in the table's order (row and column of the day, the month, the year,
// the amount, the payee and the two lines of the amount in words) and their dialog ids.
inline constexpr std::array<const char*, 14> kLayoutFields = {
    "HGHDIAF", "HGHDIAC", "HGHMESF", "HGHMESC", "HGHANOF", "HGHANOC", "HGHVALF",
    "HGHVALC", "HGHORDF", "HGHORDC", "HGHSUF1", "HGHSUC1", "HGHSUF2", "HGHSUC2"};
inline constexpr std::array<int, 14> kLayoutIds = {113, 116, 117, 119, 120, 122, 123,
                                                   125, 126, 128, 129, 131, 132, 134};

// The buffers of the edit dialog OBBANC02; the NIT is Pub:Tercero.
struct ChequeLayout {
  bool draft = true;  // "Draft" (D) or "Condensed" (C)
  std::array<std::int64_t, 14> positions{};
};

// The table, its browse columns, the save modes and the delete (counter HGREGIS, no reserved
// layouts).
const Catalog& chequeLayouts();

// The NIT as the tables key it: a right-aligned 15-character number text.
std::string nitKey(std::int64_t nit);
// HTNOMBRE of the third party with that NIT (order 1); nothing when there is none.
std::optional<std::string> bankName(xbase::Table& HTER, std::int64_t nit);

// VERBANC, on leaving the NIT field of the create dialog: false, after the existing-code box
// with the NIT and the bank's name, when the NIT has a layout. Otherwise `name` takes the third
// party's name, or blank.
bool checkBank(xbase::Table& HCHE, xbase::Table& HTER, std::int64_t nit, std::string& name,
               ui::Messages& msgs);

// The current row into the dialog's buffers (Pub:Tercero takes its NIT).
ChequeLayout loadLayout(const xbase::Table& HCHE, core::TPUBLICA& Pub);

// GRABAN: Pub:GRABAR := "CreBan" or "ModBan"; the NIT must be a third party's (`name` takes its
// name, or blank); a create refuses a NIT that has a layout, and appends and writes the new row
// as one step under the table's lock; a modify writes the row `recno` under its lock. Every
// write stamps the row (SELLAREG).
Outcome acceptLayout(xbase::Table& HCHE, xbase::Table& HTER, core::TPUBLICA& Pub, Mode mode,
                     const ChequeLayout& layout, std::uint32_t recno, std::string& name,
                     ui::Messages& msgs);

}  // namespace qor::catalogs
