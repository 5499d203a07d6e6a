#include "ui/field_checks.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QWidget>

#include "ui/fields.h"
#include "ui/messages.h"

namespace qor::ui {

FieldChecks::FieldChecks(QWidget* dialog) : QObject(dialog), dialog_(dialog) {}

void FieldChecks::add(QWidget* control, Check check) {
  checks_[control] = std::move(check);
  if (!controls_.contains(control)) {
    controls_.insert(control);
    control->installEventFilter(this);
    connect(control, &QObject::destroyed, this, [this, control] {
      controls_.remove(control);
      checks_.erase(control);
    });
  }
}

void FieldChecks::guardAll() {
  for (Field* f : dialog_->findChildren<Field*>()) {
    if (!controls_.contains(f)) add(f, {});
  }
  for (QAbstractButton* b : dialog_->findChildren<QAbstractButton*>()) guardButton(b);
}

void FieldChecks::guardButton(QAbstractButton* button) {
  if (buttons_.contains(button)) return;
  buttons_.insert(button);
  button->installEventFilter(this);
  connect(button, &QObject::destroyed, this, [this, button] {
    buttons_.remove(button);
    cancels_.remove(button);
  });
}

void FieldChecks::setCancel(QAbstractButton* button) {
  guardButton(button);
  cancels_.insert(button);
}

bool FieldChecks::isGuarded(QWidget* w) const {
  return w && controls_.contains(w);
}

QWidget* FieldChecks::guardedFocus() const {
  if (failed_) return failed_;
  for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget()) {
    if (isGuarded(w)) return w;
    if (w == dialog_) break;
  }
  return nullptr;
}

bool FieldChecks::run(QWidget* control) {
  if (running_) return true;
  running_ = true;
  bool ok = true;
  if (auto* f = qobject_cast<Field*>(control); f && !f->inputOk()) {
    ok = false;
    // The user is told why the field cannot be left.
    (messages_ ? *messages_ : kitMessages())
        .alert(f->inputError(), QStringLiteral("Error de Datos"));
  }
  if (ok) {
    auto it = checks_.find(control);
    if (it != checks_.end() && it->second) ok = it->second();
  }
  running_ = false;
  if (ok) {
    failed_.clear();
  } else {
    failed_ = control;
    // The control the focus had just reached is not being left by the user: no check of its
    // own runs while the focus goes back (two failing checks would hand it back and forth).
    running_ = true;
    control->setFocus(Qt::OtherFocusReason);
    running_ = false;
  }
  return ok;
}

bool FieldChecks::passCurrent() {
  QWidget* w = guardedFocus();
  return !w || run(w);
}

bool FieldChecks::eventFilter(QObject* watched, QEvent* event) {
  auto* w = qobject_cast<QWidget*>(watched);
  if (!w) return false;

  if (isGuarded(w) && event->type() == QEvent::FocusOut && !running_) {
    auto reason = static_cast<QFocusEvent*>(event)->reason();
    // Another window in front (a message box, a popup) does not leave the field.
    if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason) return false;
    auto* next = qobject_cast<QAbstractButton*>(QApplication::focusWidget());
    if (next && cancels_.contains(next)) {
      failed_.clear();  // left by a cancel button: nothing is held back any more
      return false;
    }
    run(w);
    return false;
  }

  if (auto* b = qobject_cast<QAbstractButton*>(w);
      b && buttons_.contains(b) && !cancels_.contains(b)) {
    switch (event->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonDblClick: {
        bool pass;
        if (b->focusPolicy() & Qt::ClickFocus) {
          // The press moved the focus to the button, so the check of the control left has
          // just run on the way.
          pass = !failed_;
        } else {
          pass = passCurrent();
        }
        if (!pass) heldBack_ = b;
        return !pass;
      }
      case QEvent::MouseButtonRelease:
        if (heldBack_ == b) {
          heldBack_.clear();
          return true;
        }
        return false;
      case QEvent::KeyPress:
        return failed_ != nullptr;
      case QEvent::Shortcut:  // the caption's accelerator letter presses without moving focus
        return !passCurrent();
      default:
        break;
    }
  }
  return false;
}

}  // namespace qor::ui
