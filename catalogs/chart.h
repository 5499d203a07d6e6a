#pragma once
// The chart of accounts' decisions, kept apart from its windows: the movement measure, modify,
// create of auxiliaries and sub-auxiliaries, delete of a subtree, the clean-up of third party
// rows, and the activation of official accounts from the chart template. Every change that
// touches the chart is made inside a write set holding the chart's file lock, so it is written
// whole or not at all, and what it seeks it seeks again under that lock. Boxes go through
// ui::Messages.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "catalogs/catalog.h"
#include "core/tinicia.h"
#include "core/tpublica.h"
#include "ui/messages.h"
#include "xbase/money.h"
#include "xbase/table.h"

namespace qor::catalogs {

// The filter of the chart window: rows whose HMB is "N" are hidden.
bool chartShown(const xbase::Table& HMAE);
void setChartFilter(xbase::Table& HMAE);

// Every total field of the current row, each by its absolute value (opening balance and the
// 13 debits and credits): negative totals never cancel each other.
xbase::Money rowMeasure(const xbase::Table& row);

// SUMAR: the measure over the row of `code` and every row under it, hidden rows included
// (they are deleted with the subtree). Bas:SUMDB and Bas:SUMCR take the 12-period debit and
// credit sums, Bas:SUMSD the measure. The table keeps its position and filter.
xbase::Money SUMAR(xbase::Table& HMAE, std::string_view code, core::TINICIA& Bas);

// The current row as an edit takes it.
struct ChartEdit {
  std::uint32_t recno = 0;  // Pub:regis
  std::string cls;          // HMCLASES, trimmed
  std::string code;         // HMCODIGO, trimmed
  std::string name;         // HMCUENTA
  char HMC = ' ', HMN = ' ', HMX = ' ', HMD = ' ';
  bool moved = false;  // the code has movement
};
ChartEdit takeEdit(xbase::Table& HMAE, core::TPUBLICA& Pub, core::TINICIA& Bas);

// MODPLA steps 1 to 4: none (after the box) on a control row; the boxes of a row with movement.
std::optional<ChartEdit> startModify(xbase::Table& HMAE, core::TPUBLICA& Pub, core::TINICIA& Bas,
                                     ui::Messages& msgs);
// Which boxes of the modify dialog are enabled.
bool centreBoxEnabled(const ChartEdit& e);      // 115
bool thirdPartyBoxEnabled(const ChartEdit& e);  // 118

// GRABAMOD. `name` as typed (35), `HMC` and `HMD` the values of boxes 115 and 118.
Outcome saveModify(xbase::Table& HMAE, core::TPUBLICA& Pub, core::TINICIA& Bas, const ChartEdit& e,
                   const std::string& name, bool HMC, bool HMD, ui::Messages& msgs);

// CREAUX steps 1 to 4: true when the create dialog opens on this row (an "SU" with HMN "S" or
// an "AA" with HMX "S"); the refusal box otherwise on those classes, nothing on others.
bool startCreateAux(const ChartEdit& e, const core::TPUBLICA& Pub, ui::Messages& msgs);

// GRAAUX: the new row under `parent` (the clicked row's trimmed code, 6 or 8 characters) with
// the two digits of `part`. `focus` takes the control that gets the focus (125 or 126).
Outcome GRAAUX(xbase::Table& HMAE, const core::TPUBLICA& Pub, const std::string& parent,
               const std::string& part, const std::string& name, bool subAux, int& focus,
               ui::Messages& msgs);

// BORPLA: the row and everything under it, after the question, while nothing has movement
// (measured again under the lock).
Deletion BORPLA(xbase::Table& HMAE, core::TPUBLICA& Pub, core::TINICIA& Bas, ui::Messages& msgs);

// BASURA: every third party row (class beginning with "T", hidden ones included) whose own
// measure is zero. Returns the rows deleted, or none when the lock could not be had.
std::optional<int> BASURA(xbase::Table& HMAE, const core::TPUBLICA& Pub, ui::Messages& msgs);

// ---- activation from the template (HPUC, order 1 by HMCODIGO)

// The template row of a level: exact seek of the padded code, whose trimmed length must be
// the level's length (a missing "11" never finds "1105").
bool seekTemplateLevel(xbase::Table& HPUC, std::string_view code, int length);

// PASOCTA: the sub-account `code` of the template and every missing ancestor into the chart
// (HMN "S" on the sub-account when `auxiliar`). Returns the record of the sub-account when a
// row was written; none when nothing was (all there, or the lock refused after a box).
std::optional<std::uint32_t> PASOCTA(xbase::Table& HMAE, xbase::Table& HPUC,
                                     const core::TPUBLICA& Pub, const std::string& code,
                                     bool auxiliar, ui::Messages& msgs);

// The open-code dialogs' checks (the box shown, false when the field may not be left).
// `digits` as typed (2); `prefix` the class-group (or class-group-account) digits.
enum class AccountMust { Exist, NotExist };
bool PASCU(xbase::Table& HMAE, const core::TPUBLICA& Pub, const std::string& prefix,
           const std::string& digits, AccountMust must, ui::Messages& msgs);
bool PASSU(xbase::Table& HMAE, const core::TPUBLICA& Pub, const std::string& prefix,
           const std::string& digits, ui::Messages& msgs);
bool PASNO(const core::TPUBLICA& Pub, const std::string& name, ui::Messages& msgs);

// PASOCUENT, PASOSUBSIN, PASOSUBCON: the missing template ancestors of `target` (its levels
// shorter than its own), then `target` itself made from the template row `model` (account) or
// as a new sub-account. Returns the record written last.
enum class OpenCode { Account, SubAccount };
std::optional<std::uint32_t> writeOpenCode(xbase::Table& HMAE, xbase::Table& HPUC,
                                           const core::TPUBLICA& Pub, OpenCode kind,
                                           const std::string& target, const std::string& model,
                                           const std::string& name, bool auxiliar,
                                           ui::Messages& msgs);

}  // namespace qor::catalogs
