#pragma once
// The outputs of the trial balance: the printer report (preview or text file, IMPWINBA1), the
// spreadsheet file and the text-printer report, both laid out like the ledger book's.
#include <string>

#include "reports/report_frame.h"
#include "reports/trial_balance.h"

namespace qor::ui {
class PrinterReport;
}

namespace qor::reports {

inline constexpr const char* kBalanceTitle = "BALANCE DE PRUEBA";

// "Filtro: De " + lower bound + " Al " + upper bound.
std::string balanceFilterText(const BalanceChoice& choice);

// The printer report of the rows (choices 1 and 3), laid out and ready to show or write.
std::unique_ptr<ui::PrinterReport> balanceReport(core::TPUBLICA& Pub, const TrialBalance& tb,
                                                 const BalanceChoice& choice);

// IMPWINBA1: choice 1 opens the preview, 3 writes the text file, 4 the spreadsheet file.
void IMPWINBA1(ReportContext& ctx, const TrialBalance& tb, const BalanceChoice& choice);
// The spreadsheet file; true when it was written whole.
bool IMPXLSBA1(ReportContext& ctx, const TrialBalance& tb, const BalanceChoice& choice);
// The text-printer report, shown in the text preview; true when it was printed.
bool IMPDOSBA1(ReportContext& ctx, const TrialBalance& tb, const BalanceChoice& choice);

}  // namespace qor::reports
