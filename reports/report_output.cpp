#include "reports/report_output.h"

#include "platform/codepage.h"
#include "platform/xtext.h"

namespace qor::reports {

using platform::fromCp1252;

std::string textAmount(const std::string& cell) {
  return cell.starts_with("-") ? cell.substr(0, 16) : platform::PadL(cell, 16);
}

std::unique_ptr<ui::PrinterReport> bookReport(const core::TPUBLICA& Pub, const char* title,
                                              std::vector<ui::RptText> titles,
                                              ui::RptAlign titleAlign, double size) {
  std::vector<ui::RptText> headers = {
      ui::fixedText(fromCp1252(companyText(Pub))), ui::fixedText(fromCp1252(taxText(Pub))),
      ui::fixedText(fromCp1252(periodText(Pub))), ui::fixedText(QString::fromLatin1(title))};
  ui::RptFont font;
  font.family = QStringLiteral("COURIER NEW");
  font.size = size;
  return std::make_unique<ui::PrinterReport>(std::move(titles), titleAlign, headers,
                                             ui::RptAlign::Center, std::vector<ui::RptFont>{font},
                                             QString::fromLatin1(title));
}

void printOrWrite(ReportContext& ctx, ui::PrinterReport& report) {
  core::TPUBLICA& Pub = ctx.session.Pub;
  if (Pub.Rsal == 1) {
    showPrinterReport(ctx, report);
  } else if (Pub.Rsal == 3) {
    const auto file = outputFile(Pub, ".TXT");
    reportFileWritten(Pub, ctx.msgs, report.writeText(QString::fromStdString(file.string())), file);
  }
}

std::unique_ptr<output::TXls> newSpreadsheet(ReportContext& ctx,
                                             const std::filesystem::path& file) {
  core::TPUBLICA& Pub = ctx.session.Pub;
  const QString title = fromCp1252(Pub.MINFOR);
  auto xls = output::TXls::New(file.string(), {}, false, output::TXls::defaultFonts(),
                               [&ctx, title](const QString& text) { ctx.msgs.alert(text, title); });
  if (!xls) reportFileWritten(Pub, ctx.msgs, false, file);
  return xls;
}

void spreadsheetTitles(output::TXls& xls, const core::TPUBLICA& Pub,
                       const std::vector<double>& widths, const std::string& title,
                       const std::string& dateLine) {
  for (size_t c = 0; c < widths.size(); ++c) xls.Width(static_cast<int>(c + 1), widths[c] * 1.2);
  const std::string lines[] = {companyText(Pub), taxText(Pub), title, periodText(Pub), dateLine};
  for (int r = 0; r < 5; ++r) boldCells(xls, r + 1, 2, {lines[r]});
}

void boldCells(output::TXls& xls, int row, int first, const std::vector<std::string>& texts) {
  for (size_t i = 0; i < texts.size(); ++i)
    xls.Say(row, first + static_cast<int>(i), texts[i], false, false, 0, 1, 1);
}

void splitBalanceHeadings(output::TXls& xls) {
  boldCells(xls, 7, 1,
            {"CODIGO  ", "NOMBRE DE LA CUENTA ", "SDO ANTERIOR", "SDO ANTERIOR", "MOVIMIENTO",
             "MOVIMIENTO", "NUEVO SALDO", "NUEVO SALDO"});
  boldCells(xls, 8, 3, {"DEBITO ", "CREDITO", "DEBITO ", "CREDITO", "DEBITO ", "CREDITO"});
}

bool endSpreadsheet(ReportContext& ctx, output::TXls& xls, const std::filesystem::path& file) {
  const bool written = xls.End();
  reportFileWritten(ctx.session.Pub, ctx.msgs, written, file,
                    written ? QString() : xls.failureText());
  return written;
}

output::TextReportContext textReportContext(ReportContext& ctx) {
  core::TPUBLICA& Pub = ctx.session.Pub;
  output::TextReportContext tctx;
  tctx.TdosTopMar = Pub.TdosTopMar;
  tctx.Tdoslineas = Pub.Tdoslineas;
  tctx.Pagina = &Pub.Pagina;
  tctx.preview = ctx.textPreview;
  tctx.alert = [&ctx, title = fromCp1252(Pub.MINFOR)](const QString& text) {
    ctx.msgs.alert(text, title);
  };
  tctx.folder = ctx.currentFolder;
  return tctx;
}

output::TextBlock fixedBlock(std::string text) {
  return [text = std::move(text)] { return text; };
}

std::unique_ptr<output::TRepDos> bookTextReport(ReportContext& ctx, const std::string& title,
                                                std::vector<output::TextBlock> more) {
  core::TPUBLICA& Pub = ctx.session.Pub;
  std::vector<output::TextBlock> headers = {fixedBlock(companyText(Pub)), fixedBlock(taxText(Pub)),
                                            fixedBlock(title), fixedBlock(periodText(Pub))};
  for (auto& line : more) headers.push_back(std::move(line));
  return std::make_unique<output::TRepDos>(
      textReportContext(ctx), std::move(headers), std::vector<output::TextBlock>{},
      ctx.textPreview != nullptr, true, "LPT1", std::string{}, fromCp1252(Pub.MimpDo));
}

}  // namespace qor::reports
