#pragma once
// The login dialog (OBENTR00) and the period dialog (OBENTR01). The main window's first display
// runs USUA; the change of company and of period use the period dialog too.
#include <functional>
#include <string>

#include "core/login.h"
#include "core/session.h"
#include "core/tpublica.h"
#include "ui/dialog.h"
#include "ui/messages.h"

namespace qor::core {

// The main window's exit question ("Desea Salir?"): true when the program is to end.
using AskExit = std::function<bool()>;

// How the login ended. In: a user, a company and a period with all their files are set in Pub
// and the title of `owner` (the main window) shows them. Leave: `askExit` was answered yes (from
// the login's "Salir", its close box or Escape; the caller ends without asking again).
// Unusable: the users or companies table could not be opened (the box has said which); the
// program ends as a failure.
enum class LoginEnd { In, Leave, Unusable };

// The company creation offered when the companies table is empty (the companies catalogue's
// create and creation dialogs, which live above this layer): true when a company was created.
using CreateCompany = std::function<bool(Session& s, QWidget* owner)>;

// USUA: the whole login, run once by the main window's first display. With an empty companies
// table, a user who may create companies is offered `createCompany`, and the login goes on
// with the new company; anyone else is told to ask the administrator.
LoginEnd USUA(Session& s, QWidget* owner, ui::Messages& msgs, const AskExit& askExit,
              const CreateCompany& createCompany = {});

// A table error met by the login or the change of company, shown instead of ending the program:
// Pub:MERROR and what the engine said, titled "Error de Archivo".
void tableErrorBox(const TPUBLICA& Pub, ui::Messages& msgs, const xbase::Error& e);

// PIDECLAVE on a dialog: the company-password field and its label shown or hidden for the
// current company row, the field emptied.
void PIDECLAVE(TPUBLICA& Pub, const xbase::Table& HEMP, ui::Field* field, QWidget* label);

// The company browse of the login and of the change of company: "Código" and "Nombre".
ui::Browse* companyBrowse(ui::Dialog& dialog, xbase::Table& HEMP);
// The first company is chosen from the start: `changed` runs for it and at every row change.
void followCompanies(ui::Browse* list, const std::function<void()>& changed);

// The period dialog "Cambio de Periodo": month list 114 over Pub:Meses bound to Pub:MesNom, year
// list 112 over Pub:Anos bound to Pub:AnoNom (a pick is written into Pub at once), "Aceptar" 108
// and "Salir" 109. Each action returns whether the dialog closes; the close box and Escape count
// as "Salir".
class PeriodDialog : public ui::Dialog {
  Q_OBJECT
 public:
  using Action = std::function<bool()>;
  PeriodDialog(TPUBLICA& Pub, QWidget* owner, Action accept, Action leave);

  void reject() override;

 private:
  Action accept_, leave_;
};

// The login dialog "Ingreso Sistema" over the open users and companies tables. Closes (with
// exec() == Accepted) once a period with all its files is set; with Rejected once the user has
// agreed to leave the program.
class LoginDialog : public ui::Dialog {
  Q_OBJECT
 public:
  // `createCompany` (owner: this dialog) is offered when the companies table is empty.
  LoginDialog(TPUBLICA& Pub, LoginTables& tables, QWidget* owner, ui::Messages& msgs,
              AskExit askExit, std::function<bool(QWidget* owner)> createCompany = {});

  void reject() override;
  // VERIFICA, then PERIODO on success (button 120).
  void verify();
  // PERIODO: the period dialog over this one; its "Aceptar" runs GENERA.
  void PERIODO();

 private:
  void companyChanged();
  void leave();
  // An empty companies table: the creation for a user who may create, else the box.
  bool firstCompany();

  TPUBLICA& Pub_;
  LoginTables& tables_;
  ui::Messages& msgs_;
  AskExit askExit_;
  std::function<bool(QWidget*)> createCompany_;
  ui::Field* alias_;
  ui::Field* password_;
  ui::Field* companyPassword_;
  QLabel* companyPasswordLabel_;
  ui::Browse* companies_;
};

}  // namespace qor::core
