#pragma once
// The catalogue pattern's decisions, kept apart from its window: what one catalogue is (table,
// fields, checks, reserved rows, messages), the code check of the edit dialog, the Accept
// routine that validates and writes, and the delete. Boxes go through ui::Messages.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/tpublica.h"
#include "ui/messages.h"
#include "xbase/date.h"
#include "xbase/money.h"
#include "xbase/table.h"

namespace qor::catalogs {

// The entry buffers of an edit dialog: every value any catalogue enters. Texts are
// Windows-1252, padded to their field's width as the dialog holds them.
struct Entry {
  std::string code;
  std::string name;
  std::string department;  // cities
  std::string account;     // payment concepts
  std::int64_t nit = 0;    // payment concepts: NIT of a third party
  int type = 1;            // payment concepts: 1 income, 2 payment
  xbase::Date day;         // exchange rates: the key
  xbase::Money rate;       // exchange rates
};

enum class Mode { Create, Modify };

// One input of the edit dialog and the buffer it is bound to.
enum class Slot { Code, Name, Department, Account, Nit, Type, Day, Rate };
struct EditField {
  Slot slot;
  int id;
  const char* label;  // UTF-8
  int width = 0;      // text inputs
  const char* picture = "";
};

struct BrowseColumn {
  const char* title;  // UTF-8
  int width;
  std::function<std::string(const xbase::Table&)> value;  // Windows-1252
  bool right = false;
};
BrowseColumn textColumn(const char* title, int width, const char* field);
// Usage counters, with the picture "9,999,999".
BrowseColumn counterColumn(const char* title, int width, const char* field);

// Texts below are UTF-8 as written here; the routines hand them to the boxes.
struct Catalog {
  // Table and window.
  std::string (*path)(const core::TPUBLICA&);
  const char* title;
  const char* createTitle;
  const char* modifyTitle;
  std::vector<BrowseColumn> columns;
  std::vector<EditField> fields;
  bool orderBox = true;     // the exchange rates have one order and no box
  bool sharedOrder = true;  // the order choice is Pub:Vcomb (cities keep their own)
  bool dateSearch = false;  // search by date (FILFEC) instead of the soft seek

  // Fields of the row.
  const char* codeField = "";  // empty for the exchange rates (date key)
  const char* nameField = "";
  const char* counterField;
  int codeWidth = 0;  // the code entry (at most the field's width)

  // Save modes of Pub:GRABAR.
  const char* createWord;
  const char* modifyWord;

  // Besides the code and the name (or, for the exchange rates, everything): the clearing when
  // the create dialog opens, the loading of the modify dialog and what a write stores.
  std::function<void(Entry&)> clear;
  std::function<void(const xbase::Table&, Entry&)> load;
  std::function<void(xbase::Table&, const Entry&)> store;
  bool audit = false;  // SELLAREG on each write

  // Checks of Accept before the duplicate test: the refusal text, titled "Error de Datos".
  std::function<std::optional<std::string>(const Entry&)> validate;
  // Modify refused for this row (reserved groups), with the text of a box of the default title.
  std::function<bool(const xbase::Table&)> modifyRefused;
  const char* modifyRefusedText = "";

  // Inputs other than the code that are fixed too when the modify dialog opens on this row.
  std::function<bool(const xbase::Table&)> fixedOnModify;

  // The code field's duplicate text for the row found (Windows-1252), titled "Error de Datos".
  std::function<std::string(const xbase::Table&, core::TPUBLICA&)> existingText;
  const char* acceptDuplicate = "CODIGO DIGITADO YA EXISTE";  // titled Pub:MINFOR

  // Delete refusals: the counter text (titled "Error de Datos") and reserved rows (a box of
  // the default title).
  std::function<std::string(std::int64_t counter)> inUseText;
  std::function<bool(const xbase::Table&)> reserved;
  const char* reservedText = "";

  bool keepOnRefusal = false;       // the dialog stays open, with its entries, after a refusal
  bool firstRowAfterDelete = true;  // after a delete, refused or done, the first row shows

