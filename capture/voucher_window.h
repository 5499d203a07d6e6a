#pragma once
// The voucher window (CAPT01) and its line dialog (AGREGA01 / MODIFI01), the voucher-type
// picker (CONCOMP) and the number search (PIRIR), over the logic of capture/voucher.h. The
// opening-balance window is the same window fixed to the pseudo type "00".
#include <QLabel>
#include <QPointer>
#include <array>
#include <optional>
#include <string>

#include "capture/lookups.h"
#include "capture/voucher.h"
#include "core/session.h"
#include "ui/dialog.h"
#include "ui/messages.h"

namespace qor::capture {

// The rights of the module copied at entry ("A" = allowed).
struct LineRights {
  std::string create, modify, remove;
};

// The window's line fields (CODIGO, TERCERO, COSTOS, DETALLE, VALOR): what an Add dialog
// starts from, and what a dialog closed leaves.
struct LineFields {
  std::string CODIGO;
  std::int64_t TERCERO = 0;
  std::string COSTOS;
  std::string DETALLE;
  xbase::Money VALOR;
};

class VoucherWindow;

class LineDialog : public ui::Dialog {
  Q_OBJECT
 public:
  // `old`: the line being modified (Modify), none for Add.
  LineDialog(VoucherWindow& window, const LineFields& start, std::optional<PostedLine> old);

  bool PASOCUEN();
  bool PASOTERC();
  bool PASOCOST();
  // "Débito" / "Crédito".
  void post(bool debit);
  LineFields fields() const;
  void done(int r) override;

 private:
  std::string nit() const;
  void follow();  // panels and the cost-centre field follow the codes typed

  VoucherWindow& w_;
  std::optional<PostedLine> old_;
  std::string accountClass_;
  ui::Field *code_, *nit_, *centre_, *concept_, *value_;
  QLabel* centreLabel_;
};

class VoucherWindow : public ui::Dialog {
  Q_OBJECT
 public:
  VoucherWindow(core::Session& s, CaptureTables& t, Mode mode, LineRights rights,
                const CatalogueHooks& hooks, ui::Messages& msgs, QWidget* owner);

  Voucher& voucher() { return voucher_; }
  core::Session& session() { return s_; }
  ui::Messages& messages() { return msgs_; }
  const CatalogueHooks& hooks() const { return hooks_; }
  ui::Browse* lines() const { return browse_; }
  LineFields& lineFields() { return fields_; }

  // The type picker opens as the window does (start(), which exec() runs first thing).
  int exec() override;
  void start();

  // ---- the routines of the window
  bool PASOCOMP();  // type field (and the type picker when the code is unknown)
  bool PASDOC();    // number field: recall of number + prefix
  bool CFECHAS();   // day field
  void NUEVO();
  void EDITAR();
  void move(Voucher::Nav where);
  void PIRIR();
  bool PASCUADRE();  // "Salir del Documento"
  void AGREGA();
  void MODIFI();
  void BORRAR();
  // Panels for a line code (account + NIT), its class and cost centre.
  void MOSTRAR(const std::string& lineCode, const std::string& lineClass,
               const std::string& costCentre);
  void MOSTRARcurrent();  // the line under the browse's cursor
  void showTotals();
  void refreshLines(std::uint32_t workRow = 0);

  // Escape and the close box check the balance as "Salir del Documento" does.
  void done(int r) override;

 private:
  void DESACTIVO();
  void ACTIVO1();
  void ACTIVO2();
  void ACTIVO3();
  void showDocument();
  void recallKey(const std::string& key);
  bool checkBalanced();
  void enable(std::initializer_list<int> ids, bool on);
  bool lineEntry() const;  // the type has a line dialog ("01", or "00" for opening balances)
  std::string info() const;
  void notice(const std::string& text);

  core::Session& s_;
  CaptureTables& t_;
  Voucher voucher_;
  LineRights rights_;
  const CatalogueHooks& hooks_;
  ui::Messages& msgs_;
  LineFields fields_;
  bool leaving_ = false;  // the type picker's "Salir": the window closes without a check

  ui::Field *type_, *prefix_, *number_, *day_;
  ui::Browse* browse_ = nullptr;
  std::array<QLabel*, 8> codes_{}, names_{};
  QLabel *nitLabel_ = nullptr, *partyLabel_ = nullptr;
  std::array<QLabel*, 4> balance_{};
};

}  // namespace qor::capture
