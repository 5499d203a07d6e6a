#include "reports/report_output.h"

#include "platform/codepage.h"
#include "ui/printer_report.h"

namespace qor::reports {

using platform::fromCp1252;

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

}  // namespace qor::reports
