#pragma once
// The preview of a printer report: its pages on screen, printed from there to the printer
// of the printer set-up (a PDF file where there is no printer).
#include <QPrintPreviewDialog>

namespace qor::ui {

class PrinterReport;
class ReportPrinter;

class ReportPreview : public QPrintPreviewDialog {
  Q_OBJECT
 public:
  ReportPreview(PrinterReport& report, ReportPrinter& printer, QWidget* parent = nullptr);
  int pageCount() const;  // pages shown
};

}  // namespace qor::ui
