// The trial balance through its four outputs and the frame around it: the preview printed to
// PDF, the text-printer stream, the text file and the spreadsheet file; refused file names,
// failed writes, scratch tables held by another station, and the calling window left as it was.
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
#include "reports/modules.h"
#include "reports/report_dialog.h"
#include "reports/trial_balance_output.h"
#include "reports/trial_balance_window.h"
#include "support/layout_check.h"
#include "support/qt_app.h"
#include "support/support.h"
#include "ui/printer_report.h"
#include "ui/report_preview.h"

using namespace qor::reports;
using qor::ui::ScriptedMessages;
namespace fs = std::filesystem;

namespace {

using qortest::squeeze;

class BalanceOutputs : public qortest::BookReportTest {
 protected:
  void SetUp() override {
    qortest::qtApp();
    openSession("BALANCE ");
  }
  bool print(int Rsal, int level) {
    s.Pub.Rsal = Rsal;
    return printTrialBalance(ctx, {level, "1", "9999999999"});
  }
  void refuseEntry(const char* CtrMenu) { qortest::refuseEntry(s, CtrMenu); }
  std::string lastText() const {
    return msgs.empty() ? std::string() : msgs.last().text.toStdString();
  }
};

TEST_F(BalanceOutputs, ThePreviewPrintsThePagesToPdf) {
  if (qor::ui::ReportPrinter::havePrinters()) GTEST_SKIP() << "a printer is installed";
  if (!qortest::haveProgram("pdftotext")) GTEST_SKIP() << "pdftotext is not installed";
  const fs::path pdf = current / "balance.pdf";
  int pages = 0;
  ctx.showPreview = qortest::pdfPreview(pdf, &pages);
  ASSERT_TRUE(print(1, 3));
  EXPECT_EQ(pages, 1);
  EXPECT_TRUE(msgs.empty()) << lastText();
  auto r = qortest::run({"pdftotext", "-layout", pdf.string(), "-"});
  ASSERT_EQ(r.status, 0) << r.output;
  const std::string text = squeeze(r.output);
  for (const char* want :
       {"COMERCIAL ANDINA LTDA\n", "Nit: 860,001,234-5", "MARZO DE 2026", "BALANCE DE PRUEBA",
        "Fecha Reporte: Mar.31/2026", "Filtro: De 1 Al 9999999999", "Pagina: 1",
        "CTA NOMBRE DE LA CUENTA", "110510 CUENTA 110510 1,000.00 0.00 50.00 950.00",
        "31 CUENTA 31 -1,000.00 0.00 0.00 -1,000.00", "TOTALES 0.00 480.00 480.00 0.00"})
    EXPECT_NE(text.find(want), std::string::npos) << want << "\n" << text;
}

TEST_F(BalanceOutputs, TheTextPrinterStreamIsCondensedAndShownInThePreview) {
  qor::output::TextPreviewHost host;
  host.port = (current / "LPT1.OUT").string();
  ctx.textPreview = &host;
  ASSERT_TRUE(print(2, 6));
  EXPECT_EQ(s.Pub.TdosTopMar, 0);
  ASSERT_NE(host.oWnd(), nullptr);
  EXPECT_EQ(host.oWnd()->windowTitle().toStdString(), s.Pub.MimpDo);
  const std::string shown = squeeze(host.oWnd()->shownText().toStdString());
  for (const char* want : {"BALANCE DE PRUEBA", "MARZO DE 2026", "Pagina: 1",
                           "110510 800100 ACME LTDA 1,000.00 0.00 50.00 950.00"})
    EXPECT_NE(shown.find(want), std::string::npos) << want << "\n" << shown;
  host.oWnd()->BOTTOMPAGE();
  const std::string last = squeeze(host.oWnd()->shownText().toStdString());
  for (const char* want :
       {"Pagina: 2", "TOTALES 0.00 480.00 480.00 0.00", "---------------- ----------------",
        "-=============== -==============="})
    EXPECT_NE(last.find(want), std::string::npos) << want << "\n" << last;

  ASSERT_TRUE(host.oWnd()->PRINTPRV(qor::output::PrintChoice::All, {}, {}));
  const std::string stream = qortest::readFile(host.port);
  EXPECT_NE(stream.find('\x0F'), std::string::npos) << "condensed pitch";
  EXPECT_EQ(stream.back(), '\x0C');
  EXPECT_NE(squeeze(stream).find("TOTALES 0.00 480.00 480.00 0.00"), std::string::npos);
  host.oWnd()->close();
}

TEST_F(BalanceOutputs, TheTextFileIsWrittenBeforeTheMessageSaysSo) {
  msgs.onShow([&](const ScriptedMessages::Call&) {
    EXPECT_TRUE(fs::exists(reports / "BALANCE.TXT")) << "told before it was written";
  });
  ASSERT_TRUE(print(3, 2));
  ASSERT_EQ(msgs.calls().size(), 1u);
  EXPECT_EQ(msgs.last().kind, ScriptedMessages::Kind::Info);
  EXPECT_EQ(msgs.last().text, mensarcText(s.Pub));
  EXPECT_NE(lastText().find("la carpeta " + (reports / "BALANCE.TXT").string() + "\r\n"),
            std::string::npos)
      << lastText();

  const std::string text = qortest::readFile(reports / "BALANCE.TXT");
  const std::string flat = squeeze(text);
  const size_t c1105 = flat.find("\r\n1105 CUENTA 1105 1,000.00 300.00 50.00 1,250.00");
  const size_t c1110 = flat.find("\r\n1110 CUENTA 1110 0.00 50.00 0.00 50.00");
  const size_t c5 = flat.find("\r\n5 CUENTA 5 ");
  const size_t c2 = flat.find("\r\n2 CUENTA 2 ");
  const size_t totals = flat.find("TOTALES 0.00 480.00 480.00 0.00");
  EXPECT_NE(c1105, std::string::npos) << flat;
  EXPECT_LT(c1105, c1110);
  EXPECT_LT(c1110, c5);
  EXPECT_LT(c5, c2);
  EXPECT_LT(c2, totals);
  EXPECT_NE(flat.find("CUENTA 1120 0.00 10.00 10.00 0.00"), std::string::npos)
      << "debits and credits that cancel are activity";
  EXPECT_EQ(flat.find("CUENTA 6 "), std::string::npos) << "no activity, no row";
}

TEST_F(BalanceOutputs, TheSpreadsheetHasTheLedgersLayoutAndReadsBack) {
  ASSERT_TRUE(print(4, 6));
  EXPECT_EQ(msgs.last().text, mensarcText(s.Pub));
  const fs::path xls = reports / "BALANCE.xls";
  const std::vector<std::string> rows = qortest::xlsRows(xls);
  ASSERT_GT(rows.size(), 10u);
  EXPECT_EQ(rows[0], "|COMERCIAL ANDINA LTDA");
  EXPECT_EQ(rows[1], "|Nit: 860,001,234-5");
  EXPECT_EQ(rows[2], "|BALANCE DE PRUEBA");
  EXPECT_EQ(rows[3], "|MARZO DE 2026");
  EXPECT_EQ(rows[4], "|Fecha Reporte: Mar.31/2026 Filtro: De 1 Al 9999999999");
  EXPECT_EQ(rows[6],
            "CODIGO  |NOMBRE DE LA CUENTA |SDO ANTERIOR|SDO ANTERIOR|MOVIMIENTO|MOVIMIENTO|"
            "NUEVO SALDO|NUEVO SALDO");
  EXPECT_EQ(rows[7], "||DEBITO |CREDITO|DEBITO |CREDITO|DEBITO |CREDITO");
  EXPECT_EQ(rows[8], "1|CUENTA 1|1000.0|0.0|360.0|60.0|1300.0|0.0");
  const std::string leaf = qortest::leaf("110510", "800100");
  EXPECT_NE(std::find(rows.begin(), rows.end(), leaf + "|ACME LTDA|1000.0|0.0|0.0|50.0|950.0|0.0"),
            rows.end());
  const size_t n = rows.size();
  EXPECT_EQ(rows[n - 3], "ZZZ1||0.0|0.0|0.0|0.0|0.0|0.0");
  EXPECT_EQ(rows[n - 2],
            "ZZZ2|" + std::string(kTotalsName) + "|1000.0|1000.0|480.0|480.0|1420.0|1420.0");
  EXPECT_EQ(rows[n - 1], "ZZZ3||0.0|0.0|0.0|0.0|0.0|0.0");
}

TEST_F(BalanceOutputs, AFileNameWithAFolderIsRefusedAndAFailedWriteSaysSo) {
  s.Pub.GARC = " BALANCE";  // a name that starts with a blank is the default name
  ASSERT_TRUE(print(3, 1));
  EXPECT_EQ(s.Pub.GARC, "INFORME ");
  EXPECT_TRUE(fs::exists(reports / "INFORME.TXT"));
  fs::remove(reports / "INFORME.TXT");

  for (const char* name : {"..\\INFORME", "A/B", "C:INFORME", "..", "SUB\\INFORME"}) {
    SCOPED_TRACE(name);
    msgs.clear();
    s.Pub.GARC = name;
    for (int Rsal : {3, 4}) {
      print(Rsal, 1);
      ASSERT_EQ(msgs.calls().size(), 1u);
      EXPECT_EQ(msgs.last().kind, ScriptedMessages::Kind::Alert);
      EXPECT_EQ(lastText(), kMsgBadFileName);
      msgs.clear();
    }
  }
  EXPECT_TRUE(fs::is_empty(reports));
  for (const char* outside : {"INFORME.TXT", "INFORME.xls"})
    EXPECT_FALSE(fs::exists(reports.parent_path() / outside)) << outside;

  // No report folder: the file cannot be written, and the box says it was not.
  s.Pub.GARC = "BALANCE";
  fs::remove_all(reports);
  for (int Rsal : {3, 4}) {
    msgs.clear();
    print(Rsal, 1);
    ASSERT_FALSE(msgs.empty());
    EXPECT_EQ(msgs.last().kind, ScriptedMessages::Kind::Stop);
    EXPECT_EQ(lastText().rfind("EL ARCHIVO NO FUE GENERADO: ", 0), 0u) << lastText();
    for (const auto& c : msgs.calls()) EXPECT_NE(c.text, mensarcText(s.Pub));
  }
}

TEST_F(BalanceOutputs, ScratchTablesHeldByAnotherStationStopTheReportBeforeAnyWrite) {
  ASSERT_TRUE(print(3, 1));
  fs::remove(reports / "BALANCE.TXT");
  const std::string balance = qortest::readFile(current / "BALANCE.DBF");

  std::unique_ptr<xbase::Table> held;
  qortest::OtherStation other([&] {
    held = xbase::Table::open(current / "REPORTE.DBF", {xbase::OpenMode::Exclusive}).table;
    return held != nullptr;
  });
  ASSERT_TRUE(other.holding());

  msgs.clear();
  EXPECT_FALSE(print(3, 3));
  ASSERT_EQ(msgs.calls().size(), 1u);
  EXPECT_EQ(msgs.last().text.toStdString(), s.Pub.MERROR);
  EXPECT_EQ(msgs.last().title, "REPORTE.DBF");
  EXPECT_FALSE(fs::exists(reports / "BALANCE.TXT"));
  EXPECT_EQ(qortest::readFile(current / "BALANCE.DBF"), balance) << "nothing replaced";

  other.release();
  EXPECT_TRUE(print(3, 3)) << "free again";
}

// The listing dialog prints the range over the calling window's table and leaves it as it
// stood: order, filter and current row.
TEST_F(BalanceOutputs, AListingLeavesTheCallingWindowAsItWas) {
  auto HMAE = xbase::Table::openOrThrow(qor::platform::resolve(s.Pub.HMAE, ".DBF"));
  HMAE->setOrder(0);
  HMAE->setFilter([](const xbase::Table& t) { return t.getString("HMCLASES") != "GR"; });
  HMAE->go(5);
  const std::uint32_t row = HMAE->recno();

  std::vector<std::string> seen;
  std::string filterText;
  const RendererTable renderers = {{"ImpPla",
                                    {[&] {
                                       filterText = s.Pub.FILTMENS;
                                       for (; !HMAE->eof(); HMAE->skip())
                                         seen.push_back(
                                             qor::platform::RTrim(HMAE->getString("HMCODIGO")));
                                     },
                                     {}}}};
  s.Pub.Rordcod = true;
  ListingDialog dlg(ctx, nullptr, *HMAE, 10, "ImpPla", "Listado", renderers);
  dlg.findChild<qor::ui::Field*>("703")->setValue("11        ");
  dlg.findChild<qor::ui::Field*>("704")->setValue("1105999999");
  dlg.findChild<QAbstractButton*>("726")->click();
  EXPECT_FALSE(dlg.findChild<QWidget*>("753")->isVisibleTo(&dlg));
  dlg.aceptar();
  EXPECT_EQ(seen,
            (std::vector<std::string>{"11", "1105", "110505", "11050501", "1105050101", "110510"}));
  EXPECT_EQ(filterText, "Del 11         al 1105999999<--->Orden: Codigo");
  EXPECT_EQ(HMAE->order(), 0);
  EXPECT_EQ(HMAE->recno(), row);
  ASSERT_TRUE(HMAE->filter());
  HMAE->goTop();
  for (; !HMAE->eof(); HMAE->skip()) EXPECT_NE(HMAE->getString("HMCLASES"), "GR");
}

}  // namespace

