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
  std::vector<ui::RptText> headers = {
      ui::fixedText(fromCp1252(companyText(Pub))), ui::fixedText(fromCp1252(taxText(Pub))),
      ui::fixedText(fromCp1252(periodText(Pub))), ui::fixedText(QString::fromLatin1(kLedgerTitle))};
  std::vector<ui::RptText> titles;
  if (textFile) titles.push_back(ui::fixedText(fromCp1252("Fecha Reporte: " + Pub.HEHA)));
  ui::RptFont font;
  font.family = QStringLiteral("COURIER NEW");
  font.size = 8.5;
  auto report = std::make_unique<ui::PrinterReport>(
      titles, ui::RptAlign::Left, headers, ui::RptAlign::Center, std::vector<ui::RptFont>{font},
      QString::fromLatin1(kLedgerTitle));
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
  report->setTitleLines(ui::RptLine::Single, ui::RptLine::Single);
  report->setRightMargin(0.5);
  report->setTopMargin(0.45);
  report->setBottomMargin(0.75);
  report->Activate([cursor] { return cursor->more(); }, [cursor] { cursor->skip(); });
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
  const double widths[] = {10, 35, 12, 12, 12, 12, 12, 12};
  for (int c = 1; c <= 8; ++c) xls->Width(c, widths[c - 1] * 1.2);
  auto bold = [&](int row, int col, const std::string& text) {
    xls->Say(row, col, text, false, false, 0, 1, 1);
  };
  bold(1, 2, companyText(Pub));
  bold(2, 2, taxText(Pub));
  bold(3, 2, kLedgerTitle);
  bold(4, 2, periodText(Pub));
  bold(5, 2, "Fecha Reporte: " + Pub.HEHA);
  const char* headings[] = {"CODIGO  ",   "NOMBRE DE LA CUENTA ", "SDO ANTERIOR", "SDO ANTERIOR",
                            "MOVIMIENTO", "MOVIMIENTO",           "NUEVO SALDO",  "NUEVO SALDO"};
  for (int c = 1; c <= 8; ++c) bold(7, c, headings[c - 1]);
  for (int c = 3; c <= 8; ++c) bold(8, c, c % 2 == 1 ? "DEBITO " : "CREDITO");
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
  const std::string company = companyText(Pub), tax = taxText(Pub), period = periodText(Pub);
  output::TRepDos rep(textReportContext(ctx),
                      {[company] { return company; }, [tax] { return tax; },
                       [] { return std::string(kLedgerTextTitle); }, [period] { return period; }},
                      {}, ctx.textPreview != nullptr, true, "LPT1", {}, fromCp1252(Pub.MimpDo));
  auto cursor = cursorOver(book.rows);
  auto text = [](std::string s) { return [s] { return s; }; };
  rep.RptDosAddCol(
      {text("CTAS")},
      {[cursor] { return output::RepValue(platform::PadR(ledgerCode(cursor->row()), 4)); }}, 4);
  rep.RptDosAddCol(
      {text("NOMBRE DE LA CUENTA")},
      {[cursor] { return output::RepValue(platform::PadR(cursor->row().HMCUENTA, 28)); }}, 28);
  const char* titles[] = {"SDO ANT.DEBITO", "SDO.ANT.CREDIT", "MVTO DEBITO   ",
                          "MVTO CREDITO  ", "NUE.SDO.DEBITO", "NUE.SDO.CREDIT"};
  for (int c = 0; c < 6; ++c)
    rep.RptDosAddCol({text(titles[c])}, {[cursor, c] {
                       // A 17-character rule is cut to the column's 16.
                       const std::string cell = ledgerCell(cursor->row(), c);
                       return output::RepValue(cell.starts_with("-") ? cell.substr(0, 16)
                                                                     : platform::PadL(cell, 16));
                     }},
                     16, {}, false, "RIGHT");
  rep.bWhile = [cursor] { return cursor->more(); };
  rep.bSkip = [cursor] { cursor->skip(); };
  const bool ok = rep.Activate();
  Pub.TdosTopMar = 0;
  return ok;
}

}  // namespace qor::reports
