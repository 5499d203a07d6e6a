#pragma once
// The voucher window's state and document handling, without widgets: the private work table,
// the voucher type and its header table, recall of a document with its lines, new document
// numbers reserved under a lock, navigation among the headers, the running balance, the day
// check, the line checks of the line dialog and what the line panels show. The opening-balance
// window is the same logic fixed to the pseudo type "00" and January.
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "capture/posting.h"
#include "core/session.h"
#include "xbase/table.h"

namespace qor::capture {

// ---- work tables

struct WorkTable {
  std::unique_ptr<xbase::Table> table;
  std::string alias;  // HTEM00 ... HTEM07
};
// The first of HTEMPMOV, HTEMPM01 ... HTEMPM07 in Pub:DirTem that opens exclusively, emptied.
std::optional<WorkTable> takeWorkTable(const core::TPUBLICA& Pub);
std::string noWorkTableText(const core::TPUBLICA& Pub);

// ---- voucher types and their header tables

// Program path of the header table of a type; empty for "07" and codes above "45".
std::string headerTableOf(const core::TPUBLICA& Pub, const std::string& type);
// The header field that holds the document key for a type (HCDCTO for "01" to "06", else the
// type's own HCDCnn) and the index tag on it.
std::string headerKeyField(const std::string& type);
std::string headerKeyTag(const std::string& type);

struct VoucherType {
  std::string code, name, control;
  bool prefix = false;
  bool consecutive = false;
  std::int64_t counter = 0;  // Val of characters 1-10 of HCDCOULT
  std::int64_t suggested() const { return counter + 1; }
};
std::optional<VoucherType> readType(xbase::Table& HCPD, const std::string& code);

// ---- day check (CFECHAS)

// Days of a document's month: 28 for the closing period and unknown codes.
int daysOfMonth(const std::string& Mes, int year);
enum class DayCheck { Ok, Error, Error28 };
DayCheck CFECHAS(int day, const std::string& Mes, int year);

// ---- messages

inline constexpr const char* kMsgUnbalanced = "Documento Descuadrado en $";
inline constexpr const char* kMsgNoDocument = "Documento no Existente";
inline constexpr const char* kTitleLast = "Ultimo Documento";
inline constexpr const char* kMsgNoNavigation =
    "ESTE TIPO DE COMPROBANTE NO TIENE TABLA DE DOCUMENTOS: NO SE PUEDE NAVEGAR";
inline constexpr const char* kMsgOpeningOnly =
    "ESTE DOCUMENTO ES DE SALDOS INICIALES: SOLO SE EDITA EN SALDOS INICIALES";
inline constexpr const char* kMsgNumberBusy =
    "NO SE PUDO RESERVAR EL NUMERO: OTRA ESTACION ESTA CREANDO UN DOCUMENTO. INTENTE DE NUEVO";

enum class Mode { Vouchers, OpeningBalances };

// What the panels of the window show for one line (MOSTRAR).
struct Panel {
  std::array<std::string, 8>
      codes;  // class, group, account, sub-account, aux, sub-aux, centre, sub
  std::array<std::string, 8> names;
  std::string nit, party;
  bool needsCentre = false;  // HMC of the account's 4-character row
  xbase::Money opening, debits, credits, closing;
};

class Voucher {
 public:
  // `t` holds every table but the header table, which chooseType() opens (ABREBASE).
  Voucher(core::Session& session, CaptureTables& t, Mode mode);

  core::Session& session() { return session_; }
  CaptureTables& tables() { return t_; }
  Mode mode() const { return mode_; }

  // ---- window state
  std::string COMPNUM, COMPCTR, PREFNUM;
  std::int64_t NUMDCTO = 0;
  int DIADCTO = 1;
  std::string DMES, DANO, MESDCTO, ANODCTO;
  DocumentTotals totals;
  std::string ACTIVOSINO = "N";
  std::optional<VoucherType> type;

  std::string key() const;
  bool balanced() const { return totals.CUADRE.isZero(); }
  std::string unbalancedText() const;  // "Documento Descuadrado en $" + CUADRE
  int documentYear() const;            // four-digit year of the document

  // The lines of the document in posting order, by work-table row.
  const std::map<std::uint32_t, PostedLine>& lines() const { return lines_; }
  const PostedLine* lineAt(std::uint32_t workRow) const;

  // ---- type (PASOCOMP / ABREBASE). False when the type is missing or its header table cannot
  // be opened (`failedPath` then names it).
  bool chooseType(const std::string& code, std::string* failedPath = nullptr);
  bool hasHeaders() const { return t_.HCOM != nullptr; }

  // ---- documents
  // LLAMADCTO's first half: true and the lines loaded when the header exists.
  bool recall(const std::string& key);
  // The create question of a key that is not there.
  std::string createQuestion(const std::string& key);
  // The answer Yes: an empty document of the working period in edit mode.
  void createEmpty(const std::string& key);
  // The answer No: an empty document in view mode.
  void declineCreate(const std::string& key);
  // Reads the lines of the current document again (after another station changed them).
  void reload();

  // NUEVO: the next number reserved under the header table's append lock (a header row written
  // at once), so two stations never get one number. The opening-balance window has no numbers.
  struct Reserved {
    bool ok = false;
    std::string key;
    std::string question;  // the create question, asked by the window
  };
  Reserved reserveNext();
  // Gives back a reserved number the user declined (the header row goes, if still empty).
  void releaseReserved(const std::string& key);

  enum class Nav { First, Previous, Next, Last };
  struct NavTarget {
    std::optional<std::string> key;  // the document to recall
    bool pastLast = false;           // "Avanzar" on the last document
  };
  NavTarget navigate(Nav where);
  // VERIDOCU: the header with this number and the current prefix.
  std::optional<std::string> find(std::int64_t number);

  // ---- edit rules
  // The document may be edited: its period is the working one (and, in the voucher window, it
  // is not the opening-balance document). `why` gets the alert's text.
  bool editable(std::string* why) const;
  std::string notEditableText() const;

  // ---- lines
  PostResult post(const VoucherLine& line, const std::optional<PostedLine>& old);
  PostResult remove(const PostedLine& line, const std::function<bool(const std::string&)>& ask);
  VoucherDocument document() const;

  // ---- line checks (PASOCUEN, PASOTERC, PASOCOST) on the window's tables
  std::optional<std::string> postableAccount(const std::string& code);  // its class
  std::optional<std::string> partyName(const std::string& nit);
  bool postableCentre(const std::string& code);
  bool needsCentre(const std::string& account);

  Panel MOSTRAR(const std::string& lineCode, const std::string& lineClass,
                const std::string& costCentre);

 private:
  std::string movementPath(const std::string& yy, const std::string& mm) const;
  void loadLines(const std::string& path, const std::string& key, bool opening);
  void workingPeriod();
  bool openingDocument() const;

  core::Session& session_;
  CaptureTables& t_;
  Mode mode_;
  std::map<std::uint32_t, PostedLine> lines_;
};

}  // namespace qor::capture
