#pragma once
// The voucher types (HCPD): what the catalogue window shows of a type (its flags, line counts,
// balances and last document) and the rules of its create, modify, flag change and delete.
// Boxes go through ui::Messages, all titled Pub:MINFOR.
#include <array>
#include <cstdint>
#include <string>

#include "catalogs/catalog.h"
#include "core/tpublica.h"
#include "ui/messages.h"
#include "xbase/table.h"

namespace qor::catalogs {

// The buffers of the edit dialog OBCOMP02 (Windows-1252, padded as the inputs hold them).
struct VoucherType {
  std::string code;          // 2
  std::string title;         // HCNOMBRE, 40
  std::string concepto;      // HCCONCEP, 195
  bool consecutive = false;  // HCCONSEC
  bool verify = false;       // HCVERIFI
  bool prefix = false;       // HCPREFIJ
};

inline constexpr int kTypeTitleWidth = 40;
inline constexpr int kTypeConceptWidth = 195;

// Codes "01" to "50" (character comparison) cannot be deleted; "01" to "10" keep their title.
bool reservedType(std::string_view code);
bool fixedTitle(std::string_view code);

// The current row as the window shows it (VERREGIS, VERCUADRE, labels 27 and 28), for the
// periods 01 to 12.
struct TypePanel {
  bool consecutive = false, prefix = false, verify = false;
  std::array<std::string, 12> counts;  // HCREGIxx as plain numbers
  std::string countSum;
  std::array<std::string, 12> balances;  // HCDEBIxx - HCCREDxx, picture Pub:PIC
  std::string balanceSum;
  std::string lastDocument;  // HCDCOULT
  std::string lastDate;      // HCDCOFEC as FECHALET's long text; blank when the date is
};
// Pub:FHEHA takes the date and FECHALET runs, as the window does.
TypePanel typePanel(const xbase::Table& HCPD, core::TPUBLICA& Pub);
// The panel of no row (an empty table).
TypePanel emptyPanel(const core::TPUBLICA& Pub);

// Where the focus goes after a refusal of the edit dialog.
enum class TypeInput { Code, Title };

struct TypeOutcome {
  Outcome result;
  TypeInput focus = TypeInput::Code;
};

// GRABACD: the checks, the duplicate seek, and the new row appended and written under a lock of
// the table, counters at zero. No audit stamp.
TypeOutcome createType(xbase::Table& HCPD, const core::TPUBLICA& Pub, const VoucherType& v,
                       ui::Messages& msgs);
// GRABAMD on the row `recno`: the same checks, then title (unless `titleFixed`: the disabled
// title is never written back), concepto and flags under the row's lock.
TypeOutcome modifyType(xbase::Table& HCPD, const core::TPUBLICA& Pub, const VoucherType& v,
                       std::uint32_t recno, bool titleFixed, ui::Messages& msgs);
// The current row into the dialog's buffers.
VoucherType loadType(const xbase::Table& HCPD);

// A flag check box of the window: the current row's field takes `value` under its lock. False
// when the row could not be locked (nothing stored).
bool storeFlag(xbase::Table& HCPD, const char* field, bool value);

// BORCOM: reserved codes refused; the question; then, under the row's lock, refused while any
// line counter, debit or credit of the row is not zero.
enum class TypeDeletion { Refused, Cancelled, Busy, Deleted };
TypeDeletion removeType(xbase::Table& HCPD, const core::TPUBLICA& Pub, ui::Messages& msgs);

}  // namespace qor::catalogs