namespace {

TEST_F(BalanceOutputs, TheDialogPrintsTheLevelAndRangeChosen) {
  BalanceDialog dlg(ctx);
  auto visible = [&](const char* id) { return dlg.findChild<QWidget*>(id)->isVisibleTo(&dlg); };
  EXPECT_TRUE(visible("755"));
  EXPECT_FALSE(visible("705"));
  dlg.findChild<QAbstractButton*>("724")->click();
  EXPECT_EQ(s.Pub.Rsal, 3);
  EXPECT_FALSE(visible("755"));
  EXPECT_TRUE(visible("754"));
  EXPECT_TRUE(visible("705"));
  dlg.findChild<QAbstractButton*>("803")->click();
  dlg.findChild<qor::ui::Field*>("821")->setValue("11");
  dlg.findChild<qor::ui::Field*>("705")->setValue("NIVEL3");
  dlg.findChild<QAbstractButton*>("761")->click();

  EXPECT_EQ(msgs.last().text, mensarcText(s.Pub));
  const std::string text = squeeze(qortest::readFile(reports / "NIVEL3.TXT"));
  EXPECT_NE(text.find("Filtro: De 1 Al 11 "), std::string::npos) << text;
  EXPECT_NE(text.find("\r\n1 CUENTA 1 1,000.00 360.00 60.00 1,300.00"), std::string::npos);
  EXPECT_NE(text.find("\r\n11 CUENTA 11 "), std::string::npos);
  EXPECT_EQ(text.find("CUENTA 1105"), std::string::npos);
  EXPECT_NE(text.find("TOTALES 1,000.00 360.00 60.00 1,300.00"), std::string::npos);
}

// The file name is typed, not edited in place: a name longer than the last one is taken whole,
// and the message names the folder the file went to and the file with its extension.
TEST_F(BalanceOutputs, ALongFileNameIsTypedWholeAndTheMessageNamesTheRealFile) {
  BalanceDialog dlg(ctx);
  dlg.findChild<QAbstractButton*>("724")->click();
  auto* entry = dlg.findChild<qor::ui::Field*>("705");
  const std::string name = "BALANCE DE PRUEBA MARZO 2026 SEGUNDA VERSION";
  entry->selectAll();
  QTest::keyClicks(entry, QString::fromStdString(name));
  dlg.findChild<QAbstractButton*>("761")->click();
  ASSERT_TRUE(fs::exists(reports / (name + ".TXT")));
  ASSERT_FALSE(msgs.empty());
  const std::string shown = lastText();
  EXPECT_NE(shown.find("la carpeta " + (fs::canonical(reports) / (name + ".TXT")).string()),
            std::string::npos)
      << shown;

  // The plain-name check stays, and so does the platform's limit: 200 "Ñ" take 400 bytes.
  for (const QString& bad : {QStringLiteral("../FUERA"), QString(200, QChar(0xD1))}) {
    msgs.clear();
    entry->selectAll();
    QTest::keyClicks(entry, bad);
    dlg.findChild<QAbstractButton*>("761")->click();
    ASSERT_FALSE(msgs.empty()) << bad.size();
    EXPECT_EQ(lastText(), kMsgBadFileName) << bad.size();
  }
}

}  // namespace

