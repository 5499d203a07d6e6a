#pragma once
// The rows of the ledger book ("LIBRO MAYOR"): every four-digit account with activity up to the
// working period, its opening balance, the period's debits and credits and its closing balance,
// each balance split into debit and credit side, then the totals block. The accounts' totals
// are checked against the classes'. No window here; the renderers take the rows.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/helpers.h"
#include "core/tinicia.h"
#include "core/tpublica.h"
#include "reports/trial_balance.h"
#include "xbase/money.h"
#include "xbase/table.h"

namespace qor::reports {

// OFICIAL and REPORTE, the scratch tables of both books, held exclusively for one build and
// its printing.
struct BookScratch {
  std::unique_ptr<xbase::Table> HBAL, HREP;
};
struct BookScratchResult {
  std::optional<BookScratch> tables;
  std::string heldName;  // "OFICIAL.DBF" or "REPORTE.DBF" when one is held elsewhere
};
// OFICIAL with layout Pub:QORb01 and tag HBCOD, REPORTE with the book's layout and tags.
BookScratchResult createBookScratch(const std::filesystem::path& folder, const core::TPUBLICA& Pub,
                                    xbase::Structure reporte,
                                    std::vector<xbase::TagDef> reporteTags);

// The books list the chart's level 3, the four-digit accounts (class "CU").
inline constexpr int kAccountLevel = 3;

// The net figures of the class rows ("CL") for the working period, added up: what the
// accounts of the books must come to.
using ClassTotals = core::PeriodBalance;

// LLAMACUENTAS: appends into `into` every chart row of class "CU" with activity up to Pub:Mes,
// in the chart's record order. `classes`, when given, receives the class rows' figures read in
// the same pass.
std::uint32_t LLAMACUENTAS(xbase::Table& into, const std::filesystem::path& chart,
                           const core::TPUBLICA& Pub, ClassTotals* classes = nullptr);

// The line a book ends with when its accounts do not come to the classes' totals (an account
// row missing from the chart leaves its lines out of the book): the amounts are the classes'
// figures less the accounts'.
inline constexpr std::string_view kDifferenceName = "DIFERENCIA CLASES VS CUENTAS";

struct LedgerRow {
  enum class Kind { Account, Rule, Totals, DoubleRule, Difference };
  Kind kind = Kind::Account;
  std::string HMCODIGO;  // the account's code, or "ZZZ1" to "ZZZ4"
  std::string HMCUENTA;
  xbase::Money SalDeb, SalCre, MovDeb, MovCre, NueDeb, NueCre;
};

struct LedgerBook {
  // The accounts in code order, then "ZZZ1", "ZZZ2" (totals), "ZZZ3" and, when the accounts
  // do not come to the classes, "ZZZ4" (kDifferenceName).
  std::vector<LedgerRow> rows;
  const LedgerRow* difference() const;
};

// The six amount fields of REPORTE, in order.
inline constexpr const char* kLedgerAmountFields[6] = {"HMSALDEB", "HMSALCRE", "HMMOVDEB",
                                                       "HMMOVCRE", "HMNUEDEB", "HMNUECRE"};
// The stored text of amount `column` (0 to 5): the rule texts on the rule rows, otherwise the
// picture "99999999999999.99".
std::string ledgerStored(const LedgerRow& row, int column);
// What a printed cell shows: the stored text when it begins with "-", otherwise the amount
// with the picture "99999,999,999.99".
std::string ledgerCell(const LedgerRow& row, int column);
// The value in the spreadsheet: a rule text is 0.
xbase::Money ledgerValue(const LedgerRow& row, int column);
// Column "CTA": blank for the totals block, else the first four characters of the code.
std::string ledgerCode(const LedgerRow& row);

xbase::Structure ledgerStructure();

// PROCOFI01 on tables already created: OFICIAL and REPORTE filled from the chart file, and
// their rows. Pub:HBAL becomes "OFICIAL.DBF"; Bas's balance values are left as SALDOBAL
// leaves them.
LedgerBook PROCOFI01(BookScratch& t, const std::filesystem::path& chart, core::TPUBLICA& Pub,
                     core::TINICIA& Bas);

}  // namespace qor::reports
