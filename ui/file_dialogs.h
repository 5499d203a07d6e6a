#pragma once
// Choosing a file to open or to save. Like Messages, logic asks this interface, so tests
// answer from a script instead of a dialog.
#include <QString>
#include <QWidget>
#include <deque>
#include <vector>

namespace qor::ui {

class FileDialogs {
 public:
  virtual ~FileDialogs() = default;
  // `filter` as Qt takes it: "Copias (*.zip);;Todos (*)". An empty result is a cancel.
  virtual QString openFile(const QString& title, const QString& folder, const QString& filter) = 0;
  virtual QString saveFile(const QString& title, const QString& suggested,
                           const QString& filter) = 0;
};

class QtFileDialogs : public FileDialogs {
 public:
  explicit QtFileDialogs(QWidget* owner = nullptr) : owner_(owner) {}
  QString openFile(const QString& title, const QString& folder, const QString& filter) override;
  QString saveFile(const QString& title, const QString& suggested, const QString& filter) override;

 private:
  QWidget* owner_;
};

class ScriptedFileDialogs : public FileDialogs {
 public:
  struct Call {
    bool save;
    QString title, start, filter;
  };
  // The next answers in order; with none left the dialog is cancelled.
  void answer(const QString& path) { answers_.push_back(path); }
  const std::vector<Call>& calls() const { return calls_; }

  QString openFile(const QString& title, const QString& folder, const QString& filter) override;
  QString saveFile(const QString& title, const QString& suggested, const QString& filter) override;

 private:
  QString next(Call c);
  std::vector<Call> calls_;
  std::deque<QString> answers_;
};

}  // namespace qor::ui
