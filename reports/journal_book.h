#pragma once
// The rows of the journal book ("LIBRO DIARIO"): for every four-digit account with activity up
// to the working period, the account, one row per voucher-type group with the period's debits
// and credits posted to it, and its sub-total (or "Sin movimiento en el periodo"); the grand
// total closes the book. The movements are read in one ordered pass of the period's table
// through its tag HOOFI. No window here; the renderers take the rows.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "reports/ledger_book.h"

namespace qor::reports {

inline constexpr std::string_view kJournalOrderTag = "HOOFI";
inline constexpr std::string_view kJournalOrderKey = "LEFT(HOCODIGO,4)+HOCOMPR";
// True when the movement table has the tag HOOFI on the first four characters of the code
// followed by HOCOMPR: the order the book is built in.
bool hasJournalOrder(const xbase::Table& HMOV);

inline constexpr std::string_view kSubTotalName = "                          SUB-TOTAL";
inline constexpr std::string_view kNoMovementName = "     Sin movimiento en el periodo   ";
inline constexpr std::string_view kGrandTotalName = "                  TOTAL MOVIMIENTO PERIODO";
// Labels of the group rows: the group of lines without a voucher type in HOCOMPR (opening
// balances, types other than "01"), and a type missing from the voucher-type table.
inline constexpr std::string_view kBlankGroupLabel = "SALDOS INICIALES / OTROS";
inline constexpr std::string_view kMissingTypeLabel = "******** ERRADO ********";

struct JournalRow {
  enum class Kind {
    Account,
    Group,
    Rule,
    SubTotal,
    NoMovement,
    GrandTotal,
    DoubleRule,
    Difference
  };
  Kind kind = Kind::Account;
  std::string HMCODIGO;  // the four-digit code on account rows, blank otherwise
  std::string HMCUENTA;  // kept to its 35 characters
  xbase::Money debit, credit;
};

struct JournalBook {
  // Ends with the rule, the grand total, the double rule and, when the accounts do not come to
  // the classes' debits and credits of the period, a row kDifferenceName.
  std::vector<JournalRow> rows;
  const JournalRow* difference() const;
};

// The stored text of the debit (false) or credit (true) field: blank on account and
// no-movement rows, the rule texts on the rule rows, otherwise the picture
// "99999999999999.99".
std::string journalStored(const JournalRow& row, bool credit);
// What a printed cell shows: the stored text when it begins with "-", a blank on account rows,
// otherwise the amount with the picture "99999,999,999.99" (zero on a no-movement row).
std::string journalCell(const JournalRow& row, bool credit);

xbase::Structure journalStructure();

// PROCOFI02 on tables already created: the accounts from the chart file into OFICIAL, the
// lines of the period's movement table `HMOV` (which must have hasJournalOrder) and the labels
// of the voucher types `HCPD`, into REPORTE and the rows returned. Pub:HBAL becomes "OFICIAL".
// The movement table's order is put back afterwards.
JournalBook PROCOFI02(BookScratch& t, const std::filesystem::path& chart, xbase::Table& HMOV,
                      xbase::Table& HCPD, core::TPUBLICA& Pub);

}  // namespace qor::reports
