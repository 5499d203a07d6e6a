#include "core/company_change.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/auth.h"
#include "core/login_window.h"
#include "core/password.h"
#include "platform/codepage.h"

namespace qor::core {

namespace {

void setTitle(QWidget* main, const TPUBLICA& Pub) {
  if (main) main->setWindowTitle(platform::fromCp1252(mainTitle(Pub)));
}

}  // namespace

CompanyDialog::CompanyDialog(TPUBLICA& Pub, LoginTables& tables, QWidget* owner, ui::Messages& msgs)
    : ui::Dialog(owner, QStringLiteral("Cambio Empresa")),
      Pub_(Pub),
      tables_(tables),
      msgs_(msgs),
      main_(owner),
      kept_{Pub.CodEmp,  Pub.NomEmp, Pub.NitEmp, Pub.DigEmp,
            Pub.ClaveSN, Pub.MesNom, Pub.AnoNom, Pub.Anos} {
  auto* frame = group(4003, QStringLiteral("Seleccione Empresa:"));
  auto* inFrame = new QVBoxLayout(frame);
  companies_ = companyBrowse(*this, *tables_.HEMP);
  inFrame->addWidget(companies_);
  body()->addWidget(frame);

  auto* row = new QHBoxLayout;
  passwordLabel_ = label(5, QStringLiteral("Clave Empresa:"));
  password_ = password(116, 6);
  password_->setAlignment(Qt::AlignCenter);
  row->addWidget(passwordLabel_);
  row->addWidget(password_);
  body()->addLayout(row);
  passwordLabel_->hide();
  password_->hide();

  buttonRow()->addWidget(button(120, QStringLiteral("Aceptar"), [this] { CAMBIO(); }));
  buttonRow()->addWidget(button(
      121, QStringLiteral("Salir"), [this] { reject(); }, true));

  followCompanies(companies_, [this] { companyChanged(); });
}

void CompanyDialog::companyChanged() {
  xbase::Table& HEMP = *tables_.HEMP;
  if (HEMP.eof()) return;
  Pub_.CodEmp = HEMP.getString("QORECODI");
  Pub_.NomEmp = HEMP.getString("QOREEMPR");
  PIDECLAVE(Pub_, HEMP, password_, passwordLabel_);
}

void CompanyDialog::putBack() {
  Pub_.CodEmp = kept_.CodEmp;
  Pub_.NomEmp = kept_.NomEmp;
  Pub_.NitEmp = kept_.NitEmp;
  Pub_.DigEmp = kept_.DigEmp;
  Pub_.ClaveSN = kept_.ClaveSN;
  Pub_.Anos = kept_.Anos;
  Pub_.MesNom = kept_.MesNom;
  Pub_.AnoNom = kept_.AnoNom;
}

void CompanyDialog::reject() {
  if (!Pub_.Salir) return;  // the last period chosen lacks files: choose a complete one
  putBack();
  setTitle(main_, Pub_);
  done(Rejected);
}

void CompanyDialog::CAMBIO() {
  Verdict verdict = Verdict::NoCompany;
  try {
    tables_.HEMP->refresh();
    verdict = checkCompany(Pub_, *tables_.HEMP, password_->value(), msgs_);
  } catch (const xbase::Error& e) {
    tableErrorBox(Pub_, msgs_, e);
  }
  switch (verdict) {
    case Verdict::Ok:
      CAMBPERI();
      if (result() == Accepted) return;
      companies_->setFocus();
      break;
    case Verdict::WrongCompanyPassword:
      password_->setFocus();
      break;
    default:
      break;
  }
  setTitle(main_, Pub_);
}

void CompanyDialog::CAMBPERI() {
  bool changed = false;
  PeriodDialog period(
      Pub_, this,
      [&] {
        try {
          changed = GENERA(Pub_, *tables_.HUSU, msgs_);
        } catch (const xbase::Error& e) {
          Pub_.Salir = false;
          tableErrorBox(Pub_, msgs_, e);
        }
        companies_->setFocus();
        return true;
      },
      [&] {
        companies_->setFocus();
        return true;
      });
  period.exec();
  if (changed) {
    setTitle(main_, Pub_);
    done(Accepted);
  }
}

void Q32EMPR1(Session& s, QWidget* owner, ui::Messages& msgs) {
  TPUBLICA& Pub = s.Pub;
  if (!owner) owner = ui::defaultOwner();
  if (!moduleEntry(Pub, msgs, RefusalTitle::KitDefault)) return;
  LoginTables tables;  // EMPR10
  if (!openLoginTables(Pub, msgs, tables)) return;
  {
    CompanyDialog dialog(Pub, tables, owner, msgs);
    dialog.exec();
  }
  tables = {};
  applyPendingHashes(msgs);
}

void Q32PERIO(Session& s, QWidget* owner, ui::Messages& msgs) {
  TPUBLICA& Pub = s.Pub;
  if (!owner) owner = ui::defaultOwner();
  auto HUSB = moduleEntry(Pub, msgs);
  if (!HUSB) return;
  auto HUSU = openTable(Pub, Pub.HUSU, msgs);
  if (!HUSU) return;
  HUSU->setOrder(1);
  // PERI01: "Salir" goes back to the period kept here, and its paths are built again.
  const std::string MesNom = Pub.MesNom, AnoNom = Pub.AnoNom;
  PeriodDialog period(
      Pub, owner, [&] { return GENERA(Pub, *HUSU, msgs); },
      [&] {
        Pub.MesNom = MesNom;
        Pub.AnoNom = AnoNom;
        return GENERA(Pub, *HUSU, msgs);
      });
  period.exec();
  setTitle(owner, Pub);
}

}  // namespace qor::core
