#include "reports/listings.h"

#include <QTime>

#include "core/text.h"
#include "output/text_preview.h"
#include "output/trepdos.h"
#include "output/txls.h"
#include "platform/codepage.h"
#include "platform/xtext.h"
#include "reports/modules.h"
#include "reports/report_dialog.h"
#include "reports/report_output.h"
#include "ui/printer_report.h"

namespace qor::reports {

using platform::fromCp1252;

namespace {

CellText field(const char* name) {
  return [name](const xbase::Table& t) { return t.getString(name); };
}
// The account part of a chart or cost-centre code.
CellText code10(const char* name) {
  return [name](const xbase::Table& t) { return t.getString(name).substr(0, 10); };
}
// A one-letter flag filling its six-character column.
CellText flag(const char* name) {
  return [name](const xbase::Table& t) { return t.getString(name) + std::string(5, ' '); };
}
CellText withBlank(const char* name) {
  return [name](const xbase::Table& t) { return t.getString(name) + " "; };
}
std::string nitWithDigit(const xbase::Table& t) {
  return t.getString("HTCODIGO") + "-" + t.getString("HTDIGITO");
}

std::vector<ListingDef> makeListings() {
  const char* page = "P\xE1gina: ";
  const char* pagina = "Pagina: ";
  return {
      {"ImpPla",
       "CATALAGO PLAN DE CUENTAS",
       page,
       false,
       {{"CODIGO", {code10("HMCODIGO")}},
        {"NOMBRE DE LA CUENTA", {field("HMCUENTA")}},
        {"AUXILI", {field("HMN")}, true},
        {"SB-AUX", {field("HMX")}, true},
        {"COSTOS", {field("HMC")}, true},
        {"A x I ", {field("HMI")}, true}},
       {{"CODIGO", 10, code10("HMCODIGO")},
        {"NOMBRE DE LA CUENTA", 35, field("HMCUENTA")},
        {"AUXILI", 6, flag("HMN")},
        {"SB-AUX", 6, flag("HMX")},
        {"COSTOS", 6, flag("HMC")},
        {"A x I ", 6, flag("HMI")}},
       {{10, "CODIGO  ", "HMCODIGO"},
        {35, "NOMBRE DE LA CUENTA ", "HMCUENTA"},
        {6, "AUXILIAR", "HMN"},
        {6, "SUB-AUXI", "HMX"},
        {6, "COSTOS  ", "HMC"},
        {6, "A X I   ", "HMI"}}},
      {"ImpTer",
       "CATALAGO DE TERCEROS",
       pagina,
       false,
       {{"CODIGO", {nitWithDigit}},
        {"NOMBRE DEL TERCERO", {field("HTNOMBRE")}},
        {"DIRECCION / CORREO / TELEFONO",
         {field("HTDIRECC"), field("HTCORREO"), field("HTTELEFO")}}},
       {{"CODIGO", 17, nitWithDigit},
        {"NOMBRE DEL TERCERO", 35, field("HTNOMBRE")},
        {"DIRECCION", 40, field("HTDIRECC")}},
       {{15, "NIT O CED ", "HTCODIGO"},
        {2, "DIGITO    ", "HTDIGITO"},
        {35, "NOMBRE DEL TERCERO ", "HTNOMBRE"},
        {35, "DIRECCION", "HTDIRECC"}}},
      {"ImpCos",
       "CATALAGO PLAN CENTRO DE COSTOS",
       pagina,
       false,
       {{"CODIGO", {code10("HSCODIGO")}},
        {"NOMBRE DEL COSTO", {field("HSCUENTA")}},
        {"AUXILI", {field("HSN")}, true},
        {"SB-AUX", {field("HSX")}, true},
        {"COSTOS", {field("HSB")}, true}},
       {{"CODIGO", 10, code10("HSCODIGO")},
        {"NOMBRE CENTRO DE COSTO", 35, field("HSCUENTA")},
        {"AUXILI", 6, flag("HSN")},
        {"SB-AUX", 6, flag("HSX")},
        {"COSTOS", 6, flag("HSB")}},
       {{10, "CODIGO    ", "HSCODIGO"},
        {35, "NOMBRE CENTRO DE COSTO", "HSCUENTA"},
        {6, "AUXILIAR", "HSN"},
        {6, "SUB-AUXILIAR", "HSX"},
        {6, "COSTOS", "HSB"}}},
      {"ImpAce",
       "CATALAGO DE ACTIVIDADES ECONOMICAS",
       pagina,
       false,
       {{"CODIGO", {field("QORACTCOD")}}, {"NOMBRE DE LA ACTIVIDAD", {field("QORACTNOM")}}},
       {{"CODIGO", 6, withBlank("QORACTCOD")}, {"NOMBRE DE LA ACTIVIDAD", 70, field("QORACTNOM")}},
       {{10, "CODIGO    ", "QORACTCOD"}, {70, "NOMBRE DE LA ACTIVIDAD", "QORACTNOM"}}},
      {"ImpCiu",
       "CATALAGO DE CIUDADES",
       page,
       true,
       {{"CODIGO", {field("QORCIUCOD")}},
        {"NOMBRE", {field("QORCIUNOM")}},
        {"DEPARTAMENTO", {field("QORCIUDEP")}}},
       {{"CODIGO", 6, withBlank("QORCIUCOD")},
        {"NOMBRE ", 35, field("QORCIUNOM")},
        {"DEPARTAMENTO", 35, field("QORCIUDEP")}},
       {{5, "CODIGO    ", "QORCIUCOD"},
        {35, "NOMBRE DE LA CIUDAD", "QORCIUNOM"},
        {35, "NOMBRE DEL DEPARTAMENTO", "QORCIUDEP"}}},
      {"ImpGru",
       "CATALAGO GRUPOS DE TERCEROS",
       page,
       true,
       {{"CODIGO", {field("QORGRUCOD")}}, {"NOMBRE DEL GRUPO", {field("QORGRUNOM")}}},
       {{"CODIGO", 6, withBlank("QORGRUCOD")}, {"NOMBRE GRUPO", 35, field("QORGRUNOM")}},
       {{5, "CODIGO    ", "QORGRUCOD"}, {35, "NOMBRE DEL GRUPO", "QORGRUNOM"}}},
      {"ImpPag",
       "CATALAGO CONCEPTOS DE PAGO",
       page,
       true,
       {{"CODIGO", {field("HDCODIG")}},
        {"NOMBRE CONCEPTO", {field("HDNOMBR")}},
        {"TIPO    ", {PAGTIPDOS}},
        {"CUENTA", {field("HDCUENT")}},
        {"TERCERO", {field("HDTERCE")}},
        {"CEN.COS", {field("HDCOSTO")}}},
       {{"CODIGO", 6, withBlank("HDCODIG")},
        {"NOMBRE CONCEPTO", 35, field("HDNOMBR")},
        {"TIPO", 5, PAGTIPDOS},
        {"CUENTA", 10, field("HDCUENT")},
        {"TERCERO", 10, field("HDTERCE")},
        {"CEN.COS", 4, field("HDCOSTO")}},
       {{6, "CODIGO    ", "HDCODIG"},
        {35, "NOMBRE CONCEPTO", "HDNOMBR"},
        {5, "TIPO    ", "HDTIPCO"},
        {15, "CUENTA  ", "HDCUENT"},
        {15, "TERCERO   ", "HDTERCE"},
        {4, "CENTRO COSTO", "HDCOSTO"}}},
  };
}

std::string timeText() {
  return QTime::currentTime().toString(QStringLiteral("hh:mm:ss")).toStdString();
}

// "Fecha Reporte: " + date + " " + time, to which the page label and number are added.
std::string dateText(const core::TPUBLICA& Pub) {
  return "Fecha Reporte: " + Pub.HEHA + " " + timeText();
}

std::string filterText(const core::TPUBLICA& Pub) {
  return "Filtro: " + Pub.FILTMENS;
}

// A value as stored: texts with their blanks, numbers as numbers.
output::XlsValue stored(const xbase::Table& t, const char* name) {
  const int i = t.fieldIndex(name);
  if (i < 0) return {};
  if (t.structure()[static_cast<size_t>(i)].type == 'N') return t.getDouble(name);
  return t.getString(name);
}

}  // namespace

const std::vector<ListingDef>& listings() {
  static const std::vector<ListingDef> all = makeListings();
  return all;
}

const ListingDef* listingOf(std::string_view selector) {
  for (const ListingDef& d : listings())
    if (selector == d.selector) return &d;
  return nullptr;
}

std::string PAGTIPDOS(const xbase::Table& HPAG) {
  return HPAG.getDouble("HDTIPCO") == 1 ? "Ingre" : "Pago";
}

std::unique_ptr<ui::PrinterReport> listingReport(core::TPUBLICA& Pub, xbase::Table& area,
                                                 const ListingDef& def) {
  reportDate(Pub);
  const std::string date = dateText(Pub) + std::string(40, ' ') + def.pageLabel;
  std::vector<ui::RptText> headers = {
      ui::fixedText(fromCp1252(companyText(Pub))), ui::fixedText(fromCp1252(taxText(Pub))),
      ui::fixedText(fromCp1252(def.title)), ui::fixedText(fromCp1252(filterText(Pub)))};
  std::vector<ui::RptText> titles = {
      [date](int nPage) { return fromCp1252(date + platform::Str(nPage, 3)); }};
  ui::RptFont font;
  font.family = QStringLiteral("COURIER NEW");
  font.size = 10;
  auto report =
      std::make_unique<ui::PrinterReport>(titles, ui::RptAlign::Left, headers, ui::RptAlign::Center,
                                          std::vector<ui::RptFont>{font}, fromCp1252(def.title));
  xbase::Table* t = &area;
  for (const PrintColumn& c : def.print) {
    ui::RptColumn col{{fromCp1252(c.title)}, {}};
    for (const CellText& line : c.lines)
      col.data.push_back([t, line] { return ui::RptValue(fromCp1252(line(*t))); });
    if (c.centred) col.align = ui::RptAlign::Center;
    report->addColumn(std::move(col));
  }
  report->endColumns();
  report->setTitleLines(ui::RptLine::Single, ui::RptLine::Single);
  if (def.marginsOnFile || Pub.Rsal == 1) {
    if (!def.marginsOnFile) report->setRightMargin(0.5);
    report->setTopMargin(0.45);
    report->setBottomMargin(0.75);
  }
  report->Activate([t] { return !t->eof(); }, [t] { t->skip(); });
  return report;
}

void IMPWINLIST(ReportContext& ctx, xbase::Table& area, const ListingDef& def) {
  core::TPUBLICA& Pub = ctx.session.Pub;
  area.goTop();
  if (Pub.Rsal == 4) {
    IMPXLSLIST(ctx, area, def);
    return;
  }
  std::unique_ptr<ui::PrinterReport> report = listingReport(Pub, area, def);
  printOrWrite(ctx, *report);
}

bool IMPXLSLIST(ReportContext& ctx, xbase::Table& area, const ListingDef& def) {
  core::TPUBLICA& Pub = ctx.session.Pub;
  reportDate(Pub);
  const auto file = outputFile(Pub, ".xls");
  const QString boxTitle = fromCp1252(Pub.MINFOR);
  auto xls = output::TXls::New(file.string(), {}, true, output::TXls::defaultFonts(),
                               [&](const QString& text) { ctx.msgs.alert(text, boxTitle); });
  if (!xls) {
    reportFileWritten(Pub, ctx.msgs, false, file);
    return false;
  }
  const int n = static_cast<int>(def.sheet.size());
  for (int c = 1; c <= n; ++c) xls->Width(c, 1.2 * def.sheet[static_cast<size_t>(c - 1)].length);
  // A sheet has no pages: the date line goes without the page label.
  const std::string titles[] = {companyText(Pub), taxText(Pub), def.title, dateText(Pub),
                                filterText(Pub)};
  for (int r = 1; r <= 5; ++r) xls->Say(r, 2, titles[r - 1], false, false, 0, 1, 1);
  for (int c = 1; c <= n; ++c)
    xls->Say(7, c, std::string(def.sheet[static_cast<size_t>(c - 1)].heading), false, false, 0, 1,
             1);
  int row = 7;
  for (area.goTop(); !area.eof(); area.skip()) {
    ++row;
    for (int c = 1; c <= n; ++c)
      xls->Say(row, c, stored(area, def.sheet[static_cast<size_t>(c - 1)].field), false, false, 0,
               1, 0);
  }
  const bool written = xls->End();
  reportFileWritten(Pub, ctx.msgs, written, file, written ? QString() : xls->failureText());
  return written;
}

bool IMPDOSLIST(ReportContext& ctx, xbase::Table& area, const ListingDef& def) {
  core::TPUBLICA& Pub = ctx.session.Pub;
  reportDate(Pub);
  // The text printer's code page is reached once, in the print stream.
  const std::string date = dateText(Pub) + std::string(32, ' ') + "P\xE1gina: ";
  const output::TextReportContext tctx = textReportContext(ctx);
  const std::string company = companyText(Pub), tax = taxText(Pub), title = def.title,
                    filter = filterText(Pub);
  int* Pagina = &Pub.Pagina;
  output::TRepDos rep(
      tctx,
      {[company] { return company; }, [tax] { return tax; }, [title] { return title; },
       [filter] { return filter; }, [date, Pagina] { return date + platform::Str(*Pagina, 4); }},
      {}, ctx.textPreview != nullptr, true, "LPT1", {}, fromCp1252(Pub.MimpDo));
  xbase::Table* t = &area;
  for (const TextColumn& c : def.text) {
    const std::string heading = c.title;
    CellText value = c.value;
    rep.RptDosAddCol({[heading] { return heading; }},
                     {[t, value] { return output::RepValue(value(*t)); }}, c.width, {}, false);
  }
  area.goTop();
  rep.overTable(area);
  return rep.Activate();
}

RendererTable listingRenderers(ReportContext& ctx, xbase::Table& area) {
  RendererTable out;
  for (const ListingDef& d : listings()) {
    const ListingDef* def = &d;
    out[d.selector] = {[&ctx, &area, def] { IMPWINLIST(ctx, area, *def); },
                       [&ctx, &area, def] { IMPDOSLIST(ctx, area, *def); }};
  }
  return out;
}

CatalogueListing catalogueListing(core::Session& s, ui::Messages& msgs,
                                  output::TextPreviewHost& textPreview,
                                  ui::ReportPrinter& printer) {
  return [&s, &msgs, &textPreview, &printer](std::string_view opener, QWidget* window,
                                             xbase::Table& table) {
    ReportContext ctx = menuContext(s, msgs, textPreview, printer);
    const RendererTable renderers = listingRenderers(ctx, table);
    IMPLISTING(opener, ctx, window, table, renderers);
  };
}

}  // namespace qor::reports
