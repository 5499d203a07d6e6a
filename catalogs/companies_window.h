#pragma once
// The companies catalogue (Q32EMPR0): the window OBEMPR00 "Catálogo de Empresas", the create
// and modify dialog OBEMPR01 (CREEMP, MODEMP), the activity picker OBEMPR03 (ACTIVI) and the
// creation progress dialog OBEMPR02 (VISORCREA).
#include <QWidget>
#include <functional>
#include <string>

#include "catalogs/catalog_window.h"
#include "core/company.h"
#include "core/session.h"
#include "ui/dialog.h"
#include "ui/messages.h"

class QComboBox;
class QLabel;

namespace qor::catalogs {

// ACTIVI: the activities in the current order, with order box and search; Enter in the list
// takes the highlighted code and closes.
class ActivityPicker : public ui::Dialog {
  Q_OBJECT
 public:
  // Opens on the row of the code `typed` (the company's activity field), when given.
  ActivityPicker(xbase::Table& HACE, core::TPUBLICA& Pub, QWidget* owner,
                 const std::string& typed = {});
  // The code taken with Enter; empty when the picker was closed another way.
  const std::string& chosen() const { return chosen_; }

 private:
  xbase::Table& HACE_;
  std::string chosen_;
};

// OBEMPR01: "Crear Empresa" or "Modificar Empresa".
class CompanyEditDialog : public ui::Dialog {
  Q_OBJECT
 public:
  CompanyEditDialog(core::Session& s, xbase::Table& HEMP, xbase::Table& HACE, Mode mode,
                    QWidget* owner, ui::Messages& msgs);

  // "Aceptar": GRACREEMP (the checks again; Accepted when the creation may start) or
  // GRAMODEMP (Accepted once written; a row held by another station keeps the dialog open).
  void GRACREEMP();
  void GRAMODEMP();
  // The form as typed.
  core::NewCompany form() const;

 private:
  bool check(const core::Check& result, bool& flag);
  void ACTIVI();

  core::Session& s_;
  xbase::Table& HEMP_;
  xbase::Table& HACE_;
  ui::Messages& msgs_;
  bool codeOk_ = false, yearOk_ = false, periodOk_ = false, nameOk_ = false;
  ui::Field *code_, *nit_, *digit_, *year_, *period_, *name_, *tele_, *fax_, *address_, *manager_,
      *domicile_, *password_, *activity_;
  QComboBox *plan_, *person_, *print_, *regime_, *security_;
};

// OBEMPR02 "Procesando": runs CREARCHI when first shown, the meter following its steps, then
// closes (after a short wait on the last text, ended by a key).
class CreationDialog : public ui::Dialog {
  Q_OBJECT
 public:
  CreationDialog(core::Session& s, core::NewCompany company, QWidget* owner, ui::Messages& msgs);
  const core::CreationResult& result() const { return result_; }
  // How long the last text stays (milliseconds).
  static int finalWait;

 protected:
  void showEvent(QShowEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void reject() override;

 private:
  void CREARCHI();

  core::Session& s_;
  core::NewCompany company_;
  ui::Messages& msgs_;
  QLabel* text_;
  ui::Meter* meter_;
  core::CreationResult result_;
  bool started_ = false;
  std::function<void()> endWait_;
};

// EMPR02: the catalogue window over the companies and activities tables.
class CompaniesWindow : public ui::Dialog {
  Q_OBJECT
 public:
  CompaniesWindow(core::Session& s, xbase::Table& HEMP, xbase::Table& HACE, Rights rights,
                  QWidget* owner, ui::Messages& msgs);

  void CREEMP();
  void MODEMP();
  ui::Browse* browse() const { return list_; }

 private:
  void afterDialog();
  void followWorkingCompany();

  core::Session& s_;
  xbase::Table& HEMP_;
  xbase::Table& HACE_;
  Rights rights_;
  ui::Messages& msgs_;
  ui::Browse* list_;
  ui::Field* search_;
};

// "Catálogo Empresas".
void Q32EMPR0(core::Session& s, QWidget* owner, ui::Messages& msgs);

// The creation the login offers on a data root without companies: "Crear Empresa" over
// `owner` and, once accepted, "Procesando". True when the company was created.
bool createFirstCompany(core::Session& s, QWidget* owner, ui::Messages& msgs);

}  // namespace qor::catalogs
