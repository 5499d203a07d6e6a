#include "admin/error_handler.h"

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QListWidget>
#include <QMainWindow>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <thread>

#include "admin/error_dialog.h"
#include "core/main_window.h"
#include "error_app.h"
#include "support/dialog_script.h"
#include "support/support.h"
#include "ui/dialog.h"
#include "xbase/table.h"

using namespace qor;
namespace fs = std::filesystem;

namespace {

// Created before any test, so that every test of this executable runs under it.
class AppEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { admintest::app(); }
};
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new AppEnvironment);

const QString kCaption = QString::fromUtf8(admin::kErrorDialogCaption);
const fs::path kPixvert = fs::path(QOR_BINARY_DIR) / "app" / "pixvert";
const fs::path kNoConverter = "/nonexistent/pixvert";

void click(QWidget& w, const char* name) {
  auto* b = w.findChild<QPushButton*>(QString::fromLatin1(name));
  ASSERT_NE(b, nullptr) << name;
  QTest::mouseClick(b, Qt::LeftButton);
}

struct LogRow {
  std::string Usuario, Privilegio, Estacion, Hora, Tipo, Linea, Trazo, Fondo;
};

// The live rows of ERROR.DBF as an independent reader sees them.
std::vector<LogRow> readLog(const fs::path& table) {
  const auto out = qortest::run(
      {"/usr/bin/python3", "-c",
       "import dbfread,sys\n"
       "for r in dbfread.DBF(sys.argv[1],encoding='cp1252'):\n"
       "  for k in ['USUARIO','PRIVILEGIO','ESTACION','HORA','TIPO','LINEA','TRAZO','FONDO']:\n"
       "    v=r[k] or ''\n"
       "    sys.stdout.write(str(len(v.encode('cp1252')))+':'); sys.stdout.flush()\n"
       "    sys.stdout.buffer.write(v.encode('cp1252'))\n"
       "  sys.stdout.write('\\n')\n",
       table.string()});
  EXPECT_EQ(out.status, 0) << out.output;
  std::vector<LogRow> rows;
  std::size_t p = 0;
  const std::string& s = out.output;
  auto next = [&] {
    const std::size_t colon = s.find(':', p);
    const std::size_t n = std::stoul(s.substr(p, colon - p));
    std::string v = s.substr(colon + 1, n);
    p = colon + 1 + n;
    return v;
  };
  while (p < s.size() && s[p] != '\n') {
    LogRow r;
    for (std::string* f :
         {&r.Usuario, &r.Privilegio, &r.Estacion, &r.Hora, &r.Tipo, &r.Linea, &r.Trazo, &r.Fondo})
      *f = next();
    rows.push_back(r);
    ++p;  // the row's newline
  }
  return rows;
}

// Runs `f` inside an event loop, as a menu action runs; the loop's status (1 after "Salir").
int inLoop(const std::function<void()>& f) {
  QEventLoop loop;
  QTimer::singleShot(0, &loop, [&] {
    f();
    QTimer::singleShot(0, &loop, [&] { loop.exit(0); });
  });
  return loop.exec();
}

class ErrorHandlerTest : public ::testing::Test {
 protected:
  qortest::TempDir root;
  qortest::TempDir work;
  core::Session session;
  ui::ScriptedMessages msgs;
  std::unique_ptr<admin::ERRSYSW> handler;
  std::unique_ptr<core::MainWindow> window;
  core::ModuleTable modules;

  void SetUp() override {
    admintest::app();
    setenv("QORDENAN_ROOT", root.path().c_str(), 1);
    core::startSession(session, "", *xbase::Date::fromYmd(2026, 12, 14));
    session.Pub.cUsuario = "ADMIN";
    session.Pub.cPrivile = "ADMON";
    startHandler(kNoConverter);
  }
  // Only the test that waits for the picture starts the converter: one still running when its
  // folder is removed would wait on a box of its own.
  void startHandler(const fs::path& converter) {
    admin::ErrorHandlerOptions o;
    o.working = work.path();
    o.converter = converter;
    handler = std::make_unique<admin::ERRSYSW>(session, msgs, o);
    handler->install();
  }
  void TearDown() override {
    window.reset();
    handler.reset();
    unsetenv("QORDENAN_ROOT");
  }

