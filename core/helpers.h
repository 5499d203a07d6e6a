#pragma once
// Small routines every module calls: the browse seek, the record counter, the audit stamp,
// the date texts of report headers, the reset of the shared form buffers and the monthly
// balance roll-forward of an account row.
#include <QObject>
#include <array>
#include <functional>
#include <string_view>

#include "core/tinicia.h"
#include "core/tpublica.h"
#include "xbase/table.h"

namespace qor::core {

// Soft seek of the search field's whole buffer in the table's controlling order: the first key
// equal to or greater than it, else the end of the table. A buffer longer than the key is cut
// to the key's length first, so its trailing blanks never push the seek past an equal key.
// Nothing happens in the natural order.
void SEARCH(xbase::Table& table, std::string_view value);

// Binds labels "20" and "21" of the catalogue dialog being built as Pub:OSruno and Pub:OSrtot.
void REGISTROS(TPUBLICA& Pub, QObject* VENTANA);
// The row-change part of the record counter: the current record number and the record count
// into the two labels (their "text" property).
// At the end of the table (an empty one too) the record number is 0.
void REGISTROSshow(const TPUBLICA& Pub, const xbase::Table& table);
// The same with the count the window shows (the rows of its browse: deleted rows left out).
void REGISTROSshow(const TPUBLICA& Pub, std::uint32_t recno, std::uint32_t count);

// Audit stamp of the current record: first two characters of the user code, date and time.
// The caller holds the record's lock (or the table exclusively) and commits afterwards.
void SELLAREG(xbase::Table& table, const TPUBLICA& Pub);
// The stamp of one reading of the clock, for the rows of one change (posting stamps several).
struct RecordStamp {
  std::string user;  // two characters
  xbase::Date day;
  char time[9] = {};  // HH:MM:SS
};
RecordStamp recordStamp(const TPUBLICA& Pub);
void SELLAREG(xbase::Table& table, const RecordStamp& stamp);
// The fields SELLAREG writes.
inline constexpr const char* kStampFields[] = {"HUSUCOD", "HUSUFEC", "HUSUTIM"};

// Pub:HEHA ("Mar.05/2007") and Pub:HEHA1 ("Marzo 05 del 2007") from Pub:FHEHA. A blank date
// gives two empty texts.
void FECHALET(TPUBLICA& Pub);

void HTERINI(TINICIA& Bas);
void HMAEINI(TINICIA& Bas);

// Opening, debits, credits and closing of one period.
struct PeriodBalance {
  Money opening, debits, credits, closing;
};
// The 13 periods of a row with HMSALDOS and the HMDEBI/HMCRED family: each period opens with
// the closing of the one before ("Cierre" opens with December's closing); nothing is rounded.
std::array<PeriodBalance, 13> rollForward(const xbase::Table& row);

// The 52 period values of Bas from the current row of the chart of accounts.
void SALDOANU(TINICIA& Bas, const xbase::Table& HMAE);
// SALDOANU, then each of the 52 labels that exists shows its value through `show` (the
// panel's labels format the numbers themselves).
void VERSDO(TINICIA& Bas, const xbase::Table& HMAE,
            const std::function<void(QObject* label, Money value)>& show);
// Opening, movement and closing of the period Pub:Mes, each on its debit or credit side
// (a zero or negative balance lands on the credit side), from the current row of the report
// copy of the chart. A period outside "01" to "13" leaves all six at zero.
void SALDOBAL(TINICIA& Bas, const TPUBLICA& Pub, const xbase::Table& HBAL);

}  // namespace qor::core
