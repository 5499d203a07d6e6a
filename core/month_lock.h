#pragma once
// The month-lock editor (Q32UTIL0, dialog OBUTIL01 "BLOQUEAR PERIODOS"): the one record of the
// working company and year, twelve months by five applications. Only the accounting column
// governs this system (CIERRE); the other four are kept for the other applications.
#include <QWidget>
#include <array>
#include <string>

#include "core/session.h"
#include "ui/dialog.h"
#include "ui/messages.h"
#include "xbase/table.h"

namespace qor::core {

inline constexpr int kLockFamilies = 5;
inline constexpr std::array<const char*, kLockFamilies> kLockFields = {"HCMES", "HIMES", "HNMES",
                                                                       "HPMES", "HAMES"};
inline constexpr std::array<const char*, kLockFamilies> kLockCaptions = {
    "Contab", "Invent", "Nomina", "ProHor", "Activo"};

// The 60 flags, application by application, months 01 to 12 within each.
using MonthLocks = std::array<bool, kLockFamilies * 12>;

std::string lockField(int index);  // "HCMES01" ... "HAMES12"
int lockBox(int index);            // 101 ... 112, 301 ..., 901 ... 912

MonthLocks readLocks(const xbase::Table& HCII);

// GRABUTIL: under the record's lock, the record is read again and only the flags the user
// changed (`shown` against `edited`) are written, so another station's change made meanwhile
// is kept. False, with nothing written, when the lock cannot be had.
bool GRABUTIL(xbase::Table& HCII, const MonthLocks& shown, const MonthLocks& edited);

// "Seguridad Captura de Datos".
void Q32UTIL0(Session& s, QWidget* owner, ui::Messages& msgs);

// UTIL12: the dialog over the open month-lock table.
class MonthLockDialog : public ui::Dialog {
  Q_OBJECT
 public:
  MonthLockDialog(const TPUBLICA& Pub, xbase::Table& HCII, QWidget* owner, ui::Messages& msgs);
  // "Aceptar": closes once written; when the record is held by another station it says so and
  // stays open.
  void save();

 private:
  const TPUBLICA& Pub_;
  xbase::Table& HCII_;
  ui::Messages& msgs_;
  MonthLocks shown_;
  std::array<QCheckBox*, kLockFamilies * 12> boxes_{};
};

}  // namespace qor::core
