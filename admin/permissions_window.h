#pragma once
// The permission window of one user (RESTRINGIR, OBUSUA10 "Usuario " + code) with its list of
// rows and the "AGREGAR" list of menu entries, and the rights dialog (MODNIV, OBUSUA11).
#include <QComboBox>
#include <string>

#include "admin/permissions.h"
#include "core/tpublica.h"
#include "ui/dialog.h"
#include "ui/messages.h"

namespace qor::admin {

// A browse key that is neither Enter nor a movement shows `text` (the list opens a dialog on
// Enter and on a double click only).
void hintOtherKeys(ui::Browse* list, ui::Messages& msgs, QString text, QString title);

// The "AGREGAR" list: moving through it while it is closed (arrows, letters, wheel) only shows
// the entries; an entry is taken (activated) when it is picked in the open list (F4 or
// Alt+Down opens it, Enter or a click picks).
class EntryPicker : public QComboBox {
  Q_OBJECT
 public:
  explicit EntryPicker(QWidget* parent = nullptr) : QComboBox(parent) {}

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;
};

// MODNIV: boxes 100 to 105 ticked where the current row grants; "Aceptar" 111 writes all six.
class RightsDialog : public ui::Dialog {
  Q_OBJECT
 public:
  RightsDialog(xbase::Table& HUSB, const core::TPUBLICA& Pub, QWidget* owner, ui::Messages& msgs);
  void GRABNIVE();

 private:
  xbase::Table& HUSB_;
  const core::TPUBLICA& Pub_;
  ui::Messages& msgs_;
  std::uint32_t recno_;
  std::array<QCheckBox*, 6> boxes_{};
};

class PermissionsWindow : public ui::Dialog {
  Q_OBJECT
 public:
  // `modifyRight`: the users window's copied modify right, which the rights dialog needs.
  PermissionsWindow(xbase::Table& HUSB, core::TPUBLICA& Pub, std::string userCode,
                    std::string modifyRight, QWidget* owner, ui::Messages& msgs);

  // AGREUSUA for entry `index` of the list; the rows' list gets the focus on its first row.
  void AGREUSUA(int index);
  void MODNIV();
  ui::Browse* list() const { return list_; }

 private:
  xbase::Table& HUSB_;
  core::TPUBLICA& Pub_;
  std::string code_;
  std::string modify_;
  ui::Messages& msgs_;
  ui::Browse* list_;
};

}  // namespace qor::admin
