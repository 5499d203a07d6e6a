// The catalogue listings through their four outputs, over a made company: the printer preview
// printed to PDF, the text file, the text-printer stream read back through the preview's pages,
// and the spreadsheet file read back with xlrd; the range filters, and the print button of the
// catalogue windows opening the listing dialog.
#include <gtest/gtest.h>
#include <QPrintPreviewWidget>
#include <regex>
#include <sstream>

#include "book.h"
#include "catalogs/catalog_window.h"
#include "output/text_preview.h"
#include "platform/codepage.h"
#include "platform/paths.h"
#include "platform/xtext.h"
#include "read_back.h"
#include "reports/listings.h"
#include "reports/report_dialog.h"
#include "support/dialog_script.h"
#include "support/qt_app.h"
#include "support/support.h"
#include "ui/printer_report.h"
#include "ui/report_preview.h"

using namespace qor::reports;
using qor::ui::ScriptedMessages;
namespace fs = std::filesystem;

namespace {

using qortest::squeeze;
using qortest::xlsRows;

class Listings : public qortest::BookReportTest {
 protected:
  void SetUp() override {
    qortest::qtApp();
    openSession("LISTADO ");
    s.Pub.Rordcod = true;
    s.Pub.Rordnom = false;
    host.port = (current / "LPT1.OUT").string();
    ctx.textPreview = &host;
  }
  std::unique_ptr<xbase::Table> open(const std::string& path) {
    auto t = xbase::Table::openOrThrow(qor::platform::resolve(path, ".DBF"));
    t->setOrder(1);
    return t;
  }
  void add(const std::string& path, std::vector<std::pair<const char*, std::string>> values) {
    auto t = open(path);
    ASSERT_TRUE(t->append());
    for (const auto& [f, v] : values) {
      if (f[0] == '#')
        t->putDouble(f + 1, std::stod(v));
      else
        t->putString(f, v);
    }
    t->commit();
    t->unlockAll();
  }
  // The listing `selector` over `area` on output `Rsal`, through FILTROS and IMPR01 as
  // "Aceptar" runs them.
  void print(xbase::Table& area, const char* selector, int Rsal, int RFIL = 1,
             const std::string& lower = {}, const std::string& upper = {}) {
    s.Pub.BtoImpr = selector;
    s.Pub.Rsal = Rsal;
    s.Pub.Gini = lower;
    s.Pub.Gfin = upper;
    std::string NOMORD;
    AreaState keep(&area);
    FILTROS(s.Pub, area, RFIL, NOMORD);
    const RendererTable renderers = listingRenderers(ctx, area);
    IMPR01(ctx, &area, renderers);
  }
  // Every page of the open text preview, and the stream it prints to the port.
  std::string previewPages() {
    EXPECT_NE(host.oWnd(), nullptr);
    if (!host.oWnd()) return {};
    std::string all;
    host.oWnd()->TOPPAGE();
    for (size_t p = 0; p < host.oWnd()->APAGS().size(); ++p) {
      all += host.oWnd()->shownText().toStdString() + "\n";
      host.oWnd()->NEXTPAGE();
    }
    return all;
  }
  std::string portStream() {
    EXPECT_TRUE(host.oWnd()->PRINTPRV(qor::output::PrintChoice::All, {}, {}));
    return qortest::readFile(host.port);
  }