namespace {

// The reports' entries show the refusal in a box of the kit's default title, unlike the
// catalogue entries, which title it with Pub:MENTRD.
TEST_F(BalanceOutputs, TheEntryRefusesWithoutTheRightInABoxOfTheDefaultTitle) {
  refuseEntry("310");
  Q32BAL01(ctx);  // no dialog may open
  ASSERT_EQ(msgs.calls().size(), 1u);
  EXPECT_EQ(msgs.last().kind, ScriptedMessages::Kind::Info);
  EXPECT_EQ(msgs.last().text, qor::platform::fromCp1252(s.Pub.MENTRA));
  EXPECT_TRUE(msgs.last().title.isEmpty()) << msgs.last().title.toStdString();
}

}  // namespace

namespace {

TEST_F(BalanceOutputs, TheFrameWordsTheFilterAndTheFileWrittenAsTheSystemDoes) {
  auto HMAE = qor::core::openTable(s.Pub, s.Pub.HMAE, msgs);
  ASSERT_NE(HMAE, nullptr);
  struct Case {
    int RFIL;
    bool byCode;
    const char* lower;
    const char* upper;
    const char* FILTMENS;
    const char* NOMORD;
  };
  const Case cases[] = {
      {1, true, "          ", "          ", "Total<--->Orden: Codigo", "Codigo"},
      {2, false, "11        ", "1105      ", "Del 11         al 1105      <--->Orden: Nombre",
       "Nombre"},
  };
  s.Pub.BtoImpr = "ImpPla";
  for (const Case& c : cases) {
    s.Pub.Rordcod = c.byCode;
    s.Pub.Rordnom = !c.byCode;
    s.Pub.Gini = c.lower;
    s.Pub.Gfin = c.upper;
    std::string NOMORD;
    FILTROS(s.Pub, *HMAE, c.RFIL, NOMORD);
    EXPECT_EQ(s.Pub.FILTMENS, c.FILTMENS);
    EXPECT_EQ(NOMORD, c.NOMORD);
    int rows = 0;
    for (HMAE->goTop(); !HMAE->eof(); HMAE->skip(), ++rows) {
      const std::string code = HMAE->getString("HMCODIGO").substr(0, 10);
      EXPECT_NE(HMAE->getString("HMCLASES")[0], 'T') << code;
      if (c.RFIL == 2) {
        // A code that begins with the upper bound counts as equal to it.
        EXPECT_GE(code, c.lower);
        EXPECT_LE(code.substr(0, 4), "1105") << code;
      }
    }
    EXPECT_GT(rows, 0);
  }

  // Company creation takes NITs of ten digits: the header shows them whole.
  s.Pub.NitEmp = "9001234567";
  s.Pub.DigEmp = "8";
  EXPECT_EQ(taxText(s.Pub), "Nit: 9,001,234,567-8");
  s.Pub.NitEmp = "860001234";
  EXPECT_EQ(taxText(s.Pub), "Nit: 860,001,234-8");

  s.Pub.DirRep = "\\QORDENAn\\REPORTES";
  s.Pub.GARC = "BALANCE ";
  s.Pub.Rsal = 4;
  EXPECT_EQ(mensarcText(s.Pub).toStdString(),
            "                    ! A T E N C I O N !            \r\n"
            "El archivo fué generado con éxito, está ubicado en \r\n"
            "la carpeta " +
                (reports / "BALANCE.xls").string() +
                "\r\n"
                "Abrir archivo si es (.TXT)=Editor de texto o (.XLS)=Excell");
}

}  // namespace

