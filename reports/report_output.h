#pragma once
// What the renderers of every report share: a cursor over rows held in memory, the printer
// report sent to the preview or the text file, the spreadsheet file opened and closed with its
// messages, and the text-printer report's context.
#include <filesystem>
#include <memory>
#include <vector>

#include "output/trepdos.h"
#include "output/txls.h"
#include "reports/report_frame.h"
#include "ui/printer_report.h"

namespace qor::reports {

// Walks rows in memory for a report that reads "the current row".
template <class Row>
struct RowCursor {
  const std::vector<Row>& rows;
  size_t i = 0;
  const Row& row() const { return rows[i]; }
  bool more() const { return i < rows.size(); }
  void skip() { ++i; }
};
template <class Row>
std::shared_ptr<RowCursor<Row>> cursorOver(const std::vector<Row>& rows) {
  return std::make_shared<RowCursor<Row>>(RowCursor<Row>{rows});
}

// A printer report of a book: the header lines company, tax line, period and `title`,
// centred, then the `titles` lines; one font "COURIER NEW" of `size` points.
std::unique_ptr<ui::PrinterReport> bookReport(const core::TPUBLICA& Pub, const char* title,
                                              std::vector<ui::RptText> titles,
                                              ui::RptAlign titleAlign, double size);

// The book layout of a printer report (single rules around the column titles, margins right
// 0.5, top 0.45 and bottom 0.75 inch, the left at the kit's default) read over the rows.
template <class Row>
void runOver(ui::PrinterReport& report, const std::shared_ptr<RowCursor<Row>>& cursor) {
  report.setTitleLines(ui::RptLine::Single, ui::RptLine::Single);
  report.setRightMargin(0.5);
  report.setTopMargin(0.45);
  report.setBottomMargin(0.75);
  report.Activate([cursor] { return cursor->more(); }, [cursor] { cursor->skip(); });
}

// A text report read over the rows; Pub:TdosTopMar goes back to 0 afterwards. True when it
// was printed.
template <class Row>
bool runOver(output::TRepDos& rep, const std::shared_ptr<RowCursor<Row>>& cursor,
             core::TPUBLICA& Pub) {
  rep.bWhile = [cursor] { return cursor->more(); };
  rep.bSkip = [cursor] { cursor->skip(); };
  const bool ok = rep.Activate();
  Pub.TdosTopMar = 0;
  return ok;
}

// An amount cell of a text report's 16 columns: a rule text cut to them, an amount right
// aligned in them.
std::string textAmount(const std::string& cell);

// Choice 1 opens the preview; choice 3 writes Pub:DirRep\Pub:GARC.TXT, then MENSARC or the box
// that says it was not written.
void printOrWrite(ReportContext& ctx, ui::PrinterReport& report);

// The spreadsheet file Pub:DirRep\Pub:GARC.xls; none after the box that says it could not be
// created.
std::unique_ptr<output::TXls> newSpreadsheet(ReportContext& ctx, const std::filesystem::path& file);
// The column widths (characters, from column 1, each taken 1.2 times) and the bold title cells
// of column 2: company, tax line, report name, period and `dateLine` on rows 1 to 5.
void spreadsheetTitles(output::TXls& xls, const core::TPUBLICA& Pub,
                       const std::vector<double>& widths, const std::string& title,
                       const std::string& dateLine);
// Bold left-aligned cells of one row from column `first`.
void boldCells(output::TXls& xls, int row, int first, const std::vector<std::string>& texts);
// The ledger book's column titles on rows 7 and 8: code, name, and the opening, movement and
// closing balance each as debit and credit.
void splitBalanceHeadings(output::TXls& xls);
// Closes it and says whether it was written whole (MENSARC, or why not).
bool endSpreadsheet(ReportContext& ctx, output::TXls& xls, const std::filesystem::path& file);

// A text block that always gives `text`.
output::TextBlock fixedBlock(std::string text);
// A book's text-printer report, condensed, in the text preview when there is one: the header
// lines company, tax line, `title`, period, then `more`. Pub:TdosTopMar and the report date are
// set before it.
std::unique_ptr<output::TRepDos> bookTextReport(ReportContext& ctx, const std::string& title,
                                                std::vector<output::TextBlock> more = {});

// Pub:TdosTopMar, Pub:Tdoslineas and Pub:Pagina, the text preview and the current folder,
// failures told in a box titled Pub:MINFOR.
output::TextReportContext textReportContext(ReportContext& ctx);

}  // namespace qor::reports
