#include "ui/file_dialogs.h"

#include <QApplication>
#include <QFileDialog>

#include "ui/widgets.h"

namespace qor::ui {

namespace {
QWidget* front(QWidget* owner) {
  QWidget* w = QApplication::activeModalWidget();
  return w ? w : owner ? owner : defaultOwner();
}
}  // namespace

QString QtFileDialogs::openFile(const QString& title, const QString& folder,
                                const QString& filter) {
  return QFileDialog::getOpenFileName(front(owner_), title, folder, filter);
}

QString QtFileDialogs::saveFile(const QString& title, const QString& suggested,
                                const QString& filter) {
  return QFileDialog::getSaveFileName(front(owner_), title, suggested, filter);
}

QString ScriptedFileDialogs::next(Call c) {
  calls_.push_back(std::move(c));
  if (answers_.empty()) return {};
  QString a = answers_.front();
  answers_.pop_front();
  return a;
}

QString ScriptedFileDialogs::openFile(const QString& title, const QString& folder,
                                      const QString& filter) {
  return next({false, title, folder, filter});
}

QString ScriptedFileDialogs::saveFile(const QString& title, const QString& suggested,
                                      const QString& filter) {
  return next({true, title, suggested, filter});
}

}  // namespace qor::ui
