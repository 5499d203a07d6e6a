#pragma once
// The outputs of the journal book: the printer report (preview or text file, IMPWINOF2), the
// spreadsheet file (IMPXLSOF2) and the text-printer report (IMPDOSOF2).
#include <memory>
#include <string>

#include "output/txls.h"
#include "reports/journal_book.h"
#include "reports/report_frame.h"

namespace qor::ui {
class PrinterReport;
}

namespace qor::reports {

inline constexpr const char* kJournalTitle = "L I B R O     DIARIO";
inline constexpr const char* kJournalTextTitle = "LIBRO DIARIO";

// The printer report of the rows: on the printer (choice 1) a page line under the headers, in
// the text file (choice 3) the date line.
std::unique_ptr<ui::PrinterReport> journalReport(core::TPUBLICA& Pub, const JournalBook& book,
                                                 bool textFile);

// A spreadsheet amount cell: 32 hyphens on the rule rows, the amount on the rows without a
// code, a blank on the account rows.
output::XlsValue journalXlsValue(const JournalRow& row, bool credit);

// IMPWINOF2: choice 1 opens the preview, 3 writes the text file, 4 the spreadsheet file.
void IMPWINOF2(ReportContext& ctx, const JournalBook& book);
// IMPXLSOF2: the spreadsheet file; true when it was written whole.
bool IMPXLSOF2(ReportContext& ctx, const JournalBook& book);
// IMPDOSOF2: the text-printer report, shown in the text preview; true when it was printed.
bool IMPDOSOF2(ReportContext& ctx, const JournalBook& book);

}  // namespace qor::reports
