#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/registry.h"
#include "support/support.h"

using qor::platform::RegistryStore;
using qor::platform::RegistryTree;

namespace {
const std::string kHead = "Windows Registry Editor Version 5.00\r\n\r\n";
}

TEST(RegistryTree, ImportsKeysValuesAndDeletions) {
  RegistryTree t;
  ASSERT_FALSE(t.applyRegFile(kHead + "[HKEY_CLASSES_ROOT\\Paint.Picture\\shell\\conv\\command]\r\n"
                                      "@=\"\\\"/opt/p v\\\\pixvert\\\" \\\"%1\\\"\"\r\n"
                                      "\"Name\"=\"Wert\"\r\n"
                                      "; a comment\r\n"
                                      "[HKEY_CLASSES_ROOT\\Paint.Picture\\shell\\other]\r\n"
                                      "@=\"x\"\r\n"));
  // Keys above are created; names compare without regard to case.
  EXPECT_TRUE(t.hasKey("hkey_classes_root\\PAINT.PICTURE\\Shell"));
  EXPECT_EQ(t.value("HKEY_CLASSES_ROOT\\Paint.Picture\\shell\\conv\\command"),
            "\"/opt/p v\\pixvert\" \"%1\"");
  EXPECT_EQ(t.value("HKEY_CLASSES_ROOT\\Paint.Picture\\shell\\conv\\command", "name"), "Wert");
  EXPECT_EQ(t.subKeys("HKEY_CLASSES_ROOT\\Paint.Picture\\shell"),
            (std::vector<std::string>{"conv", "other"}));

  ASSERT_FALSE(
      t.applyRegFile("REGEDIT4\n[-HKEY_CLASSES_ROOT\\Paint.Picture\\shell\\conv]\n"
                     "[HKEY_CLASSES_ROOT\\Paint.Picture\\shell\\other]\n@=-\n"));
  EXPECT_FALSE(t.hasKey("HKEY_CLASSES_ROOT\\Paint.Picture\\shell\\conv\\command"));
  EXPECT_FALSE(t.hasKey("HKEY_CLASSES_ROOT\\Paint.Picture\\shell\\conv"));
  EXPECT_TRUE(t.hasKey("HKEY_CLASSES_ROOT\\Paint.Picture\\shell\\other"));
  EXPECT_FALSE(t.value("HKEY_CLASSES_ROOT\\Paint.Picture\\shell\\other"));

  // The tree written out reads back as the same tree.
  RegistryTree again;
  ASSERT_FALSE(again.applyRegFile(t.toRegFile()));
  EXPECT_EQ(again.toRegFile(), t.toRegFile());
}

TEST(RegistryTree, AFaultyFileChangesNothingAndSaysWhere) {
  struct Case {
    const char* name;
    std::string text;
    const char* line;
  } cases[] = {
      {"no header", "[HKEY_CLASSES_ROOT\\a]\r\n", "Zeile 1"},
      {"UTF-16", "\xFF\xFEW\0i\0", ""},
      {"value before a key", kHead + "@=\"x\"\r\n", "Zeile 3"},
      {"unknown root", kHead + "[HKEY_NOWHERE\\a]\r\n", "Zeile 3"},
      {"empty key part", kHead + "[HKEY_CLASSES_ROOT\\a\\\\b]\r\n", "Zeile 3"},
      {"open key line", kHead + "[HKEY_CLASSES_ROOT\\a\r\n", "Zeile 3"},
      {"dword", kHead + "[HKEY_CLASSES_ROOT\\a]\r\n\"n\"=dword:00000001\r\n", "Zeile 4"},
      {"open quote", kHead + "[HKEY_CLASSES_ROOT\\a]\r\n@=\"abc\r\n", "Zeile 4"},
      {"bad escape", kHead + "[HKEY_CLASSES_ROOT\\a]\r\n@=\"a\\nb\"\r\n", "Zeile 4"},
      {"text after the value", kHead + "[HKEY_CLASSES_ROOT\\a]\r\n@=\"a\" b\r\n", "Zeile 4"},
      {"no equals sign", kHead + "[HKEY_CLASSES_ROOT\\a]\r\n@\"a\"\r\n", "Zeile 4"},
  };
  for (const auto& c : cases) {
    RegistryTree t;
    t.setValue("HKEY_CLASSES_ROOT\\keep", "", "v");
    // The good lines before the fault are not applied either.
    auto err = t.applyRegFile(c.text + "\r\n[HKEY_CLASSES_ROOT\\z]\r\n");
    ASSERT_TRUE(err) << c.name;
    EXPECT_NE(err->find(c.line), std::string::npos) << c.name << ": " << *err;
    EXPECT_FALSE(t.hasKey("HKEY_CLASSES_ROOT\\a")) << c.name;
    EXPECT_EQ(t.value("HKEY_CLASSES_ROOT\\keep"), "v");
  }
}

TEST(RegistryStore, ImportFailureLeavesTheStoreAsItWas) {
  qortest::TempDir dir;
  RegistryStore store(dir / "sub" / "registry.reg");
  auto tree = store.read();
  ASSERT_TRUE(tree);
  EXPECT_FALSE(tree->hasKey("HKEY_CLASSES_ROOT\\a"));
  qortest::writeFile(dir / "good.reg", kHead + "[HKEY_CLASSES_ROOT\\a]\r\n@=\"1\"\r\n");
  qortest::writeFile(dir / "bad.reg", kHead + "[-HKEY_CLASSES_ROOT\\a]\r\n[oops\r\n");
  ASSERT_FALSE(store.importRegFile(dir / "good.reg"));
  const std::string before = qortest::readFile(store.file());
  EXPECT_TRUE(store.importRegFile(dir / "bad.reg"));
  EXPECT_TRUE(store.importRegFile(dir / "missing.reg"));
  EXPECT_EQ(qortest::readFile(store.file()), before);
  EXPECT_EQ(store.read()->value("HKEY_CLASSES_ROOT\\a"), "1");
  // A store that is not a registry file is reported, not taken for an empty one.
  qortest::writeFile(store.file(), "garbage");
  std::string error;
  EXPECT_FALSE(store.read(&error));
  EXPECT_FALSE(error.empty());
}

// Several converters may change the store at once: every change survives.
TEST(RegistryStore, ConcurrentImportsFromSeveralProcessesAllLand) {
  qortest::TempDir dir;
  const auto file = dir / "registry.reg";
  constexpr int kProcs = 6, kEach = 15;
  std::vector<pid_t> kids;
  for (int p = 0; p < kProcs; ++p) {
    pid_t pid = ::fork();
    if (pid == 0) {
      RegistryStore store(file);
      for (int i = 0; i < kEach; ++i) {
        std::string key = "HKEY_CURRENT_USER\\p" + std::to_string(p) + "\\k" + std::to_string(i);
        if (store.update([&](RegistryTree& t) -> std::optional<std::string> {
              t.setValue(key, "", "v");
              return std::nullopt;
            }))
          ::_exit(1);
      }
      ::_exit(0);
    }
    kids.push_back(pid);
  }
  for (pid_t pid : kids) {
    int st = 0;
    ::waitpid(pid, &st, 0);
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
  }
  auto tree = RegistryStore(file).read();
  ASSERT_TRUE(tree);
  for (int p = 0; p < kProcs; ++p)
    EXPECT_EQ(tree->subKeys("HKEY_CURRENT_USER\\p" + std::to_string(p)).size(), size_t{kEach});
}
