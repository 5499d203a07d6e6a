#pragma once
// The boxes and file dialogs the converter's windows open, replaceable so that tests can
// answer them.
#include <QString>
#include <functional>
#include <optional>

class QWidget;

namespace qor::converter {

struct Prompts {
  // A question with the buttons Yes and No; true = Yes.
  std::function<bool(QWidget* parent, const QString& text)> confirm;
  // An error box with an OK button.
  std::function<void(QWidget* parent, const QString& text)> error;
  // The open dialog, starting at `current`; nullopt = cancelled.
  std::function<std::optional<QString>(QWidget* parent, const QString& current)> openFile;
  // The save dialog; nullopt = cancelled.
  std::function<std::optional<QString>(QWidget* parent)> saveFile;
};

// The real boxes and dialogs.
Prompts standardPrompts();

// Hints stay for five seconds, in every window of the program.
void setHintTime(QWidget* window);

}  // namespace qor::converter
