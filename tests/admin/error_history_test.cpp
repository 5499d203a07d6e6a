#include "admin/error_history.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTest>

#include "admin/error_log.h"
#include "core/core_fixture.h"
#include "core/main_window.h"
#include "error_app.h"
#include "support/dialog_script.h"
#include "support/support.h"
#include "ui/browse.h"
#include "ui/printer_report.h"
#include "xbase/table.h"

using namespace qor;
namespace fs = std::filesystem;

namespace {

const QString kTitle = QStringLiteral("Control de Errores QORDENA");
const QString kPictureTitle = QString::fromUtf8(
    "Imágen Generada y Salvada antes del producirse el Error.  [Esc] para Salir...");

template <class T>
T* control(QWidget& w, int id) {
  T* c = w.findChild<T*>(QString::number(id));
  EXPECT_NE(c, nullptr) << id;
  return c;
}

void press(QWidget& w, int id) {
  QTest::mouseClick(control<QAbstractButton>(w, id), Qt::LeftButton);
}

int rows(QWidget& w) {
  return control<ui::Browse>(w, 100)->browseModel()->rowCount();
}

class ErrorHistoryTest : public ::testing::Test {
 protected:
  qortest::TempDir root;  // the drive root; `work` is the working folder inside it
  fs::path work;
  core::Session session;
  ui::ScriptedMessages msgs;
  admin::HistoryOptions options;
  fs::path pdf;

  void SetUp() override {
    admintest::app();
    work = root / "work";
    fs::create_directories(work);
    setenv("QORDENAN_ROOT", root.path().c_str(), 1);
    core::startSession(session, "", *xbase::Date::fromYmd(2026, 12, 14));
    options.working = work;
    pdf = root / "log.pdf";
    options.showPreview = [this](ui::PrinterReport& r, ui::ReportPrinter&, QWidget*) {
      EXPECT_TRUE(r.toPdf(QString::fromStdString(pdf.string())));
    };
  }
  void TearDown() override { unsetenv("QORDENAN_ROOT"); }