namespace {

TEST_F(BalanceOutputs, TheMenuEntryWiresTheTextPreviewsFailuresToTheBoxes) {
  qor::core::ModuleTable modules;
  qor::output::TextPreviewHost preview;
  qor::ui::ReportPrinter printer;
  addReportModules(modules, msgs, preview, printer);
  refuseEntry("310");
  const auto* entry = modules.find("Q32BAL01");
  ASSERT_NE(entry, nullptr);
  (*entry)(s);
  msgs.clear();
  EXPECT_FALSE(preview.MPREVIEW((current.path() / "NOEXISTE.TXT").string(), "Reporte"));
  ASSERT_EQ(msgs.calls().size(), 1u);
  EXPECT_EQ(msgs.last().kind, ScriptedMessages::Kind::Alert);
  EXPECT_NE(msgs.last().text.indexOf("NOEXISTE.TXT"), -1) << msgs.last().text.toStdString();
  EXPECT_EQ(msgs.last().title, qor::platform::fromCp1252(s.Pub.MINFOR));
}

}  // namespace

namespace {

QWidget* focused() {
  return QApplication::focusWidget();
}

// Tab until the control `id` has the focus (at most once round the dialog).
bool tabTo(QWidget& dlg, const char* id) {
  for (int i = 0; i < 40; ++i) {
    if (focused() && focused()->objectName() == id) return true;
    QTest::keyClick(focused() ? focused() : &dlg, Qt::Key_Tab);
  }
  return false;
}

// The trial balance from the keyboard alone: the arrows choose the output and the level, Tab
// reaches the fields and "Aceptar", Enter presses it.
TEST_F(BalanceOutputs, TheDialogIsDrivenFromTheKeyboardAlone) {
  BalanceDialog dlg(ctx);
  dlg.show();
  dlg.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
  ASSERT_TRUE(tabTo(dlg, "722"));
  QTest::keyClick(focused(), Qt::Key_Right);
  QTest::keyClick(focused(), Qt::Key_Right);
  EXPECT_EQ(focused()->objectName(), "724");
  EXPECT_TRUE(dlg.findChild<QAbstractButton*>("724")->isChecked());
  EXPECT_EQ(s.Pub.Rsal, 3);  // TXT
  ASSERT_TRUE(tabTo(dlg, "705"));
  QTest::keyClicks(focused(), "TECLADO");
  ASSERT_TRUE(tabTo(dlg, "801"));
  QTest::keyClick(focused(), Qt::Key_Down);
  QTest::keyClick(focused(), Qt::Key_Down);
  EXPECT_EQ(dlg.findChild<QAbstractButton*>("803")->isChecked(), true);
  ASSERT_TRUE(tabTo(dlg, "821"));
  QTest::keyClicks(focused(), "11");
  ASSERT_TRUE(tabTo(dlg, "761"));
  QTest::keyClick(focused(), Qt::Key_Return);
  EXPECT_EQ(msgs.last().text, mensarcText(s.Pub));
  const std::string text = squeeze(qortest::readFile(reports / "TECLADO.TXT"));
  EXPECT_NE(text.find("Filtro: De 1 Al 11 "), std::string::npos) << text;
  EXPECT_NE(text.find("\r\n11 CUENTA 11 "), std::string::npos);
}

// Screenshots at its own size and at 1024x768, in the build folder: nothing cut.
TEST_F(BalanceOutputs, TheDialogShowsEveryCaptionAndFieldWhole) {
  BalanceDialog dlg(ctx);
  dlg.findChild<QAbstractButton*>("724")->click();  // the file name shows too
  dlg.show();
  QApplication::processEvents();
  for (QSize size : {dlg.sizeHint(), QSize(1024, 768)}) {
    dlg.resize(size);
    QApplication::processEvents();
    const QString file = QStringLiteral(QOR_BINARY_DIR "/trial_balance_%1x%2.png")
                             .arg(dlg.width())
                             .arg(dlg.height());
    ASSERT_TRUE(dlg.grab().save(file, "PNG"));
    EXPECT_EQ(qortest::cutControls(dlg), QStringList()) << file.toStdString();
  }
}

}  // namespace
