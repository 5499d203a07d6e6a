#pragma once
// The small controls of the system's dialogs, over Qt Widgets.
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QProgressBar>
#include <QToolButton>
#include <QWidget>
#include <initializer_list>
#include <utility>

#include "xbase/date.h"

class QButtonGroup;
class QBoxLayout;

namespace qor::ui {

// Gives a control its numeric id as objectName, so tests find it with findChild("701").
template <class W>
W* withId(W* w, int id) {
  w->setObjectName(QString::number(id));
  return w;
}

// The window a new dialog or box belongs to when its caller names none: the modal dialog in
// front, else the program's main window, else none.
QWidget* defaultOwner();

// A window title as shown: the lines of a text of several lines on one line, runs of blanks
// (the padding of stored names) as one, none at the ends.
QString titleText(const QString& title);

// The program's pictures by resource name ("zkico", "101Captura", "acept"): the picture of
// our resources when there is one, else a plain drawn stand-in of the given size, so a
// missing picture never stops a window.
QPixmap bitmap(const QString& name, QSize size = QSize(32, 32));
bool haveBitmap(const QString& name);
// A picture of the resource library (the backgrounds "logo1024", "logo800"); a null
// pixmap when the library does not have it.
QPixmap libraryPicture(const QString& name);
// The program icon (resource "zkico"); every dialog shows it.
QIcon programIcon();

// A picture button with a caption under the picture and a tooltip (lines separated by
// "\n"); 75 by 75 on the main window's bar.
class BitmapButton : public QToolButton {
  Q_OBJECT
 public:
  BitmapButton(const QString& bitmapName, const QString& caption, const QString& tooltip,
               QWidget* parent = nullptr, QSize size = QSize(75, 75));
};

// A label with the system's colours (an invalid colour keeps the default).
QLabel* colourLabel(const QString& text, QColor text_colour = {}, QColor background = {},
                    QWidget* parent = nullptr);

// Radio buttons that act as one choice, numbered 1.. in the order added (the system keeps
// the choice as a number).
class RadioGroup : public QWidget {
  Q_OBJECT
 public:
  explicit RadioGroup(QWidget* parent = nullptr, Qt::Orientation orientation = Qt::Vertical);
  // Adds an option; its button gets `id` as objectName.
  QAbstractButton* add(int id, const QString& text);
  int selected() const;  // 1-based; 0 when none
  void setSelected(int option);

 signals:
  void changed(int option);

 protected:
  // The arrow keys choose the next or previous option, as Tab brings the focus to the chosen.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QButtonGroup* group_;
  QBoxLayout* layout_;
};

// A progress meter: set the total, then the amount done.
class Meter : public QProgressBar {
  Q_OBJECT
 public:
  explicit Meter(QWidget* parent = nullptr);
  void setTotal(qint64 total);
  void set(qint64 done);

 private:
  qint64 total_ = 100;
};

// A date chooser with a calendar pop-up, shown dd/mm/yyyy.
class DatePicker : public QDateEdit {
  Q_OBJECT
 public:
  explicit DatePicker(QWidget* parent = nullptr);
  xbase::Date value() const;
  void setValue(xbase::Date d);  // the blank date shows today
};

}  // namespace qor::ui