  admin::ErrorRow row(const std::string& user, const std::string& fondo) {
    return {user,
            "ADMON",
            "estacion-1",
            *xbase::Date::fromYmd(2026, 12, 14),
            " 1:05:07 PM",
            "Error DBFCDX/1003  \r\nVariable does not exist: X",
            "Llamado desde xbase::io::fail(23)",
            "el informe de " + user + "\r\n",
            fondo};
  }
};

TEST_F(ErrorHistoryTest, ListsShowsThePicturePrintsAndDeletesOnlyTheHandlersPictures) {
  const fs::path table = admin::ensureErrorLog(work);
  // A picture as the handler makes it: a bitmap turned into a JPEG by the converter.
  QImage shot(64, 48, QImage::Format_RGB32);
  shot.fill(Qt::red);
  ASSERT_TRUE(shot.save(QString::fromStdString((work / "ERRORES" / "AB12.BMP").string()), "BMP"));
  ASSERT_EQ(qortest::run({QOR_BINARY_DIR "/app/pixvert", (work / "ERRORES" / "AB12.BMP").string(),
                          (work / "ERRORES" / "AB12.JPG").string(), "30"})
                .status,
            0);
  // A crafted Fondo that names files outside the folder.
  qortest::writeFile(root / "x.JPG", "keep");
  qortest::writeFile(work / "x.JPG", "keep");
  admin::appendErrorRow(table, row("ANA", ".\\ERRORES\\AB12.JPG"));
  admin::appendErrorRow(table, row("LUIS", "../x.JPG"));
  admin::appendErrorRow(table, row("MARTA", ""));

  qortest::DialogScript script;
  script.then(kTitle, [&](QDialog& d) {
    EXPECT_EQ(rows(d), 3);
    EXPECT_EQ(control<QLineEdit>(d, 101)->text(),
              QStringLiteral("Error DBFCDX/1003   Variable does not exist: X"));
    EXPECT_EQ(control<QPlainTextEdit>(d, 102)->toPlainText(),
              QStringLiteral("el informe de ANA\n"));
    EXPECT_EQ(control<QLineEdit>(d, 103)->text(), QStringLiteral(".\\ERRORES\\AB12.JPG"));
    EXPECT_TRUE(control<QAbstractButton>(d, 104)->isEnabled());

    // Escape leaves the window open: only "&Salir" closes it.
    QTest::keyClick(&d, Qt::Key_Escape);
    EXPECT_TRUE(d.isVisible());

    press(d, 104);  // the picture window, closed by its step below

    press(d, 413);
    const auto text = qortest::run({"/usr/bin/pdftotext", "-layout", pdf.string(), "-"});
    ASSERT_EQ(text.status, 0);
    for (const char* part : {"REPORTE DEL MONITOR DE ERRORES DEL SISTEMA", "Usuario", "Privilegio",
                             "Detalle del Error", "ANA", "LUIS", "MARTA", "14/12/2026",
                             "Llamado desde xbase::io::fail(23)", "Variable does not exist"})
      EXPECT_NE(text.output.find(part), std::string::npos) << part;

    msgs.answer(true);
    press(d, 416);
    EXPECT_EQ(msgs.last().text, QStringLiteral("Esta seguro que desea Borrar"));
    EXPECT_EQ(msgs.last().title, QStringLiteral("Seleccione"));
    EXPECT_FALSE(msgs.last().defaultYes);
    EXPECT_EQ(rows(d), 2);
    EXPECT_FALSE(fs::exists(work / "ERRORES" / "AB12.JPG"));
    EXPECT_FALSE(fs::exists(work / "ERRORES" / "AB12.BMP"));
    EXPECT_EQ(control<QLineEdit>(d, 103)->text(), QStringLiteral("../x.JPG"));

    msgs.answer(false);  // "No" keeps the row
    press(d, 416);
    EXPECT_EQ(rows(d), 2);
    msgs.answer(true);
    press(d, 416);
    EXPECT_EQ(rows(d), 1);
    EXPECT_TRUE(fs::exists(root / "x.JPG"));
    EXPECT_TRUE(fs::exists(work / "x.JPG"));
    // The row without a picture.
    EXPECT_FALSE(control<QAbstractButton>(d, 104)->isEnabled());
    press(d, 415);
  });
  script.then(kPictureTitle, [](QDialog& d) {
    auto* area = d.findChild<QLabel*>(QStringLiteral("picture"));
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(area->size(), QSize(510, 360));
    EXPECT_FALSE(area->pixmap().isNull());
    QTest::keyClick(&d, Qt::Key_Escape);
  });
  admin::HISERROR(session, msgs, options);

  // What is left, as another reader sees it.
  const auto out = qortest::run({"/usr/bin/python3", "-c",
                                 "import dbfread,sys\n"
                                 "print([r['USUARIO'] for r in dbfread.DBF(sys.argv[1])])",
                                 table.string()});
  EXPECT_EQ(out.output, "['MARTA']\n");
}

TEST_F(ErrorHistoryTest, AMissingLogIsCreatedAndAnEmptyOnePrintsItsTitles) {
  qortest::DialogScript script;
  script.then(kTitle, [&](QDialog& d) {
    EXPECT_EQ(rows(d), 0);
    EXPECT_FALSE(control<QAbstractButton>(d, 104)->isEnabled());
    press(d, 413);
    const auto text = qortest::run({"/usr/bin/pdftotext", pdf.string(), "-"});
    EXPECT_NE(text.output.find("REPORTE DEL MONITOR DE ERRORES DEL SISTEMA"), std::string::npos);
    press(d, 415);
  });
  admin::HISERROR(session, msgs, options);
  EXPECT_TRUE(fs::exists(work / "ERRORES" / "ERROR.DBF"));
  EXPECT_TRUE(fs::exists(work / "ERRORES" / "ERROR.FPT"));
  auto t = xbase::Table::openOrThrow(work / "ERRORES" / "ERROR.DBF");
  ASSERT_EQ(t->structure().size(), admin::errorLogStructure().size());
  for (std::size_t i = 0; i < t->structure().size(); ++i) {
    const auto& want = admin::errorLogStructure()[i];
    EXPECT_EQ(t->structure()[i].type, want.type);
    EXPECT_EQ(t->structure()[i].length, want.length);
  }
}

// The menu entry, through the permission check, over an installed data root; the log lies in
// the folder the program was started from.
TEST(ErrorHistoryEntry, UtilitariosOpensTheHistoryOfTheCurrentFolder) {
  admintest::app();
  qortest::InstalledRoot root;
  qortest::TempDir startedIn;
  const fs::path before = fs::current_path();
  fs::current_path(startedIn.path());
  ui::ScriptedMessages msgs;
  ui::ReportPrinter printer;
  core::ModuleTable modules;
  admin::addErrorModules(modules, msgs, printer);
  core::MainWindow w(root.session, msgs, std::move(modules));
  QAction* entry = nullptr;
  for (QAction* top : w.menuBar()->actions()) {
    for (QAction* a : top->menu()->actions())
      if (a->text() == QStringLiteral("Historia de Errores")) entry = a;
  }
  ASSERT_NE(entry, nullptr);
  bool shown = false;
  qortest::DialogScript script;
  script.then(kTitle, [&](QDialog& d) {
    shown = true;
    press(d, 415);
  });
  entry->trigger();
  fs::current_path(before);
  EXPECT_TRUE(shown);
  EXPECT_EQ(root.session.Pub.CtrMenu, "3");
  EXPECT_TRUE(fs::exists(startedIn / "ERRORES" / "ERROR.DBF"));
}

}  // namespace
