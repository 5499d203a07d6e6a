#include "ui/dialog.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

#include "ui/keyboard.h"

namespace qor::ui {

Dialog::Dialog(QWidget* owner, const QString& title)
    : QDialog(owner ? owner : defaultOwner()), checks_(new FieldChecks(this)) {
  setWindowTitle(titleText(title));
  setWindowIcon(programIcon());
  setModal(true);
  // Modal to the windows it stands on only: the one modeless window (the text preview, opened
  // from a report dialog) keeps taking clicks and keys.
  if (parentWidget()) setWindowModality(Qt::WindowModal);
  installKeyboard();
}

Field* Dialog::addField(int id, Field* f, Check check) {
  f->setParent(this);
  place(id, f);
  checks_->add(f, std::move(check));
  return f;
}

Field* Dialog::text(int id, int width, const QString& picture, Check check) {
  return addField(id, Field::forText(width, picture), std::move(check));
}

Field* Dialog::number(int id, const QString& picture, Check check) {
  return addField(id, Field::forNumber(picture), std::move(check));
}

Field* Dialog::date(int id, Check check) {
  return addField(id, Field::forDate(), std::move(check));
}

Field* Dialog::password(int id, int width, Check check) {
  return addField(id, Field::forPassword(width), std::move(check));
}

void Dialog::guard(QAbstractButton* b, bool cancel) {
  if (cancel) {
    checks_->setCancel(b);
  } else {
    checks_->guardButton(b);
  }
}

QPushButton* Dialog::button(int id, const QString& caption, Action action, bool cancel) {
  auto* b = place(id, new QPushButton(caption, this));
  b->setAutoDefault(false);
  if (action) connect(b, &QPushButton::clicked, this, [action] { action(); });
  guard(b, cancel);
  return b;
}

BitmapButton* Dialog::bitmapButton(int id, const QString& bitmapName, const QString& caption,
                                   const QString& tooltip, Action action, bool cancel, QSize size) {
  auto* b = place(id, new BitmapButton(bitmapName, caption, tooltip, this, size));
  if (action) connect(b, &QToolButton::clicked, this, [action] { action(); });
  guard(b, cancel);
  return b;
}

QLabel* Dialog::label(int id, const QString& text, QColor textColour, QColor background) {
  return place(id, colourLabel(text, textColour, background, this));
}

QCheckBox* Dialog::checkBox(int id, const QString& text, bool checked) {
  auto* c = place(id, new QCheckBox(text, this));
  c->setChecked(checked);
  return c;
}

QComboBox* Dialog::combo(int id, const QStringList& items, const QString& current) {
  auto* c = place(id, new QComboBox(this));
  c->addItems(items);
  if (!current.isEmpty()) c->setCurrentText(current);
  return c;
}

QGroupBox* Dialog::group(int id, const QString& title) {
  return place(id, new QGroupBox(title, this));
}

RadioGroup* Dialog::radios(std::vector<std::pair<int, QString>> options, int selected,
                           Qt::Orientation orientation) {
  auto* g = new RadioGroup(this, orientation);
  for (auto& [id, text] : options) g->add(id, text);
  g->setSelected(selected);
  return g;
}

Meter* Dialog::meter(int id) {
  return place(id, new Meter(this));
}

DatePicker* Dialog::datePicker(int id, xbase::Date value) {
  auto* d = place(id, new DatePicker(this));
  d->setValue(value);
  return d;
}

Browse* Dialog::browse(int id, xbase::Table& table, std::vector<Column> columns) {
  return place(id, new Browse(table, std::move(columns), this));
}

void Dialog::onKey(const QKeySequence& key, Action action) {
  auto* s = new QShortcut(key, this);
  s->setContext(Qt::WidgetWithChildrenShortcut);
  connect(s, &QShortcut::activated, this, [action] { action(); });
}

QVBoxLayout* Dialog::body() {
  if (!body_) body_ = new QVBoxLayout(this);
  return body_;
}

QFormLayout* Dialog::form() {
  if (!form_) {
    form_ = new QFormLayout;
    body()->addLayout(form_);
  }
  return form_;
}

QHBoxLayout* Dialog::buttonRow() {
  if (!buttons_) {
    buttons_ = new QHBoxLayout;
    body()->addLayout(buttons_);
  }
  return buttons_;
}

int Dialog::exec() {
  checks_->guardAll();
  return QDialog::exec();
}

void Dialog::open() {
  checks_->guardAll();
  QDialog::open();
}

}  // namespace qor::ui