  // The opener of the catalogue's listing ("Imprimir"); none for the exchange rates, whose
  // button has no action.
  const char* listing = nullptr;
};

inline constexpr const char* kDataError = "Error de Datos";

// The minimum-length refusals of the text codes: code empty, name empty, trimmed code shorter
// than `minLength` (inner blanks count).
std::function<std::optional<std::string>(const Entry&)> textCodeChecks(std::size_t minLength,
                                                                       const char* lengthText);

// "Código digitado ya existe ", "<-------" code "=" name "------->", "Intente otra opción".
std::string existingCodeText(const std::string& code, const std::string& name);
// The counter messages of cities and exchange rates: text, a line break, "Registros " and n.
std::string counterText(const char* text, std::int64_t counter);

// LIMPIACIU and its twins: code and name blank (of their inputs' widths), then the rest.
void clearEntry(const Catalog& c, Entry& e);
// The current row into the entry buffers for the modify dialog.
void loadEntry(const Catalog& c, const xbase::Table& table, Entry& e);

// Seeks the entry's key in order 1 (the code as it is stored: without outer blanks). The
// table's controlling order becomes 1.
bool seekKey(const Catalog& c, xbase::Table& table, const Entry& e);

// The code field's check on leaving it in the create dialog: false, after the duplicate box,
// when the code exists.
bool checkCode(const Catalog& c, xbase::Table& table, core::TPUBLICA& Pub, const Entry& e,
               ui::Messages& msgs);

enum class Outcome {
  Written,
  Refused,  // a box has said why; nothing written
  Busy,     // another station holds the row (or the table): nothing written, the user told
};

// The Accept routine: Pub:GRABAR := the mode's word, the checks, the duplicate test, and the
// write. A create checks the code again under a lock of the whole table when it appends, so
// two stations cannot both add it. `recno` is the row the modify dialog was opened on.
Outcome acceptEntry(const Catalog& c, xbase::Table& table, core::TPUBLICA& Pub, Mode mode,
                    const Entry& e, std::uint32_t recno, ui::Messages& msgs);

// The delete of the current row: the question first, then (under the row's lock) the counter
// and the reserved-row refusals. A deleted row leaves the table on its first row.
enum class Deletion { Cancelled, Kept, Deleted };
Deletion remove(const Catalog& c, xbase::Table& table, const core::TPUBLICA& Pub,
                ui::Messages& msgs);

// The box of a write that could not lock its row or table.
void tellBusy(const core::TPUBLICA& Pub, ui::Messages& msgs);
// A lock of the whole table, waiting briefly for the other stations' short writes.
bool lockTable(xbase::Table& table);

// A new row: `exists` is asked first and again under a lock of the whole table, where the row
// is appended and filled by `write` (counters zero and flags false already; it commits) in one
// step, so a failed lock leaves no blank row and two stations cannot both add one key. A key
// found runs `duplicate` (its box) and gives Refused; a lock or append not had is told, Busy.
// Boxes show after the lock is released.
Outcome appendUnique(xbase::Table& table, const core::TPUBLICA& Pub, ui::Messages& msgs,
                     const std::function<bool()>& exists, const std::function<void()>& write,
                     const std::function<void()>& duplicate);
// A row rewritten: back on `recno` (gone: told, Refused), then, unless `refused` says no (it
// shows its own box), `write` under the row's lock (not had: told, Busy); it commits.
Outcome rewriteRow(xbase::Table& table, std::uint32_t recno, const core::TPUBLICA& Pub,
                   ui::Messages& msgs, const std::function<void()>& write,
                   const std::function<bool()>& refused = {});

// Stores a text cut to its field's width (the dialogs' inputs never exceed it, but a shipped
// table may be narrower than the entry).
void putCut(xbase::Table& t, const char* field, std::string_view value);

// The five catalogues.
const Catalog& cities();
const Catalog& groups();
const Catalog& activities();
const Catalog& paymentConcepts();
const Catalog& exchangeRates();

}  // namespace qor::catalogs
