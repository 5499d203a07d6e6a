#pragma once
// Message boxes and questions. Logic talks to this interface only: the program shows real
// boxes (QtMessages), tests record what would have been shown and answer from a script
// (ScriptedMessages). Texts and titles are passed exactly as the system words them; lines
// inside a text may be separated by "\r\n".
#include <QPointer>
#include <QString>
#include <QWidget>
#include <deque>
#include <functional>
#include <vector>

namespace qor::ui {

class Messages {
 public:
  virtual ~Messages() = default;
  virtual void info(const QString& text, const QString& title) = 0;
  virtual void alert(const QString& text, const QString& title) = 0;
  virtual void stop(const QString& text, const QString& title) = 0;
  // True for yes. `defaultYes` chooses the button that Enter presses.
  virtual bool yesNo(const QString& text, const QString& title, bool defaultYes) = 0;
};

// Real boxes, modal to `owner` (the main window, or the dialog in front).
class QtMessages : public Messages {
 public:
  explicit QtMessages(QWidget* owner = nullptr) : owner_(owner) {}
  void setOwner(QWidget* owner) { owner_ = owner; }

  void info(const QString& text, const QString& title) override;
  void alert(const QString& text, const QString& title) override;
  void stop(const QString& text, const QString& title) override;
  bool yesNo(const QString& text, const QString& title, bool defaultYes) override;

 private:
  QWidget* owner() const;
  QPointer<QWidget> owner_;
};

// The boxes the kit itself shows (a date that does not exist): real boxes unless a test or the
// program sets others. The object set must outlive its use; null goes back to real boxes.
Messages& kitMessages();
void setKitMessages(Messages* messages);

// Records every box and answers questions from a script, for tests.
class ScriptedMessages : public Messages {
 public:
  enum class Kind { Info, Alert, Stop, YesNo };
  struct Call {
    Kind kind;
    QString text;
    QString title;
    bool defaultYes = false;  // YesNo only
    bool answer = false;      // YesNo only: what was answered
    bool scripted = false;    // YesNo only: false when the script had run out
  };

  // Queues the answers of the next questions, in order. A question with no answer left is
  // answered with its default button and recorded as unscripted.
  void answer(bool yes) { answers_.push_back(yes); }
  void answer(std::initializer_list<bool> yes) { answers_.insert(answers_.end(), yes); }
  // Runs while a box is "shown" (after it is recorded), e.g. to check the state at that moment.
  void onShow(std::function<void(const Call&)> hook) { hook_ = std::move(hook); }

  const std::vector<Call>& calls() const { return calls_; }
  const Call& last() const { return calls_.back(); }
  bool empty() const { return calls_.empty(); }
  std::size_t pendingAnswers() const { return answers_.size(); }
  void clear() {
    calls_.clear();
    answers_.clear();
  }

  void info(const QString& text, const QString& title) override;
  void alert(const QString& text, const QString& title) override;
  void stop(const QString& text, const QString& title) override;
  bool yesNo(const QString& text, const QString& title, bool defaultYes) override;

 private:
  void record(Call c);
  std::vector<Call> calls_;
  std::deque<bool> answers_;
  std::function<void(const Call&)> hook_;
};

}  // namespace qor::ui
