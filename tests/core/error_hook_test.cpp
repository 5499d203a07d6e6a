#include "core/error_hook.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "core/menu_tree.h"
#include "core/session.h"

using namespace qor::core;

namespace {

class Choices : public ErrorHandler {
 public:
  explicit Choices(std::vector<ErrorChoice> c) : choices_(std::move(c)) {}
  ErrorChoice handle(std::exception_ptr, bool) override {
    ++seen;
    return choices_.at(seen - 1);
  }
  int seen = 0;

 private:
  std::vector<ErrorChoice> choices_;
};

TEST(ErrorBoundary, ARetriedActionRunsAgainAndADefaultedOneIsAbandoned) {
  Session session;
  ModuleTable modules;
  int runs = 0;
  modules.add("M", [&](Session&) {
    if (++runs < 3) throw std::runtime_error("falla");
  });
  const MenuAction action{"215", LockCheck::None, "M"};

  // Without a handler the error goes on to the caller.
  EXPECT_THROW(runAction(session, action, modules, {}), std::runtime_error);

  Choices retryThenDefault({ErrorChoice::Retry, ErrorChoice::Default});
  installErrorHandler(&retryThenDefault);
  runs = 0;
  ActionResult r = runAction(session, action, modules, {});
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(retryThenDefault.seen, 2);
  EXPECT_FALSE(r.moduleRan);

  Choices retry({ErrorChoice::Retry, ErrorChoice::Retry});
  installErrorHandler(&retry);
  runs = 0;
  r = runAction(session, action, modules, {});
  EXPECT_EQ(runs, 3);
  EXPECT_TRUE(r.moduleRan);
  installErrorHandler(nullptr);
}

}  // namespace
