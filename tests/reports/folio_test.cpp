// The folio labelling: the book defaults of the dialog, one page per folio of the range on
// either printer (the preview printed to PDF and read back; the text preview's pages and the
// stream it prints), and the scratch tables held by another station.
#include <gtest/gtest.h>
#include <QPrintPreviewWidget>
#include <QTest>
#include <regex>

#include "book.h"
#include "core/text.h"
#include "output/text_preview.h"
#include "platform/codepage.h"
#include "read_back.h"
#include "reports/folio_window.h"
#include "reports/modules.h"
#include "support/dialog_script.h"
#include "support/qt_app.h"
#include "support/support.h"
#include "ui/printer_report.h"

using namespace qor::reports;
using qor::ui::ScriptedMessages;
namespace fs = std::filesystem;

namespace {

class Folios : public qortest::BookReportTest {
 protected:
  void SetUp() override {
    qortest::qtApp();
    openSession();
    host.port = (current / "LPT1.OUT").string();
    ctx.textPreview = &host;
    ctx.printer = &printer;
  }
  int app_ = (qortest::qtApp(), 0);  // before the printer
  qor::output::TextPreviewHost host;
  qor::ui::ReportPrinter printer;
};

using qortest::squeeze;

const char* kLine = "COMERCIAL ANDINA LTDA Nit: 860,001,234-5 LIBRO MAYOR";

TEST_F(Folios, ChoosingABookSetsItsDefaultsAndKeepsTheFirstFolio) {
  FolioDialog dlg(ctx);
  auto* first = dlg.findChild<qor::ui::Field*>("801");
  auto* last = dlg.findChild<qor::ui::Field*>("802");
  auto* code = dlg.findChild<qor::ui::Field*>("803");
  EXPECT_EQ(last->integer(), 100) << "the defaults apply once a book is chosen";
  EXPECT_EQ(code->value().substr(0, 6), "LIBMAY");
  first->setInteger(7);
  dlg.findChild<QAbstractButton*>("732")->click();
  EXPECT_EQ(last->integer(), 1000);
  EXPECT_EQ(code->value().substr(0, 6), "LIBDIA");
  EXPECT_EQ(dlg.choice().name, "LIBRO DIARIO");
  dlg.findChild<QAbstractButton*>("731")->click();
  EXPECT_EQ(last->integer(), 300);
  EXPECT_EQ(code->value().substr(0, 6), "LIBMAY");
  EXPECT_EQ(first->integer(), 7);
  dlg.findChild<QAbstractButton*>("735")->click();
  EXPECT_EQ(dlg.choice().name, "LIBRO INVENTARIO Y BALANCES");
  EXPECT_EQ(dlg.choice().last, 400);

  EXPECT_TRUE(dlg.findChild<QWidget*>("755")->isVisibleTo(&dlg));
  dlg.findChild<QAbstractButton*>("723")->click();
  EXPECT_FALSE(dlg.findChild<QWidget*>("755")->isVisibleTo(&dlg));
  EXPECT_TRUE(dlg.findChild<QWidget*>("756")->isVisibleTo(&dlg));

  qor::core::ModuleTable modules;
  addReportModules(modules, msgs, host, printer);
  EXPECT_NE(modules.find("Q32OFI04"), nullptr) << "the menu item reaches the entry";
}

TEST_F(Folios, TheTextPrinterPrintsOnePagePerFolioNumberedFromTheFirst) {
  FolioChoice choice;
  choice.first = 5;
  choice.last = 7;
  s.Pub.Rsal = 2;
  ASSERT_TRUE(printFolios(ctx, choice));
  EXPECT_EQ(s.Pub.Tdoslineas, 55);
  ASSERT_NE(host.oWnd(), nullptr);
  ASSERT_EQ(host.oWnd()->APAGS().size(), 3u) << "no page after the last";
  host.oWnd()->TOPPAGE();
  for (int n = 5; n <= 7; ++n) {
    const std::string page = host.oWnd()->shownText().toStdString();
    const std::string want = std::string(kLine) + "Pag:    " + std::to_string(n);
    EXPECT_NE(page.find(want), std::string::npos) << want << "\n" << page;
    host.oWnd()->NEXTPAGE();
  }
  ASSERT_TRUE(host.oWnd()->PRINTPRV(qor::output::PrintChoice::All, {}, {}));
  const std::string stream = qortest::readFile(host.port);
  EXPECT_EQ(std::count(stream.begin(), stream.end(), '\x0C'), 3);
  host.oWnd()->close();

  // A first folio above the last prints nothing.
  choice.first = 9;
  choice.last = 8;
  ASSERT_TRUE(printFolios(ctx, choice));
  EXPECT_TRUE(!host.oWnd() || !host.oWnd()->isVisible());
}

TEST_F(Folios, TheWindowsPrinterPagesCarryTheTrimmedCodeAndTheNumber) {
  if (qor::ui::ReportPrinter::havePrinters()) GTEST_SKIP() << "a printer is installed";
  if (!qortest::haveProgram("pdftotext")) GTEST_SKIP() << "pdftotext is not installed";
  const fs::path pdf = current / "folios.pdf";
  printer.setPdfFile(QString::fromStdString(pdf.string()));
  FolioChoice choice;
  choice.first = 5;
  choice.last = 7;
  choice.code = " LIBMAY   ";
  s.Pub.Rsal = 1;
  qortest::DialogScript script;
  script.then(QStringLiteral("Image Printing"), [](QDialog& d) {
    d.findChild<QPrintPreviewWidget*>()->print();
    d.reject();
  });
  ASSERT_TRUE(printFolios(ctx, choice));
  auto r = qortest::run({"pdftotext", "-layout", pdf.string(), "-"});
  ASSERT_EQ(r.status, 0) << r.output;
  std::vector<std::string> pages;
  std::stringstream in(r.output);
  for (std::string page; std::getline(in, page, '\x0C');)
    if (page.find_first_not_of(" \n") != std::string::npos) pages.push_back(page);
  ASSERT_EQ(pages.size(), 3u) << r.output;
  for (int n = 5; n <= 7; ++n) {
    // The PDF's text keeps the words, not the count of blanks.
    const std::string want = std::string(kLine) + " LIBMAY-" + std::to_string(n) + "\n";
    EXPECT_NE(squeeze(pages[static_cast<size_t>(n - 5)]).find(want), std::string::npos)
        << want << pages[static_cast<size_t>(n - 5)];
  }
}

TEST_F(Folios, ScratchTablesHeldByAnotherStationPrintNothing) {
  FolioChoice choice;
  s.Pub.Rsal = 2;
  ASSERT_TRUE(printFolios(ctx, choice));
  host.oWnd()->close();
  std::unique_ptr<xbase::Table> held;
  qortest::OtherStation other([&] {
    held = xbase::Table::open(current / "REPORTE.DBF", {xbase::OpenMode::Exclusive}).table;
    return held != nullptr;
  });
  ASSERT_TRUE(other.holding());
  EXPECT_FALSE(printFolios(ctx, choice));
  ASSERT_EQ(msgs.calls().size(), 1u);
  EXPECT_EQ(msgs.last().text.toStdString(), s.Pub.MERROR);
  EXPECT_EQ(msgs.last().title, "REPORTE.DBF");
  EXPECT_TRUE(!host.oWnd() || !host.oWnd()->isVisible());
}

}  // namespace