  qor::output::TextPreviewHost host;
};

void expectAll(const std::string& text, std::initializer_list<const char*> wants) {
  for (const char* want : wants)
    EXPECT_NE(text.find(want), std::string::npos) << want << "\n" << text;
}

TEST_F(Listings, TheChartComesOutOnEveryChannelWithoutThirdPartyRows) {
  auto HMAE = open(s.Pub.HMAE);
  int leaves = 0;
  for (HMAE->goTop(); !HMAE->eof(); HMAE->skip()) leaves += HMAE->getString("HMCLASES")[0] == 'T';
  ASSERT_GT(leaves, 0) << "the posted lines made third-party rows";

  // Printer preview, printed to PDF where there is no printer.
  if (!qor::ui::ReportPrinter::havePrinters() && qortest::haveProgram("pdftotext")) {
    const fs::path pdf = current / "plan.pdf";
    ctx.showPreview = [&](qor::ui::PrinterReport& r, qor::ui::ReportPrinter& p, QWidget* parent) {
      p.setPdfFile(QString::fromStdString(pdf.string()));
      qor::ui::ReportPreview preview(r, p, parent);
      preview.open();
      preview.findChild<QPrintPreviewWidget*>()->print();
      preview.close();
    };
    print(*HMAE, "ImpPla", 1);
    EXPECT_TRUE(msgs.empty());
    auto r = qortest::run({"pdftotext", "-layout", pdf.string(), "-"});
    ASSERT_EQ(r.status, 0) << r.output;
    const std::string text = squeeze(r.output);
    expectAll(text, {"COMERCIAL ANDINA LTDA", "Nit: 860,001,234-5", "CATALAGO PLAN DE CUENTAS",
                     "Filtro: Total<--->Orden: Codigo", "Fecha Reporte: Mar.31/2026",
                     "P\xC3\xA1gina: 1", "CODIGO NOMBRE DE LA CUENTA AUXILI SB-AUX COSTOS A x I",
                     "110505 CUENTA 110505 S N N", "1105050101 CUENTA 1105050101"});
    EXPECT_EQ(text.find("ACME"), std::string::npos) << "a third-party row was listed";
  }

  // Text file.
  print(*HMAE, "ImpPla", 3);
  EXPECT_EQ(msgs.last().text, mensarcText(s.Pub));
  const std::string file = squeeze(qortest::readFile(reports / "LISTADO.TXT"));
  expectAll(file,
            {"CATALAGO PLAN DE CUENTAS", "\r\n1 CUENTA 1 N N N", "\r\n110505 CUENTA 110505 S N N"});
  EXPECT_LT(file.find("\r\n1105 CUENTA"), file.find("\r\n2 CUENTA")) << "code order";
  EXPECT_EQ(file.find("ACME"), std::string::npos);

  // Text-printer stream, condensed, one conversion to the printer's code page.
  print(*HMAE, "ImpPla", 2);
  const std::string pages = squeeze(previewPages());
  expectAll(pages, {"CATALAGO PLAN DE CUENTAS", "P\xC3\xA1gina: 1",
                    "CODIGO NOMBRE DE LA CUENTA AUXILI SB-AUX COSTOS A x I",
                    "110505 CUENTA 110505 S N N"});
  EXPECT_EQ(pages.find("ACME"), std::string::npos);
  const std::string stream = portStream();
  EXPECT_NE(stream.find('\x0F'), std::string::npos) << "condensed pitch";
  EXPECT_NE(stream.find("P\xA0gina: "), std::string::npos) << "CP850 once";

  // Spreadsheet file: the whole code field, the flags as stored.
  print(*HMAE, "ImpPla", 4);
  const auto rows = xlsRows(reports / "LISTADO.xls");
  ASSERT_GT(rows.size(), 8u);
  EXPECT_EQ(rows[0], "|COMERCIAL ANDINA LTDA");
  EXPECT_EQ(rows[1], "|Nit: 860,001,234-5");
  EXPECT_EQ(rows[2], "|CATALAGO PLAN DE CUENTAS");
  EXPECT_EQ(rows[3].rfind("|Fecha Reporte: Mar.31/2026 ", 0), 0u) << rows[3];
  EXPECT_EQ(rows[4], "|Filtro: Total<--->Orden: Codigo");
  EXPECT_EQ(rows[6], "CODIGO  |NOMBRE DE LA CUENTA |AUXILIAR|SUB-AUXI|COSTOS  |A X I   ");
  EXPECT_EQ(rows[7].rfind("1" + std::string(24, ' ') + "|CUENTA 1", 0), 0u) << rows[7];
  for (const auto& row : rows) EXPECT_EQ(row.find("ACME"), std::string::npos) << row;
  EXPECT_FALSE(fs::exists(current / "DBFXLS.DBF"));
}

// Third-party bounds are NITs: "1" to "850000" is a range of numbers, whatever the alignment
// typed.
TEST_F(Listings, AThirdPartyRangeComparesNumbers) {
  auto HTER = open(s.Pub.HTER);
  print(*HTER, "ImpTer", 2, 2, "1         ", "850000    ");
  const std::string pages = previewPages();
  EXPECT_NE(pages.find("         800100-  ACME LTDA"), std::string::npos) << pages;
  EXPECT_EQ(pages.find("PROVEEDORA"), std::string::npos) << pages;
  expectAll(squeeze(pages), {"CATALAGO DE TERCEROS", "CODIGO NOMBRE DEL TERCERO DIRECCION",
                             "Filtro: Del 1 al 850000 <--->Orden: Codigo"});

  // Bounds above each other list no row; the sheet still has its titles and headings.
  print(*HTER, "ImpTer", 4, 2, "900000", "1");
  const auto rows = xlsRows(reports / "LISTADO.xls");
  ASSERT_EQ(rows.size(), 7u);
  EXPECT_EQ(rows[2], "|CATALAGO DE TERCEROS");
  EXPECT_EQ(rows[6], "NIT O CED |DIGITO    |NOMBRE DEL TERCERO |DIRECCION");
}

// The small catalogues: their titles and columns, accented names kept whole on the text
// printer, and the payment-concept types as words on paper and as numbers in the sheet.
TEST_F(Listings, TheSmallCataloguesKeepTheirColumnsAndAccents) {
  add(s.Pub.HCIU,
      {{"QORCIUCOD", "11001"}, {"QORCIUNOM", "BOGOT\xC1"}, {"QORCIUDEP", "CUNDINAMARCA"}});
  add(s.Pub.HCIU, {{"QORCIUCOD", "05001"},
                   {"QORCIUNOM", "MEDELL\xCDN"},
                   {"QORCIUDEP", "ANTIOQU\xCD\x41 \xD1\xC9\xDA"}});
  auto HCIU = open(s.Pub.HCIU);
  print(*HCIU, "ImpCiu", 2, 2, "05", "110");
  const std::string pages = squeeze(previewPages());
  expectAll(pages, {"CATALAGO DE CIUDADES", "CODIGO NOMBRE DEPARTAMENTO",
                    "05001 MEDELL\xC3\x8DN ANTIOQU\xC3\x8D\x41 \xC3\x91\xC3\x89\xC3\x9A",
                    "11001 BOGOT\xC3\x81 CUNDINAMARCA"});
  EXPECT_NE(portStream().find("MEDELL\xD6N"), std::string::npos) << "CP850 once";

  add(s.Pub.HPAG, {{"HDCODIG", "901"},
                   {"HDNOMBR", "RECAUDO"},
                   {"#HDTIPCO", "1"},
                   {"HDCUENT", "110505"},
                   {"HDTERCE", "800100"},
                   {"HDCOSTO", "01"}});
  add(s.Pub.HPAG,
      {{"HDCODIG", "902"}, {"HDNOMBR", "ARRIENDO"}, {"#HDTIPCO", "2"}, {"HDCUENT", "220505"}});
  auto HPAG = open(s.Pub.HPAG);
  print(*HPAG, "ImpPag", 3, 2, "901", "902");
  const std::string file = squeeze(qortest::readFile(reports / "LISTADO.TXT"));
  expectAll(file, {"CATALAGO CONCEPTOS DE PAGO", "CODIGO NOMBRE CONCEPTO TIPO CUENTA TERCERO",
                   "901 RECAUDO Ingre 110505 800100 01", "902 ARRIENDO Pago 220505"});
  print(*HPAG, "ImpPag", 4, 2, "901", "902");
  const auto rows = xlsRows(reports / "LISTADO.xls");
  ASSERT_EQ(rows.size(), 9u);
  EXPECT_EQ(rows[7].rfind("901       |RECAUDO", 0), 0u) << rows[7];
  EXPECT_NE(rows[7].find("|1.0|110505"), std::string::npos) << rows[7];
  EXPECT_NE(rows[8].find("|2.0|220505"), std::string::npos) << rows[8];
}

TEST_F(Listings, EveryListingHasItsTitleOnEveryChannel) {
  struct Case {
    const char* selector;
    std::string path;
    const char* title;
    const char* textColumns;
  };
  const Case cases[] = {
      {"ImpCos", s.Pub.HCTO, "CATALAGO PLAN CENTRO DE COSTOS",
       "CODIGO NOMBRE CENTRO DE COSTO AUXILI SB-AUX COSTOS"},
      {"ImpAce", s.Pub.HACE, "CATALAGO DE ACTIVIDADES ECONOMICAS", "CODIGO NOMBRE DE LA ACTIVIDAD"},
      {"ImpGru", s.Pub.HGRU, "CATALAGO GRUPOS DE TERCEROS", "CODIGO NOMBRE GRUPO"},
  };
  add(s.Pub.HGRU, {{"QORGRUCOD", "01"}, {"QORGRUNOM", "CLIENTES"}});
  book.c.centre("05", "CU");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.selector);
    auto area = open(c.path);
    print(*area, c.selector, 2);
    expectAll(squeeze(previewPages()), {c.title, c.textColumns});
    print(*area, c.selector, 3);
    expectAll(qortest::readFile(reports / "LISTADO.TXT"), {c.title});
    print(*area, c.selector, 4);
    const auto rows = xlsRows(reports / "LISTADO.xls");
    ASSERT_GE(rows.size(), 7u);
    EXPECT_EQ(rows[2], std::string("|") + c.title);
  }
}

