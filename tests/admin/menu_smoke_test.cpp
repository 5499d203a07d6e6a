// Every entry of the menu tree and of the button bar that names a module, run as the menu runs
// it on a fresh company and closed from the keyboard: it must show a window or a message, close,
// leave every table of the data root free, and raise no run-time error. Entries whose module is
// not built yet are listed.
#include <gtest/gtest.h>

#include "menu_walk.h"

namespace {

using namespace menuwalk;

void walk(bool enterFirst) {
  admintest::app();
  const std::vector<Entry> entries = everyEntry();
  ASSERT_FALSE(entries.empty());
  std::set<std::string> unregistered;
  for (const Entry& entry : entries) {
    SCOPED_TRACE(entry.path + " (" + entry.action.module + ")");
    World world;
    ASSERT_NO_FATAL_FAILURE(build(world));
    qortest::Company& company = world.company;
    qor::ui::ScriptedMessages& messages = world.messages;
    qor::core::ModuleTable& modules = world.modules;
    if (!modules.find(entry.action.module)) {
      unregistered.insert(entry.action.module);
      continue;
    }
    RecordingHandler handler;
    qor::core::installErrorHandler(&handler);
    qor::core::ActionResult result;
    std::vector<std::string> seen, bySalir, stuck;
    {
      Closer closer(enterFirst);
      result = qor::core::runAction(
          company.session, entry.action, modules,
          [&messages](qor::core::Session& s) { qor::core::CIERRE(s.Pub, messages); });
      seen = closer.seen;
      stuck = closer.stuck;
      bySalir = closer.bySalir;
    }
    qor::core::installErrorHandler(nullptr);
    std::string said;
    for (const auto& c : messages.calls())
      said += " [" + c.title.toStdString() + ": " + c.text.toStdString() + "]";
    std::string windows;
    for (const auto& t : seen) windows += " \"" + t + "\"";
    std::cout << entry.path << " (" << entry.action.module << "): windows" << windows
              << "; messages" << said
              << (bySalir.empty() ? "" : "; closed by Salir: " + ::testing::PrintToString(bySalir))
              << "\n";
    EXPECT_TRUE(handler.errors.empty()) << ::testing::PrintToString(handler.errors);
    EXPECT_TRUE(stuck.empty()) << "not closed from the keyboard: "
                               << ::testing::PrintToString(stuck);
    EXPECT_TRUE(!seen.empty() || !messages.empty()) << "neither a window nor a message";
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(heldTables(), std::vector<std::string>{});
    (void)result;
  }
  for (const auto& m : unregistered) std::cout << "no module registered: " << m << "\n";
}

TEST(MenuSmokeTest, EveryEntryOpensClosesAndLeavesNothingOpen) {
  walk(false);
}

// Enter on the first window: the voucher type picked, the report asked for, the selection taken.
TEST(MenuSmokeTest, EveryEntryTakesEnterOnItsFirstWindowAndStillCloses) {
  walk(true);
}

}  // namespace
