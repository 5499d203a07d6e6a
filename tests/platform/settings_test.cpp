#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/settings.h"
#include "support/support.h"

using namespace qor::platform;

TEST(Settings, EnvironmentFirstThenTheFile) {
  qortest::TempDir dir;
  qortest::writeFile(dir / "qordenan.ini",
                     "# comment\n"
                     "[ignored]\n"
                     "QORDENAN_ROOT = /from/file  \n"
                     "QORDENAN_DRIVE_X=/x\n"
                     "QORDENAN_DRIVE_X = /x/last\n"
                     "QORDENAN_DRIVE_Y =\n"
                     "broken line\n");
  setSettingsFileForTesting((dir / "qordenan.ini").string());
  unsetenv("QORDENAN_ROOT");
  EXPECT_EQ(setting("QORDENAN_ROOT"), "/from/file");
  setenv("QORDENAN_ROOT", "/from/env", 1);
  EXPECT_EQ(setting("QORDENAN_ROOT"), "/from/env");
  setenv("QORDENAN_ROOT", "", 1);  // empty counts as unset
  EXPECT_EQ(setting("QORDENAN_ROOT"), "/from/file");
  unsetenv("QORDENAN_ROOT");
  EXPECT_EQ(setting("QORDENAN_DRIVE_X"), "/x/last");
  EXPECT_EQ(setting("QORDENAN_DRIVE_Y"), std::nullopt);
  EXPECT_EQ(setting("QORDENAN_NOTHING"), std::nullopt);
  setSettingsFileForTesting((dir / "missing.ini").string());
  EXPECT_EQ(setting("QORDENAN_DRIVE_X"), std::nullopt);
  setSettingsFileForTesting("");
}

TEST(Settings, TheListNamesEverySettingWithMeaningAndDefault) {
  bool root = false;
  for (const auto& s : knownSettings()) {
    EXPECT_EQ(s.name.rfind("QORDENAN_", 0), 0u) << s.name;
    EXPECT_FALSE(s.meaning.empty()) << s.name;
    EXPECT_FALSE(s.defaultText.empty()) << s.name;
    root |= s.name == "QORDENAN_ROOT";
  }
  EXPECT_TRUE(root);
}
