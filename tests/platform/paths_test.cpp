#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/paths.h"
#include "platform/settings.h"
#include "support/support.h"

using namespace qor::platform;
namespace fs = std::filesystem;

namespace {

// A drive root and a drive D: in temporary folders, and no settings file.
class Paths : public ::testing::Test {
 protected:
  void SetUp() override {
    setSettingsFileForTesting((dir / "none.ini").string());
    fs::create_directories(root());
    fs::create_directories(driveD());
    setenv("QORDENAN_ROOT", root().c_str(), 1);
    setenv("QORDENAN_DRIVE_D", ("  " + driveD().string() + " ").c_str(), 1);
    unsetenv("QORDENAN_DRIVE_C");
  }
  void TearDown() override {
    unsetenv("QORDENAN_ROOT");
    unsetenv("QORDENAN_DRIVE_D");
    setSettingsFileForTesting("");
  }
  fs::path root() const { return dir / "root"; }
  fs::path driveD() const { return dir / "d"; }
  qortest::TempDir dir;
};

}  // namespace

TEST_F(Paths, MapsRootPrefixesAndNewNamesKeepTheirCase) {
  struct Case {
    std::string programPath;
    fs::path expected;
  } cases[] = {
      {"\\QORDENAn\\TEMPORAL\\ARC\\HCONFIG", root() / "QORDENAn/TEMPORAL/ARC/HCONFIG"},
      {"  \\QORDENAn\\QOR01  ", root() / "QORDENAn/QOR01"},
      {"C:\\QORDENAn\\QOR01\\HM0107", root() / "QORDENAn/QOR01/HM0107"},  // no drive C setting
      {"c:\\QORDENAn", root() / "QORDENAn"},
      {"D:\\QORDENAn\\QOR01", driveD() / "QORDENAn/QOR01"},
      {"d:QORDENAn", driveD() / "QORDENAn"},
      {(dir.path() / "srv").string() + "\\QORDENAn\\QOR01", dir / "srv/QORDENAn/QOR01"},
      {"C:        \\QORDENAn\\QOR01", root() / "QORDENAn/QOR01"},  // a padded root prefix
      {"\\QORDENAn\\\\QOR01\\.\\HM0107", root() / "QORDENAn/QOR01/HM0107"},
      {"QORDENAn\\X", fs::path("QORDENAn/X")},
  };
  for (const auto& c : cases) EXPECT_EQ(resolve(c.programPath), c.expected) << c.programPath;
  EXPECT_EQ(resolve("\\QORDENAn\\QOR01\\HM0107", ".DBF"), root() / "QORDENAn/QOR01/HM0107.DBF");
}

TEST_F(Paths, FindsExistingNamesWhateverTheirCase) {
  fs::create_directories(root() / "qordenan/Qor01");
  qortest::writeFile(root() / "qordenan/Qor01/hm0107.dbf", "x");
  EXPECT_EQ(resolve("\\QORDENAn\\QOR01\\HM0107", ".DBF"), root() / "qordenan/Qor01/hm0107.dbf");
  EXPECT_TRUE(exists("\\QORDENAN\\qor01\\HM0107.dbf"));
  // A new file in an existing folder: the folder as found, the name as the program gave it.
  EXPECT_EQ(resolve("\\QORDENAn\\QOR01\\HM0207.DBF"), root() / "qordenan/Qor01/HM0207.DBF");
  EXPECT_FALSE(exists("\\QORDENAn\\QOR01\\HM0207", ".DBF"));
  // When the exact name exists too, it wins.
  qortest::writeFile(root() / "qordenan/Qor01/HM0107.DBF", "y");
  EXPECT_EQ(resolve("\\QORDENAn\\QOR01\\HM0107.DBF"), root() / "qordenan/Qor01/HM0107.DBF");
}

TEST_F(Paths, NonAsciiNamesAreUtf8OnDisk) {
  fs::create_directories(root() / "año");
  EXPECT_EQ(resolve("\\A\xd1O"), root() / "año");
}

TEST(DriveRoot, SettingFirstThenHome) {
  setSettingsFileForTesting("/nonexistent/qordenan.ini");
  setenv("QORDENAN_ROOT", "  /srv/qor ", 1);
  EXPECT_EQ(driveRoot(), fs::path("/srv/qor"));
  unsetenv("QORDENAN_ROOT");
  const char* home = std::getenv("HOME");
  ASSERT_NE(home, nullptr);
  EXPECT_EQ(driveRoot(), fs::path(home) / ".local/share/qordenan");
  setSettingsFileForTesting("");
}

TEST(SafeComponent, RefusesWhatWouldLeaveTheFolder) {
  for (const char* good : {"QOR01", "2026", "HM0107.DBF", "INFORME 1.TXT", "A\xd1O"})
    EXPECT_TRUE(isSafeComponent(good)) << good;
  using namespace std::literals;
  for (std::string_view bad : {""sv, "   "sv, "."sv, ".."sv, " .. "sv, "a/b"sv, "a\\b"sv, "C:"sv,
                               "a:b"sv, "a\tb"sv, "a\0b"sv, "a\x7f"sv, "a\x81"sv})
    EXPECT_FALSE(isSafeComponent(bad)) << bad;
}
