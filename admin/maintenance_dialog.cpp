#include "admin/maintenance_dialog.h"

#include <QApplication>
#include <QGroupBox>

namespace qor::admin {

MaintenanceDialog::MaintenanceDialog(QWidget* owner, const QString& caption, const QString& group,
                                     std::vector<Meter> meters, Run run, const Buttons& buttons)
    : ui::Dialog(owner, caption), run_(std::move(run)) {
  for (const char* line :
       {"Para realizar este proceso no puede ", "haber sino un usuario activo.",
        "Se recomienda realizar esta acción desde ", "el \"Servidor\" (Computador Principal)"})
    body()->addWidget(new QLabel(QString::fromUtf8(line), this));
  if (!group.isEmpty()) {
    QGroupBox* box = this->group(117, group);
    auto* inner = new QVBoxLayout(box);
    status_ = label(118, QString());
    status_->setMinimumWidth(320);
    inner->addWidget(status_);
    body()->addWidget(box);
  }
  for (const Meter& m : meters) {
    if (!m.caption.isEmpty()) body()->addWidget(new QLabel(m.caption, this));
    ui::Meter* bar = this->Dialog::meter(m.id);
    bar->setTotal(m.total);
    bar->set(0);
    body()->addWidget(bar);
    meters_[m.id] = bar;
    done_[m.id] = 0;
  }
  if (buttons.acceptPicture.isEmpty()) {
    accept_ = button(121, "Aceptar", [this] { runOnce(); });
    exit_ = button(
        120, "Salir", [this] { reject(); }, true);
  } else {
    accept_ = bitmapButton(121, buttons.acceptPicture, "Aceptar", buttons.acceptTip,
                           [this] { runOnce(); });
    exit_ = bitmapButton(
        120, buttons.exitPicture, "Salir", buttons.exitTip, [this] { reject(); }, true);
  }
  accept_->setFocus();
}

void MaintenanceDialog::status(const QString& text) {
  if (status_) status_->setText(text);
  QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void MaintenanceDialog::step() {
  for (auto& [id, bar] : meters_) bar->set(++done_[id]);
  QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void MaintenanceDialog::reset() {
  for (auto& [id, bar] : meters_) bar->set(done_[id] = 0);
}

void MaintenanceDialog::runOnce() {
  accept_->setEnabled(false);
  exit_->setEnabled(false);
  run_(*this);
  accept_->setEnabled(true);
  exit_->setEnabled(true);
  accept_->setFocus();
}

}  // namespace qor::admin
