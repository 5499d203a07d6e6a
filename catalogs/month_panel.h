#pragma once
// The month panel of the windows of accounts, third parties and cost centres: thirteen period
// buttons (480 to 492) and, for the row under the browse's cursor, the opening, debits, credits
// and closing of every period (701 to 752) or the number of posted lines of every period (22 to
// 34, their sum in 35); and the month viewers its buttons open (dialog OBCATA13).
//
// A window puts the panel on its dialog, places widget() in its layout and calls fill() from
// its browse's row change (and after any action that reset the buffers of Bas):
//
//   auto* panel = MonthPanel::HMAEVER(*this, session, browse, msgs);
//   layout->addWidget(panel->widget());
//   browse->onRowChange([...] { ...; panel->fill(); });
#include <QObject>
#include <QWidget>
#include <cstdint>
#include <string>
#include <vector>

#include "catalogs/month_moves.h"
#include "core/session.h"
#include "ui/browse.h"
#include "ui/dialog.h"
#include "ui/messages.h"

namespace qor::catalogs {

enum class PanelRows { Accounts, ThirdParties, CostCentres };

class MonthPanel : public QObject {
  Q_OBJECT
 public:
  // The three builders; `browse` shows the chart (HMAE), the third parties (HTER) or the cost
  // centres (HCTO). The labels are bound in Bas while the panel lives.
  static MonthPanel* HMAEVER(ui::Dialog& d, core::Session& s, ui::Browse* browse,
                             ui::Messages& msgs);
  static MonthPanel* HTERVER(ui::Dialog& d, core::Session& s, ui::Browse* browse,
                             ui::Messages& msgs);
  static MonthPanel* HCTOVER(ui::Dialog& d, core::Session& s, ui::Browse* browse,
                             ui::Messages& msgs);
  ~MonthPanel() override;

  QWidget* widget() const { return widget_; }
  PanelRows rows() const { return rows_; }

  // VERSDO, TREGIS or VERSDOCTO for the browse's current row; past the last row (an empty
  // table) the fields show the blanks of HMAEINI / HTERINI.
  void fill();
  // What the button of period 1 to 13 does: Pub:CMes, Bas:VerSdo (or the line count) and the
  // viewer of the current row.
  void press(int period);

 private:
  MonthPanel(ui::Dialog& d, core::Session& s, ui::Browse* browse, ui::Messages& msgs,
             PanelRows rows);
  void buildBalances();
  void buildCounts();
  void bind();
  void unbind();

  ui::Dialog& d_;
  core::Session& s_;
  ui::Browse* browse_;
  ui::Messages& msgs_;
  PanelRows rows_;
  QWidget* widget_;
  std::vector<QObject*> labels_;  // by period and letter (or period, then the total)
};

// The month viewers, modal over `owner`. Each reads the period from Pub:CMes and comes back to
// the caller's browse: its table's order, filter and row as they were, refreshed, focused.
// CONPLA: an account (`centreClass` empty: the lines under the code) or a cost-centre row (the
// lines posting counted on it); nothing opens when Bas:VerSdo is 0.
void CONPLA(core::Session& s, const std::string& code, const std::string& centreClass,
            QWidget* owner, ui::Messages& msgs, ui::Browse* caller);
// CONTER: the lines of a NIT under any account; nothing opens when `count` is 0.
void CONTER(core::Session& s, const std::string& nit, std::int64_t count, QWidget* owner,
            ui::Messages& msgs, ui::Browse* caller);
// CPDMOV: the lines of a voucher type in the period Pub:CMes (two digits).
void CPDMOV(core::Session& s, const std::string& type, QWidget* owner, ui::Messages& msgs,
            ui::Browse* caller);

inline constexpr const char* kNoMovement = "No posee Movimiento en el Mes";

}  // namespace qor::catalogs
