#include "reports/ledger_book_output.h"

#include "platform/codepage.h"
#include "platform/xtext.h"
#include "reports/report_output.h"
#include "ui/printer_report.h"

namespace qor::reports {

using platform::fromCp1252;

std::unique_ptr<ui::PrinterReport> ledgerReport(core::TPUBLICA& Pub, const LedgerBook& book,
                                                bool textFile) {
  reportDate(Pub);
  std::vector<ui::RptText> titles;
  if (textFile) titles.push_back(ui::fixedText(fromCp1252("Fecha Reporte: " + Pub.HEHA)));
  auto report = bookReport(Pub, kLedgerTitle, titles, ui::RptAlign::Left, 8.5);
  auto cursor = cursorOver(book.rows);
  report->addColumn({{QStringLiteral("CTA")},
                     {[cursor] { return fromCp1252(ledgerCode(cursor->row())); }},
                     ui::RptAlign::Left});
  report->addColumn({{QStringLiteral("NOMBRE DE LA CUENTA")},
                     {[cursor] { return fromCp1252(cursor->row().HMCUENTA.substr(0, 30)); }},
                     ui::RptAlign::Left});
  const QStringList titleLines[] = {
      {QStringLiteral(" SALDO ANTERIOR "), QStringLiteral("DEBITO   ")},
      {QStringLiteral(" SALDO ANTERIOR "), QStringLiteral("CREDITO  ")},
      {QStringLiteral(" MOVIMIENTO    "), QStringLiteral("DEBITO     ")},
      {QStringLiteral(" MOVIMIENTO    "), QStringLiteral("CREDITO    ")},
      {QStringLiteral(" NUEVO SALDO   "), QStringLiteral("DEBITO     ")},
      {QStringLiteral(" NUEVO SALDO   "), QStringLiteral("CREDITO    ")}};
  for (int c = 0; c < 6; ++c)
    report->addColumn({titleLines[c],
                       {[cursor, c] { return fromCp1252(ledgerCell(cursor->row(), c)); }},
                       ui::RptAlign::Right});
  runOver(*report, cursor);
  return report;
}

void IMPWINOF1(ReportContext& ctx, const LedgerBook& book) {
  core::TPUBLICA& Pub = ctx.session.Pub;
  if (Pub.Rsal == 4) {
    IMPXLSOF1(ctx, book);
    return;
  }
  printOrWrite(ctx, *ledgerReport(Pub, book, Pub.Rsal == 3));
}

bool IMPXLSOF1(ReportContext& ctx, const LedgerBook& book) {
  core::TPUBLICA& Pub = ctx.session.Pub;
  reportDate(Pub);
  const auto file = outputFile(Pub, ".xls");
  auto xls = newSpreadsheet(ctx, file);
  if (!xls) return false;
  spreadsheetTitles(*xls, Pub, {10, 35, 12, 12, 12, 12, 12, 12}, kLedgerTitle,
                    "Fecha Reporte: " + Pub.HEHA);
  splitBalanceHeadings(*xls);
  int row = 8;
  for (const LedgerRow& r : book.rows) {
    ++row;
    xls->Say(row, 1, platform::RTrim(r.HMCODIGO));
    xls->Say(row, 2, platform::RTrim(r.HMCUENTA));
    for (int c = 0; c < 6; ++c) xls->Say(row, c + 3, ledgerValue(r, c), false, false, 0, 0);
  }
  return endSpreadsheet(ctx, *xls, file);
}

bool IMPDOSOF1(ReportContext& ctx, const LedgerBook& book) {
  core::TPUBLICA& Pub = ctx.session.Pub;
  Pub.TdosTopMar = 1;
  reportDate(Pub);
  auto rep = bookTextReport(ctx, kLedgerTextTitle);
  auto cursor = cursorOver(book.rows);
  rep->RptDosAddCol(
      {fixedBlock("CTAS")},
      {[cursor] { return output::RepValue(platform::PadR(ledgerCode(cursor->row()), 4)); }}, 4);
  rep->RptDosAddCol(
      {fixedBlock("NOMBRE DE LA CUENTA")},
      {[cursor] { return output::RepValue(platform::PadR(cursor->row().HMCUENTA, 28)); }}, 28);
  const char* titles[] = {"SDO ANT.DEBITO", "SDO.ANT.CREDIT", "MVTO DEBITO   ",
                          "MVTO CREDITO  ", "NUE.SDO.DEBITO", "NUE.SDO.CREDIT"};
  for (int c = 0; c < 6; ++c)
    rep->RptDosAddCol({fixedBlock(titles[c])}, {[cursor, c] {
                        // A 17-character rule is cut to the column's 16.
                        const std::string cell = ledgerCell(cursor->row(), c);
                        return output::RepValue(textAmount(cell));
                      }},
                      16, {}, false, "RIGHT");
  return runOver(*rep, cursor, Pub);
}

}  // namespace qor::reports
