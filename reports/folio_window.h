#pragma once
// Q32OFI04: the menu entry of the folio labelling, its option dialog IMPOFI4 (OBOFI04) and
// the two printers' pages, IMPWINOF4 and IMPDOSOF4.
#include "reports/folio.h"
#include "reports/report_dialog.h"

class QLabel;

namespace qor::reports {

// The box "Rotulando.... " that follows the folio being labelled; not modal.
class FolioProgress {
 public:
  explicit FolioProgress(QWidget* parent);
  ~FolioProgress();
  void folio(int n);

 private:
  ui::Dialog* box_;
  QLabel* label_;
};

// IMPWINOF4: one page per folio of the range, the folio's line at the top-left corner, shown
// in the preview ("Image Printing") from which the user prints them. No folio, no preview.
void IMPWINOF4(ReportContext& ctx, const FolioChoice& choice);
// IMPDOSOF4: the text-printer pages over REPORTE, five lines to a page so each folio takes
// one, shown in the text preview. True when they were printed.
bool IMPDOSOF4(ReportContext& ctx, const FolioChoice& choice, xbase::Table& HREP);

// PROCOFI04 and IMPR01 for the choices in Pub and `choice`. False when a scratch table is held
// by another station: then Pub:MERROR titled with its name, and nothing is printed.
bool printFolios(ReportContext& ctx, const FolioChoice& choice);

class FolioDialog : public ui::Dialog {
  Q_OBJECT
 public:
  explicit FolioDialog(ReportContext& ctx);
  void aceptar();
  FolioChoice choice() const;

 private:
  void showChoice();

  ReportContext& ctx_;
  FolioChoice choice_;
  ui::RadioGroup* output_ = nullptr;
  ui::RadioGroup* book_ = nullptr;
  ui::Field* first_ = nullptr;
  ui::Field* last_ = nullptr;
  ui::Field* code_ = nullptr;
};

// IMPOFI4: the defaults, the chart open shared, and the dialog, modal.
void IMPOFI4(ReportContext& ctx);
// The menu entry: AUTO; on "A" the dialog, otherwise Pub:MENTRA.
void Q32OFI04(ReportContext& ctx);

}  // namespace qor::reports
