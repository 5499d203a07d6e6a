#pragma once
// The one boundary where every action of the program runs: the menu's action runner, the
// module entries, the login and Qt's event dispatch. A run-time error (any C++ exception) that
// escapes an action ends here and goes to the installed handler (the administration's error
// handler in the program), which logs and shows it and says how to go on. Without a handler
// installed the error goes on to the caller, as it did before the boundary existed.
#include <QApplication>
#include <exception>
#include <functional>

namespace qor::core {

enum class ErrorChoice {
  Retry,    // run the failed action again
  Default,  // abandon the action: its dialogs close, its tables with them
  Skip,     // leave out only the failed step: the windows stay as they are
  Quit,     // end the program with a failure status
};

class ErrorHandler {
 public:
  virtual ~ErrorHandler() = default;
  // Called with the error that escaped an action. `eventLoopRunning` is false before the
  // main window's event loop has started (a retry is then not offered to the caller).
  virtual ErrorChoice handle(std::exception_ptr error, bool eventLoopRunning) = 0;
};

// The handler in force; null uninstalls it.
void installErrorHandler(ErrorHandler* handler);
ErrorHandler* installedErrorHandler();

// Runs `action` at the boundary: on an error the handler's choice is followed. True when the
// action ran to its end, false when it was abandoned (Default or Quit).
bool runGuarded(const std::function<void()>& action);

// Closes every modal dialog in front of the main window, innermost first, without asking
// them (a dialog that refuses Escape is closed all the same): the modules waiting on them
// return and their tables close.
void closeModalDialogs();

// Ends the program with `status`: every event loop is left; when none runs, the process ends.
void endProgram(int status);

// The application object of the program: events that throw go to the handler.
class Application : public QApplication {
 public:
  Application(int& argc, char** argv) : QApplication(argc, argv) {}
  bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace qor::core
