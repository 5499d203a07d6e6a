#pragma once
// The voucher-type catalogue (Q32COMP0): the window OBCOMP01 "Comprobantes de Diario" with the
// current type's flags, line counts, balances and last document, and its create and modify
// dialog OBCOMP02.
#include <QWidget>
#include <array>
#include <functional>
#include <string>

#include "catalogs/catalog_window.h"
#include "catalogs/voucher_types.h"
#include "core/session.h"
#include "ui/dialog.h"
#include "ui/messages.h"

class QCheckBox;
class QLabel;

namespace qor::catalogs {

// The month-movement viewer of a type (CPDMOV), opened by the month buttons with the period
// CMES ("01" to "12") and the type's code GCOMP, over the window. Empty: the buttons do nothing.
using TypeMonthViewer =
    std::function<void(const std::string& CMES, const std::string& GCOMP, QWidget* window)>;

// OBCOMP02: "Crear Comprobante de Diario" (stays open after each Accept, the flags kept for the
// next type) or "Modificar Comprobante de Diario" (closes after its Accept).
class VoucherTypeDialog : public ui::Dialog {
  Q_OBJECT
 public:
  VoucherTypeDialog(xbase::Table& HCPD, core::TPUBLICA& Pub, Mode mode, const VoucherType& start,
                    std::uint32_t recno, QWidget* owner, ui::Messages& msgs);

  // "Aceptar": GRABACD or GRABAMD.
  void GRABA();

 private:
  VoucherType typed() const;

  xbase::Table& HCPD_;
  core::TPUBLICA& Pub_;
  Mode mode_;
  std::uint32_t recno_;
  bool titleFixed_;
  ui::Messages& msgs_;
  ui::Field *code_, *title_, *concepto_;
  QCheckBox *consecutive_, *verify_, *prefix_;
};

class VoucherTypesWindow : public ui::Dialog {
  Q_OBJECT
 public:
  VoucherTypesWindow(xbase::Table& HCPD, core::TPUBLICA& Pub, Rights rights, QWidget* owner,
                     ui::Messages& msgs, TypeMonthViewer viewer = {});

  void CRECOM();
  void MODCOM();
  void BORCOM();
  ui::Browse* browse() const { return browse_; }

 private:
  // VERREGIS, VERCUADRE and the last document of the current row.
  void showType();
  void flagChanged(QCheckBox* box, const char* field);

  xbase::Table& HCPD_;
  core::TPUBLICA& Pub_;
  Rights rights_;
  ui::Messages& msgs_;
  TypeMonthViewer viewer_;
  ui::Browse* browse_;
  QCheckBox *consecutive_, *prefix_, *verify_;
  std::array<QLabel*, 13> counts_{}, balances_{};
  QLabel *lastDocument_, *lastDate_;
};

// CPDMOV behind the month buttons: the period into Pub:CMes, the lines of the type listed over
// the window, which gets its browse back as it was.
TypeMonthViewer typeViewer(core::Session& s, ui::Messages& msgs);

// "Catálogo Comprobante de Diario".
void Q32COMP0(core::Session& s, QWidget* owner, ui::Messages& msgs,
              const TypeMonthViewer& viewer = {});

}  // namespace qor::catalogs
