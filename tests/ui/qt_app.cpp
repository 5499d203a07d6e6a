#include "qt_app.h"

#include <QTest>

namespace qortest {

bool showActive(QWidget& w) {
  qtApp();
  w.show();
  w.activateWindow();
  return QTest::qWaitForWindowActive(&w);
}

void typeText(QWidget* w, const QString& text) {
  for (QChar c : text) {
    if (c.unicode() < 0x80) {
      QTest::keyClick(w, char(c.unicode()));
    } else {
      QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
  }
}

}  // namespace qortest
