#include "ui/printer_report.h"

#include <gtest/gtest.h>

#include <regex>

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QPrinter>
#include <QTimer>

#include "support/support.h"
#include "ui/report_preview.h"

using namespace qor::ui;

namespace {

class PrinterReportTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (QCoreApplication::instance()) return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "test_ui";
    static char* argv[] = {name, nullptr};
    // Left alive to the end: destroying it among the static destructors crashes.
    new QApplication(argc, argv);
  }

  // A listing of `n` accounts: code, name on one or two lines, an amount with its total.
  void build(int n, bool twoLines = false) {
    report = std::make_unique<PrinterReport>(
        std::vector<RptText>{[](int page) {
          return QString::fromUtf8("Fecha Reporte: 27/12/2026 Página: ") +
                 QString::number(page).rightJustified(3);
        }},
        RptAlign::Left,
        std::vector<RptText>{fixedText("EMPRESA DE PRUEBA"), fixedText("Nit: 900,123,456-7")},
        RptAlign::Center, std::vector<RptFont>{RptFont{"Courier New", 10}},
        QStringLiteral("Catálogo"));
    report->addColumn(
        {.titles = {"CODIGO"}, .data = {[this] { return RptValue(QString::number(1000 + at)); }}});
    RptColumn name{.titles = {"NOMBRE DE LA CUENTA"},
                   .data = {[this] { return RptValue("Cuenta " + QString::number(at)); }}};
    if (twoLines) name.data.push_back([] { return RptValue(QStringLiteral("segunda")); });
    report->addColumn(name);
    report->addColumn({.titles = {"AUX"},
                       .data = {[] { return RptValue(QStringLiteral("S")); }},
                       .align = RptAlign::Center});
    report->addColumn(
        {.titles = {" VALOR", "PESOS"},
         .data = {[this] { return RptValue(xbase::Money::fromCents(12345 * (at + 1))); }},
         .picture = "999,999.99",
         .total = true});
    report->endColumns();
    report->setTitleLines(RptLine::Single, RptLine::Single);
    report->setMargins(0.2, 0.5, 0.45, 0.75);
    at = 0;
    report->Activate([this, n] { return at < n; }, [this] { ++at; });
  }

  std::unique_ptr<PrinterReport> report;
  int at = 0;
};

}  // namespace

TEST_F(PrinterReportTest, TextFileHasThePagesHeadersColumnsAndTotals) {
  build(70);
  // 11 - 0.45 - 0.75 inches at 12 points a line: 58 lines, 8 of them the page head.
  ASSERT_EQ(report->pageCount(), 2);
  qortest::TempDir dir;
  ASSERT_TRUE(report->writeText(QString::fromStdString(dir / "INFORME.TXT")));
  const std::string text = qortest::readFile(dir / "INFORME.TXT");
  const std::string head1 =
      "            EMPRESA DE PRUEBA            \r\n"
      "           Nit: 900,123,456-7            \r\n"
      "Fecha Reporte: 27/12/2026 P\xE1gina:   1\r\n" +
      std::string(41, '-') + "\r\n" +
      "CODIGO NOMBRE DE LA CUENTA AUX      VALOR\r\n"
      "                                    PESOS\r\n" +
      std::string(41, '-') + "\r\n" + "1000   Cuenta 0             S      123.45\r\n";
  EXPECT_EQ(text.substr(0, head1.size()), head1);
  const auto ff = text.find('\x0C');
  ASSERT_NE(ff, std::string::npos);
  EXPECT_EQ(text.find('\x0C', ff + 1), std::string::npos);
  EXPECT_EQ(text.substr(ff + 1, 43), "            EMPRESA DE PRUEBA            \r\n");
  EXPECT_NE(text.find("P\xE1gina:   2", ff), std::string::npos);
  // 123.45 * (1 + 2 + ... + 70)
  EXPECT_NE(text.find(std::string(41, '-') + "\r\n" + std::string(31, ' ') + "306,773.25\r\n"),
            std::string::npos);
  EXPECT_FALSE(report->writeText(QString::fromStdString(dir / "missing" / "X.TXT")));
}

