#include "ui/keyboard.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>

#include "ui/dialog.h"

namespace qor::ui {

namespace {

class Keyboard : public QObject {
 public:
  QPointer<QObject> helpOwner;
  std::function<void()> help;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) return false;
    auto* e = static_cast<QKeyEvent*>(event);
    auto* w = static_cast<QWidget*>(watched);
    const Qt::KeyboardModifiers mods = e->modifiers() & ~Qt::KeypadModifier;
    if (e->key() == Qt::Key_F1 && mods == Qt::NoModifier) {
      if (!helpOwner || !help) return false;
      // One help window for a held key.
      if (!e->isAutoRepeat()) help();
      return true;
    }
    const bool enter = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
    if (!enter || mods != Qt::NoModifier) return false;
    if (isPlainButton(w)) {
      // Pressed as by Space, so the field checks that guard the button see the key.
      if (e->isAutoRepeat()) return true;
      QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
      QKeyEvent release(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
      QCoreApplication::sendEvent(w, &press);
      QCoreApplication::sendEvent(w, &release);
      return true;
    }
    if (movesOn(w)) {
      QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
      QCoreApplication::sendEvent(w, &tab);
      return true;
    }
    return false;
  }

 private:
  // Buttons that Qt itself presses on Enter (the default ones of Qt's boxes) keep Qt's way.
  static bool isPlainButton(QWidget* w) {
    if (auto* p = qobject_cast<QPushButton*>(w)) return !p->autoDefault() && !p->isDefault();
    return qobject_cast<QToolButton*>(w) != nullptr;
  }
  static bool movesOn(QWidget* w) {
    if (!qobject_cast<Dialog*>(w->window())) return false;
    if (auto* c = qobject_cast<QComboBox*>(w)) return !c->isEditable();
    return qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w) ||
           qobject_cast<QAbstractSpinBox*>(w);
  }
};

Keyboard*& instance() {
  static Keyboard* k = nullptr;
  return k;
}

}  // namespace

void installKeyboard() {
  if (instance() || !qApp) return;
  instance() = new Keyboard;
  instance()->setParent(qApp);
  qApp->installEventFilter(instance());
}

void setHelp(QObject* owner, std::function<void()> help) {
  installKeyboard();
  if (!instance()) return;
  instance()->helpOwner = owner;
  instance()->help = std::move(help);
}

}  // namespace qor::ui
