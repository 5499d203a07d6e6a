#pragma once
// The two checks that guard the modules: the permission check of a module entry (AUTO) and the
// month-lock check of the menu entries that change data (CIERRE), with the patterns every module
// entry and menu entry follows around them.
#include <memory>
#include <string>
#include <string_view>

#include "core/tpublica.h"
#include "ui/messages.h"
#include "xbase/table.h"

namespace qor::core {

// Opens a table by its program path (any case of the file's name). When it cannot be opened
// nothing is returned and the box says why, titled with the file: Pub:MERROR when another
// station holds it or it cannot be read (its index missing included), the missing-file text of
// the login otherwise.
std::unique_ptr<xbase::Table> openTable(const TPUBLICA& Pub, std::string_view path,
                                        ui::Messages& msgs, xbase::OpenOptions options = {});

// The missing-file text: path + ".DBF", a line break, "No existe en su Disco Local (C:)".
std::string missingFileText(std::string_view path);
inline constexpr std::string_view kMissingFileTitle = "Error de Archivo";

// The month-lock table of the working company and year (Pub:HCII), open shared without index
// and standing on its one record; nothing after a box that says why it cannot be read.
std::unique_ptr<xbase::Table> openMonthLocks(const TPUBLICA& Pub, ui::Messages& msgs,
                                             bool readOnly);

// The permission row's key: the user code in three characters and the permission code in
// seven, so the seek is exact (a prefix would give code "1" the rights of row "101").
std::string permissionKey(std::string_view CodUsu, std::string_view CtrMenu);

// AUTO: the rights of Pub:CodUsu on the entry Pub:CtrMenu into Pub:Entra ... Pub:EnCamb. Returns
// the permission table, open shared with its index, which the module keeps with its own tables.
// A user without a row for the entry has every right (AUTO2). A permission table that cannot be
// opened, or has no index, refuses every right after Pub:MERROR titled with its path, and
// nothing is returned.
std::unique_ptr<xbase::Table> AUTO(TPUBLICA& Pub, ui::Messages& msgs);
void AUTO1(TPUBLICA& Pub, const xbase::Table& HUSB);
void AUTO2(TPUBLICA& Pub);

// The module entry: AUTO, then on "A" in Pub:Entra the permission table is handed back to the
// module (which copies the rights it uses). Otherwise Pub:MENTRA is shown, titled Pub:MENTRD or,
// for the entries that pass no title, with the kit's default title; nothing is returned and the
// module opens nothing.
enum class RefusalTitle { MENTRD, KitDefault };
std::unique_ptr<xbase::Table> moduleEntry(TPUBLICA& Pub, ui::Messages& msgs,
                                          RefusalTitle title = RefusalTitle::MENTRD);

// An action button's guard: true when the copied right is "A"; otherwise Pub:MENTRB titled
// Pub:MENTRD is shown.
bool mayRun(const TPUBLICA& Pub, std::string_view right, ui::Messages& msgs);

// CIERRE: the accounting flag of the working month into Pub:BloqC and Pub:Bloqueo, with the
// alert "ESTE MES YA FUE CERRADO" (titled Pub:MENTRB) on a closed month. The closing period
// "13" has no flag and is open. A month-lock table that cannot be opened, or holds no record,
// counts as closed after a box that says why.
void CIERRE(TPUBLICA& Pub, ui::Messages& msgs);

}  // namespace qor::core
