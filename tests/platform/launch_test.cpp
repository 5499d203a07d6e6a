#include "platform/launch.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/settings.h"
#include "support/support.h"

namespace fs = std::filesystem;
using namespace qor::platform;

namespace {

// A folder on PATH holding stand-in programs that write their arguments to a file.
class FakePrograms : public ::testing::Test {
 protected:
  qortest::TempDir dir;
  fs::path bin = dir / "bin";
  fs::path root = dir / "root";
  fs::path marker = dir / "ran.txt";
  std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";

  void SetUp() override {
    fs::create_directories(bin);
    fs::create_directories(root);
    setenv("QORDENAN_ROOT", root.c_str(), 1);
    unsetenv("QORDENAN_CALCULATOR");
    qortest::writeFile(dir / "none.ini", "");
    setSettingsFileForTesting((dir / "none.ini").string());
  }
  void TearDown() override {
    setenv("PATH", oldPath.c_str(), 1);
    unsetenv("QORDENAN_ROOT");
    unsetenv("QORDENAN_CALCULATOR");
    setSettingsFileForTesting("");
  }
  fs::path fake(const fs::path& folder, const std::string& name) {
    fs::path p = folder / name;
    qortest::writeFile(p, "#!/bin/sh\necho \"" + name + " $*\" > '" + marker.string() + "'\n");
    ::chmod(p.c_str(), 0755);
    return p;
  }
  // The program runs on its own; give it a moment to leave its mark.
  std::string waitForMarker() {
    for (int i = 0; i < 500 && !fs::exists(marker); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    for (int i = 0; i < 100; ++i) {
      std::string s = fs::exists(marker) ? qortest::readFile(marker) : "";
      if (!s.empty() && s.back() == '\n') return s;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return {};
  }
};

}  // namespace

TEST_F(FakePrograms, ProgramsAreFoundOnlyInAbsoluteFoldersOfThePath) {
  fs::path here = dir / "here";
  fs::create_directories(here);
  fake(here, "kcalc");
  fs::path cwd = fs::current_path();
  fs::current_path(here);
  setenv("PATH", (".:" + bin.string()).c_str(), 1);
  EXPECT_TRUE(findProgram("kcalc").empty());  // "." on PATH does not count
  fake(bin, "kcalc");
  EXPECT_EQ(findProgram("kcalc"), bin / "kcalc");
  EXPECT_TRUE(findProgram("../bin/kcalc").empty());
  fs::current_path(cwd);
}

TEST_F(FakePrograms, CalculatorFromTheSettingElseTheDesktopsCalculator) {
  setenv("PATH", bin.string().c_str(), 1);
  EXPECT_FALSE(startCalculator().started);
  EXPECT_NE(startCalculator().message.find("QORDENAN_CALCULATOR"), std::string::npos);

  fake(bin, "galculator");
  ASSERT_TRUE(startCalculator().started);
  EXPECT_EQ(waitForMarker(), "galculator \n");

  fs::remove(marker);
  fs::path mine = fake(dir.path(), "mycalc");
  setenv("QORDENAN_CALCULATOR", mine.c_str(), 1);
  ASSERT_TRUE(startCalculator().started);
  EXPECT_EQ(waitForMarker(), "mycalc \n");

  setenv("QORDENAN_CALCULATOR", "mycalc", 1);  // relative: refused, not looked up
  EXPECT_FALSE(startCalculator().started);
}

TEST_F(FakePrograms, HelpOpensTheFileOrSaysWhereItWasLookedFor) {
  setenv("PATH", bin.string().c_str(), 1);
  fake(bin, "xdg-open");
  LaunchResult missing = openHelp();
  EXPECT_FALSE(missing.started);
  EXPECT_NE(missing.message.find((root / "qor32/ayu/ayuda.chm").string()), std::string::npos)
      << missing.message;

  fs::create_directories(root / "qor32" / "ayu");
  qortest::writeFile(root / "qor32" / "ayu" / "ayuda.chm", "x");
  ASSERT_TRUE(openHelp().started);
  EXPECT_EQ(waitForMarker(), "xdg-open " + (root / "qor32/ayu/ayuda.chm").string() + "\n");
}
