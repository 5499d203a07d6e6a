#pragma once
// The catalogue of third parties: the window OBCATA11 (browse 110, order box 40 with the three
// orders, search 115, the current row's address, telephones, document kind and group, and the
// place of the month panel), the create and modify dialog OBCATA12, the city and group pickers
// OBCATA15 and OBCATA14, and the entries Q32CATA1 and CRETER.
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "catalogs/catalog_window.h"
#include "catalogs/month_panel.h"
#include "catalogs/third_parties.h"
#include "core/session.h"
#include "ui/browse.h"
#include "ui/dialog.h"
#include "ui/messages.h"

class QComboBox;

namespace qor::catalogs {

// The browse columns of third parties: "Código" (NIT, right-aligned), "DV", "Nombre"; for every
// browse of HTER (the window and the voucher line dialog's picker).
std::vector<ui::Column> thirdPartyColumns();

// The line counts of Bas (TREGIS) into the month panel's fields 22 to 35 that `window` holds.
void showLineCounts(core::TINICIA& Bas, QWidget* window);

// The city picker (cities, caption "Catálogo de Ciudades") and the group picker (groups,
// "Catálogo de Grupos de Terceros"): Enter or a double click takes the highlighted row and
// closes; Escape takes nothing.
class CodePicker : public ui::Dialog {
  Q_OBJECT
 public:
  enum class Kind { City, Group };
  CodePicker(Kind kind, xbase::Table& table, core::TPUBLICA& Pub, QWidget* owner);
  // Code and name of the row taken.
  const std::optional<std::pair<std::string, std::string>>& chosen() const { return chosen_; }

 private:
  Kind kind_;
  xbase::Table& table_;
  std::optional<std::pair<std::string, std::string>> chosen_;
};

// OBCATA12: "Crear Tercero" or "Modificar Tercero" over the buffers of Bas.
class ThirdPartyDialog : public ui::Dialog {
  Q_OBJECT
 public:
  ThirdPartyDialog(core::Session& s, ThirdPartyTables& t, Mode mode, std::uint32_t recno,
                   QWidget* owner, ui::Messages& msgs);

  // "Aceptar" (GRATER); the dialog closes after a write or a refusal, and stays when another
  // station held the row.
  void GRABA();
  // The NIT written by the last Accept.
  std::optional<std::int64_t> saved() const { return saved_; }

  // NOVERNOM / SIVERNOM by the identification type chosen.
  void showNames();

 private:
  void take();
  void pick(CodePicker::Kind kind);

  core::Session& s_;
  ThirdPartyTables& t_;
  Mode mode_;
  std::uint32_t recno_;
  ui::Messages& msgs_;
  std::optional<std::int64_t> saved_;
  QComboBox *type_ = nullptr, *regime_ = nullptr;
  ui::Field *nit_ = nullptr, *digit_ = nullptr, *name_ = nullptr, *sigla_ = nullptr;
  ui::Field *ape1_ = nullptr, *ape2_ = nullptr, *nom1_ = nullptr, *nom2_ = nullptr;
  ui::Field *tele_ = nullptr, *fax_ = nullptr, *mail_ = nullptr, *address_ = nullptr;
  ui::Field *city_ = nullptr, *group_ = nullptr;
  QLabel *cityName_ = nullptr, *groupName_ = nullptr;
  std::vector<QWidget*> names_;  // 116 to 119 with their labels 65 to 68
};

// CRETER over open tables: the create dialog; the NIT created, if any.
std::optional<std::int64_t> CRETER(core::Session& s, ThirdPartyTables& t, QWidget* owner,
                                   ui::Messages& msgs);

// CRETER for the voucher line dialog's third-party picker: the create right of the third
// parties' entry (10510) is checked here, the tables are opened for the dialog's time, and the
// NIT created is returned (nothing when refused, cancelled or not written).
std::optional<std::int64_t> CRETER(core::Session& s, QWidget* owner, ui::Messages& msgs);

class ThirdPartyWindow : public ui::Dialog {
  Q_OBJECT
 public:
  ThirdPartyWindow(core::Session& s, ThirdPartyTables& t, Rights rights, QWidget* owner,
                   ui::Messages& msgs, Listing listing = {});

  void create();
  void modify();
  void erase();
  void print();

  ui::Browse* browse() const { return browse_; }
  // Where the month panel (HTERVER, buttons 480 to 492 and fields 22 to 35) is placed.
  QVBoxLayout* monthPanel() const { return panel_; }
  MonthPanel* panel() const { return months_; }

 private:
  // The row change: record labels, fields 36, 38, 39, the group and the line counts.
  void showRow();
  void afterAction();

  core::Session& s_;
  ThirdPartyTables& t_;
  Rights rights_;
  ui::Messages& msgs_;
  Listing listing_;
  std::string order_;  // the window's own order choice
  ui::Browse* browse_ = nullptr;
  QVBoxLayout* panel_ = nullptr;
  MonthPanel* months_ = nullptr;
  QLabel *address_ = nullptr, *phones_ = nullptr, *kind_ = nullptr;
  QLabel *groupCode_ = nullptr, *groupName_ = nullptr, *lastMove_ = nullptr;
};

// CATA10: the four tables opened shared, the window, every table closed when it closes.
void CATA10(core::Session& s, const Rights& rights, QWidget* owner, ui::Messages& msgs,
            const Listing& listing = {});
// The menu entry of the third parties (permission code 10510): the permission check, the rights
// copied, CATA10.
void Q32CATA1(core::Session& s, QWidget* owner, ui::Messages& msgs, const Listing& listing = {});

}  // namespace qor::catalogs
