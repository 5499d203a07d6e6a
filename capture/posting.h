#pragma once
// Posting, modifying and deleting a voucher line: the movement row, the work-table copy, the
// document header, the voucher type's counters and the period totals of every row the line
// reaches (core/line_rows.h). A line is written everywhere or nowhere: every record is
// worked out first, all their locks are taken through one write set (waiting briefly, in the
// one order of every station), and only then is anything written.
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <variant>

#include "core/catalogue_tables.h"
#include "core/line_rows.h"
#include "core/session.h"
#include "xbase/table.h"

namespace qor::capture {

// Which rows a line reaches is a rule of the data model, kept in core so that the catalogues'
// viewers and the books ask the same place; posting uses its names as its own.
using core::CatalogueView;
using core::ChartRow;
using core::kAccountWidth;
using core::kCentreClassWidth;
using core::kCentreCodeWidth;
using core::kLevelLengths;
using core::kLineCodeWidth;
using core::kNitWidth;
using core::lineClassOf;
using core::lineCode;
using core::LineFacts;
using core::LineRows;
using core::MemoryCatalogue;
using core::newRowFields;
using core::padLeft;
using core::padRight;
using core::padRightInto;
using core::periodField;
using core::rowsOfLine;
using core::TableCatalogue;
using core::ThirdPartyRow;
using core::TotalsRow;
using core::TotalsTable;
using core::trimRight;

// The tables of the capture window, open shared with their structural index (the work table
// exclusive). Posting leaves their order, filter and position as it found them.
struct PostingTables {
  xbase::Table& HMOV;                 // movements of the working period
  xbase::Table& HCOM;                 // document headers of the voucher type's group
  xbase::Table& HCPD;                 // voucher types
  xbase::Table& HTER;                 // third parties
  xbase::Table& HMAE;                 // chart of accounts with the leaf rows of third parties
  xbase::Table& HCTO;                 // cost centres with their cross rows
  xbase::Table* HTEM = nullptr;       // the window's work table; none when posting without a window
  struct KnownRows* known = nullptr;  // catalogue rows found by earlier lines; none: not kept
  // The field numbers of the names posting uses, looked up once per table; none: per line.
  struct PostingState* state = nullptr;
};

// Catalogue rows that earlier lines found by code (and class), as they read then, kept across
// the lines of a session: the next line reads them by record number, before the locks and
// again under them, and checks that they still have their code instead of seeking them.
struct KnownRows {
  struct Row {
    std::uint32_t recno = 0;  // 0: missing when last sought
  };
  // Eight bytes a step: the keys are blank-padded codes, hashed on every lookup of a line.
  struct KeyHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const {
      std::uint64_t h = 0x9E3779B97F4A7C15ull ^ s.size();
      auto mix = [&h](std::uint64_t w) {
        h = (h ^ w) * 0xFF51AFD7ED558CCDull;
        h ^= h >> 29;
      };
      std::size_t i = 0;
      for (; i + 8 <= s.size(); i += 8) {
        std::uint64_t w;
        std::memcpy(&w, s.data() + i, 8);
        mix(w);
      }
      std::uint64_t tail = 0;
      std::memcpy(&tail, s.data() + i, s.size() - i);
      mix(tail);
      return static_cast<std::size_t>(h ^ (h >> 32));
    }
  };
  // by table letter, code, 0x01, class
  std::unordered_map<std::string, Row, KeyHash, std::equal_to<>> rows;
};

std::shared_ptr<PostingState> newPostingState();

// The capture tables opened as the voucher window opens them: shared with their structural
// index, the document headers of the voucher type's group, and the work table exclusive.
struct CaptureTables {
  std::unique_ptr<xbase::Table> HMOV, HCOM, HCPD, HTER, HMAE, HCTO, HTEM;
  std::shared_ptr<KnownRows> known = std::make_shared<KnownRows>();
  std::shared_ptr<PostingState> state = newPostingState();
  PostingTables tables();
};
struct OpenedCapture {
  std::optional<CaptureTables> tables;
  std::string failedPath;  // program path of the table that could not be opened (Pub:MERROR)
};
// `HCOM` is the program path of the header table (Pub:HCP1 for types 01 and 00); the work
// table is Pub:HTEM when `workTable`.
OpenedCapture openCaptureTables(const core::TPUBLICA& Pub, const std::string& HCOM,
                                bool workTable = true);

// The document the line belongs to (the window's COMPNUM, COMPCTR, NUMDCTO, PREFNUM, DIADCTO).
struct VoucherDocument {
  std::string COMPNUM;  // voucher type code
  std::string COMPCTR;  // control text, 5 characters
  std::int64_t NUMDCTO = 0;
  std::string PREFNUM;  // prefix, 2 characters
  int DIADCTO = 1;

  // Document key: number right aligned in 10, then the prefix.
  std::string key() const;
};

// The line as entered in the line dialog.
struct VoucherLine {
  std::string CODIGO;        // account, up to 10 characters
  std::string accountClass;  // "SU", "AA" or "AB"
  std::string TERCERO;       // NIT digits (right aligned in 15 when stored)
  std::string COSTOS;        // centre 2 + sub-centre 2; blank when none
  std::string DETALLE;       // concept
  xbase::Money VALOR;
  bool GDEBI = true;  // debit; false = credit (GCRED)
};

