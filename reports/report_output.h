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

// Choice 1 opens the preview; choice 3 writes Pub:DirRep\Pub:GARC.TXT, then MENSARC or the box
// that says it was not written.
void printOrWrite(ReportContext& ctx, ui::PrinterReport& report);

// The spreadsheet file Pub:DirRep\Pub:GARC.xls; none after the box that says it could not be
// created.
std::unique_ptr<output::TXls> newSpreadsheet(ReportContext& ctx, const std::filesystem::path& file);
// Closes it and says whether it was written whole (MENSARC, or why not).
bool endSpreadsheet(ReportContext& ctx, output::TXls& xls, const std::filesystem::path& file);

// Pub:TdosTopMar, Pub:Tdoslineas and Pub:Pagina, the text preview and the current folder,
// failures told in a box titled Pub:MINFOR.
output::TextReportContext textReportContext(ReportContext& ctx);

}  // namespace qor::reports
