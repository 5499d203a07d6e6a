#include "reports/journal_book_output.h"

#include "platform/codepage.h"
#include "platform/xtext.h"
#include "reports/report_output.h"
#include "ui/printer_report.h"

namespace qor::reports {

using platform::fromCp1252;

std::unique_ptr<ui::PrinterReport> journalReport(core::TPUBLICA& Pub, const JournalBook& book,
                                                 bool textFile) {
  reportDate(Pub);
  std::vector<ui::RptText> titles;
  if (textFile) {
    titles.push_back(ui::fixedText(fromCp1252("Fecha Reporte: " + Pub.HEHA)));
  } else {
    titles.push_back([](int nPage) {
      return QString(60, ' ') + QString::fromUtf8("Pág:") +
             QString::fromStdString(platform::Str(nPage, 3));
    });
  }
  auto report = bookReport(Pub, kJournalTitle, titles,
                           textFile ? ui::RptAlign::Left : ui::RptAlign::Center, 10);
  auto cursor = cursorOver(book.rows);
  report->addColumn({{QStringLiteral("CUENTA")},
                     {[cursor] { return fromCp1252(platform::PadR(cursor->row().HMCODIGO, 5)); }},
                     ui::RptAlign::Left});
  report->addColumn({{QStringLiteral("NOMBRE DE LA CUENTA")},
                     {[cursor] { return fromCp1252(cursor->row().HMCUENTA); }},
                     ui::RptAlign::Left});
  const QString titleLines[] = {QStringLiteral(" MVTO DEBITO   "),
                                QStringLiteral(" MVTO CREDITO  ")};
  for (bool credit : {false, true})
    report->addColumn(
        {{titleLines[credit]},
         {[cursor, credit] { return fromCp1252(journalCell(cursor->row(), credit)); }},
         ui::RptAlign::Right});
  runOver(*report, cursor);
  return report;
}

output::XlsValue journalXlsValue(const JournalRow& row, bool credit) {
  const std::string stored = journalStored(row, credit);
  if (stored.starts_with("-")) return std::string(32, '-');
  if (platform::AllTrim(row.HMCODIGO).empty()) return platform::ValMoney(stored);
  return std::string(" ");
}

void IMPWINOF2(ReportContext& ctx, const JournalBook& book) {
  core::TPUBLICA& Pub = ctx.session.Pub;
  if (Pub.Rsal == 4) {
    IMPXLSOF2(ctx, book);
    return;
  }
  printOrWrite(ctx, *journalReport(Pub, book, Pub.Rsal == 3));
}

bool IMPXLSOF2(ReportContext& ctx, const JournalBook& book) {
  core::TPUBLICA& Pub = ctx.session.Pub;
  reportDate(Pub);
  const auto file = outputFile(Pub, ".xls");
  auto xls = newSpreadsheet(ctx, file);
  if (!xls) return false;
  spreadsheetTitles(*xls, Pub, {5, 35, 15, 15}, kJournalTitle, "Fecha Reporte: " + Pub.HEHA);
  boldCells(*xls, 7, 1, {"CUENTA  ", "NOMBRE DE LA CUENTA ", "MVTO DEBITO", "MVTO CREDIT"});
  int row = 7;
  for (const JournalRow& r : book.rows) {
    ++row;
    xls->Say(row, 1, platform::RTrim(r.HMCODIGO));
    xls->Say(row, 2, platform::RTrim(r.HMCUENTA));
    xls->Say(row, 3, journalXlsValue(r, false), false, false, 0, 0);
    xls->Say(row, 4, journalXlsValue(r, true), false, false, 0, 0);
  }
  return endSpreadsheet(ctx, *xls, file);
}

bool IMPDOSOF2(ReportContext& ctx, const JournalBook& book) {
  core::TPUBLICA& Pub = ctx.session.Pub;
  Pub.TdosTopMar = 1;
  reportDate(Pub);
  int* Pagina = &Pub.Pagina;
  auto rep = bookTextReport(ctx, kJournalTextTitle, {[Pagina] {
                              return std::string(55, ' ') + "Pag: " + platform::Str(*Pagina, 4);
                            }});
  auto cursor = cursorOver(book.rows);
  rep->RptDosAddCol(
      {fixedBlock("CTAS")},
      {[cursor] { return output::RepValue(platform::PadR(cursor->row().HMCODIGO, 4)); }}, 4);
  rep->RptDosAddCol(
      {fixedBlock("NOMBRE DE LA CUENTA")},
      {[cursor] { return output::RepValue(platform::PadR(cursor->row().HMCUENTA, 35)); }}, 35);
  const char* titles[] = {"MVTO DEBITO   ", "MVTO CREDITO  "};
  for (bool credit : {false, true})
    rep->RptDosAddCol({fixedBlock(titles[credit])}, {[cursor, credit] {
                        const std::string cell = journalCell(cursor->row(), credit);
                        return output::RepValue(textAmount(cell));
                      }},
                      16, {}, false, "RIGHT");
  return runOver(*rep, cursor, Pub);
}

}  // namespace qor::reports
