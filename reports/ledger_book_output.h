#pragma once
// The outputs of the ledger book: the printer report (preview or text file, IMPWINOF1), the
// spreadsheet file (IMPXLSOF1) and the text-printer report (IMPDOSOF1).
#include <memory>
#include <string>

#include "reports/ledger_book.h"
#include "reports/report_frame.h"

namespace qor::ui {
class PrinterReport;
}

namespace qor::reports {

inline constexpr const char* kLedgerTitle = "L I B R O     M A Y O R";
inline constexpr const char* kLedgerTextTitle = "LIBRO MAYOR";

// The printer report of the rows, laid out and ready to show (choice 1) or to write as the
// text file (choice 3, which adds the date line under the headers).
std::unique_ptr<ui::PrinterReport> ledgerReport(core::TPUBLICA& Pub, const LedgerBook& book,
                                                bool textFile);

// IMPWINOF1: choice 1 opens the preview, 3 writes the text file, 4 the spreadsheet file.
void IMPWINOF1(ReportContext& ctx, const LedgerBook& book);
// IMPXLSOF1: the spreadsheet file; true when it was written whole.
bool IMPXLSOF1(ReportContext& ctx, const LedgerBook& book);
// IMPDOSOF1: the text-printer report, shown in the text preview; true when it was printed.
bool IMPDOSOF1(ReportContext& ctx, const LedgerBook& book);

}  // namespace qor::reports
