#pragma once
// Q32OFI01: the menu entry of the ledger book, its option dialog IMPOFI1 (OBOFI01, which the
// journal book shares) and the Accept that builds the rows (PROCOFI01) and hands them to the
// chosen output (IMPR01).
#include <functional>

#include "reports/ledger_book.h"
#include "reports/report_dialog.h"

namespace qor::reports {

// PROCOFI01 and IMPR01 for the choices in Pub: the scratch tables in the current folder are
// made anew and held while the book prints. False when the chart cannot be opened or a scratch
// table is held by another station (Pub:MERROR titled with its name); nothing is written then.
bool printLedgerBook(ReportContext& ctx);

// OBOFI01: the output choice, the printer set-up (760), "Aceptar" (761) and "Salir" (762).
class BookDialog : public ui::Dialog {
  Q_OBJECT
 public:
  BookDialog(ReportContext& ctx, const QString& title, std::function<bool(ReportContext&)> print);
  void aceptar();

 private:
  ReportContext& ctx_;
  std::function<bool(ReportContext&)> print_;
  OutputChoice output_;
};

// Opens the option dialog of a book: selector, bounds and output choice reset, the chart open
// shared, the dialog modal.
void openBookDialog(ReportContext& ctx, const char* selector, const QString& title,
                    std::function<bool(ReportContext&)> print);

// IMPOFI1: the ledger book's dialog, "Reporte Libro Mayor".
void IMPOFI1(ReportContext& ctx);
// The menu entry: AUTO; on "A" the dialog, otherwise Pub:MENTRA.
void Q32OFI01(ReportContext& ctx);

}  // namespace qor::reports
