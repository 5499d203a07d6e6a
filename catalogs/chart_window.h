#pragma once
// The chart of accounts window (OBCATA01) with its modify (OBCATA04) and create-auxiliary
// (OBCATA05) dialogs, the template window of the activation (OBCATA02) with its dialogs
// (OBCATA03, 06, 08, 09), the module entry and "Crear Cuenta" for other modules.
#include <QCheckBox>
#include <QLabel>
#include <optional>
#include <string>

#include "catalogs/catalog_window.h"
#include "catalogs/chart.h"
#include "catalogs/month_panel.h"
#include "core/session.h"
#include "ui/dialog.h"
#include "ui/messages.h"

namespace qor::catalogs {

class ChartWindow : public ui::Dialog {
  Q_OBJECT
 public:
  ChartWindow(core::Session& s, xbase::Table& HMAE, Rights rights, QWidget* owner,
              ui::Messages& msgs, Listing listing = {});

  void create();     // 50, F2: the template window
  void modify();     // 51, F3, double click
  void erase();      // 52, F5
  void print();      // 53
  void cleanUp();    // F7
  void createAux();  // right click

  ui::Browse* browse() const { return browse_; }
  MonthPanel* panel() const { return panel_; }

 private:
  // Record labels, panel values and level text of the current row, after every row change
  // and every action.
  void rowChanged();
  void afterAction();

  core::Session& s_;
  xbase::Table& HMAE_;
  Rights rights_;
  ui::Messages& msgs_;
  Listing listing_;
  ui::Browse* browse_ = nullptr;
  MonthPanel* panel_ = nullptr;
  QLabel* level_ = nullptr;
};

// CREPLA: the template window over `owner`, working on the caller's chart `HMAE` (kept with
// its filter). Returns the chart record of the row it made (the chart stands on it), or none
// when nothing was made (the chart keeps the caller's row).
std::optional<std::uint32_t> CREPLA(core::Session& s, xbase::Table& HMAE, QWidget* owner,
                                    ui::Messages& msgs);

// "Crear Cuenta" of the voucher line dialog's account picker: the create right of the chart
// (10505) checked on its own (the caller's tables and rights stay as they are), the template
// window on a chart table of its own. Returns the 25-character code of the row made.
std::optional<std::string> crearCuenta(core::Session& s, QWidget* owner, ui::Messages& msgs);

// Q32CATA0: the chart catalogue's module entry (permission code 10505).
void Q32CATA0(core::Session& s, QWidget* owner, ui::Messages& msgs, const Listing& listing = {});

}  // namespace qor::catalogs
