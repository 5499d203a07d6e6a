#include <gtest/gtest.h>

#include "converter/shell_integration.h"
#include "support/support.h"

using namespace qor::converter;
namespace fs = std::filesystem;

namespace {

const char* kShell = "HKEY_CLASSES_ROOT\\Paint.Picture\\shell";

std::string key(const char* sub) {
  return std::string(kShell) + "\\" + sub;
}

std::vector<std::string> desktopFiles(const fs::path& dir) {
  std::vector<std::string> names;
  if (!fs::exists(dir)) return names;
  for (const auto& f : fs::directory_iterator(dir)) names.push_back(f.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

struct Fixture {
  qortest::TempDir dir;
  qor::platform::RegistryStore store{dir / "data" / "registry.reg"};
  ShellChoice choice;
  Fixture() {
    choice.program = QString::fromUtf8("/opt/Bild ä/pixvert");
    choice.percentage = "60";
    choice.regFileName = dir / "opt" / "pixvert.reg";
    choice.applications = dir / "applications";
    fs::create_directories(dir / "opt");
  }
  ShellOutcome apply(Ticks t) {
    choice.ticked = t;
    return applyShellChoice(store, choice);
  }
};

}  // namespace

TEST(RegFile, BytesAreExact) {
  EXPECT_EQ(buildRegFile("C:\\Tools\\PIXVERT.EXE", {false, true, false}, "60"),
            "Windows Registry Editor Version 5.00\r\n"
            "\r\n"
            "[HKEY_CLASSES_ROOT\\Paint.Picture\\shell\\conv&comp]\r\n"
            "@=\"JPG-Konvertierung (80%)\"\r\n"
            "\r\n"
            "[HKEY_CLASSES_ROOT\\Paint.Picture\\shell\\conv&comp\\command]\r\n"
            "@=\"\\\"C:\\\\Tools\\\\PIXVERT.EXE\\\" \\\"%1\\\" \\\"80\\\"\"\r\n"
            "\r\n");
  EXPECT_EQ(buildRegFile("/usr/bin/pixvert", {true, false, true}, "95"),
            "Windows Registry Editor Version 5.00\r\n"
            "\r\n"
            "[HKEY_CLASSES_ROOT\\Paint.Picture\\shell\\conv]\r\n"
            "@=\"JPG-Konvertierung (100%)\"\r\n"
            "\r\n"
            "[HKEY_CLASSES_ROOT\\Paint.Picture\\shell\\conv\\command]\r\n"
            "@=\"\\\"/usr/bin/pixvert\\\" \\\"%1\\\"\"\r\n"
            "\r\n"
            "[HKEY_CLASSES_ROOT\\Paint.Picture\\shell\\conv&compx]\r\n"
            "@=\"JPG-Konvertierung (95%)\"\r\n"
            "\r\n"
            "[HKEY_CLASSES_ROOT\\Paint.Picture\\shell\\conv&compx\\command]\r\n"
            "@=\"\\\"/usr/bin/pixvert\\\" \\\"%1\\\" \\\"95\\\"\"\r\n"
            "\r\n");
}

TEST(RegFile, PercentageMustBeOneToHundred) {
  for (const char* ok : {"1", "60", "100", "095"}) EXPECT_TRUE(validPercentage(ok)) << ok;
  for (const char* bad : {"", "0", "000", "101", "999", "5a", " 5", "-5", "1000"})
    EXPECT_FALSE(validPercentage(bad)) << bad;
}

TEST(ShellIntegration, TickedEntriesBecomeKeysAndDesktopEntriesClearedOnesGo) {
  Fixture f;
  fs::create_directories(f.choice.applications);
  qortest::writeFile(f.choice.applications / "other.desktop", "[Desktop Entry]\n");

  ASSERT_EQ(f.apply({true, true, true}).kind, ShellOutcome::Done);
  auto tree = f.store.read();
  ASSERT_TRUE(tree);
  EXPECT_EQ(tree->subKeys(kShell), (std::vector<std::string>{"conv", "conv&comp", "conv&compx"}));
  EXPECT_EQ(tree->value(key("conv&compx\\command")),
            "\"/opt/Bild \xE4/pixvert\" \"%1\" \"60\"");  // stored as ANSI
  EXPECT_EQ(desktopFiles(f.choice.applications),
            (std::vector<std::string>{"other.desktop", "pixvert-shell-conv.desktop",
                                      "pixvert-shell-conv_26comp.desktop",
                                      "pixvert-shell-conv_26compx.desktop"}));
  EXPECT_EQ(qortest::readFile(f.choice.applications / "pixvert-shell-conv_26comp.desktop"),
            "[Desktop Entry]\n"
            "Type=Application\n"
            "Name=JPG-Konvertierung (80%)\n"
            "Exec=\"/opt/Bild ä/pixvert\" %f 80\n"
            "MimeType=image/bmp;image/x-bmp;image/x-ms-bmp;\n"
            "NoDisplay=true\n");
  EXPECT_NE(qortest::readFile(f.choice.applications / "pixvert-shell-conv.desktop")
                .find("Exec=\"/opt/Bild ä/pixvert\" %f\n"),
            std::string::npos);
  EXPECT_FALSE(fs::exists(f.choice.regFileName));

  // Only 80 % stays; the file kept beside the program holds just that entry.
  f.choice.keepRegFile = true;
  ASSERT_EQ(f.apply({false, true, false}).kind, ShellOutcome::Done);
  EXPECT_EQ(f.store.read()->subKeys(kShell), (std::vector<std::string>{"conv&comp"}));
  EXPECT_EQ(desktopFiles(f.choice.applications),
            (std::vector<std::string>{"other.desktop", "pixvert-shell-conv_26comp.desktop"}));
  EXPECT_EQ(qortest::readFile(f.choice.regFileName),
            buildRegFile("/opt/Bild \xE4/pixvert", {false, true, false}, "60"));

  // All cleared: no file is written, nothing is imported, every entry goes.
  fs::remove(f.choice.regFileName);
  ASSERT_EQ(f.apply({false, false, false}).kind, ShellOutcome::Done);
  EXPECT_TRUE(f.store.read()->subKeys(kShell).empty());
  EXPECT_EQ(desktopFiles(f.choice.applications), (std::vector<std::string>{"other.desktop"}));
  EXPECT_FALSE(fs::exists(f.choice.regFileName));
}

TEST(ShellIntegration, FailuresAreReportedAndChangeNothing) {
  Fixture f;
  ASSERT_EQ(f.apply({true, false, false}).kind, ShellOutcome::Done);
  const std::string before = qortest::readFile(f.store.file());

  // The kept file cannot be written: nothing is imported.
  f.choice.keepRegFile = true;
  f.choice.regFileName = f.dir / "no-such-folder" / "pixvert.reg";
  auto out = f.apply({true, true, true});
  EXPECT_EQ(out.kind, ShellOutcome::RegFileNotWritten);
  EXPECT_FALSE(out.message.isEmpty());
  EXPECT_EQ(qortest::readFile(f.store.file()), before);

  // A program path that ANSI cannot hold would be written wrongly: refused.
  f.choice.keepRegFile = false;
  f.choice.program = QString::fromUtf8("/opt/漢字/pixvert");
  EXPECT_EQ(f.apply({true, false, false}).kind, ShellOutcome::Failed);
  EXPECT_EQ(qortest::readFile(f.store.file()), before);

  // Whatever was pasted into the percentage does not matter while its box is cleared.
  f.choice.program = "/opt/pixvert";
  f.choice.percentage = QString::fromUtf8("漢");
  EXPECT_EQ(f.apply({false, true, false}).kind, ShellOutcome::Done);
  EXPECT_TRUE(f.store.read()->hasKey(key("conv&comp")));

  // A store that cannot be read is reported instead of being overwritten.
  qortest::writeFile(f.store.file(), "not a registry");
  out = f.apply({true, true, true});
  EXPECT_EQ(out.kind, ShellOutcome::Failed);
  EXPECT_EQ(qortest::readFile(f.store.file()), "not a registry");
}

// A key whose command does not name a program by absolute path gets no desktop entry.
TEST(ShellIntegration, DesktopEntriesOnlyForAbsolutePrograms) {
  qortest::TempDir dir;
  qor::platform::RegistryTree tree;
  tree.setValue(key("a\\command"), "", "pixvert \"%1\"");
  tree.setValue(key("b\\command"), "", "\"/usr/bin/pix vert\" \"%1\" \"50%\" \"$x\"");
  ASSERT_FALSE(syncDesktopEntries(tree, dir.path()));
  EXPECT_EQ(desktopFiles(dir.path()), (std::vector<std::string>{"pixvert-shell-b.desktop"}));
  EXPECT_NE(qortest::readFile(dir / "pixvert-shell-b.desktop")
                .find("Exec=\"/usr/bin/pix vert\" %f 50%% \"\\\\$x\"\n"),
            std::string::npos);
}
