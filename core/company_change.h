#pragma once
// The change of company (Q32EMPR1, dialog OBEMPR10) and of working period (Q32PERIO). Both end
// in GENERA, and the main window's title then shows the working company, period and user.
#include <QWidget>

#include "core/login.h"
#include "core/session.h"
#include "ui/dialog.h"
#include "ui/messages.h"

namespace qor::core {

// "Cambiar Empresa". `owner` is the main window (null: the program's main window), whose title
// is set when the dialog closes.
void Q32EMPR1(Session& s, QWidget* owner, ui::Messages& msgs);

// "Periodo" of the bar and of the menu; `owner` as for Q32EMPR1.
void Q32PERIO(Session& s, QWidget* owner, ui::Messages& msgs);

// The dialog "Cambio Empresa" over the open users and companies tables. It closes only while
// Pub:Salir is true; closed without a completed change it puts the working company and period
// back as they were when it opened.
class CompanyDialog : public ui::Dialog {
  Q_OBJECT
 public:
  CompanyDialog(TPUBLICA& Pub, LoginTables& tables, QWidget* owner, ui::Messages& msgs);

  void reject() override;
  // "Aceptar": the company, its password, then the period dialog.
  void CAMBIO();
  void CAMBPERI();

 private:
  struct Kept {
    std::string CodEmp, NomEmp, NitEmp, DigEmp, ClaveSN, MesNom, AnoNom;
    std::vector<std::string> Anos;
  };
  void companyChanged();
  void putBack();

  TPUBLICA& Pub_;
  LoginTables& tables_;
  ui::Messages& msgs_;
  QWidget* main_;
  Kept kept_;
  ui::Browse* companies_;
  ui::Field* password_;
  QLabel* passwordLabel_;
};

}  // namespace qor::core
