#pragma once
// Driving the windows offscreen: modal dialogs met on the way are handled by a script of steps,
// and controls are found by their numeric ids.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QTest>

#include "support/dialog_script.h"
#include "ui/fields.h"

namespace cattest {

using Script = qortest::DialogScript;

// Makes a window the active one, so the focus moves (and field checks run) as for a user.
inline bool activate(QWidget& w) {
  w.show();
  w.activateWindow();
  return QTest::qWaitForWindowActive(&w);
}

template <class T = QWidget>
T* control(QWidget& w, int id) {
  T* c = w.findChild<T*>(QString::number(id));
  EXPECT_NE(c, nullptr) << "control " << id;
  return c;
}

// A real click: a button passes the field checks as a user's press does.
inline void press(QWidget& w, int id) {
  QTest::mouseClick(control<QAbstractButton>(w, id), Qt::LeftButton);
}

inline qor::ui::Field* field(QWidget& w, int id) {
  return control<qor::ui::Field>(w, id);
}

// Types into a field key by key after giving it the focus.
inline void typeInto(QWidget& w, int id, const QString& text) {
  qor::ui::Field* f = field(w, id);
  f->setFocus();
  f->selectAll();
  QTest::keyClicks(f, text);
}

}  // namespace cattest
