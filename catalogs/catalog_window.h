#pragma once
// The catalogue window (buttons 50 to 54, record labels 20 and 21, order box 40, browse 110,
// search field 115) and its create/modify dialog (inputs by the catalogue, "Aceptar" 111 and
// "Salir" 112), one pair for every catalogue of this pattern, and the module entries.
#include <QComboBox>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalogs/catalog.h"
#include "core/menu_tree.h"
#include "core/session.h"
#include "ui/dialog.h"
#include "ui/messages.h"

namespace qor::catalogs {

// The action rights copied at entry ("A" = allowed); later permission checks of other modules
// do not change them.
struct Rights {
  std::string create, modify, remove, print;
};
Rights rightsOf(const core::TPUBLICA& Pub);

// Opens a catalogue's listing (IMPCIU, IMPGRU, IMPACE, IMPPAG) over the calling window and its
// table. Empty: the print button does nothing.
using Listing = std::function<void(std::string_view opener, QWidget* window, xbase::Table& table)>;

// The order box 40 over Pub:Lcomb, showing and keeping `choice`: "Nombre" makes order 2 the
// controlling order, anything else order 1, and the browse follows.
QComboBox* orderBox(ui::Dialog& d, ui::Browse* browse, const core::TPUBLICA& Pub,
                    std::string& choice);
// The search field 115 of `width` characters: after every key its whole buffer is sought (a
// soft seek in the controlling order) and the browse follows.
ui::Field* searchField(ui::Dialog& d, ui::Browse* browse, int width);

// The row under a catalogue's browse: record labels 20 and 21, "Ordenar por:" with the order
// box 40 over `choice`, "Buscar:" with the search field 115 of `width` characters.
struct ToolRow {
  QComboBox* order;
  ui::Field* search;
};
ToolRow toolRow(ui::Dialog& d, ui::Browse* browse, const core::TPUBLICA& Pub, std::string& choice,
                int width);

// A browse column showing a text field as stored.
ui::Column fieldColumn(const char* title, int width, const char* field);

// REGISTROS for a window whose labels 20 and 21 exist: every row change of the browse shows the
// record number and count; the browse starts on the first row. Pub forgets the labels when the
// window goes.
void followRecords(ui::Dialog& d, core::TPUBLICA& Pub, ui::Browse* browse);

// The browse columns of a catalogue.
std::vector<ui::Column> browseColumns(const Catalog& c);

// The columns keep their widths, widened where a header or a shown row needs more room (the
// widths were made for a smaller font).
void widenColumns(ui::Browse* browse);
// widenColumns, and the browse asks for the room its columns take.
void fitColumns(ui::Browse* browse);

// A button of the window's button row, with its message-bar text; "Salir" (54) passes no
// field check.
void actionButton(ui::Dialog& d, int id, const char* caption, const std::string& tip,
                  ui::Dialog::Action action);

// The actions of the standard buttons 50 to 53; an empty one makes its button do nothing.
struct StandardActions {
  ui::Dialog::Action create, modify, remove, print;
};
// The button row 50 to 54: "Crear", "Modificar", `removeCaption`, "Imprimir" and "Salir" (which
// closes the window), with the message-bar texts Pub:Vcrea, Pub:Vmodi, Pub:Vborr, `printTip`
// and Pub:Vsali.
void standardButtons(ui::Dialog& d, const core::TPUBLICA& Pub, const char* removeCaption,
                     StandardActions actions, const std::string& printTip = {});

// What a catalogue module holds from its entry on: the hold of core::moduleEntry, the rights it
// copied and the tables it opened, in the order asked.
struct ModuleStart {
  std::unique_ptr<xbase::Table> entry;
  Rights rights;
  std::vector<std::unique_ptr<xbase::Table>> tables;
  xbase::Table& operator[](size_t i) const { return *tables[i]; }
};
// core::moduleEntry, the rights copied, then `paths` opened one after the other. Empty when the
// entry is refused or a table cannot be opened (told by those, nothing further opened).
std::optional<ModuleStart> startModule(core::TPUBLICA& Pub, ui::Messages& msgs,
                                       const std::vector<std::string>& paths);

class EditDialog : public ui::Dialog {
  Q_OBJECT
 public:
  // `entry` is the window's buffer: it is shown, and takes what the inputs hold when the dialog
  // closes. `recno` is the row a modify dialog was opened on.
  EditDialog(const Catalog& c, xbase::Table& table, core::TPUBLICA& Pub, Mode mode, Entry& entry,
             std::uint32_t recno, QWidget* owner, ui::Messages& msgs);

  // "Aceptar": validates and writes. An entry its checks refuse keeps the dialog open, with
  // what was typed and the focus on the input to mend; other refusals close it as the
  // catalogue says.
  void GRABA();
  void done(int r) override;

 private:
  void take();
  ui::Field* failingInput() const;

  const Catalog& c_;
  xbase::Table& table_;
  core::TPUBLICA& Pub_;
  Mode mode_;
  Entry& entry_;
  std::uint32_t recno_;
  ui::Messages& msgs_;
  std::map<Slot, ui::Field*> inputs_;
  ui::RadioGroup* type_ = nullptr;
};

class CatalogWindow : public ui::Dialog {
  Q_OBJECT
 public:
  // `orderChoice` is the order box's value (Pub:Vcomb, or the window's own for cities).
  CatalogWindow(const Catalog& c, xbase::Table& table, core::TPUBLICA& Pub, Rights rights,
                std::string& orderChoice, QWidget* owner, ui::Messages& msgs, Listing listing = {});

  void create();
  void modify();
  void erase();
  void print();

  ui::Browse* browse() const { return browse_; }
  const Entry& entry() const { return entry_; }

 private:
  bool searchDate();

  const Catalog& c_;
  xbase::Table& table_;
  core::TPUBLICA& Pub_;
  Rights rights_;
  ui::Messages& msgs_;
  Listing listing_;
  Entry entry_;
  ui::Browse* browse_ = nullptr;
  ui::Field* search_ = nullptr;
};

// The entry of every catalogue of the pattern: the permission check, the rights copied, the
// table opened shared in order 1, the window, and every table closed when it has closed.
void runCatalog(core::Session& s, const Catalog& c, QWidget* owner, ui::Messages& msgs,
                const Listing& listing = {});

void Q32CIUDA(core::Session& s, QWidget* owner, ui::Messages& msgs, const Listing& listing = {});
void Q32GRUPO(core::Session& s, QWidget* owner, ui::Messages& msgs, const Listing& listing = {});
void Q32ACECO(core::Session& s, QWidget* owner, ui::Messages& msgs, const Listing& listing = {});
void Q32PAGOS(core::Session& s, QWidget* owner, ui::Messages& msgs, const Listing& listing = {});
void Q32TAREM(core::Session& s, QWidget* owner, ui::Messages& msgs, const Listing& listing = {});

// The menu's module entries of this folder (the catalogues and the companies window), owned by
// the main window; `listing` serves the catalogues' print buttons.
void addModules(core::ModuleTable& modules, ui::Messages& msgs, Listing listing = {});

}  // namespace qor::catalogs
