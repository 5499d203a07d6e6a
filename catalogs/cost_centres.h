#pragma once
// The cost-centre catalogue's decisions (table HCTO, structure HS): the code column and level
// label of a row, the Accept of the create dialogs (GRACOS), the rename (GRABAMODC), the delete
// of a code with everything under it (BORCOS, SUMARC) and the clean-up of the cross rows of
// third parties (BASURAC). Boxes go through ui::Messages.
#include <optional>
#include <string>
#include <vector>

#include "core/tpublica.h"
#include "ui/messages.h"
#include "xbase/table.h"

namespace qor::catalogs {

// The code column of the window by the row's class.
std::string centreCodeText(const xbase::Table& HCTO);
// VERNIVC: the level label of the row; nothing for a row of no known class.
std::optional<std::string> VERNIVC(const xbase::Table& HCTO);
// The six classes of cross rows of third parties ("CATS" ... "CBTB").
bool isPartyRow(const xbase::Table& HCTO);
// Centre and sub-centre rows, shown in blue.
bool isCentreRow(const xbase::Table& HCTO);

// What an Accept left to the dialog.
enum class CentreField { None, Code, Name };
struct CentreResult {
  bool written = false;
  CentreField focus = CentreField::None;  // where the focus goes after a refusal
};

// GRACOS: validates the entries (Windows-1252) and appends a centre ("CA  ") or a sub-centre
// ("CB  "), as the code's length says. A sub-centre needs its centre, a centre row whose HSN is
// "S". The duplicate test is made again under a lock of the whole table when the row is appended.
CentreResult GRACOS(xbase::Table& HCTO, const core::TPUBLICA& Pub, const std::string& code,
                    const std::string& name, bool withSubCentres, ui::Messages& msgs);

// GRABAMODC: the new name of the row `recno`. False when the dialog stays open (empty name, or
// the row in use by another station).
bool GRABAMODC(xbase::Table& HCTO, const core::TPUBLICA& Pub, std::uint32_t recno,
               const std::string& name, ui::Messages& msgs);

// The rows a delete of the current row takes: every row whose code begins with its code, kept
// to its class family (CA or CB) unless it is a centre itself, whose sub-centres go with it.
std::vector<std::uint32_t> rowsUnder(xbase::Table& HCTO);
// SUMARC: true when any opening balance, debit or credit of those rows is not zero.
bool hasBalances(xbase::Table& HCTO, const std::vector<std::uint32_t>& rows);

enum class CentreDeletion { Cancelled, Refused, Busy, Deleted };
// BORCOS on the current row. The table's order, filter and position are put back (the window
// then goes to its first row).
CentreDeletion BORCOS(xbase::Table& HCTO, const core::TPUBLICA& Pub, ui::Messages& msgs);

// BASURAC (F7): after its notice, deletes the cross rows of third parties whose every total is
// zero. Returns the rows deleted; -1 when the table lock could not be had.
int BASURAC(xbase::Table& HCTO, const core::TPUBLICA& Pub, ui::Messages& msgs);

}  // namespace qor::catalogs
