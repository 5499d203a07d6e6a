#pragma once
// The pickers of the voucher line dialog: accounts (CAPTMOSTRAR), third parties (TERCMOSTRAR)
// and cost centres (COSTMOSTRAR). Each browses its own cursor on its table, so a filter or
// order set in a picker never reaches the window's tables. Enter picks the row under the
// cursor (when it may be posted to), Escape and "Salir" pick nothing.
//
// The catalogue windows' actions (create an account or a third party, modify a centre, create
// a sub-centre, the month panels) are reached through CatalogueHooks; an empty hook leaves its
// button doing nothing and the panel's place empty.
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "core/session.h"
#include "ui/dialog.h"
#include "ui/messages.h"
#include "xbase/table.h"

namespace qor::capture {

struct CatalogueHooks {
  // The picker's dialog, its table (the picker's own cursor) and its browse (LISBAS), which
  // the action refreshes. Each checks its catalogue's create right itself.
  using Action =
      std::function<void(core::Session&, QWidget* picker, xbase::Table& table, ui::Browse* browse)>;
  Action createAccount;     // "Crear Cuenta": account activation from the chart template
  Action createThirdParty;  // "Crear Tercero"
  Action modifyCentre;      // double click on a cost centre
  Action createSubCentre;   // right click on a centre that has sub-centres

  enum class Panel { Accounts, ThirdParties, CostCentres };
  // Builds the month panel (period buttons and balance labels) as a child of the picker; the
  // picker places it. Null: no panel.
  std::function<QWidget*(core::Session&, Panel, QWidget* picker)> monthPanel;
  // Fills the panel for the row under the picker's cursor.
  std::function<void(core::Session&, Panel, QWidget* panel, const xbase::Table& row)> showMonth;
};

struct AccountPick {
  std::string code;  // first 10 characters of HMCODIGO
  std::string cls;   // "SU", "AA", "AB"
};
struct PartyPick {
  std::int64_t nit = 0;
  std::string name;
};

// Rows that may be posted to, as the pickers and the line checks see them.
bool postableAccountRow(const xbase::Table& HMAE);
bool postableCentreRow(const xbase::Table& HCTO);

class AccountPicker : public ui::Dialog {
  Q_OBJECT
 public:
  AccountPicker(core::Session& s, xbase::Table& HMAE, const CatalogueHooks& hooks, QWidget* owner);
  std::optional<AccountPick> picked;
  ui::Browse* browse() const { return browse_; }

 private:
  ui::Browse* browse_;
};

class PartyPicker : public ui::Dialog {
  Q_OBJECT
 public:
  PartyPicker(core::Session& s, xbase::Table& HTER, const CatalogueHooks& hooks, QWidget* owner);
  std::optional<PartyPick> picked;
  ui::Browse* browse() const { return browse_; }

 private:
  std::string order_;  // the order box's choice, the picker's own
  ui::Browse* browse_;
};

class CentrePicker : public ui::Dialog {
  Q_OBJECT
 public:
  CentrePicker(core::Session& s, xbase::Table& HCTO, const CatalogueHooks& hooks, QWidget* owner);
  std::optional<std::string> picked;  // 4 characters: centre + sub-centre
  ui::Browse* browse() const { return browse_; }

 private:
  ui::Browse* browse_;
};

// Each opens its own cursor on the session's table (shared), runs its picker and closes it.
// A table that cannot be opened shows Pub:MERROR and picks nothing.
std::optional<AccountPick> CAPTMOSTRAR(core::Session& s, const CatalogueHooks& hooks,
                                       QWidget* owner, ui::Messages& msgs);
std::optional<PartyPick> TERCMOSTRAR(core::Session& s, const CatalogueHooks& hooks, QWidget* owner,
                                     ui::Messages& msgs);
std::optional<std::string> COSTMOSTRAR(core::Session& s, const CatalogueHooks& hooks,
                                       QWidget* owner, ui::Messages& msgs);

}  // namespace qor::capture
