#pragma once
// Q32OFI02: the menu entry of the journal book, its option dialog IMPOFI2 (the ledger's
// OBOFI01) and the Accept that builds the rows (PROCOFI02) and hands them to the chosen output
// (IMPR01).
#include "reports/journal_book.h"
#include "reports/report_frame.h"

namespace qor::reports {

// Said when the period's movement table lacks its tag HOOFI: the book would come out in a
// wrong order, so none is built.
std::string missingOrderText(const std::filesystem::path& HMOV);
inline constexpr const char* kAskRebuildIndexes = "DESEA GENERAR LOS INDICES AHORA?";

// PROCOFI02 and IMPR01 for the choices in Pub. False when a table cannot be opened, the
// movement table has no tag HOOFI (missingOrderText, and the index rebuild offered when the
// context has it) or a scratch table is held by another station (Pub:MERROR titled with its
// name); nothing is written then.
bool printJournalBook(ReportContext& ctx);

// IMPOFI2: the journal book's dialog, "Reporte Libro Diario".
void IMPOFI2(ReportContext& ctx);
// The menu entry: AUTO; on "A" the dialog, otherwise Pub:MENTRA.
void Q32OFI02(ReportContext& ctx);

}  // namespace qor::reports