  core::MainWindow& mainWindow() {
    window = std::make_unique<core::MainWindow>(session, msgs, std::move(modules));
    window->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    msgs.clear();  // the background's configuration table is not laid out here
    return *window;
  }
  void runEntry(const std::string& module) {
    core::MenuEntry e;
    e.action = core::MenuAction{"215", core::LockCheck::None, module};
    core::MainWindow& w = *window;
    inLoop([&] { w.run(e); });
  }
  fs::path logTable() const { return work / "ERRORES" / "ERROR.DBF"; }
};

// A JPEG the converter writes in the background: there and readable within a few seconds.
bool jpegReadable(const fs::path& file) {
  for (int i = 0; i < 150; ++i) {
    std::error_code ec;
    if (fs::exists(file, ec) && fs::file_size(file, ec) > 0 &&
        qortest::run({"/usr/bin/djpeg", "-outfile", "/dev/null", file.string()}).status == 0)
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

TEST_F(ErrorHandlerTest, AnEngineErrorInAMenuActionIsLoggedShownAndDefaultReturnsToTheMenu) {
  int runs = 0;
  bool after = false;
  const fs::path missing = work / "NOPE";
  modules.add("Q32CIUDA", [&](core::Session&) {
    ++runs;
    auto t = xbase::Table::openOrThrow(missing);
    after = true;
  });
  startHandler(kPixvert);
  mainWindow();
  qortest::DialogScript script;
  QStringList stack;
  script.then(kCaption, [&](QDialog& d) {
    auto* list = d.findChild<QListWidget*>(QStringLiteral("stack"));
    for (int i = 0; list && i < list->count(); ++i) stack << list->item(i)->text();
    EXPECT_EQ(list ? list->currentRow() : -1, 0);
    auto* salir = d.findChild<QPushButton*>(QStringLiteral("salir"));
    EXPECT_TRUE(salir->isDefault());
    EXPECT_TRUE(d.findChild<QPushButton*>(QStringLiteral("reintentar"))->isEnabled());
    EXPECT_TRUE(d.findChild<QPushButton*>(QStringLiteral("default"))->isEnabled());
    click(d, "default");
  });
  runEntry("Q32CIUDA");
  EXPECT_EQ(runs, 1);
  EXPECT_FALSE(after);
  EXPECT_TRUE(msgs.empty());

  // The real frames of the throw, innermost first: the engine's routine that failed.
  ASSERT_FALSE(stack.isEmpty());
  EXPECT_TRUE(stack.front().startsWith("Llamado desde xbase::")) << stack.front().toStdString();
  EXPECT_TRUE(stack.join('\n').contains("xbase::Table::openOrThrow"));
  EXPECT_EQ(session.Pub.aStack.size(), static_cast<std::size_t>(stack.size()));

  const auto rows = readLog(logTable());
  ASSERT_EQ(rows.size(), 1u);
  const LogRow& r = rows[0];
  EXPECT_EQ(r.Usuario, "ADMIN");
  EXPECT_EQ(r.Privilegio, "ADMON");
  EXPECT_FALSE(r.Estacion.empty());
  EXPECT_EQ(r.Hora.size(), 11u);
  EXPECT_EQ(r.Tipo.substr(0, 42), "(Error DOS2) DBFCDX/0   Open error: " + std::string("/") +
                                      work.path().string().substr(1, 5));
  EXPECT_EQ(r.Linea, session.Pub.aStack.front().substr(0, 50));
  const std::string log = qortest::readFile(work / "ERROR.LOG");
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back(), '\x1A');
  EXPECT_EQ(r.Trazo, log.substr(0, log.size() - 1));
  for (const char* part : {"Descripci\xF3n del Error: ", "Llamadas al Stack:",
                           "Usuario en Sesi\xF3n: ADMIN", "Privilegio del Usuario: ADMON"})
    EXPECT_NE(r.Trazo.find(part), std::string::npos) << part;
  EXPECT_NE(r.Trazo.find("(Error DOS2) DBFCDX/0  \r\nOpen error: " + missing.string()),
            std::string::npos);

  // The picture of the main window, converted beside the bitmap.
  ASSERT_EQ(r.Fondo.rfind(".\\ERRORES\\", 0), 0u) << r.Fondo;
  const fs::path jpg = work / "ERRORES" / r.Fondo.substr(10);
  EXPECT_TRUE(jpegReadable(jpg)) << jpg;

  EXPECT_EQ(session.Pub.cRetVal, r.Fondo.substr(0, r.Fondo.size() - 4) + ".BMP");
}

TEST_F(ErrorHandlerTest, RetryRunsTheActionAgainAndASecondErrorIsLoggedAgain) {
  int runs = 0;
  modules.add("Q32CIUDA", [&](core::Session&) {
    if (++runs < 3) xbase::Table::openOrThrow(work / "NOPE");
  });
  mainWindow();
  qortest::DialogScript script;
  script.then(kCaption, [](QDialog& d) { click(d, "reintentar"); });
  script.then(kCaption, [](QDialog& d) { click(d, "reintentar"); });
  runEntry("Q32CIUDA");
  EXPECT_EQ(runs, 3);
  EXPECT_EQ(readLog(logTable()).size(), 2u);
}

TEST_F(ErrorHandlerTest, RetryOfAButtonInAModuleWindowRunsItsActionAgain) {
  int presses = 0;
  modules.add("Q32GRUPO", [&](core::Session&) {
    ui::Dialog d(nullptr, QStringLiteral("OBTEST"));
    d.button(6, QStringLiteral("Grabar"), [&] {
      if (++presses == 1) xbase::Table::openOrThrow(work / "NOPE");
    });
    d.exec();
  });
  mainWindow();
  qortest::DialogScript script;
  script.then(QStringLiteral("OBTEST"), [&](QDialog& d) {
    QTest::mouseClick(d.findChild<QPushButton*>(QStringLiteral("6")), Qt::LeftButton);
    EXPECT_TRUE(d.isVisible());
    d.reject();
  });
  script.then(kCaption, [](QDialog& d) { click(d, "reintentar"); });
  runEntry("Q32GRUPO");
  EXPECT_EQ(presses, 2);
}

TEST_F(ErrorHandlerTest, DefaultInsideAModuleWindowClosesItAndItsTablesAndNoPasswordIsWritten) {
  const fs::path file = work / "CLAVES.DBF";
  xbase::Table::create(file, {{"ZKCLAV", 'C', 6}});
  bool closed = false;
  modules.add("Q32USUA0", [&](core::Session&) {
    auto t = xbase::Table::openOrThrow(file);
    ui::Dialog d(nullptr, QStringLiteral("OBTEST"));
    ui::Field* pw = d.password(5);
    d.button(6, QStringLiteral("Aceptar"), [&] { t->getString(pw->text().toStdString()); });
    d.exec();
    closed = true;
  });
  mainWindow();
  qortest::DialogScript script;
  script.then(QStringLiteral("OBTEST"), [](QDialog& d) {
    auto* pw = d.findChild<QLineEdit*>(QStringLiteral("5"));
    pw->setFocus();
    QTest::keyClicks(pw, QStringLiteral("s3cr3t"));
    QTest::mouseClick(d.findChild<QPushButton*>(QStringLiteral("6")), Qt::LeftButton);
  });
  script.then(kCaption, [](QDialog& d) { click(d, "default"); });
  runEntry("Q32USUA0");
  EXPECT_TRUE(closed);
  // The module's table is closed: another station may take it whole.
  EXPECT_NE(xbase::Table::open(file, {xbase::OpenMode::Exclusive}).table, nullptr);

  const auto rows = readLog(logTable());
  ASSERT_EQ(rows.size(), 1u);
  const std::string log = qortest::readFile(work / "ERROR.LOG");
  for (const std::string& text : {rows[0].Trazo, rows[0].Tipo, log}) {
    EXPECT_EQ(text.find("s3cr3t"), std::string::npos);
    EXPECT_NE(text.find("Variable does not exist: ******"), std::string::npos);
  }
}

// The module's window is gone before the error is reported: what it held is masked all the same.
TEST_F(ErrorHandlerTest, APasswordOfAWindowClosedByTheErrorIsNotWrittenEither) {
  const fs::path file = work / "CLAVES.DBF";
  xbase::Table::create(file, {{"ZKCLAV", 'C', 6}});
  modules.add("Q32USUA0", [&](core::Session&) {
    auto t = xbase::Table::openOrThrow(file);
    ui::Dialog d(nullptr, QStringLiteral("OBTEST"));
    d.password(5)->setText(QStringLiteral("pa55wd"));
    t->getString("pa55wd");
  });
  mainWindow();
  qortest::DialogScript script;
  script.then(kCaption, [](QDialog& d) { click(d, "default"); });
  runEntry("Q32USUA0");
  const std::string log = qortest::readFile(work / "ERROR.LOG");
  EXPECT_EQ(log.find("pa55wd"), std::string::npos);
  EXPECT_NE(log.find("Variable does not exist: ******"), std::string::npos);
  EXPECT_EQ(readLog(logTable()).at(0).Trazo.find("pa55wd"), std::string::npos);
}

// Opened by a menu action and by a button of a module window: only the box, and the window
// stays open.
TEST_F(ErrorHandlerTest, ARefusedSharedOpenShowsOnlyMERROR) {
  const fs::path file = work / "HM0107.DBF";
  xbase::Table::create(file, {{"HMCODIGO", 'C', 10}});
  std::unique_ptr<xbase::Table> held;
  qortest::OtherStation other([&] {
    held = xbase::Table::open(file, {xbase::OpenMode::Exclusive}).table;
    return held != nullptr;
  });
  ASSERT_TRUE(other.holding());
  bool after = false;
  modules.add("Q32CIUDA", [&](core::Session&) {
    xbase::Table::openOrThrow(file);
    after = true;
  });
  bool windowOpen = false;
  modules.add("Q32GRUPO", [&](core::Session&) {
    ui::Dialog d(nullptr, QStringLiteral("OBTEST"));
    d.button(6, QStringLiteral("Abrir"), [&] {
      xbase::Table::openOrThrow(file);
      after = true;
    });
    d.exec();
  });
  mainWindow();
  qortest::DialogScript script;
  script.then(QStringLiteral("OBTEST"), [&](QDialog& d) {
    QTest::mouseClick(d.findChild<QPushButton*>(QStringLiteral("6")), Qt::LeftButton);
    windowOpen = d.isVisible();
    d.reject();
  });
  for (const char* module : {"Q32CIUDA", "Q32GRUPO"}) {
    SCOPED_TRACE(module);
    msgs.clear();
    session.Pub.NetErr = false;
    runEntry(module);
    EXPECT_FALSE(after);
    EXPECT_TRUE(session.Pub.NetErr);
    ASSERT_EQ(msgs.calls().size(), 1u);
    EXPECT_EQ(msgs.last().text.toStdString(), session.Pub.MERROR);
    EXPECT_EQ(msgs.last().title.toStdString(), file.string());
  }
  EXPECT_TRUE(windowOpen);
  EXPECT_FALSE(fs::exists(work / "ERRORES"));
  EXPECT_FALSE(fs::exists(work / "ERROR.LOG"));
}

TEST_F(ErrorHandlerTest, ALogTableThatCannotBeWrittenStillLeavesTheReportAndTheDialog) {
  fs::create_directories(work / "ERRORES" / "ERROR.DBF");  // not a table
  modules.add("Q32CIUDA", [&](core::Session&) { xbase::Table::openOrThrow(work / "NOPE"); });
  mainWindow();
  qortest::DialogScript script;
  script.then(kCaption, [](QDialog& d) { click(d, "default"); });
  runEntry("Q32CIUDA");
  const std::string log = qortest::readFile(work / "ERROR.LOG");
  EXPECT_NE(log.find("Open error: " + (work / "NOPE.DBF").string()), std::string::npos);
  EXPECT_TRUE(msgs.empty());
}

// The program's whole start in a child process of this test (its login raises the error), for
// the ways that end the program: "Salir", and a failure inside the handler itself.
void runChild(const std::string& which, const fs::path& marks, core::Session& session,
              ui::ScriptedMessages& msgs) {
  core::MainWindowHooks hooks;
  hooks.login = [&](core::Session&, core::MainWindow&) {
    qortest::writeFile(marks / "login", "");
    xbase::Table::openOrThrow(marks / "NOPE");
    qortest::writeFile(marks / "after", "");
  };
  qortest::DialogScript script;
  admin::ErrorHandlerOptions o;
  o.working = marks;
  o.converter = kNoConverter;
  if (which == "salir") {
    script.then(kCaption, [&](QDialog& d) {
      qortest::writeFile(marks / "salir", "");
      click(d, "salir");
    });
  } else {
    // The handler meets an error of its own while it builds the dialog.
    o.mainWindow = []() -> QWidget* { throw std::logic_error("ventana perdida"); };
  }
  admin::ERRSYSW errors(session, msgs, o);
  errors.install();
  const int status = core::HB_PANTALLA(session, msgs, core::ModuleTable{}, std::move(hooks));
  if (!msgs.empty()) qortest::writeFile(marks / "stop", msgs.last().text.toStdString());
  std::_Exit(status);
}

TEST_F(ErrorHandlerTest, SalirAndAFailureInsideTheHandlerEndTheProgramWithStatus1) {
  if (qEnvironmentVariableIsSet("QOR_ERROR_CHILD")) {
    handler.reset();
    runChild(qEnvironmentVariable("QOR_ERROR_CASE").toStdString(),
             qEnvironmentVariable("QOR_ERROR_CHILD").toStdString(), session, msgs);
  }
  for (const char* which : {"salir", "inside"}) {
    SCOPED_TRACE(which);
    const fs::path marks = work / which;
    fs::create_directories(marks);
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QOR_ERROR_CHILD"), QString::fromStdString(marks.string()));
    env.insert(QStringLiteral("QOR_ERROR_CASE"), QString::fromLatin1(which));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=ErrorHandlerTest."
                                "SalirAndAFailureInsideTheHandlerEndTheProgramWithStatus1")});
    ASSERT_TRUE(child.waitForFinished(60000));
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 1) << child.readAll().toStdString();
    EXPECT_TRUE(fs::exists(marks / "login"));
    EXPECT_FALSE(fs::exists(marks / "after"));
    const std::string log = qortest::readFile(marks / "ERROR.LOG");
    EXPECT_NE(log.find("Open error: " + (marks / "NOPE.DBF").string()), std::string::npos);
    if (std::string(which) == "salir") {
      EXPECT_TRUE(fs::exists(marks / "salir"));
      EXPECT_EQ(readLog(marks / "ERRORES" / "ERROR.DBF").size(), 1u);
    } else {
      const std::string stop = qortest::readFile(marks / "stop");
      EXPECT_EQ(
          stop.rfind("Error std::logic_error/???  \r\nventana perdida desde ErrorSys, linea: ", 0),
          0u)
          << stop;
      EXPECT_NE(log.find("ventana perdida desde ErrorSys"), std::string::npos);
    }
  }
}

}  // namespace
