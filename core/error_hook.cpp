#include "core/error_hook.h"

#include <QAbstractButton>
#include <QDialog>
#include <QThread>
#include <cstdlib>

namespace qor::core {

namespace {

ErrorHandler* gHandler = nullptr;

bool eventLoopRunning() {
  return QCoreApplication::instance() && QThread::currentThread()->loopLevel() > 0;
}

// Follows the handler's choice for an error caught by a boundary; true means "run again".
bool follow(ErrorChoice choice) {
  switch (choice) {
    case ErrorChoice::Retry:
      return true;
    case ErrorChoice::Skip:
      return false;
    case ErrorChoice::Default:
      closeModalDialogs();
      return false;
    case ErrorChoice::Quit:
      closeModalDialogs();
      endProgram(1);
      return false;
  }
  return false;
}

// The boundary itself; a template so that every event does not pay for a std::function.
template <class F>
bool guarded(F&& action) {
  for (;;) {
    try {
      action();
      return true;
    } catch (...) {
      ErrorHandler* handler = gHandler;
      if (!handler) throw;
      if (!follow(handler->handle(std::current_exception(), eventLoopRunning()))) return false;
    }
  }
}

}  // namespace

void installErrorHandler(ErrorHandler* handler) {
  gHandler = handler;
}

ErrorHandler* installedErrorHandler() {
  return gHandler;
}

bool runGuarded(const std::function<void()>& action) {
  return guarded(action);
}

void closeModalDialogs() {
  // Each close takes the dialog off the modal stack at once; the bound guards against a
  // widget that will not hide.
  for (int guard = 0; guard < 64; ++guard) {
    QWidget* w = QApplication::activeModalWidget();
    if (!w) return;
    if (auto* d = qobject_cast<QDialog*>(w)) {
      d->QDialog::done(QDialog::Rejected);
    } else {
      w->hide();
    }
  }
}

void endProgram(int status) {
  if (eventLoopRunning()) {
    QCoreApplication::exit(status);
  } else {
    std::exit(status);
  }
}

bool Application::notify(QObject* receiver, QEvent* event) {
  bool result = false;
  bool again = false;
  guarded([&] {
    // A button's click comes from the release that ends its press; sent again, that release
    // would find the button no longer pressed, so a retry clicks it instead.
    auto* button = again ? qobject_cast<QAbstractButton*>(receiver) : nullptr;
    again = true;
    if (button &&
        (event->type() == QEvent::MouseButtonRelease || event->type() == QEvent::KeyRelease)) {
      button->click();
      result = true;
    } else {
      result = QApplication::notify(receiver, event);
    }
  });
  return result;
}

}  // namespace qor::core