TEST_F(PrinterReportTest, RowsOfSeveralLinesStayOnOnePage) {
  build(30, true);
  qortest::TempDir dir;
  ASSERT_TRUE(report->writeText(QString::fromStdString(dir / "R.TXT")));
  const std::string text = qortest::readFile(dir / "R.TXT");
  EXPECT_NE(text.find("1000   Cuenta 0             S      123.45\r\n"
                      "       segunda" +
                      std::string(27, ' ') + "\r\n"),
            std::string::npos);
  const auto ff = text.find('\x0C');
  ASSERT_NE(ff, std::string::npos);
  // The page before the break ends with the second line of a row, never the first.
  const auto lastLine = text.rfind("\r\n", ff - 3);
  EXPECT_EQ(text.substr(lastLine + 2, 14), "       segunda");
}

TEST_F(PrinterReportTest, PdfHoldsThePagesAsText) {
  if (!qortest::haveProgram("pdftotext")) GTEST_SKIP() << "pdftotext is not installed";
  build(70);
  qortest::TempDir dir;
  const std::string pdf = dir / "INFORME.pdf";
  ASSERT_TRUE(report->toPdf(QString::fromStdString(pdf)));
  auto r = qortest::run({"pdftotext", "-layout", pdf, "-"});
  ASSERT_EQ(r.status, 0) << r.output;
  // UTF-8, blanks between words as pdftotext spaces them: one blank each for the comparison.
  std::string t;
  for (char c : r.output) {
    if (c != ' ' || t.empty() || t.back() != ' ') t += c;
  }
  EXPECT_NE(t.find("EMPRESA DE PRUEBA"), std::string::npos);
  EXPECT_NE(t.find("Página: 1"), std::string::npos);
  EXPECT_NE(t.find("Página: 2"), std::string::npos);
  EXPECT_NE(t.find("1069 Cuenta 69 S 8,641.50"), std::string::npos) << t;
  EXPECT_NE(t.find("306,773.25"), std::string::npos);
  EXPECT_EQ(std::count(t.begin(), t.end(), '\f'), 2);

  // Every word stands inside the printers' usual margins (10 mm = 28.3 points) of the letter
  // page (612 by 792 points).
  auto boxes = qortest::run({"pdftotext", "-bbox", pdf, "-"});
  ASSERT_EQ(boxes.status, 0) << boxes.output;
  const std::regex word(
      R"re(xMin="([0-9.]+)" yMin="([0-9.]+)" xMax="([0-9.]+)" yMax="([0-9.]+)")re");
  int words = 0;
  for (auto it = std::sregex_iterator(boxes.output.begin(), boxes.output.end(), word);
       it != std::sregex_iterator(); ++it, ++words) {
    const double x0 = std::stod((*it)[1]), y0 = std::stod((*it)[2]);
    const double x1 = std::stod((*it)[3]), y1 = std::stod((*it)[4]);
    EXPECT_GE(x0, 28.0);
    EXPECT_GE(y0, 28.0);
    EXPECT_LE(x1, 612 - 28.0);
    EXPECT_LE(y1, 792 - 28.0);
    if (::testing::Test::HasFailure()) break;
  }
  EXPECT_GT(words, 100);
}

TEST_F(PrinterReportTest, PreviewShowsEveryPage) {
  build(70);
  ReportPrinter printer;
  qortest::TempDir dir;
  printer.setPdfFile(QString::fromStdString(dir / "INFORME.pdf"));
  ReportPreview preview(*report, printer);
  preview.open();
  QApplication::processEvents();
  EXPECT_EQ(preview.windowTitle(), QString::fromUtf8("Catálogo"));
  EXPECT_EQ(preview.pageCount(), 2);
  preview.close();
}

TEST_F(PrinterReportTest, PrinterSetUpIsTheSystemPrintDialog) {
  ReportPrinter printer;
  bool shown = false;
  QTimer::singleShot(0, [&] {
    if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
      shown = true;
      d->reject();
    }
  });
  EXPECT_FALSE(printer.setup(nullptr));
  EXPECT_TRUE(shown);
  if (!ReportPrinter::havePrinters()) {
    EXPECT_EQ(printer.printer().outputFormat(), QPrinter::PdfFormat);
  }
}
