#pragma once
// Dialogs built in code. Every control gets its numeric id as objectName ("701") and the
// dialog as parent; place them with form()/buttonRow()/body() or by hand. The dialog is
// modal over its owner and the owner's owners (the main window owns every module window), not
// over a window of its own such as the text preview, and shows the program icon. Field checks
// (FieldChecks) guard every Field and button it holds.
#include <QDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QPushButton>
#include <QVBoxLayout>
#include <functional>
#include <utility>
#include <vector>

#include "ui/browse.h"
#include "ui/field_checks.h"
#include "ui/fields.h"
#include "ui/widgets.h"

namespace xbase {
class Table;
}

namespace qor::ui {

class Dialog : public QDialog {
  Q_OBJECT
 public:
  using Check = FieldChecks::Check;
  using Action = std::function<void()>;

  // A null owner: the dialog in front, else the main window (defaultOwner()).
  Dialog(QWidget* owner, const QString& title);

  FieldChecks& checks() { return *checks_; }

  Field* text(int id, int width, const QString& picture = {}, Check check = {});
  Field* number(int id, const QString& picture, Check check = {});
  Field* date(int id, Check check = {});
  Field* password(int id, int width = 6, Check check = {});

  // A cancel button runs without the field checks (a "Salir" that must always work).
  QPushButton* button(int id, const QString& caption, Action action, bool cancel = false);
  BitmapButton* bitmapButton(int id, const QString& bitmapName, const QString& caption,
                             const QString& tooltip, Action action, bool cancel = false,
                             QSize size = QSize(75, 75));
  QLabel* label(int id, const QString& text, QColor textColour = {}, QColor background = {});
  QCheckBox* checkBox(int id, const QString& text, bool checked = false);
  QComboBox* combo(int id, const QStringList& items, const QString& current = {});
  QGroupBox* group(int id, const QString& title);
  RadioGroup* radios(std::vector<std::pair<int, QString>> options, int selected = 1,
                     Qt::Orientation orientation = Qt::Vertical);
  Meter* meter(int id);
  DatePicker* datePicker(int id, xbase::Date value = {});
  Browse* browse(int id, xbase::Table& table, std::vector<Column> columns);

  // A key for the whole dialog (F9 and the like).
  void onKey(const QKeySequence& key, Action action);

  QVBoxLayout* body();
  QFormLayout* form();       // created on first use, inside body()
  QHBoxLayout* buttonRow();  // created on first use, inside body()

  // Guards what was added since the last call, then runs modally.
  int exec() override;
  void open() override;

 private:
  template <class W>
  W* place(int id, W* w) {
    withId(w, id);
    return w;
  }
  Field* addField(int id, Field* f, Check check);
  void guard(QAbstractButton* b, bool cancel);

  FieldChecks* checks_;
  QVBoxLayout* body_ = nullptr;
  QFormLayout* form_ = nullptr;
  QHBoxLayout* buttons_ = nullptr;
};

}  // namespace qor::ui
