#pragma once
// OBREP01, the option dialog of the catalogue listings (IMPPLA and its six twins), and the
// output-choice controls that every report dialog shares.
#include <memory>
#include <string>
#include <string_view>

#include "reports/report_frame.h"
#include "ui/dialog.h"

namespace qor::reports {

// The group "Tipo Impresión" (radios 722 to 725 on Pub:Rsal, labels 755 and 756) and the
// group "Archivo" (label 754, entry 705 on Pub:GARC), with VERSALI on every change.
struct OutputChoice {
  ui::RadioGroup* radios = nullptr;
  ui::Field* file = nullptr;
  // The choices as typed into Pub (the file name as typed, blanks included).
  void take(core::TPUBLICA& Pub) const;
};
OutputChoice addOutputChoice(ui::Dialog& dlg, core::TPUBLICA& Pub, QBoxLayout* into);

// The printer set-up button 760 with the picture Pub:Bprin.
void addPrinterButton(ui::Dialog& dlg, ReportContext& ctx, QBoxLayout* into);

// What the option dialog of a book does first: the selector, blank range bounds, output choice
// 1, and the chart open shared without filter on its first row, held while the dialog is
// open. None after the box that says why the chart cannot be opened.
std::unique_ptr<xbase::Table> openBookChart(ReportContext& ctx, const char* selector);

class ListingDialog : public ui::Dialog {
  Q_OBJECT
 public:
  // `area` is the catalogue table of the calling window; `renderers` the listings' renderers.
  ListingDialog(ReportContext& ctx, QWidget* VENTANA, xbase::Table& area, int boundWidth,
                std::string selector, const QString& caption, const RendererTable& renderers);

  // "Aceptar": Pub:BtoImpr, FILTROS and IMPR01 on the calling window's table, which is left as
  // it stood.
  void aceptar();

  int RFIL = 1;
  std::string NOMORD;

 private:
  ReportContext& ctx_;
  xbase::Table& area_;
  std::string selector_;
  const RendererTable& renderers_;
  OutputChoice output_;
  ui::Field* gini_ = nullptr;
  ui::Field* gfin_ = nullptr;
  ui::DatePicker* gfec_ = nullptr;
  QCheckBox* byCode_ = nullptr;
  QCheckBox* byName_ = nullptr;
};

// The seven openers IMPPLA, IMPTER, IMPCOS, IMPACE, IMPCIU, IMPGRU and IMPPAG, by name: the
// listing dialog over the calling window's table, modal. False for any other name.
bool IMPLISTING(std::string_view opener, ReportContext& ctx, QWidget* VENTANA, xbase::Table& area,
                const RendererTable& renderers);

}  // namespace qor::reports
