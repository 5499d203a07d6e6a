#pragma once
// Modal dialogs met by a window test: steps queued by the dialogs' titles run on them as they
// come to the front. Header only: the support library itself does not link Qt.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QTimer>
#include <deque>
#include <functional>

#include "support/qt_app.h"

namespace qortest {

// Each time a modal dialog comes to the front, the next step runs on it when the titles match.
// A dialog left waiting with no step is closed, and the test fails.
class DialogScript {
 public:
  using Step = std::function<void(QDialog&)>;
  // `idleTicks`: 5 ms ticks a dialog may stand in front with no step before it is closed.
  explicit DialogScript(int idleTicks = 400) : idleTicks_(idleTicks) {
    qortest::qtApp();
    QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
    timer_.start(5);
  }
  ~DialogScript() {
    timer_.stop();
    EXPECT_TRUE(steps_.empty()) << steps_.size() << " dialog steps never ran";
  }
  DialogScript& then(const QString& title, Step step) {
    steps_.push_back({title, std::move(step)});
    return *this;
  }
  // The steps that have not run yet, which are dropped.
  std::size_t takeLeft() {
    const std::size_t left = steps_.size();
    steps_.clear();
    return left;
  }

 private:
  void poll() {
    QWidget* w = QApplication::activeModalWidget();
    auto* d = qobject_cast<QDialog*>(w);
    if (w != last_) {
      last_ = w;
      idle_ = 0;
      if (d && !steps_.empty() && steps_.front().first == d->windowTitle()) {
        Step step = std::move(steps_.front().second);
        steps_.pop_front();
        QPointer<QDialog> guard(d);
        QTimer::singleShot(0, d, [guard, step] {
          if (guard) step(*guard);
        });
      }
      return;
    }
    if (d && ++idle_ > idleTicks_) {
      ADD_FAILURE() << "no step for the dialog \"" << d->windowTitle().toStdString() << "\"";
      d->QDialog::done(QDialog::Rejected);
    }
  }
  QTimer timer_;
  std::deque<std::pair<QString, Step>> steps_;
  QPointer<QWidget> last_;
  int idle_ = 0;
  int idleTicks_;
};

}  // namespace qortest
