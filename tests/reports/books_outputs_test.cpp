// The ledger and journal books through their four outputs, read back: the preview printed to
// PDF, the text-printer stream, the text file and the spreadsheet file; a movement table
// without its order; the option dialog driven by its ids and the menu entries.
#include <gtest/gtest.h>
#include <QPrintPreviewWidget>
#include <QTest>

#include "book.h"
#include "core/auth.h"
#include "output/text_preview.h"
#include "platform/codepage.h"
#include "platform/paths.h"
#include "platform/xtext.h"
#include "read_back.h"
#include "reports/journal_book_window.h"
#include "reports/ledger_book_window.h"
#include "reports/modules.h"
#include "support/qt_app.h"
#include "support/support.h"
#include "ui/printer_report.h"
#include "ui/report_preview.h"

using namespace qor::reports;
using qor::ui::ScriptedMessages;
namespace fs = std::filesystem;

namespace {

using qortest::squeeze;

struct Expect {
  bool (*print)(ReportContext&);
  const char* name;
  std::vector<const char*> printed;  // in every printed output (PDF, text stream, text file)
};

const Expect kLedger{
    printLedgerBook,
    "ledger",
    {"COMERCIAL ANDINA LTDA", "Nit: 860,001,234-5", "MARZO DE 2026", "NOMBRE DE LA CUENTA",
     "1105 CUENTA 1105 1,000.00 0.00 370.00 50.00 1,320.00 0.00",
     "3105 CUENTA 3105 0.00 1,000.00 0.00 0.00 0.00 1,000.00",
     "TOTALES 1,000.00 1,000.00 550.00 550.00 1,490.00 1,490.00"}};
const Expect kJournal{printJournalBook,
                      "journal",
                      {"COMERCIAL ANDINA LTDA", "Nit: 860,001,234-5", "MARZO DE 2026",
                       "1105 CUENTA 1105", "COMP.# .. SALDOS INICIALES / OTROS 70.00 0.00",
                       "COMP.# 01 FACTURAS DE VENTAS 300.00 50.00", "SUB-TOTAL 370.00 50.00",
                       "Sin movimiento en el periodo 0.00 0.00", "TOTAL MOVIMIENTO 550.00 550.00"}};

class BookOutputs : public qortest::BookReportTest {
 protected:
  void SetUp() override {
    qortest::qtApp();
    qortest::post(book.c, "03", 1,
                  {{"110510", "SU", "800100", 70}, {"220505", "SU", "900200", -70}}, "00");
    openSession("LIBRO ");
  }
  bool print(const Expect& e, int Rsal) {
    s.Pub.Rsal = Rsal;
    return e.print(ctx);
  }
  void expectPrinted(const Expect& e, const std::string& text) {
    const std::string flat = squeeze(text);
    for (const char* want : e.printed)
      EXPECT_NE(flat.find(want), std::string::npos) << want << "\n" << flat;
  }
  static std::vector<std::string> xlsRows(const fs::path& xls) { return qortest::xlsRows(xls); }
};

TEST_F(BookOutputs, ThePreviewPrintsThePagesToPdf) {
  if (qor::ui::ReportPrinter::havePrinters()) GTEST_SKIP() << "a printer is installed";
  if (!qortest::haveProgram("pdftotext")) GTEST_SKIP() << "pdftotext is not installed";
  for (const Expect* e : {&kLedger, &kJournal}) {
    SCOPED_TRACE(e->name);
    const fs::path pdf = current / (std::string(e->name) + ".pdf");
    ctx.showPreview = qortest::pdfPreview(pdf);
    ASSERT_TRUE(print(*e, 1));
    EXPECT_TRUE(msgs.empty());
    auto r = qortest::run({"pdftotext", "-layout", pdf.string(), "-"});
    ASSERT_EQ(r.status, 0) << r.output;
    expectPrinted(*e, r.output);
    const std::string flat = squeeze(r.output);
    EXPECT_EQ(flat.find("Fecha Reporte"), std::string::npos) << "the date line is the text file's";
    if (e == &kLedger) {
      EXPECT_NE(flat.find("L I B R O M A Y O R"), std::string::npos) << flat;
      EXPECT_NE(flat.find("SALDO ANTERIOR SALDO ANTERIOR MOVIMIENTO MOVIMIENTO"),
                std::string::npos);
    } else {
      EXPECT_NE(flat.find("L I B R O DIARIO"), std::string::npos) << flat;
      EXPECT_NE(flat.find("Pág: 1"), std::string::npos) << flat;
      EXPECT_NE(flat.find("CUENTA NOMBRE DE LA CUENTA MVTO DEBITO MVTO CREDITO"),
                std::string::npos);
    }
  }
}

TEST_F(BookOutputs, TheTextPrinterStreamIsCondensedAndShownInThePreview) {
  for (const Expect* e : {&kLedger, &kJournal}) {
    SCOPED_TRACE(e->name);
    qor::output::TextPreviewHost host;
    host.port = (current / (e == &kLedger ? "MAYOR.OUT" : "DIARIO.OUT")).string();
    ctx.textPreview = &host;
    ASSERT_TRUE(print(*e, 2));
    EXPECT_EQ(s.Pub.TdosTopMar, 0);
    ASSERT_NE(host.oWnd(), nullptr);
    EXPECT_EQ(host.oWnd()->windowTitle().toStdString(), s.Pub.MimpDo);
    std::string shown = host.oWnd()->shownText().toStdString();
    EXPECT_NE(shown.find(e == &kLedger ? "LIBRO MAYOR" : "LIBRO DIARIO"), std::string::npos);
    if (e == &kJournal) {
      EXPECT_NE(shown.find(std::string(55, ' ') + "Pag:    1"), std::string::npos) << shown;
    } else {
      EXPECT_NE(squeeze(shown).find("CTAS NOMBRE DE LA CUENTA SDO ANT.DEBITO SDO.ANT.CREDIT"),
                std::string::npos)
          << shown;
    }
    ASSERT_TRUE(host.oWnd()->PRINTPRV(qor::output::PrintChoice::All, {}, {}));
    const std::string stream = qortest::readFile(host.port);
    EXPECT_NE(stream.find('\x0F'), std::string::npos) << "condensed pitch";
    expectPrinted(*e, stream);
    EXPECT_NE(stream.find("-=============== "), std::string::npos) << "the rule cut to 16";
    host.oWnd()->close();
    ctx.textPreview = nullptr;
  }
}

TEST_F(BookOutputs, TheTextFileCarriesTheDateLineAndIsWrittenBeforeTheMessage) {
  for (const Expect* e : {&kLedger, &kJournal}) {
    SCOPED_TRACE(e->name);
    msgs.clear();
    s.Pub.GARC = e->name;
    const fs::path file = reports / (std::string(e->name) + ".TXT");
    msgs.onShow([&](const ScriptedMessages::Call&) { EXPECT_TRUE(fs::exists(file)); });
    ASSERT_TRUE(print(*e, 3));
    ASSERT_EQ(msgs.calls().size(), 1u);
    EXPECT_EQ(msgs.last().text, mensarcText(s.Pub));
    const std::string text = qortest::readFile(file);
    expectPrinted(*e, text);
    EXPECT_NE(text.find("\r\nFecha Reporte: Mar.31/2026\r\n"), std::string::npos) << text;
  }
}

TEST_F(BookOutputs, TheSpreadsheetsReadBackWithThePeriodOnRowFour) {
  s.Pub.GARC = "MAYOR";
  ASSERT_TRUE(print(kLedger, 4));
  std::vector<std::string> rows = xlsRows(reports / "MAYOR.xls");
  ASSERT_GT(rows.size(), 12u);
  EXPECT_EQ(rows[0], "|COMERCIAL ANDINA LTDA");
  EXPECT_EQ(rows[2], "|L I B R O     M A Y O R");
  EXPECT_EQ(rows[3], "|MARZO DE 2026");
  EXPECT_EQ(rows[4], "|Fecha Reporte: Mar.31/2026");
  EXPECT_EQ(rows[6],
            "CODIGO  |NOMBRE DE LA CUENTA |SDO ANTERIOR|SDO ANTERIOR|MOVIMIENTO|MOVIMIENTO|"
            "NUEVO SALDO|NUEVO SALDO");
  EXPECT_EQ(rows[7], "||DEBITO |CREDITO|DEBITO |CREDITO|DEBITO |CREDITO");
  EXPECT_EQ(rows[8], "1105|CUENTA 1105|1000.0|0.0|370.0|50.0|1320.0|0.0");
  size_t n = rows.size();
  EXPECT_EQ(rows[n - 3], "ZZZ1||0.0|0.0|0.0|0.0|0.0|0.0");
  EXPECT_EQ(rows[n - 2],
            "ZZZ2|" + std::string(kTotalsName) + "|1000.0|1000.0|550.0|550.0|1490.0|1490.0");
  EXPECT_EQ(rows[n - 1], "ZZZ3||0.0|0.0|0.0|0.0|0.0|0.0");

  s.Pub.GARC = "DIARIO";
  ASSERT_TRUE(print(kJournal, 4));
  EXPECT_EQ(msgs.last().text, mensarcText(s.Pub));
  rows = xlsRows(reports / "DIARIO.xls");
  ASSERT_GT(rows.size(), 12u);
  EXPECT_EQ(rows[2], "|L I B R O     DIARIO");
  EXPECT_EQ(rows[3], "|MARZO DE 2026");
  EXPECT_EQ(rows[6], "CUENTA  |NOMBRE DE LA CUENTA |MVTO DEBITO|MVTO CREDIT");
  const std::string rule(32, '-');
  const std::vector<std::string> head(rows.begin() + 7, rows.begin() + 12);
  EXPECT_EQ(head, (std::vector<std::string>{
                      "1105|CUENTA 1105| | ", "|COMP.# ..  SALDOS INICIALES / OTROS|70.0|0.0",
                      "|COMP.# 01  FACTURAS DE VENTAS|300.0|50.0", "||" + rule + "|" + rule,
                      "|" + std::string(kSubTotalName) + "|370.0|50.0"}));
  n = rows.size();
  EXPECT_EQ(rows[n - 2], "|                  TOTAL MOVIMIENTO|550.0|550.0");
  EXPECT_EQ(rows[n - 1], "||" + rule + "|" + rule);
}

// Without HOOFI the lines of an account could come in any order: no book, a box that names the
// table, and the index rebuild when the menu has one to offer.
TEST_F(BookOutputs, AMovementTableWithoutItsOrderBuildsNoBook) {
  const fs::path HMOV = qor::platform::resolve(s.Pub.HMOV, ".DBF");
  {
    auto t = xbase::Table::openOrThrow(HMOV, {xbase::OpenMode::Exclusive});
    std::vector<xbase::TagInfo> tags = t->tags();
    t->deleteIndex();
    for (const auto& tag : tags)
      if (tag.def.name != "HOOFI") t->createTag(tag.def);
  }
  s.Pub.GARC = "DIARIO";
  EXPECT_FALSE(print(kJournal, 3));
  ASSERT_EQ(msgs.calls().size(), 1u);
  EXPECT_EQ(msgs.last().kind, ScriptedMessages::Kind::Alert);
  EXPECT_EQ(msgs.last().text.toStdString(), missingOrderText(HMOV));
  EXPECT_NE(msgs.last().text.indexOf(QString::fromStdString(HMOV.string())), -1);
  EXPECT_FALSE(fs::exists(reports / "DIARIO.TXT"));
  EXPECT_FALSE(fs::exists(current / "REPORTE.DBF"));

  int rebuilt = 0;
  ctx.rebuildIndexes = [&](qor::core::Session&) {
    // The book has let go of the movement table: the rebuild can take it whole.
    EXPECT_EQ(xbase::Table::open(HMOV, {xbase::OpenMode::Exclusive}).status, xbase::OpenStatus::Ok);
    ++rebuilt;
  };
  for (bool yes : {false, true}) {
    msgs.clear();
    msgs.answer(yes);
    EXPECT_FALSE(print(kJournal, 3));
    ASSERT_EQ(msgs.calls().size(), 1u);
    EXPECT_EQ(msgs.last().kind, ScriptedMessages::Kind::YesNo);
    EXPECT_TRUE(msgs.last().text.endsWith(kAskRebuildIndexes));
    EXPECT_EQ(rebuilt, yes ? 1 : 0);
  }
  msgs.clear();
  EXPECT_TRUE(print(kLedger, 3)) << "the ledger reads the chart alone";
}

TEST_F(BookOutputs, ScratchTablesHeldByAnotherStationStopTheBookBeforeAnyWrite) {
  for (const char* table : {"OFICIAL.DBF", "REPORTE.DBF"})
    for (const Expect* e : {&kLedger, &kJournal}) {
      SCOPED_TRACE(std::string(table) + " " + e->name);
      ASSERT_TRUE(print(*e, 3));
      fs::remove(reports / "LIBRO.TXT");
      const std::string before = qortest::readFile(current / table);
      std::unique_ptr<xbase::Table> held;
      qortest::OtherStation other([&] {
        held = xbase::Table::open(current / table, {xbase::OpenMode::Exclusive}).table;
        return held != nullptr;
      });
      ASSERT_TRUE(other.holding());
      msgs.clear();
      EXPECT_FALSE(print(*e, 3));
      ASSERT_EQ(msgs.calls().size(), 1u);
      EXPECT_EQ(msgs.last().text.toStdString(), s.Pub.MERROR);
      EXPECT_EQ(msgs.last().title.toStdString(), table);
      EXPECT_FALSE(fs::exists(reports / "LIBRO.TXT"));
      EXPECT_EQ(qortest::readFile(current / table), before) << "nothing replaced";
      other.release();
    }
}

TEST_F(BookOutputs, TheDialogPrintsByItsIdsAndTheMenuHoldsBothBooks) {
  for (const Expect* e : {&kLedger, &kJournal}) {
    SCOPED_TRACE(e->name);
    msgs.clear();
    s.Pub.Rsal = 1;  // as the book's entry leaves it
    BookDialog dlg(ctx, QStringLiteral("Reporte"), e->print);
    auto visible = [&](const char* id) { return dlg.findChild<QWidget*>(id)->isVisibleTo(&dlg); };
    EXPECT_TRUE(visible("755"));
    EXPECT_FALSE(visible("705"));
    dlg.findChild<QAbstractButton*>("724")->click();
    EXPECT_TRUE(visible("705"));
    auto* name = dlg.findChild<qor::ui::Field*>("705");
    name->selectAll();
    QTest::keyClicks(name, QString::fromLatin1(e->name));
    dlg.findChild<QAbstractButton*>("761")->click();
    EXPECT_EQ(msgs.last().text, mensarcText(s.Pub));
    expectPrinted(*e, qortest::readFile(reports / (std::string(e->name) + ".TXT")));
    ASSERT_NE(dlg.findChild<QAbstractButton*>("762"), nullptr);
    ASSERT_NE(dlg.findChild<QAbstractButton*>("760"), nullptr);
  }

  // From the keyboard: the space bar on "Aceptar" prints, Escape leaves.
  msgs.clear();
  s.Pub.Rsal = 3;
  s.Pub.GARC = "TECLADO";
  {
    BookDialog dlg(ctx, QStringLiteral("Reporte"), printLedgerBook);
    dlg.show();
    auto* ok = dlg.findChild<QAbstractButton*>("761");
    ok->setFocus();
    QTest::keyClick(ok, Qt::Key_Space);
    EXPECT_TRUE(fs::exists(reports / "TECLADO.TXT"));
    QTest::keyClick(&dlg, Qt::Key_Escape);
    EXPECT_FALSE(dlg.isVisible());
  }

  qor::core::ModuleTable modules;
  qor::output::TextPreviewHost preview;
  qor::ui::ReportPrinter printer;
  addReportModules(modules, msgs, preview, printer);
  qortest::refuseEntry(s, "1");
  for (const char* entry : {"Q32OFI01", "Q32OFI02"}) {
    SCOPED_TRACE(entry);
    msgs.clear();
    const auto* module = modules.find(entry);
    ASSERT_NE(module, nullptr);
    (*module)(s);  // refused: no dialog opens
    ASSERT_EQ(msgs.calls().size(), 1u);
    EXPECT_EQ(msgs.last().text, qor::platform::fromCp1252(s.Pub.MENTRA));
  }
}

}  // namespace