// The print button of a catalogue window opens the listing dialog through the hook the
// program hands to the catalogues, and "Aceptar" prints over the window's table.
TEST_F(Listings, TheCataloguesPrintButtonOpensTheListing) {
  add(s.Pub.HGRU, {{"QORGRUCOD", "07"}, {"QORGRUNOM", "PROVEEDORES"}});
  qor::ui::ReportPrinter printer;
  const CatalogueListing listing = catalogueListing(s, msgs, host, printer);
  auto HGRU = open(s.Pub.HGRU);
  bool ran = false;
  qortest::DialogScript script;
  script.then(qor::platform::fromCp1252(qor::core::W("Impresión Catálogo de Grupos")),
              [&](QDialog& d) {
                d.findChild<QAbstractButton*>("724")->click();
                d.findChild<qor::ui::Field*>("705")->setValue("GRUPOS");
                d.findChild<QAbstractButton*>("761")->click();
                ran = true;
                d.findChild<QAbstractButton*>("762")->click();
              });
  listing("IMPGRU", nullptr, *HGRU);
  EXPECT_TRUE(ran);
  expectAll(squeeze(qortest::readFile(reports / "GRUPOS.TXT")),
            {"CATALAGO GRUPOS DE TERCEROS", "07 PROVEEDORES"});
  EXPECT_EQ(HGRU->order(), 1) << "the window's table as it stood";
}

