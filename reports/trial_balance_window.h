#pragma once
// Q32BAL01: the menu entry of the trial balance, its option dialog IMPBAL1 (OBBAL01) and the
// Accept that builds the rows (PROCBAL01) and hands them to the chosen output (IMPR01).
#include <memory>

#include "reports/report_dialog.h"
#include "reports/trial_balance.h"

namespace qor::reports {

// PROCBAL01 and IMPR01 for the choices in Pub and `choice`: the scratch tables in the current
// folder are made anew and held while the report prints. False when one of them is held by
// another station: then Pub:MERROR titled with its name, and nothing is written.
bool printTrialBalance(ReportContext& ctx, const BalanceChoice& choice);

class BalanceDialog : public ui::Dialog {
  Q_OBJECT
 public:
  explicit BalanceDialog(ReportContext& ctx);
  void aceptar();
  BalanceChoice choice() const;

 private:
  ReportContext& ctx_;
  OutputChoice output_;
  ui::RadioGroup* level_ = nullptr;
  ui::Field* lower_ = nullptr;
  ui::Field* upper_ = nullptr;
};

// IMPBAL1: the defaults, the chart open shared, and the dialog, modal.
void IMPBAL1(ReportContext& ctx);
// The menu entry: AUTO; on "A" the dialog, otherwise Pub:MENTRA.
void Q32BAL01(ReportContext& ctx);

}  // namespace qor::reports
