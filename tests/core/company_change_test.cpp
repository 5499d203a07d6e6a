// The change of company and of working period, driven through their dialogs by control id.
#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QMainWindow>
#include <filesystem>
#include <functional>

#include "core/company_change.h"
#include "core/login.h"
#include "platform/codepage.h"
#include "platform/paths.h"
#include "session_steps.h"
#include "ui/browse.h"
#include "ui/fields.h"
#include "ui/messages.h"

namespace fs = std::filesystem;
using qor::ui::ScriptedMessages;

namespace {

using namespace qor::core;
using namespace sessiontest;

class CompanyChange : public WindowTest {
 protected:
  void SetUp() override {
    addCompany(root.session, "02", "sec123");
    loggedIn(root.session, "01", "Marzo");
    main.setWindowTitle(qor::platform::fromCp1252(mainTitle(Pub)));
  }
  void chooseRow(QDialog& d, int row) {
    auto* list = control<qor::ui::Browse>(d, 113);
    list->setCurrentIndex(list->model()->index(row, 0));
  }
  std::string title() const { return qor::platform::toCp1252(main.windowTitle()); }
};

TEST_F(CompanyChange, SalirLeavesCompanyPeriodAndTitleAsTheyWere) {
  const TPUBLICA before = Pub;
  const std::string titleBefore = title();
  onDialog("Cambio Empresa", [&](QDialog& d) {
    chooseRow(d, 1);
    EXPECT_EQ(Pub.CodEmp, "02");
    EXPECT_TRUE(control<QWidget>(d, 116)->isVisibleTo(&d));
    type(d, 116, "wrong!");
    click(d, 120);
    EXPECT_EQ(msgs.last().text, "CLAVE DE EMPRESA ERRADA");
    EXPECT_EQ(msgs.last().title, "Error de Datos");
    EXPECT_TRUE(d.isVisible());
    click(d, 121);
  });
  Q32EMPR1(root.session, &main, msgs);
  EXPECT_EQ(Pub.CodEmp, before.CodEmp);
  EXPECT_EQ(Pub.NomEmp, before.NomEmp);
  EXPECT_EQ(Pub.NitEmp, before.NitEmp);
  EXPECT_EQ(Pub.ClaveSN, before.ClaveSN);
  EXPECT_EQ(Pub.Anos, before.Anos);
  EXPECT_EQ(Pub.MesNom, before.MesNom);
  EXPECT_EQ(Pub.AnoNom, before.AnoNom);
  EXPECT_EQ(Pub.HMOV, before.HMOV);
  EXPECT_EQ(title(), titleBefore);
}

TEST_F(CompanyChange, ChangesToACompanyWithItsPasswordAndPeriod) {
  onDialog("Cambio Empresa", [&](QDialog& d) {
    chooseRow(d, 1);
    type(d, 116, "sec123");
    click(d, 120);
  });
  onDialog("Cambio de Periodo", [&](QDialog& d) {
    pick(d, 114, "Cierre");
    click(d, 108);
  });
  Q32EMPR1(root.session, &main, msgs);
  EXPECT_TRUE(msgs.empty());
  EXPECT_EQ(Pub.CodEmp, "02");
  EXPECT_EQ(Pub.Mes, "13");
  EXPECT_EQ(Pub.NitEmp.find("800000002") != std::string::npos, true);
  EXPECT_EQ(Pub.HMOV, Pub.DirArcEmp + "02\\HO02" + year().substr(2) + "13");
  EXPECT_EQ(title(), mainTitle(Pub));
  EXPECT_NE(title().find("SEGUNDA EMPRESA"), std::string::npos);
}

TEST_F(CompanyChange, ACompanyMissingFilesCannotBeLeftUntilACompleteOneIsChosen) {
  Pub.CodEmp = "02";
  Pub.Ano = year().substr(2);
  fs::remove(qor::platform::resolve(Pub.DirArcEmp + "02\\HM02" + Pub.Ano, ".DBF"));
  Pub.CodEmp = "01";
  onDialog("Cambio Empresa", [&](QDialog& d) {
    chooseRow(d, 1);
    type(d, 116, "sec123");
    click(d, 120);
    EXPECT_EQ(msgs.last().title, "Error de Archivo");
    EXPECT_TRUE(d.isVisible());
    click(d, 121);  // no complete period: it stays
    EXPECT_TRUE(d.isVisible());
    chooseRow(d, 0);
    click(d, 120);
  });
  onDialog("Cambio de Periodo", [&](QDialog& d) { click(d, 108); });
  onDialog("Cambio de Periodo", [&](QDialog& d) { click(d, 108); });
  Q32EMPR1(root.session, &main, msgs);
  EXPECT_EQ(Pub.CodEmp, "01");
  EXPECT_TRUE(Pub.Salir);
  EXPECT_EQ(title(), mainTitle(Pub));
}

TEST_F(CompanyChange, PeriodChangeGoesBackToTheKeptPeriodOnSalir) {
  fs::remove(qor::platform::resolve(Pub.DirArcEmp + "01\\HO01" + year().substr(2) + "05", ".DBF"));
  onDialog("Cambio de Periodo", [&](QDialog& d) {
    pick(d, 114, "Mayo");
    click(d, 108);
    EXPECT_EQ(msgs.last().title, "Error de Archivo");
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(Pub.Mes, "05");
    d.close();  // the close box counts as "Salir"
  });
  Q32PERIO(root.session, &main, msgs);
  EXPECT_EQ(Pub.MesNom, "Marzo");
  EXPECT_EQ(Pub.Mes, "03");
  EXPECT_TRUE(Pub.Salir);
  EXPECT_EQ(title(), mainTitle(Pub));

  onDialog("Cambio de Periodo", [&](QDialog& d) {
    pick(d, 114, "Abril");
    click(d, 108);
  });
  Q32PERIO(root.session, &main, msgs);
  EXPECT_EQ(Pub.Mes, "04");
  EXPECT_NE(title().find("->Abril " + year() + "..."), std::string::npos);
}

TEST_F(CompanyChange, WithoutANamedOwnerTheProgramsMainWindowGetsTheTitle) {
  QMainWindow program;
  program.show();
  onDialog("Cambio de Periodo", [&](QDialog& d) {
    EXPECT_EQ(d.parentWidget(), &program);
    pick(d, 114, "Junio");
    click(d, 108);
  });
  Q32PERIO(root.session, nullptr, msgs);
  EXPECT_EQ(qor::platform::toCp1252(program.windowTitle()), mainTitle(Pub));
  EXPECT_EQ(Pub.Mes, "06");
}

TEST_F(CompanyChange, RefusedEntryOpensNothing) {
  addPermission(Pub, "00010805", "NAAAAA");
  Pub.CtrMenu = "10805";
  const std::string before = Pub.CodEmp;
  Q32EMPR1(root.session, &main, msgs);  // a dialog here would fail the test as unscripted
  ASSERT_EQ(msgs.calls().size(), 1u);
  EXPECT_EQ(qor::platform::toCp1252(msgs.last().text), Pub.MENTRA);
  EXPECT_TRUE(msgs.last().title.isEmpty());
  EXPECT_EQ(Pub.CodEmp, before);
}

}  // namespace
