#pragma once
// Reading the reports' outputs back: texts with blanks collapsed, the cells of a spreadsheet
// file through xlrd, the preview printed to PDF; and the session values the headers show.
#include <QWidget>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/session.h"
#include "ui/printer_report.h"

namespace qortest {

// Blanks collapsed to one, so a line reads the same whatever the column widths.
std::string squeeze(const std::string& s);
// Every row of the first sheet, its cells joined by "|", trailing empty cells dropped.
std::vector<std::string> xlsRows(const std::filesystem::path& xls);
// The company, NIT and report date the header tests expect.
void headerValues(qor::core::Session& s);
// A permission row of the session's user that refuses the entry `CtrMenu` and every action.
void refuseEntry(qor::core::Session& s, const char* CtrMenu);
// A preview that prints its pages into `pdf` and closes; `pages` receives their count.
std::function<void(qor::ui::PrinterReport&, qor::ui::ReportPrinter&, QWidget*)> pdfPreview(
    std::filesystem::path pdf, int* pages = nullptr);

}  // namespace qortest
