// The login: its checks, the working period and its files, and the two dialogs driven by
// their control ids over a data root laid out by the installer.
#include <sys/wait.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QKeyEvent>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <deque>
#include <filesystem>

#include "core/aliases.h"
#include "core/auth.h"
#include "core/company.h"
#include "core/company_files.h"
#include "core/login.h"
#include "core/login_window.h"
#include "core/password.h"
#include "core/text.h"
#include "platform/codepage.h"
#include "platform/paths.h"
#include "platform/xtext.h"
#include "session_steps.h"
#include "support/dialog_script.h"
#include "support/layout_check.h"
#include "ui/browse.h"
#include "ui/fields.h"
#include "ui/messages.h"

namespace fs = std::filesystem;
using qor::ui::ScriptedMessages;

namespace sessiontest {

QApplication& app() {
  static int argc = 1;
  static char name[] = "test_core";
  static char* argv[] = {name, nullptr};
  static QApplication* a = qApp ? static_cast<QApplication*>(qApp) : new QApplication(argc, argv);
  return *a;
}

namespace {

// One script for the whole executable; kept alive to the end, so it checks nothing at exit.
qortest::DialogScript& poller() {
  app();
  static auto* p = new qortest::DialogScript(600);
  return *p;
}

}  // namespace

void onDialog(const QString& title, std::function<void(QDialog&)> step) {
  poller().then(title, std::move(step));
}

std::size_t dialogStepsLeft() {
  return poller().takeLeft();
}

template <class T>
T* control(QWidget& dialog, int id) {
  T* c = dialog.findChild<T*>(QString::number(id));
  EXPECT_NE(c, nullptr) << "control " << id;
  return c;
}

// The other test files find these controls too.
template QWidget* control<QWidget>(QWidget&, int);
template QCheckBox* control<QCheckBox>(QWidget&, int);
template qor::ui::Browse* control<qor::ui::Browse>(QWidget&, int);
template qor::ui::Field* control<qor::ui::Field>(QWidget&, int);
template QComboBox* control<QComboBox>(QWidget&, int);

void click(QWidget& dialog, int id) {
  control<QAbstractButton>(dialog, id)->click();
}
void type(QWidget& dialog, int id, const std::string& text) {
  control<qor::ui::Field>(dialog, id)->setValue(text);
}
void pick(QWidget& dialog, int id, const QString& item) {
  auto* list = control<QComboBox>(dialog, id);
  list->setCurrentIndex(list->findText(item));
}

std::string year() {
  return std::to_string(xbase::Date::today().year());
}

void addCompany(qor::core::Session& s, const std::string& code, const std::string& password,
                int year) {
  qor::core::NewCompany c;
  c.QORECODI = code;
  c.QORENITC = 800000002;
  c.QOREDIGI = "1";
  c.QOREEMPR = "SEGUNDA EMPRESA";
  c.year = year ? year : xbase::Date::today().year();
  c.QORPERIO = 1;
  c.password = password;
  c.QORESINO = password.empty() ? "NO" : "SI";
  const auto created = qor::core::CREARCHI(s.Pub, s.Bas, c);
  ASSERT_TRUE(created.ok) << qor::platform::cp1252ToUtf8(created.message);
}

// The working company and period set as a completed login leaves them.
void workIn(qor::core::Session& s, const std::string& code, const std::string& month) {
  s.Pub.CodEmp = code;
  s.Pub.MesNom = month;
  s.Pub.AnoNom = year();
  ASSERT_TRUE(qor::core::buildPeriodPaths(s.Pub));
}

void addPermission(const qor::core::TPUBLICA& Pub, const std::string& key,
                   const std::string& flags) {
  auto HUSB = xbase::Table::openOrThrow(qor::platform::resolve(Pub.HUSB, ".DBF"));
  ASSERT_TRUE(HUSB->append());
  HUSB->putString("DMMENU", key);
  const char* fields[] = {"DMAU01", "DM1CREA", "DM1MODI", "DM1BORR", "DM1IMPR", "DM1CAMB"};
  for (int i = 0; i < 6; ++i) HUSB->putString(fields[i], flags.substr(std::size_t(i), 1));
  HUSB->unlockAll();
}

OtherStation::OtherStation(const std::function<void(OtherStation&)>& body) {
  if (pipe(toChild_) != 0 || pipe(fromChild_) != 0) ADD_FAILURE() << "pipe";
  pid_ = fork();
  if (pid_ == 0) {
    close(toChild_[1]);
    close(fromChild_[0]);
    try {
      body(*this);
    } catch (...) {
      _exit(4);
    }
    _exit(0);
  }
  close(toChild_[0]);
  close(fromChild_[1]);
}

OtherStation::~OtherStation() {
  if (!finished_) finish();
  close(toChild_[1]);
  close(fromChild_[0]);
}

void OtherStation::step() {
  char c = 1;
  ASSERT_EQ(write(toChild_[1], &c, 1), 1);
  told();
}

void OtherStation::told() {
  char c;
  ASSERT_EQ(read(fromChild_[0], &c, 1), 1);
}

void OtherStation::finish() {
  finished_ = true;
  char c = 1;
  (void)!write(toChild_[1], &c, 1);  // a child already at its end reads nothing more
  int status = 0;
  waitpid(pid_, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

void OtherStation::waitForTest() {
  char c;
  if (read(toChild_[0], &c, 1) != 1) _exit(2);
}

void OtherStation::tellTest() {
  char c = 1;
  if (write(fromChild_[1], &c, 1) != 1) _exit(3);
}

// The state a completed login of the administrator into `code` for `month` leaves.
void loggedIn(qor::core::Session& s, const std::string& code, const std::string& month) {
  using namespace qor::core;
  ScriptedMessages msgs;
  LoginTables tables;
  ASSERT_TRUE(openLoginTables(s.Pub, msgs, tables));
  s.Pub.CodEmp = code;
  ASSERT_TRUE(tables.HEMP->seek(code));
  PIDECLAVE(s.Pub, *tables.HEMP);
  ASSERT_EQ(VERIFICA(s.Pub, tables, {"ADMIN ", "clave1", "sec123"}, msgs), Verdict::Ok);
  s.Pub.MesNom = month;
  s.Pub.AnoNom = year();
  ASSERT_TRUE(GENERA(s.Pub, *tables.HUSU, msgs));
}

}  // namespace sessiontest

namespace {

using namespace qor::core;
using namespace sessiontest;
namespace platform = qor::platform;

std::string texts(const ScriptedMessages& m) {
  std::string all;
  for (const auto& c : m.calls()) all += c.title.toStdString() + ": " + c.text.toStdString() + "\n";
  return all;
}

TEST(Login, TitleFormat) {
  TPUBLICA Pub;
  Pub.NomEmp = "EMPRESA X   ";
  Pub.MesNom = "Marzo";
  Pub.AnoNom = "2026";
  Pub.AliUsu = "ADMIN          ";
  EXPECT_EQ(platform::cp1252ToUtf8(mainTitle(Pub)),
            "QORDENAn®..EMPRESA->EMPRESA X   ->Marzo 2026...USUARIO->ADMIN          ");
}

TEST(Login, YearsAndListMatching) {
  EXPECT_EQ(yearsOf("  20062007 "), (std::vector<std::string>{"2006", "2007"}));
  EXPECT_EQ(yearsOf("2006200"), (std::vector<std::string>{"2006"}));
  EXPECT_TRUE(yearsOf("   ").empty());
  const std::vector<std::string> years{"2025", "2026"};
  EXPECT_EQ(matchingItem(years, " 2026"), 1);
  EXPECT_EQ(matchingItem(years, "2024"), -1);
  EXPECT_EQ(matchingItem({"Enero", "Cierre"}, "cierre "), 1);
}

class LoginChecks : public ::testing::Test {
 protected:
  void SetUp() override {
    addCompany(root.session, "02", "sec123");
    ASSERT_TRUE(openLoginTables(Pub, msgs, tables));
  }
  // The company row chosen in the list, as the browse's row change leaves it.
  void choose(const std::string& code) {
    Pub.CodEmp = code;
    ASSERT_TRUE(tables.HEMP->seek(code));
    PIDECLAVE(Pub, *tables.HEMP);
  }

  qortest::InstalledRoot root{true};
  TPUBLICA& Pub = root.session.Pub;
  ScriptedMessages msgs;
  LoginTables tables;
};

TEST_F(LoginChecks, EachWrongInputGivesItsMessage) {
  struct Case {
    std::string alias, password, company, companyPassword;
    Verdict verdict;
    const char* message;
  } cases[] = {
      {"ADMIN", "clave1", "01", "", Verdict::Ok, nullptr},
      {"ADM", "clave1", "01", "", Verdict::NoUser, "USUARIO NO EXISTE"},
      {"NOBODY", "clave1", "01", "", Verdict::NoUser, "USUARIO NO EXISTE"},
      {"ADMIN", "clave2", "01", "", Verdict::WrongUserPassword, "CLAVE DE USUARIO ERRADA"},
      {"ADMIN", "clave1", "02", "", Verdict::WrongCompanyPassword, "CLAVE DE EMPRESA ERRADA"},
      {"ADMIN", "clave1", "02", "sec124", Verdict::WrongCompanyPassword, "CLAVE DE EMPRESA ERRADA"},
      {"ADMIN", "clave1", "02", "sec123", Verdict::Ok, nullptr},
      // A company without password is not compared, whatever is typed.
      {"ADMIN", "clave1", "01", "xxxxxx", Verdict::Ok, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.alias + "/" + c.password + "/" + c.company + "/" + c.companyPassword);
    msgs.clear();
    choose(c.company);
    const LoginInput in{platform::PadR(c.alias, 6), platform::PadR(c.password, 6),
                        platform::PadR(c.companyPassword, 6)};
    EXPECT_EQ(VERIFICA(Pub, tables, in, msgs), c.verdict);
    if (c.message) {
      ASSERT_EQ(msgs.calls().size(), 1u);
      EXPECT_EQ(msgs.last().text.toStdString(), c.message);
      EXPECT_EQ(msgs.last().title.toStdString(), "Error de Datos");
    } else {
      EXPECT_TRUE(msgs.empty()) << texts(msgs);
      EXPECT_EQ(Pub.CodUsu, "000");
      EXPECT_EQ(Pub.CodEmp, c.company);
      EXPECT_EQ(Pub.Anos, std::vector<std::string>{year()});
    }
  }
}

TEST_F(LoginChecks, AliasIsMatchedOnItsFirstSixCharacters) {
  ASSERT_TRUE(tables.HUSU->seek("000"));
  ASSERT_TRUE(tables.HUSU->lockRecord());
  tables.HUSU->putString("ZKUSUA", "ADMINIST");
  tables.HUSU->unlockAll();
  choose("01");
  for (const auto& [typed, verdict] :
       {std::pair{"ADMINI", Verdict::Ok}, std::pair{"ADMIN ", Verdict::NoUser}}) {
    const LoginInput in{typed, "clave1", "      "};
    EXPECT_EQ(VERIFICA(Pub, tables, in, msgs), verdict) << typed;
  }
  EXPECT_EQ(Pub.AliUsu, platform::PadR("ADMINIST", 15));
}

// Older data may hold two users whose aliases share their first six characters: the one whose
// whole alias is typed logs in, with its own password.
TEST_F(LoginChecks, OfUsersSharingSixCharactersTheWholeAliasTypedLogsIn) {
  ASSERT_TRUE(tables.HUSU->seek("000"));
  ASSERT_TRUE(tables.HUSU->lockRecord());
  tables.HUSU->putString("ZKUSUA", "ADMINIST");
  tables.HUSU->unlockAll();
  ASSERT_TRUE(tables.HUSU->append());
  tables.HUSU->putString("ZKCODI", "001");
  tables.HUSU->putString("ZKUSUA", "ADMINI");
  setUserPassword(*tables.HUSU, "otra01");
  tables.HUSU->unlockAll();
  choose("01");
  struct Case {
    const char *alias, *password;
    Verdict verdict;
    const char* user;
  } cases[] = {
      {"ADMINI", "otra01", Verdict::Ok, "001"},
      {"ADMINI", "clave1", Verdict::WrongUserPassword, "001"},
  };
  for (const Case& c : cases) {
    msgs.clear();
    EXPECT_EQ(VERIFICA(Pub, tables, {c.alias, c.password, "      "}, msgs), c.verdict)
        << c.password;
    EXPECT_EQ(Pub.CodUsu, c.user) << c.password;
  }

  // Such a pair is refused before it is written; a user's own row does not count.
  struct Taken {
    const char *alias, *ownCode;
    std::optional<std::string> other;
  } taken[] = {
      {"ADMINISTRADOR", "", "ADMINIST"},  // the first of the two in the table
      {"ADMINI", "000", "ADMINI"},       {"ADMINIST", "000", "ADMINI"},
      {"ADMIN", "", std::nullopt},  // "ADMIN " is another six
      {"admini", "", std::nullopt},      {"OTRO", "", std::nullopt},
  };
  tables.HUSU->goBottom();
  const auto at = tables.HUSU->recno();
  for (const Taken& t : taken) {
    EXPECT_EQ(aliasTakenBy(*tables.HUSU, t.alias, t.ownCode), t.other) << t.alias;
  }
  EXPECT_EQ(tables.HUSU->recno(), at);
  EXPECT_NE(aliasTakenText("ADMINISTRADOR", "ADMINIST").find("ADMINIST"), std::string::npos);
}

TEST_F(LoginChecks, PasswordFieldFollowsTheCompanySwitch) {
  choose("01");
  EXPECT_FALSE(PIDECLAVE(Pub, *tables.HEMP));
  choose("02");
  EXPECT_TRUE(PIDECLAVE(Pub, *tables.HEMP));
  EXPECT_EQ(Pub.ClaveSN, "SI");
}

TEST_F(LoginChecks, GeneraBuildsThePeriodAndStampsTheLogin) {
  Pub.CodUsu = "000";
  Pub.CodEmp = "01";
  Pub.MesNom = "Cierre";
  Pub.AnoNom = year();
  ASSERT_TRUE(GENERA(Pub, *tables.HUSU, msgs)) << texts(msgs);
  const std::string yy = year().substr(2);
  EXPECT_EQ(Pub.Mes, "13");
  EXPECT_EQ(Pub.Ano, yy);
  EXPECT_EQ(Pub.Perio, yy + "13");
  EXPECT_EQ(Pub.AnoA, std::to_string(std::stoi(year()) - 1));
  EXPECT_EQ(Pub.HMOV, Pub.DirArcEmp + "01\\HO01" + yy + "13");

  auto HUSU = openTable(Pub, Pub.HUSU, msgs);
  ASSERT_TRUE(HUSU);
  HUSU->setOrder(1);
  ASSERT_TRUE(HUSU->seek("000"));
  EXPECT_TRUE(HUSU->getBool("ZKENTR"));
  EXPECT_EQ(HUSU->getDate("ZKENFE"), xbase::Date::today());
  EXPECT_EQ(HUSU->getString("ZKENHO").size(), 8u);
}

TEST_F(LoginChecks, UsersRowHeldElsewhereSkipsTheStampSilently) {
  Pub.CodUsu = "000";
  Pub.CodEmp = "01";
  Pub.MesNom = "Marzo";
  Pub.AnoNom = year();
  OtherStation other([file = platform::resolve(Pub.HUSU, ".DBF")](OtherStation& self) {
    auto HUSU = xbase::Table::openOrThrow(file);
    HUSU->setOrder(1);
    if (!HUSU->seek("000") || !HUSU->lockRecord()) _exit(1);
    self.tellTest();
    self.waitForTest();
  });
  other.told();
  EXPECT_TRUE(GENERA(Pub, *tables.HUSU, msgs));
  EXPECT_TRUE(msgs.empty()) << texts(msgs);
  other.finish();
  tables.HUSU->refresh();
  ASSERT_TRUE(tables.HUSU->seek("000"));
  EXPECT_FALSE(tables.HUSU->getBool("ZKENTR"));
  EXPECT_TRUE(GENERA(Pub, *tables.HUSU, msgs));
  tables.HUSU->refresh();
  EXPECT_TRUE(tables.HUSU->getBool("ZKENTR"));
}

TEST_F(LoginChecks, MissingFilesAreReportedOneAtATime) {
  Pub.CodEmp = "01";
  Pub.MesNom = "Marzo";
  Pub.AnoNom = year();
  ASSERT_TRUE(GENERA(Pub, *tables.HUSU, msgs));
  const fs::path hmae = platform::resolve(Pub.HMAE, ".DBF");
  const fs::path hmov = platform::resolve(Pub.HMOV, ".DBF");
  fs::rename(hmae, hmae.string() + ".away");
  fs::rename(hmov, hmov.string() + ".away");

  EXPECT_FALSE(GENERA(Pub, *tables.HUSU, msgs));
  EXPECT_FALSE(Pub.Salir);
  ASSERT_EQ(msgs.calls().size(), 1u);
  EXPECT_EQ(msgs.last().text.toStdString(), Pub.HMAE + ".DBF\r\nNo existe en su Disco Local (C:)");
  EXPECT_EQ(msgs.last().title.toStdString(), "Error de Archivo");

  // Restored under a lower-case name (data copied from another system): found all the same.
  fs::rename(hmae.string() + ".away",
             hmae.parent_path() / platform::Lower(hmae.filename().string()));
  msgs.clear();
  EXPECT_FALSE(GENERA(Pub, *tables.HUSU, msgs));
  ASSERT_EQ(msgs.calls().size(), 1u);
  EXPECT_EQ(msgs.last().text.toStdString(), Pub.HMOV + ".DBF\r\nNo existe en su Disco Local (C:)");

  fs::rename(hmov.string() + ".away", hmov);
  msgs.clear();
  EXPECT_TRUE(GENERA(Pub, *tables.HUSU, msgs)) << texts(msgs);
  EXPECT_TRUE(msgs.empty());
}

// ---- the dialogs

class LoginWindow : public WindowTest {
 protected:
  AskExit askExit = [this] {
    return msgs.yesNo("Desea Salir?", QString::fromUtf8("Seleccione una Opción"), true);
  };
};

TEST_F(LoginWindow, AdministratorOpensCompany01InTheChosenPeriod) {
  onDialog("Ingreso Sistema", [&](QDialog& d) {
    EXPECT_EQ(Pub.CodEmp, "01");  // the first company is chosen from the start
    EXPECT_FALSE(control<QWidget>(d, 116)->isVisibleTo(&d));
    type(d, 110, "ADMIN");
    type(d, 111, "clave2");
    click(d, 120);
    EXPECT_EQ(msgs.last().text, "CLAVE DE USUARIO ERRADA");
    EXPECT_TRUE(control<QWidget>(d, 111)->hasFocus());
    type(d, 111, "clave1");
    click(d, 120);
  });
  onDialog("Cambio de Periodo", [&](QDialog& d) {
    pick(d, 114, "Marzo");
    pick(d, 112, QString::fromStdString(year()));
    click(d, 108);
  });
  ASSERT_EQ(USUA(root.session, &main, msgs, askExit), LoginEnd::In) << texts(msgs);
  EXPECT_EQ(Pub.CodEmp, "01");
  EXPECT_EQ(Pub.Mes, "03");
  EXPECT_EQ(Pub.cPrivile, "ADMON");
  EXPECT_TRUE(Pub.Salir);
  EXPECT_EQ(main.windowTitle().toStdString(),
            platform::cp1252ToUtf8(W("QORDENAn®..EMPRESA->") +
                                   platform::PadR(W("EMPRESA DE DEMOSTRACIÓN"), 48) + "->Marzo " +
                                   year() + "...USUARIO->" + platform::PadR("ADMIN", 15)));
}

TEST_F(LoginWindow, LeavingThePeriodDialogGeneratesNothing) {
  onDialog("Ingreso Sistema", [&](QDialog& d) {
    type(d, 110, "ADMIN");
    type(d, 111, "clave1");
    click(d, 120);
    EXPECT_TRUE(d.isVisible());  // no period yet: the login stays open
    EXPECT_TRUE(Pub.Mes.empty());
    // Without a period, closing the dialog asks whether to leave; "No" stays.
    msgs.answer(false);
    d.close();
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(msgs.last().text, "Desea Salir?");
    msgs.answer(true);
    click(d, 109);
  });
  onDialog("Cambio de Periodo", [&](QDialog& d) {
    pick(d, 114, "Marzo");
    QApplication::postEvent(&d, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, {}));
  });
  EXPECT_EQ(USUA(root.session, &main, msgs, askExit), LoginEnd::Leave);
  EXPECT_EQ(main.windowTitle(), QString());
}

TEST_F(LoginWindow, CompanyWithoutTheCurrentYearReportsThatYearsFirstFile) {
  const int last = xbase::Date::today().year() - 1;
  addCompany(root.session, "02", "", last);
  onDialog("Ingreso Sistema", [&](QDialog& d) {
    auto* list = control<qor::ui::Browse>(d, 113);
    list->setCurrentIndex(list->model()->index(1, 0));
    type(d, 110, "ADMIN");
    type(d, 111, "clave1");
    click(d, 120);
    // Nothing picked: the current year's files were looked for.
    EXPECT_EQ(msgs.last().title, "Error de Archivo");
    EXPECT_EQ(platform::toCp1252(msgs.last().text), missingFileText(Pub.HMAE));
    EXPECT_EQ(Pub.Ano, year().substr(2));
    EXPECT_TRUE(d.isVisible());
    click(d, 120);
  });
  onDialog("Cambio de Periodo", [&](QDialog& d) {
    EXPECT_EQ(control<QComboBox>(d, 112)->currentIndex(), -1);
    click(d, 108);
  });
  onDialog("Cambio de Periodo", [&](QDialog& d) {
    pick(d, 112, QString::number(last));
    click(d, 108);
  });
  ASSERT_EQ(USUA(root.session, &main, msgs, askExit), LoginEnd::In) << texts(msgs);
  EXPECT_EQ(Pub.CodEmp, "02");
  EXPECT_EQ(Pub.AnoNom, std::to_string(last));
}

TEST_F(LoginWindow, CompanyWithPasswordShowsItsFieldEmpty) {
  addCompany(root.session, "02", "sec123");
  onDialog("Ingreso Sistema", [&](QDialog& d) {
    auto* list = control<qor::ui::Browse>(d, 113);
    list->setCurrentIndex(list->model()->index(1, 0));
    EXPECT_EQ(Pub.CodEmp, "02");
    auto* field = control<qor::ui::Field>(d, 116);
    EXPECT_TRUE(field->isVisibleTo(&d));
    EXPECT_TRUE(control<QWidget>(d, 5)->isVisibleTo(&d));
    EXPECT_EQ(field->value(), "      ");
    type(d, 110, "ADMIN");
    type(d, 111, "clave1");
    click(d, 120);
    EXPECT_EQ(msgs.last().text, "CLAVE DE EMPRESA ERRADA");
    type(d, 116, "sec123");
    click(d, 120);
  });
  onDialog("Cambio de Periodo", [&](QDialog& d) { click(d, 108); });
  ASSERT_EQ(USUA(root.session, &main, msgs, askExit), LoginEnd::In) << texts(msgs);
  EXPECT_EQ(Pub.CodEmp, "02");
  EXPECT_EQ(Pub.NomEmp.substr(0, 15), "SEGUNDA EMPRESA");
}

// A data root laid out without the demonstration company.
class FirstCompany : public ::testing::Test {
 protected:
  void TearDown() override { EXPECT_EQ(dialogStepsLeft(), 0u); }
  void aceptar() {
    onDialog("Ingreso Sistema", [&](QDialog& d) {
      type(d, 110, "ADMIN");
      type(d, 111, "clave1");
      click(d, 120);
      if (!offered) {
        ASSERT_FALSE(msgs.empty());
        EXPECT_EQ(msgs.last().text, QString::fromLatin1(kMsgNoCompanies));
        EXPECT_EQ(msgs.last().title, "Error de Datos");
        msgs.answer(true);
        click(d, 109);
      }
    });
  }
  QApplication& a = app();
  qortest::InstalledRoot root{false};
  TPUBLICA& Pub = root.session.Pub;
  ScriptedMessages msgs;
  QWidget main;
  bool offered = false;
  AskExit askExit = [this] { return msgs.yesNo("Desea Salir?", QString(), true); };
  CreateCompany create = [this](Session& s, QWidget*) {
    offered = true;
    addCompany(s, "01", "", 0);
    return true;
  };
};

TEST_F(FirstCompany, WhoMayCreateCompaniesIsOfferedTheCreationAndTheLoginGoesOn) {
  aceptar();
  onDialog("Cambio de Periodo", [&](QDialog& d) { click(d, 108); });
  ASSERT_EQ(USUA(root.session, &main, msgs, askExit, create), LoginEnd::In) << texts(msgs);
  EXPECT_TRUE(offered);
  EXPECT_EQ(Pub.CodEmp, "01");
  EXPECT_EQ(Pub.NomEmp.substr(0, 15), "SEGUNDA EMPRESA");
  EXPECT_TRUE(Pub.Salir);
}

TEST_F(FirstCompany, AnyoneElseIsToldThereIsNoCompany) {
  addPermission(Pub, permissionKey("000", "10810"), "ANAAAA");
  aceptar();
  EXPECT_EQ(USUA(root.session, &main, msgs, askExit, create), LoginEnd::Leave) << texts(msgs);
  EXPECT_FALSE(offered);
  aceptar();  // without a creation to offer, the administrator is told too
  EXPECT_EQ(USUA(root.session, &main, msgs, askExit), LoginEnd::Leave) << texts(msgs);
}

// Keys go where the focus is, as a user's do.
void key(int k, Qt::KeyboardModifiers m = {}) {
  QWidget* at = QApplication::focusWidget();
  ASSERT_TRUE(at) << "no focus";
  QTest::keyClick(at, Qt::Key(k), m);
}
void keys(const QString& text) {
  QWidget* at = QApplication::focusWidget();
  ASSERT_TRUE(at) << "no focus";
  QTest::keyClicks(at, text);
}
QWidget* focused() {
  return QApplication::focusWidget();
}

// The whole login from the keyboard: the alias field has the focus at once, Tab goes from
// field to field and through the company list without changing the company, the arrows choose
// it, Enter presses "Aceptar" in both dialogs.
TEST_F(LoginWindow, TheKeyboardAloneLogsIntoTheChosenCompany) {
  addCompany(root.session, "02", "");
  onDialog("Ingreso Sistema", [&](QDialog& d) {
    d.activateWindow();
    QApplication::processEvents();
    EXPECT_TRUE(d.grab().save(QStringLiteral(QOR_BINARY_DIR "/login.png"), "PNG"));
    EXPECT_EQ(qortest::cutControls(d), QStringList());
    EXPECT_EQ(focused(), control<QWidget>(d, 110));
    keys("ADMIN");
    key(Qt::Key_Tab);
    EXPECT_EQ(focused(), control<QWidget>(d, 111));
    keys("clave1");
    key(Qt::Key_Tab);
    EXPECT_EQ(focused(), control<QWidget>(d, 113));
    EXPECT_EQ(Pub.CodEmp, "01");
    key(Qt::Key_Down);
    EXPECT_EQ(Pub.CodEmp, "02");
    key(Qt::Key_Tab);  // the company password is hidden for 02
    EXPECT_EQ(focused(), control<QWidget>(d, 120));
    key(Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(focused(), control<QWidget>(d, 113));
    key(Qt::Key_Tab);
    EXPECT_EQ(Pub.CodEmp, "02");  // Tab never moved the row
    key(Qt::Key_Return);
  });
  onDialog("Cambio de Periodo", [&](QDialog& d) {
    d.activateWindow();
    QApplication::processEvents();
    EXPECT_EQ(focused(), control<QWidget>(d, 114));
    key(Qt::Key_Return);  // a list: Enter moves on
    EXPECT_EQ(focused(), control<QWidget>(d, 112));
    key(Qt::Key_Return);
    EXPECT_EQ(focused(), control<QWidget>(d, 108));
    key(Qt::Key_Return);
  });
  ASSERT_EQ(USUA(root.session, &main, msgs, askExit), LoginEnd::In) << texts(msgs);
  EXPECT_EQ(Pub.CodEmp, "02");
  EXPECT_TRUE(Pub.Salir);
}

// Another station changes the companies table while the company password is typed: the list
// refreshes on the same row and the password stays, so it is taken.
TEST_F(LoginWindow, AnotherStationsChangeKeepsTheTypedCompanyPassword) {
  addCompany(root.session, "02", "sec123");
  const auto file = platform::resolve(Pub.HEMP, ".DBF");
  onDialog("Ingreso Sistema", [&](QDialog& d) {
    auto* list = control<qor::ui::Browse>(d, 113);
    list->setCurrentIndex(list->model()->index(1, 0));
    type(d, 110, "ADMIN");
    type(d, 111, "clave1");
    type(d, 116, "sec123");
    OtherStation other([file](OtherStation&) {
      auto HEMP = xbase::Table::openOrThrow(file);
      HEMP->setOrder(1);
      if (!HEMP->seek("01") || !HEMP->lockRecord()) _exit(1);
      HEMP->putString("QORETELE", "5551234");
      HEMP->commit();
      HEMP->unlockAll();
    });
    other.finish();
    list->viewport()->repaint();  // the paint notices the change and the list refreshes
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_EQ(Pub.CodEmp, "02");
    EXPECT_EQ(control<qor::ui::Field>(d, 116)->value(), "sec123");
    click(d, 120);
  });
  onDialog("Cambio de Periodo", [&](QDialog& d) { click(d, 108); });
  ASSERT_EQ(USUA(root.session, &main, msgs, askExit), LoginEnd::In) << texts(msgs);
  EXPECT_EQ(Pub.CodEmp, "02");
}

TEST_F(LoginWindow, AnUnopenableLoginTableEndsAsAFailureAfterItsBox) {
  std::filesystem::remove(qor::platform::resolve(Pub.HEMP, ".DBF"));
  EXPECT_EQ(USUA(root.session, &main, msgs, askExit), LoginEnd::Unusable);
  EXPECT_EQ(msgs.last().text.toStdString(), platform::cp1252ToUtf8(missingFileText(Pub.HEMP)));
}

}  // namespace
