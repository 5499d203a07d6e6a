#pragma once
// The decisions of the catalogue of third parties (HTER), kept apart from its window: the
// tables it works on, the loading of the edit buffers (Bas:GT...), the NIT check of the create
// dialog, the composed name, Accept and the write with its side effects (usage counters of
// cities and groups, the name copied into the chart's rows of the third party), the delete,
// and the values the window shows for the current row. Boxes go through ui::Messages.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalogs/catalog.h"
#include "core/session.h"
#include "ui/messages.h"
#include "xbase/table.h"

namespace qor::catalogs {

// HMAE, HGRU, HCIU and HTER, shared, each in order 1.
struct ThirdPartyTables {
  std::unique_ptr<xbase::Table> HMAE, HGRU, HCIU, HTER;
};
// Nothing after the box that says which table could not be opened.
std::optional<ThirdPartyTables> openThirdPartyTables(const core::TPUBLICA& Pub, ui::Messages& msgs);

// The first item of a type or regime list that begins with the stored code (a prefix test);
// empty when none does.
std::string itemFor(const std::vector<std::string>& list, std::string_view code);
// Surnames and given names are entered for every identification type but "31" (NIT).
bool personalNames(std::string_view typeItem);
// Label 38 of the window ("Tipo Documento:") for a stored HTCLASES.
std::string documentKind(std::string_view HTCLASES);

// The name Accept stores: for a person, first surname, second surname, first given name and
// second given name, each trimmed, joined by one blank and trimmed as a whole; for type "31",
// or when the four are blank, "Nombre Empresa" trimmed.
std::string composeName(const core::TINICIA& Bas);

// The name of a city or group code; nothing for a blank code (never sought) or one not found.
std::optional<std::string> cityName(xbase::Table& HCIU, std::string_view code);
std::optional<std::string> groupName(xbase::Table& HGRU, std::string_view code);

// MODTER steps 1 and 2: the current HTER row into the buffers, with its city and group also as
// the values at opening (ATciud, ATgrup) and their names (blank when not found). A type or
// regime that begins no item of its list is loaded as stored.
void loadThirdParty(core::Session& s, ThirdPartyTables& t);

// EXISTETER, on leaving the NIT field of the create dialog: false after the existing-code box
// when the NIT is there; otherwise the check digit goes into Bas:GTdigi.
bool EXISTETER(core::Session& s, xbase::Table& HTER, ui::Messages& msgs);

struct Saved {
  Outcome outcome = Outcome::Refused;
  int focus = 0;  // the field a refusal names
  // Chart rows of the NIT whose name was copied, and those another station held.
  int chartRenamed = 0;
  int chartKept = 0;
};

// GRATER: Pub:GRABAR, the composed name, the checks, the duplicate test (again under the
// table's append lock) and the write with its side effects (GRABATER). `recno` is the row a
// modify dialog was opened on. Chart rows that could not be renamed are told in a box.
Saved GRATER(core::Session& s, ThirdPartyTables& t, Mode mode, std::uint32_t recno,
             ui::Messages& msgs);

// The name into every chart row of the NIT (characters 11 to 25 of HMCODIGO), cut to
// HMCUENTA, whatever filter or scope the table has; each row under its own lock. The table
// is left where it was.
struct Renamed {
  int renamed = 0;
  int kept = 0;  // held by another station
};
Renamed copyNameToChart(xbase::Table& HMAE, std::string_view nit, std::string_view name);

// True when a chart row of the NIT carries an opening balance or a period total.
bool chartHasTotals(xbase::Table& HMAE, std::string_view nit);

// BORTER: the question, then under the row's lock the movement tests (line counters, chart
// rows with totals), the delete, and the counters of its city and group lowered.
Deletion BORTER(core::Session& s, ThirdPartyTables& t, ui::Messages& msgs);

// The search of every browse of HTER (SEARCH after each key): in the NIT order the typed digits
// are right-aligned as the NITs are stored, so a whole NIT finds its row.
void searchThirdParty(xbase::Table& HTER, std::string_view typed);

// TGRUP: the group code and name of the current row for fields 41 and 42 (three blanks and
// "No definido" when it is not found).
std::pair<std::string, std::string> TGRUP(xbase::Table& HGRU, const xbase::Table& HTER);

// TREGIS: HTNUM01 ... HTNUM13 of the current row into Bas:Sene ... Bas:Scie and their sum into
// Bas:Stot (blanks at the end of the table).
void TREGIS(core::TINICIA& Bas, const xbase::Table& HTER);

}  // namespace qor::catalogs
