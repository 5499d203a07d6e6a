#pragma once
// Q32OFI04: the folio numbering and labelling of the official books' sheets. The book
// defaults (VERNUME), the scratch tables with one row per folio (PROCOFI04) and the line
// each sheet carries on either printer.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "core/session.h"
#include "xbase/table.h"

namespace qor::reports {

// The dialog's values. It opens on "Mayor" with the last folio 100: the book defaults apply
// only once a book is chosen.
struct FolioChoice {
  int book = 1;  // 1 "Mayor" ... 5 "Inventario y Balances"
  int first = 1;
  int last = 100;
  std::string code = "LIBMAY";
  std::string name = "LIBRO MAYOR";
};

struct BookDefaults {
  int radio;
  const char* caption;  // Windows-1252
  int last;
  const char* code;
  const char* name;
};
inline constexpr BookDefaults kBooks[5] = {
    {731, "Mayor", 300, "LIBMAY", "LIBRO MAYOR"},
    {732, "Diario", 1000, "LIBDIA", "LIBRO DIARIO"},
    {733, "Actas", 250, "LIBACT", "LIBRO DE ACTAS"},
    {734, "Socios", 50, "LIBSOC", "LIBRO DE SOCIOS"},
    {735, "Inventario y Balances", 400, "LIBINV", "LIBRO INVENTARIO Y BALANCES"},
};

// VERNUME: the last folio, book code and book name of the chosen book (0 counts as 1); the
// first folio stays.
void VERNUME(FolioChoice& choice);

// The scratch tables of one print, held exclusively while it runs.
struct FolioTables {
  std::unique_ptr<xbase::Table> HBAL, HREP;
};
// PROCOFI04: OFICIAL and REPORTE made anew in `folder`, REPORTE with one row per folio of the
// range (the number right aligned in HMCODIGO) and left at its first row. None, with the name
// of the table, when another station holds one of them: nothing is changed then.
struct FolioPrep {
  std::optional<FolioTables> tables;
  std::string heldName;
};
FolioPrep PROCOFI04(const std::filesystem::path& folder, core::TPUBLICA& Pub,
                    const FolioChoice& choice);

// The line at the top of folio `n` on the Windows printer: company, tax line, book name, two
// blanks, the book code trimmed, "-" and the number without blanks.
std::string folioLine(const core::TPUBLICA& Pub, const FolioChoice& choice, int n);
// The header line of folio `n` on the text printer: the book name directly followed by "Pag: "
// and the number right aligned in four.
std::string folioHeader(const core::TPUBLICA& Pub, const FolioChoice& choice, int n);

}  // namespace qor::reports
