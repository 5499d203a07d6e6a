#pragma once
// What a screenshot would show cut: captions wider than their control, entry fields narrower
// than what they hold, browse columns narrower than their header, controls outside their
// window. Header only: the support library itself does not link Qt.
#include <QAbstractButton>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QString>
#include <QStringList>
#include <QTableView>
#include <QWidget>

namespace qortest {

inline QStringList cutControls(QWidget& window) {
  QStringList cut;
  const QRect area = window.rect();
  auto name = [](QWidget* w) {
    return QString("%1 \"%2\"").arg(w->objectName(), w->metaObject()->className());
  };
  for (QWidget* w : window.findChildren<QWidget*>()) {
    if (!w->isVisible() || w->window() != &window) continue;
    const QRect r(w->mapTo(&window, QPoint(0, 0)), w->size());
    if (!area.contains(r)) cut << name(w) + " outside the window";
    if (auto* b = qobject_cast<QAbstractButton*>(w); b && !b->text().isEmpty()) {
      QString text = b->text();
      text.remove('&');
      if (b->width() < b->fontMetrics().horizontalAdvance(text) + 4)
        cut << name(w) + " caption " + text;
    }
    if (auto* l = qobject_cast<QLabel*>(w);
        l && !l->wordWrap() && !l->text().contains('\n') && l->pixmap().isNull()) {
      if (l->width() < l->fontMetrics().horizontalAdvance(l->text()))
        cut << name(w) + " label " + l->text();
    }
    if (auto* e = qobject_cast<QLineEdit*>(w); e && e->width() < e->minimumSizeHint().width())
      cut << name(w) + " narrower than its content";
    if (auto* t = qobject_cast<QTableView*>(w)) {
      QHeaderView* h = t->horizontalHeader();
      for (int i = 0; i < h->count(); ++i)
        if (h->sectionSize(i) < h->sectionSizeHint(i))
          cut << name(w) + " column " + QString::number(i);
    }
  }
  return cut;
}

}  // namespace qortest