// A line as posted, the copy the window holds. The line id is the movement record number; it
// travels in memory with the line (HOREGI holds it only up to 9,999).
struct PostedLine {
  std::uint32_t lineId = 0;   // record number in the movement table
  std::uint32_t workRow = 0;  // record number of its copy in the work table, 0 when none
  std::string HOCODIGO;
  std::string HOCLASES;
  std::string HOCTO;
  std::string HOC3;
  std::string HOC31;
  std::string HOC4;
  xbase::Money HODEBIT;
  xbase::Money HOCREDI;
  xbase::Date HOFECHA;
};

// The document's running totals kept by the window.
struct DocumentTotals {
  xbase::Money CUADRE;  // debits minus credits
  xbase::Money SUMADEB;
  xbase::Money SUMACRE;
  bool operator==(const DocumentTotals&) const = default;
};

enum class PostStatus {
  Posted,
  Locked,    // a record is in use by another station: nothing written
  Changed,   // the movement row was deleted or changed elsewhere: recall the document
  Overflow,  // a total would no longer fit its field: nothing written
  Refused,   // BORRAR: the line has a value, or the user said No
  Invalid,   // no date can be made of the day and period
  BadLine,   // the line does not agree with the tables or its fields: nothing written
};

struct PostResult {
  PostStatus status = PostStatus::Posted;
  std::string message;  // for the window (title Pub:MINFOR); empty when there is none
  PostedLine line;      // the line as stored, when posted
};

// Texts shown to the user.
inline constexpr const char* kMsgLocked =
    "LA LINEA NO FUE GRABADA: UN REGISTRO ESTA EN USO POR OTRA ESTACION. INTENTE DE NUEVO";
inline constexpr const char* kMsgChanged =
    "LA LINEA FUE MODIFICADA O BORRADA EN OTRA ESTACION. LLAME DE NUEVO EL DOCUMENTO";
inline constexpr const char* kMsgOverflow = "LA LINEA NO FUE GRABADA: UN TOTAL NO CABE EN SU CAMPO";
inline constexpr const char* kMsgInvalidDate = "LA LINEA NO FUE GRABADA: FECHA INVALIDA";
// Begins the message of a BadLine; what is wrong follows.
inline constexpr const char* kMsgBadLine = "LA LINEA NO FUE GRABADA: ";
inline constexpr const char* kMsgDeleteValues = "NO PUEDE BORRAR EL REGISTRO TIENE VALORES";
inline constexpr const char* kMsgDeleteAsk = "Esta seguro que desea Borrar el registro ";
inline constexpr const char* kMsgDeleteLocked =
    "EL REGISTRO NO FUE BORRADO: UN REGISTRO ESTA EN USO POR OTRA ESTACION. INTENTE DE NUEVO";

// GRABA. `old` is the line being modified (GRAMOD 2), absent for an add (GRAMOD 1). The totals
// change only when the line is posted.
// Pub:Mes and Pub:AnoNom give the period and year of the line, Pub:CodUsu its audit stamp.
PostResult GRABA(core::Session& session, PostingTables& t, const VoucherDocument& doc,
                 const VoucherLine& line, const std::optional<PostedLine>& old,
                 DocumentTotals& totals);

// BORRAR: deletes a zero-valued line. `confirm` asks the question kMsgDeleteAsk (No as the
// default) and says whether the user answered Yes.
PostResult BORRAR(core::Session& session, PostingTables& t, const VoucherDocument& doc,
                  const PostedLine& line, const std::function<bool(const std::string&)>& confirm);

// Where the time of this process's posting attempts goes while counting is on (for
// benchmarks; off, nothing is measured), in seconds: planning before the locks, taking the
// row locks (waits included), under them planning again with the checks and values, begin(),
// the writes, and the commit with the release of every lock.
struct PostingPhases {
  double plan = 0, lock = 0, recheck = 0, begin = 0, write = 0, commit = 0;
  std::uint64_t attempts = 0;
};
void countPhases(bool on);
PostingPhases postingPhases();
// Test hook: runs in each attempt after the line was worked out from the rows as they read and
// before their locks are taken (where another station's change must still be caught).
void setBeforeLocksHook(std::function<void()> hook);

// The line's date: the day in the working period and year; blank in the closing period "13".
std::optional<xbase::Date> lineDate(const std::string& Mes, int year, int day);

// The movement row under the cursor as the window holds it (line id = its record number).
PostedLine readPosted(const xbase::Table& HO);
// What the totals need of a stored line.
LineFacts factsOf(const PostedLine& line, const std::string& voucherType);
// Copies the current movement row into the current row of a work table (every line field but
// HOFECH2, the line id in HOREGI), as posting and the recall of a document do.
void copyLineToWork(xbase::Table& HMOV, xbase::Table& HTEM);
// Writes a text into a character field, blank padded or cut to the field's width.
void putText(xbase::Table& t, const std::string& field, std::string_view value);

// The HOREGI value of the line at a record number: HOREGI is N 7.2, so it holds the line id
// up to 9,999, and zero beyond.
xbase::Money horegi(std::uint32_t recno);

}  // namespace qor::capture
