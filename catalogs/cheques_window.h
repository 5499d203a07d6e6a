#pragma once
// The cheque-layout catalogue (Q32BANCO): the window OBBANC01 "Catálogo de Bancos" and its
// create and modify dialog OBBANC02.
#include <QWidget>
#include <array>
#include <string>

#include "catalogs/catalog_window.h"
#include "catalogs/cheques.h"
#include "core/session.h"
#include "ui/dialog.h"
#include "ui/messages.h"

class QComboBox;
class QLabel;

namespace qor::catalogs {

// OBBANC02: "Crear Bancos" or "Modificar Bancos". The NIT is Pub:Tercero; `layout` and `name`
// are the window's buffers and take what the dialog holds when it closes.
class ChequeLayoutDialog : public ui::Dialog {
  Q_OBJECT
 public:
  ChequeLayoutDialog(xbase::Table& HCHE, xbase::Table& HTER, core::TPUBLICA& Pub, Mode mode,
                     ChequeLayout& layout, std::string& name, std::uint32_t recno, QWidget* owner,
                     ui::Messages& msgs);

  // "Aceptar": GRABAN; the dialog closes once the layout is written.
  void GRABAN();
  void done(int r) override;

 private:
  void take();

  xbase::Table& HCHE_;
  xbase::Table& HTER_;
  core::TPUBLICA& Pub_;
  Mode mode_;
  ChequeLayout& layout_;
  std::string& name_;
  std::uint32_t recno_;
  ui::Messages& msgs_;
  ui::Field* nit_;
  QLabel* nameLabel_;
  std::array<ui::Field*, 14> positions_{};
  QComboBox* letter_;
};

class ChequeLayoutsWindow : public ui::Dialog {
  Q_OBJECT
 public:
  ChequeLayoutsWindow(xbase::Table& HCHE, xbase::Table& HTER, core::TPUBLICA& Pub, Rights rights,
                      QWidget* owner, ui::Messages& msgs);

  void CREBAN();
  void MODBAN();
  void BORBAN();
  ui::Browse* browse() const { return browse_; }

 private:
  void NOMTERBAN();

  xbase::Table& HCHE_;
  xbase::Table& HTER_;
  core::TPUBLICA& Pub_;
  Rights rights_;
  ui::Messages& msgs_;
  ChequeLayout layout_;
  std::string name_;
  ui::Browse* browse_;
  QLabel* bank_;
};

// "Catálogo de Bancos".
void Q32BANCO(core::Session& s, QWidget* owner, ui::Messages& msgs);

}  // namespace qor::catalogs