// As the program wires it: the catalogue module's window, its print button 53, the dialog.
TEST_F(Listings, TheCityWindowsPrintButtonReachesTheListing) {
  add(s.Pub.HCIU, {{"QORCIUCOD", "76001"}, {"QORCIUNOM", "CALI"}, {"QORCIUDEP", "VALLE"}});
  qor::ui::ReportPrinter printer;
  qor::core::ModuleTable modules;
  qor::catalogs::addModules(modules, msgs, catalogueListing(s, msgs, host, printer));
  auto press = [](QDialog& d, int id) {
    d.findChild<QAbstractButton*>(QString::number(id))->click();
  };
  qortest::DialogScript script;
  script
      .then(qor::platform::fromCp1252(qor::core::W("Catálogo de Ciudades")),
            [&](QDialog& d) {
              press(d, 53);  // the listing dialog runs, then the window is left
              press(d, 54);
            })
      .then(qor::platform::fromCp1252(qor::core::W("Impresión Catálogo de Ciudades")),
            [&](QDialog& d) {
              press(d, 724);
              d.findChild<qor::ui::Field*>("705")->setValue("CIUDADES");
              press(d, 761);
              press(d, 762);
            });
  const auto* entry = modules.find("Q32CIUDA");
  ASSERT_NE(entry, nullptr);
  (*entry)(s);
  expectAll(squeeze(qortest::readFile(reports / "CIUDADES.TXT")),
            {"CATALAGO DE CIUDADES", "76001 CALI VALLE"});
}

}  // namespace
