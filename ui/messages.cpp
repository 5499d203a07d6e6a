#include "ui/messages.h"

#include "ui/widgets.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace qor::ui {

namespace {

QString displayText(const QString& text) {
  QString t = text;
  t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  return t;
}

// Texts carry the users' data ("<-------" + code + "=" + name): never read as HTML.
void plain(QMessageBox& box) {
  box.setTextFormat(Qt::PlainText);
}

void showBox(QWidget* owner, QMessageBox::Icon icon, const QString& text, const QString& title) {
  QMessageBox box(icon, titleText(title), displayText(text), QMessageBox::Ok, owner);
  plain(box);
  box.exec();
}

}  // namespace

QWidget* QtMessages::owner() const {
  if (QWidget* w = QApplication::activeModalWidget()) return w;
  return owner_ ? owner_.data() : defaultOwner();
}

void QtMessages::info(const QString& text, const QString& title) {
  showBox(owner(), QMessageBox::Information, text, title);
}

void QtMessages::alert(const QString& text, const QString& title) {
  showBox(owner(), QMessageBox::Warning, text, title);
}

void QtMessages::stop(const QString& text, const QString& title) {
  showBox(owner(), QMessageBox::Critical, text, title);
}

bool QtMessages::yesNo(const QString& text, const QString& title, bool defaultYes) {
  QMessageBox box(QMessageBox::Question, titleText(title), displayText(text), QMessageBox::NoButton,
                  owner());
  plain(box);
  QPushButton* yes = box.addButton(QStringLiteral("&Sí"), QMessageBox::YesRole);
  QPushButton* no = box.addButton(QStringLiteral("&No"), QMessageBox::NoRole);
  box.setDefaultButton(defaultYes ? yes : no);
  box.setEscapeButton(no);
  box.exec();
  return box.clickedButton() == yes;
}

namespace {
Messages* kitSet = nullptr;
}

Messages& kitMessages() {
  static QtMessages real;
  return kitSet ? *kitSet : real;
}

void setKitMessages(Messages* messages) {
  kitSet = messages;
}

void ScriptedMessages::record(Call c) {
  calls_.push_back(std::move(c));
  if (hook_) hook_(calls_.back());
}

void ScriptedMessages::info(const QString& text, const QString& title) {
  record({Kind::Info, text, title});
}

void ScriptedMessages::alert(const QString& text, const QString& title) {
  record({Kind::Alert, text, title});
}

void ScriptedMessages::stop(const QString& text, const QString& title) {
  record({Kind::Stop, text, title});
}

bool ScriptedMessages::yesNo(const QString& text, const QString& title, bool defaultYes) {
  Call c{Kind::YesNo, text, title, defaultYes, defaultYes, false};
  if (!answers_.empty()) {
    c.answer = answers_.front();
    c.scripted = true;
    answers_.pop_front();
  }
  record(c);
  return c.answer;
}

}  // namespace qor::ui
