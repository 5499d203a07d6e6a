#include "ui/report_preview.h"

#include <QPrintPreviewWidget>
#include <QPrinter>

#include "ui/printer_report.h"
#include "ui/widgets.h"

namespace qor::ui {

ReportPreview::ReportPreview(PrinterReport& report, ReportPrinter& printer, QWidget* parent)
    : QPrintPreviewDialog(&printer.printer(), parent) {
  setWindowTitle(titleText(report.caption()));
  connect(this, &QPrintPreviewDialog::paintRequested, this,
          [&report](QPrinter* p) { report.print(*p); });
}

int ReportPreview::pageCount() const {
  const auto* w = findChild<QPrintPreviewWidget*>();
  return w ? w->pageCount() : 0;
}

}  // namespace qor::ui
