#pragma once
// The rows of the trial balance ("BALANCE DE PRUEBA"): the chart rows with activity up to the
// working period, down to the chosen level, split into opening, movement and closing balance,
// in class-group order with their separators and the totals block. No window here; the
// renderers take the rows.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/tinicia.h"
#include "core/tpublica.h"
#include "xbase/money.h"
#include "xbase/table.h"

namespace qor::reports {

using xbase::Money;

// The dialog's choices: level 1 ("Grupos") to 6 ("Con Terceros") and the code bounds, ten
// characters each (a bound typed short is padded with blanks).
struct BalanceChoice {
  int level = 1;
  std::string lower = "1         ";
  std::string upper = "9999999999";
};

// Class-group digit of a chart code: "1" for classes 1, 5, 6, 7, 8; "2" for 2, 4, 9; "3" for
// 3; none for any other first character.
std::optional<char> classGroup(std::string_view HMCODIGO);

// True when the row's class is printed at the level.
bool levelHas(int level, std::string_view HMCLASES);

// Characters of the account code shown in column "CTA" at the level (level 6: the ten
// characters of the code and the 15 of the NIT).
int codeWidth(int level);

// The activity test of LLAMABAL01: |HMSALDOS| plus the debits and credits of periods "01" to
// the working period is not zero. Any other period has no activity.
bool hasActivity(const xbase::Table& row, std::string_view Mes);

// A row of REPORTE: one chart row of the chosen level with the six split amounts.
struct SplitRow {
  std::string HMCODIGO;  // class-group digit + the 25-character chart code
  std::string HMCUENTA;
  std::string HMCLASES;
  Money SalDeb, SalCre, MovDeb, MovCre, NueDeb, NueCre;
};

// A row of REPOR, in print order.
struct PrintRow {
  enum class Kind { Account, Separator, Rule, Totals, DoubleRule };
  Kind kind = Kind::Account;
  std::string HMCODIGO;  // class-group digit + code, or "ZZZ", "ZZZ1", "ZZZ2", "ZZZ3"
  std::string HMCUENTA;
  std::string HMCLASES;
  Money HMSALDOS, HMMOVDEB, HMMOVCRE, HMNUEVOS;  // net opening, debit, credit, net closing
  int split = -1;  // index of an account row's REPORTE row in TrialBalance::reporte
};

struct TrialBalance {
  std::vector<SplitRow> reporte;  // in code order
  std::vector<PrintRow> repor;    // in print order, the totals block last
  // The six split amounts added once each (the same rule as the totals row): for the
  // spreadsheet's totals.
  SplitRow splitTotals;
};

// Amount text as REPORTE and REPOR store it: picture "99999999999999.99", 17 characters.
std::string storedAmount(Money m);
// A printed amount cell from its stored text: the text itself when it begins with "-" (the
// rule rows), otherwise the amount with the picture "99999,999,999.99".
std::string printedAmount(const std::string& stored);
inline constexpr std::string_view kRule17 = "-----------------";
inline constexpr std::string_view kDoubleRule17 = "-================";
inline constexpr std::string_view kTotalsName = "                 TOTALES";

// Which amount of a printed row.
enum class Amount { Opening, Debit, Credit, Closing };
// The stored text of one amount of a printed row (blank for separators, the rule texts on
// the rule rows).
std::string storedText(const PrintRow& row, Amount which);
// What a printed cell shows: the stored text when it begins with "-", a blank for separators,
// otherwise the amount with the picture "99999,999,999.99".
std::string amountCell(const PrintRow& row, Amount which);
// Column "CTA": blank for the marker rows, else the code without the class-group digit cut to
// the level's characters.
std::string accountCell(const PrintRow& row, int level);

// Layouts of the scratch tables.
xbase::Structure reporteStructure();
xbase::Structure reporStructure();

// The three scratch tables, held exclusively for one build and its printing.
struct ScratchTables {
  std::unique_ptr<xbase::Table> HBAL, HREE, HREP;
};
struct ScratchResult {
  std::optional<ScratchTables> tables;
  std::string heldName;  // "BALANCE.DBF", "REPORTE.DBF" or "REPOR.DBF" when one is held
};
// Creates BALANCE, REPORTE and REPOR anew in `folder` and opens them exclusively. When another
// station holds any of them nothing is changed and its name is returned.
ScratchResult createScratch(const std::filesystem::path& folder, const core::TPUBLICA& Pub);

// LLAMABAL01: appends into HBAL every row of the chart file with activity up to Pub:Mes, in
// the chart's record order.
std::uint32_t LLAMABAL01(xbase::Table& HBAL, const std::filesystem::path& chart,
                         const core::TPUBLICA& Pub);

// PROCBAL01 on tables already created: fills the three scratch tables from the chart file and
// returns their rows. Pub:HBAL becomes "BALANCE.DBF"; Bas's balance values are used as
// SALDOBAL leaves them.
TrialBalance PROCBAL01(ScratchTables& t, const std::filesystem::path& chart, core::TPUBLICA& Pub,
                       core::TINICIA& Bas, const BalanceChoice& choice);

}  // namespace qor::reports
