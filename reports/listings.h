#pragma once
// The catalogue listings: one description per catalogue (title, columns of each channel,
// widths) drives the printer report (IMPWIN*), the text-printer report (IMPDOS*) and the
// spreadsheet file (IMPXLS*). The rows are those of the calling window's table as FILTROS
// left it.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "reports/report_frame.h"

namespace qor::output {
class TextPreviewHost;
}
namespace qor::ui {
class PrinterReport;
}

namespace qor::reports {

// A cell of the current row, Windows-1252.
using CellText = std::function<std::string(const xbase::Table&)>;

struct PrintColumn {
  const char* title;
  std::vector<CellText> lines;  // one per line of the row
  bool centred = false;
};
struct TextColumn {
  const char* title;
  int width;
  CellText value;
};
struct SheetColumn {
  int length;           // of the field that gives the column width
  const char* heading;  // Windows-1252
  const char* field;    // written as stored
};

struct ListingDef {
  const char* selector;
  const char* title;
  const char* pageLabel;  // "Página: " or "Pagina: " on the printer report
  bool marginsOnFile;     // the margins hold for the text file too, not only the preview
  std::vector<PrintColumn> print;
  std::vector<TextColumn> text;
  std::vector<SheetColumn> sheet;
};

// The description of a listing selector ("ImpPla" ... "ImpPag"); null for any other.
const ListingDef* listingOf(std::string_view selector);
const std::vector<ListingDef>& listings();

// PAGTIPDOS: "Ingre" for payment-concept type 1, "Pago" for type 2 (and any other type).
std::string PAGTIPDOS(const xbase::Table& HPAG);

// The printer report of the rows of `area` from where it stands (choices 1 and 3).
std::unique_ptr<ui::PrinterReport> listingReport(core::TPUBLICA& Pub, xbase::Table& area,
                                                 const ListingDef& def);
// IMPWIN*: choice 1 opens the preview, 3 writes the text file, 4 the spreadsheet file.
void IMPWINLIST(ReportContext& ctx, xbase::Table& area, const ListingDef& def);
// IMPXLS*: the spreadsheet file; true when it was written whole.
bool IMPXLSLIST(ReportContext& ctx, xbase::Table& area, const ListingDef& def);
// IMPDOS*: the text-printer report, shown in the text preview; true when it was printed.
bool IMPDOSLIST(ReportContext& ctx, xbase::Table& area, const ListingDef& def);

// The seven listings' renderers over the calling window's table.
RendererTable listingRenderers(ReportContext& ctx, xbase::Table& area);

// The print button of the catalogue windows: the opener's listing dialog over the window and
// its table (IMPPLA, IMPTER, IMPCOS, IMPACE, IMPCIU, IMPGRU, IMPPAG).
using CatalogueListing =
    std::function<void(std::string_view opener, QWidget* window, xbase::Table& table)>;
CatalogueListing catalogueListing(core::Session& s, ui::Messages& msgs,
                                  output::TextPreviewHost& textPreview, ui::ReportPrinter& printer);

}  // namespace qor::reports
