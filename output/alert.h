#pragma once
// How the output back-ends show an alert. The session wires it to the message boxes; a
// back-end that is given none writes the text to the warning log, so nothing is lost silently.
#include <QString>
#include <functional>

namespace qor::output {

using Alert = std::function<void(const QString& text)>;

// Calls `alert`, or logs the text when there is none.
void showAlert(const Alert& alert, const QString& text);

}  // namespace qor::output
