#pragma once
// Field checks ("valid" clauses): a check runs when its control is left. When it fails the
// focus goes back to the control, and the dialog's buttons do nothing until the check passes
// (a button press first runs the check of the control that holds the focus). A Field whose
// typed text cannot be taken (Field::inputOk) fails without a check of its own. Buttons
// marked as cancel buttons (and Escape, and closing the dialog) bypass the checks.
// The check itself shows its message, through ui::Messages; typed text that cannot be taken
// gets the kit's own message saying why (setMessages, else kitMessages()).
#include <QObject>
#include <QPointer>
#include <QSet>
#include <functional>
#include <map>

class QAbstractButton;
class QWidget;

namespace qor::ui {
class Messages;
}

namespace qor::ui {

class FieldChecks : public QObject {
  Q_OBJECT
 public:
  using Check = std::function<bool()>;

  explicit FieldChecks(QWidget* dialog);

  // Guards `control`. A later add() for the same control replaces its check.
  void add(QWidget* control, Check check);
  // Guards every Field and button inside the dialog (called again for controls added later).
  void guardAll();
  void guardButton(QAbstractButton* button);
  void setCancel(QAbstractButton* button);
  void setMessages(Messages* messages) { messages_ = messages; }

  // Runs the check of the control holding the focus, as if it were being left; false (and
  // the focus put back) when it fails.
  bool passCurrent();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool run(QWidget* control);
  bool isGuarded(QWidget* w) const;
  QWidget* guardedFocus() const;

  QWidget* dialog_;
  std::map<QWidget*, Check> checks_;
  QSet<QWidget*> controls_;
  QSet<QAbstractButton*> buttons_;
  QSet<QAbstractButton*> cancels_;
  QPointer<QWidget> failed_;            // control whose check failed and has not passed since
  QPointer<QAbstractButton> heldBack_;  // its press was eaten, so is its release
  bool running_ = false;
  Messages* messages_ = nullptr;
};

}  // namespace qor::ui
