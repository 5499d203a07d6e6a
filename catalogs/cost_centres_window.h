#pragma once
// The cost-centre catalogue (Q32CATA2): the window OBCATA21 with its browse of centres,
// sub-centres and cross rows, the month panel, the level label, the create and rename dialogs
// (OBCATA22), the delete and the F7 clean-up.
#include <QCheckBox>
#include <cstdint>
#include <string>

#include "catalogs/catalog_window.h"
#include "catalogs/cost_centres.h"
#include "catalogs/month_panel.h"
#include "core/session.h"
#include "ui/dialog.h"
#include "ui/messages.h"

namespace qor::catalogs {

// The rights of the cost-centre entry (10515) for the dialogs started by another window: the
// permission check of that entry; Pub's rights and permission code are left as they were.
Rights centreRights(core::Session& s, ui::Messages& msgs);

// The dialogs on the current row of `HCTO` (open shared in order 1), modal over `owner`;
// `browse`, when given, is refreshed afterwards and takes the focus. Started from the voucher
// line dialog's cost-centre picker, they check the rights of the cost-centre entry themselves.
// MODCOS: renames a centre or sub-centre row; any other row: nothing.
void MODCOS(core::Session& s, QWidget* owner, ui::Messages& msgs, xbase::Table& HCTO,
            ui::Browse* browse = nullptr);
// CRESUB: a new sub-centre of the current row's centre, its code pre-filled with the centre's.
void CRESUB(core::Session& s, QWidget* owner, ui::Messages& msgs, xbase::Table& HCTO,
            ui::Browse* browse = nullptr);

// OBCATA22: code 111, name 116, check box 112, "Aceptar" 56, "Salir" 55.
class CentreDialog : public ui::Dialog {
  Q_OBJECT
 public:
  enum class Mode { Centre, SubCentre, Modify };
  CentreDialog(xbase::Table& HCTO, core::TPUBLICA& Pub, Mode mode, QWidget* owner,
               ui::Messages& msgs);
  void accept() override;  // GRACOS or GRABAMODC

 protected:
  void showEvent(QShowEvent* e) override;
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  xbase::Table& HCTO_;
  core::TPUBLICA& Pub_;
  Mode mode_;
  ui::Messages& msgs_;
  std::uint32_t recno_ = 0;
  std::string prefix_;
  ui::Field* code_;
  ui::Field* name_;
  QCheckBox* sub_;
};

class CostCentreWindow : public ui::Dialog {
  Q_OBJECT
 public:
  CostCentreWindow(core::Session& s, xbase::Table& HCTO, Rights rights, QWidget* owner,
                   ui::Messages& msgs, Listing listing = {});

  void create();     // CRECOS
  void createSub();  // CRESUB, on a centre row with sub-centres
  void modify();     // MODCOS
  void erase();      // BORCOS
  void clean();      // BASURAC
  void print();      // IMPCOS

  ui::Browse* browse() const { return browse_; }
  MonthPanel* panel() const { return panel_; }

 private:
  void rowChanged();

  core::Session& s_;
  xbase::Table& HCTO_;
  Rights rights_;
  ui::Messages& msgs_;
  Listing listing_;
  ui::Browse* browse_ = nullptr;
  MonthPanel* panel_ = nullptr;
  QLabel* level_ = nullptr;
};

void Q32CATA2(core::Session& s, QWidget* owner, ui::Messages& msgs, const Listing& listing = {});

}  // namespace qor::catalogs
