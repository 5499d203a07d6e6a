#pragma once
// What the month panels show and what their viewers list, apart from the windows: the period
// texts, the movement table of a period, the lines of a period that belong to a row (as C++
// predicates over the movement row's fields), their totals, the cost-centre roll-forward and
// the line counts of a third party.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>

#include "core/tinicia.h"
#include "core/tpublica.h"
#include "xbase/money.h"
#include "xbase/table.h"

namespace qor::catalogs {

// "Enero" ... "Diciembre", "Cierre" for period 13 (Windows-1252).
std::string monthWord(int period);
// Pub:CMes of a period button: the two digits, followed by the month's name for the balance
// panels ("03Marzo", "13Cierre").
std::string periodText(int period, bool withName);
// The period of a Pub:CMes text (its first two characters); 0 when they name none.
int periodOf(const std::string& CMes);
// Program path of the company's movement table of a period (the working company and year).
std::string movementPath(const core::TPUBLICA& Pub, int period);

// Lines of a movement table (structure HO) that a viewer lists.
using LineFilter = std::function<bool(const xbase::Table& HMOC)>;
// Accounts: HOCODIGO begins with the code without outer blanks (every level under it).
LineFilter linesUnderCode(const std::string& code);
// Third parties: characters 11 to 25 of HOCODIGO equal the NIT, right aligned in 15.
LineFilter linesOfNit(const std::string& nit);
// Voucher types: the first two characters of HOCOMPR equal the code.
LineFilter linesOfVoucherType(const std::string& code);

// The catalogue tables a cost-centre row's lines are worked out against: handles of their own,
// read only, so the caller's browse keeps its place.
struct CentreLookup {
  std::unique_ptr<xbase::Table> HMAE, HCTO, HTER, HCPD;
};
// Opened from the working company's paths; empty (with `failedPath` set) when one cannot be.
CentreLookup openCentreLookup(const core::TPUBLICA& Pub, std::string& failedPath);
// Cost centres: the lines posting counted on the row of this code and class (HSCODIGO and
// HSCLASES as stored), by the rule of the rows a line reaches (core/line_rows.h).
LineFilter linesOfCentreRow(const std::string& code, const std::string& cls, CentreLookup& lookup);

// The lines of a period that pass a filter: their record numbers and totals.
struct MonthLines {
  std::unordered_set<std::uint32_t> recnos;
  xbase::Money debits, credits;
  bool contains(std::uint32_t recno) const { return recnos.count(recno) != 0; }
};
// Reads every line of the table once (its order, filter and position are put back).
MonthLines collectLines(xbase::Table& HMOC, const LineFilter& which);

// The code column of the viewers: by the line's class "TS" characters 1-6, "TA" 1-6 "-" 7-8,
// "TB" 1-6 "-" 7-10; empty for any other class.
std::string viewerAccount(const xbase::Table& HMOC);

// SDOANUCTO: the 52 period values of Bas from a cost-centre row, its start and final balances
// as absolute values.
void SDOANUCTO(core::TINICIA& Bas, const xbase::Table& HCTO);

// The line counts HTNUM01 ... HTNUM13 of a third party's row, and their sum last.
std::array<std::int64_t, 14> lineCounts(const xbase::Table& HTER);

}  // namespace qor::catalogs
