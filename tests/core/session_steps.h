#pragma once
// What the login, permission, company-change and month-lock tests share (defined in
// login_test.cpp): the application, dialogs driven by control id, and sessions logged in over
// a data root laid out by the installer.
#include <QApplication>
#include <QDialog>
#include <QWidget>
#include <cstddef>
#include <functional>
#include <string>

#include "core/session.h"
#include "core_fixture.h"
#include "ui/messages.h"

namespace sessiontest {

QApplication& app();

// Queues a step for the next modal dialog titled `title` that comes to the front (opened, or
// shown again after one over it closed).
void onDialog(const QString& title, std::function<void(QDialog&)> step);
// The steps that never ran (they are dropped).
std::size_t dialogStepsLeft();

template <class T>
T* control(QWidget& dialog, int id);
void click(QWidget& dialog, int id);
void type(QWidget& dialog, int id, const std::string& text);
void pick(QWidget& dialog, int id, const QString& item);

std::string year();  // the current year, four digits
// A company made by company creation, asking for `password` when one is given; its first
// year is `year` (0: the current one).
void addCompany(qor::core::Session& s, const std::string& code, const std::string& password,
                int year = 0);
// The working company and period set as a completed login leaves them.
void workIn(qor::core::Session& s, const std::string& code, const std::string& month);
// A completed login of the administrator into `code` for `month`.
void loggedIn(qor::core::Session& s, const std::string& code, const std::string& month);
// A permission row: key (user code + entry code) and the six flags.
void addPermission(const qor::core::TPUBLICA& Pub, const std::string& key,
                   const std::string& flags);

// Another station: a child process that runs `body` and ends. The test and the child take
// turns through the calls below.
class OtherStation {
 public:
  explicit OtherStation(const std::function<void(OtherStation&)>& body);
  ~OtherStation();
  OtherStation(const OtherStation&) = delete;
  OtherStation& operator=(const OtherStation&) = delete;

  // In the test: let the child go on, then wait until it tells; wait until it tells; let it
  // run to its end and check that it ended well.
  void step();
  void told();
  void finish();
  // In the child.
  void waitForTest();
  void tellTest();

 private:
  int toChild_[2] = {-1, -1}, fromChild_[2] = {-1, -1};
  int pid_ = -1;
  bool finished_ = false;
};

// A data root with company "01", a main window and recorded boxes.
class WindowTest : public ::testing::Test {
 protected:
  void TearDown() override { EXPECT_EQ(dialogStepsLeft(), 0u); }
  QApplication& a = app();
  qortest::InstalledRoot root{true};
  qor::core::TPUBLICA& Pub = root.session.Pub;
  qor::ui::ScriptedMessages msgs;
  QWidget main;
};

}  // namespace sessiontest
