#include "admin/permissions_window.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <algorithm>

#include "catalogs/catalog_window.h"
#include "catalogs/texts.h"
#include "core/auth.h"
#include "core/helpers.h"
#include "platform/xtext.h"
#include "ui/colors.h"

namespace qor::admin {

using catalogs::q;
using catalogs::u;

void hintOtherKeys(ui::Browse* list, ui::Messages& msgs, QString text, QString title) {
  list->onKey([&msgs, text = std::move(text), title = std::move(title)](
                  int key, Qt::KeyboardModifiers mods) {
    if (key < Qt::Key_Space || key > Qt::Key_ydiaeresis ||
        (mods & (Qt::ControlModifier | Qt::AltModifier)))
      return false;
    msgs.info(text, title);
    return true;
  });
}

void EntryPicker::keyPressEvent(QKeyEvent* e) {
  const bool alt = e->modifiers() & Qt::AltModifier;
  int step = 0;
  switch (e->key()) {
    case Qt::Key_Down:
      step = alt ? 0 : 1;
      break;
    case Qt::Key_Up:
      step = alt ? 0 : -1;
      break;
    case Qt::Key_PageDown:
      step = 10;
      break;
    case Qt::Key_PageUp:
      step = -10;
      break;
    case Qt::Key_Home:
      step = -count();
      break;
    case Qt::Key_End:
      step = count();
      break;
    default:
      // The kit's search by typed letters would take the entry it lands on.
      if (!e->text().isEmpty() && e->key() != Qt::Key_Space && e->key() != Qt::Key_Escape &&
          e->key() != Qt::Key_Tab && e->key() != Qt::Key_Backtab)
        return;
  }
  if (step) {
    setCurrentIndex(std::clamp(currentIndex() + step, 0, count() - 1));
    return;
  }
  QComboBox::keyPressEvent(e);
}

void EntryPicker::wheelEvent(QWheelEvent* e) {
  e->ignore();
}

// ---- rights dialog

RightsDialog::RightsDialog(xbase::Table& HUSB, const core::TPUBLICA& Pub, QWidget* owner,
                           ui::Messages& msgs)
    : ui::Dialog(owner, u("Seleccione")),
      HUSB_(HUSB),
      Pub_(Pub),
      msgs_(msgs),
      recno_(HUSB.recno()) {
  const Flags flags = flagsOf(HUSB);
  const char* captions[] = {"Modulo", "Crear", "Modificar", "Borrar", "Imprimir", "Cambio"};
  for (std::size_t i = 0; i < boxes_.size(); ++i) {
    boxes_[i] = checkBox(int(100 + i), u(captions[i]), flags[i]);
    body()->addWidget(boxes_[i]);
  }
  QPushButton* accept = button(111, u("Aceptar"), [this] { GRABNIVE(); });
  accept->setDefault(true);
  buttonRow()->addWidget(accept);
}

void RightsDialog::GRABNIVE() {
  Flags flags{};
  for (std::size_t i = 0; i < boxes_.size(); ++i) flags[i] = boxes_[i]->isChecked();
  admin::GRABNIVE(HUSB_, recno_, flags, Pub_, msgs_);
  // Written or not, the dialog has done its part (a busy row has been told).
  done(Accepted);
}

// ---- permission window

namespace {

ui::Column flagColumn(const char* title, const char* field) {
  return {u(title), 60, [field](const xbase::Table& t) {
            return std::string(t.getString(field) == "A" ? "Si" : "No");
          }};
}

}  // namespace

PermissionsWindow::PermissionsWindow(xbase::Table& HUSB, core::TPUBLICA& Pub, std::string userCode,
                                     std::string modifyRight, QWidget* owner, ui::Messages& msgs)
    : ui::Dialog(owner, q("Usuario " + platform::RTrim(userCode))),
      HUSB_(HUSB),
      Pub_(Pub),
      code_(std::move(userCode)),
      modify_(std::move(modifyRight)),
      msgs_(msgs) {
  showRowsOf(HUSB, code_);
  list_ = browse(110, HUSB,
                 {{u("             Menu"), 250,
                   [](const xbase::Table& t) { return platform::AllTrim(t.getString("DMNOMB")); }},
                  flagColumn("Módulo", "DMAU01"),
                  flagColumn("Crear", "DM1CREA"),
                  flagColumn("Modificar", "DM1MODI"),
                  flagColumn("Borrar", "DM1BORR")});
  list_->horizontalHeader()->setStyleSheet(
      QStringLiteral("color: %1").arg(ui::winColour(Pub.CAZUL).name()));
  list_->setMinimumWidth(540);
  body()->addWidget(list_);

  auto* tools = new QHBoxLayout;
  body()->addLayout(tools);
  tools->addWidget(label(20, QString()));
  tools->addWidget(label(21, QString()));
  tools->addWidget(new QLabel(u("AGREGAR"), this));
  auto* entries = new EntryPicker(this);
  entries->setObjectName(QStringLiteral("70"));
  for (const MenuEntry& e : menuEntries()) entries->addItem(q(e.text));
  connect(entries, &QComboBox::activated, this, [this](int index) { AGREUSUA(index); });
  tools->addWidget(entries, 1);

  catalogs::actionButton(*this, 113, "Modificar", Pub.Vmodi, [this] { MODNIV(); });
  QPushButton* leave = button(
      112, u("Salir"), [this] { reject(); }, true);
  buttonRow()->addWidget(leave);

  list_->onEnter([this] { MODNIV(); });
  list_->onDoubleClick([this] { MODNIV(); });
  hintOtherKeys(list_, msgs, u("Presione Enter o Doble Click"), q(Pub.MINFOR));
  catalogs::followRecords(*this, Pub, list_);
  catalogs::widenColumns(list_);
}

void PermissionsWindow::AGREUSUA(int index) {
  if (index < 0 || std::size_t(index) >= menuEntries().size()) return;
  admin::AGREUSUA(HUSB_, Pub_, code_, std::size_t(index), msgs_);
  HUSB_.goTop();
  list_->refresh();
  core::REGISTROSshow(Pub_, HUSB_);
  list_->setFocus();
}

void PermissionsWindow::MODNIV() {
  if (!core::mayRun(Pub_, modify_, msgs_)) return;
  if (HUSB_.eof()) return;
  const std::uint32_t recno = HUSB_.recno();
  RightsDialog dialog(HUSB_, Pub_, this, msgs_);
  dialog.exec();
  HUSB_.go(recno);
  list_->refresh();
  list_->setFocus();
}

}  // namespace qor::admin
