#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/process.h"
#include "support/support.h"

using namespace qor::platform;
namespace fs = std::filesystem;

TEST(Process, ArgumentsReachTheProgramAsTheyAre) {
  qortest::TempDir dir;
  const fs::path sh = "/bin/sh";
  // Blanks, quotation marks and shell characters arrive as one argument each.
  auto rc =
      runAndWait(sh, {"-c", "printf '%s|' \"$@\" > out; pwd >> out", "sh", "a \"b\"", "$HOME;x"},
                 {dir.path()});
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(qortest::readFile(dir / "out"), "a \"b\"|$HOME;x|" + dir.path().string() + "\n");
  EXPECT_EQ(runAndWait(sh, {"-c", "exit 3"}), 3);
  // Without a working folder the program runs in its own.
  ASSERT_EQ(runAndWait(sh, {"-c", "pwd > " + (dir / "where").string()}), 0);
  EXPECT_EQ(qortest::readFile(dir / "where"), fs::canonical("/bin").string() + "\n");
}

TEST(Process, RefusesRelativeAndMissingPrograms) {
  qortest::TempDir dir;
  std::string error;
  EXPECT_FALSE(runAndWait("sh", {"-c", "true"}, {}, &error));
  EXPECT_NE(error.find("absolute"), std::string::npos);
  EXPECT_FALSE(startDetached(dir / "nothing", {}, {}, &error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(runAndWait("/bin/sh", {}, {dir / "no-such-folder"}, &error));
  // A program in the current folder is not found by name.
  qortest::writeFile(dir / "tool", "#!/bin/sh\n");
  fs::permissions(dir / "tool", fs::perms::owner_all);
  auto old = fs::current_path();
  fs::current_path(dir.path());
  EXPECT_TRUE(findInPath("tool").empty());
  fs::current_path(old);
  EXPECT_EQ(findInPath("sh").filename(), "sh");
  EXPECT_TRUE(findInPath("sh").is_absolute());
}

TEST(Process, DetachedStartReturnsBeforeTheProgramEnds) {
  qortest::TempDir dir;
  auto flag = dir / "go";
  auto done = dir / "done";
  // The program waits for a file only we create after the start returned.
  ASSERT_TRUE(startDetached(
      "/bin/sh", {"-c", "while [ ! -e go ]; do sleep 0.05; done; echo x > done"}, {dir.path()}));
  EXPECT_FALSE(fs::exists(done));
  qortest::writeFile(flag, "");
  for (int i = 0; i < 200 && !fs::exists(done); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  EXPECT_TRUE(fs::exists(done));
}
