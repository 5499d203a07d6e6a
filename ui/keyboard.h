#pragma once
// The keys that work alike in every window of the program, the coming ones included, kept in
// one place: F1 opens the help from any window or dialog; Enter and Return press the focused
// button (as Space does); in a dialog's check boxes, radio buttons and lists Enter moves on
// like Tab, as it does in the fields. Installed once for the whole application by the first
// dialog or main window (calling it again does nothing).
#include <QObject>
#include <functional>

namespace qor::ui {

void installKeyboard();

// What F1 runs while `owner` lives (the main window sets the help file's opener).
void setHelp(QObject* owner, std::function<void()> help);

}  // namespace qor::ui
