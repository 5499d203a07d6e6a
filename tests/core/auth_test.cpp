// The permission check of the module entries and the month-lock check of the menu entries.
#include <filesystem>

#include "core/auth.h"
#include "core/company_files.h"
#include "platform/codepage.h"
#include "platform/paths.h"
#include "session_steps.h"
#include "ui/messages.h"

namespace fs = std::filesystem;
using qor::ui::ScriptedMessages;

namespace {

using namespace qor::core;
using sessiontest::addPermission;

std::string rights(const TPUBLICA& Pub) {
  return Pub.Entra + Pub.EnCrea + Pub.EnModi + Pub.EnBorr + Pub.EnImpr + Pub.EnCamb;
}

class Auth : public ::testing::Test {
 protected:
  void SetUp() override {
    Pub.CodUsu = "AB ";
    addPermission(Pub, "AB 101", "NAAAAA");
    addPermission(Pub, "AB 10505", "SNAN A");
    addPermission(Pub, "AB 1251010", "ANNNNA");
    addPermission(Pub, "AB 205", "aAAAAA");
  }
  qortest::InstalledRoot root;
  TPUBLICA& Pub = root.session.Pub;
  ScriptedMessages msgs;
};

TEST_F(Auth, LooksThePermissionRowUpByItsExactKey) {
  EXPECT_EQ(permissionKey("AB ", "1"), "AB 1      ");
  EXPECT_EQ(permissionKey("000", "1251010"), "0001251010");
  struct Case {
    const char* code;
    const char* rights;
    bool enters;
  } cases[] = {
      {"101", "NAAAAA", false},
      {"1", "AAAAAA", true},  // a prefix of "101" has no row: every
                              // right
      {"10", "AAAAAA", true},
      {"1.", "AAAAAA", true},      // before any entry has set a code
      {"10505", "SNAN A", false},  // only "A" grants
      {"1251010", "ANNNNA", true},
      {"205", "aAAAAA", false},
      {"10510", "AAAAAA", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    msgs.clear();
    Pub.CtrMenu = c.code;
    auto HUSB = AUTO(Pub, msgs);
    ASSERT_NE(HUSB, nullptr);
    EXPECT_EQ(rights(Pub), c.rights);
    HUSB.reset();
    auto entered = moduleEntry(Pub, msgs);
    EXPECT_EQ(entered != nullptr, c.enters);
    if (!c.enters) {
      ASSERT_EQ(msgs.calls().size(), 1u);
      EXPECT_EQ(msgs.last().text.toStdString(), qor::platform::cp1252ToUtf8(Pub.MENTRA));
      EXPECT_EQ(msgs.last().title.toStdString(), "CONTROL DE SEGURIDAD");
    } else {
      EXPECT_TRUE(msgs.empty());
    }
  }
  Pub.CtrMenu = "101";
  EXPECT_EQ(moduleEntry(Pub, msgs, RefusalTitle::KitDefault), nullptr);
  EXPECT_TRUE(msgs.last().title.isEmpty());
}

TEST_F(Auth, UnreadablePermissionTableRefusesEntry) {
  const fs::path dbf = qor::platform::resolve(Pub.HUSB, ".DBF");
  const fs::path cdx = qor::platform::resolve(Pub.HUSB, ".CDX");
  Pub.CtrMenu = "10510";  // no row: would give every right
  for (const fs::path& gone : {cdx, dbf}) {
    SCOPED_TRACE(gone.string());
    fs::rename(gone, gone.string() + ".away");
    msgs.clear();
    EXPECT_EQ(moduleEntry(Pub, msgs), nullptr);
    EXPECT_EQ(Pub.Entra, "N");
    ASSERT_EQ(msgs.calls().size(), 1u);
    if (gone == cdx) {
      EXPECT_EQ(msgs.last().text.toStdString(), Pub.MERROR);
      EXPECT_EQ(msgs.last().title.toStdString(), Pub.HUSB + ".DBF");
    } else {
      EXPECT_EQ(msgs.last().title.toStdString(), "Error de Archivo");
    }
    fs::rename(gone.string() + ".away", gone);
  }
  // Held by another station (the index rebuild opens it exclusively).
  sessiontest::OtherStation other([&](sessiontest::OtherStation& self) {
    auto held = xbase::Table::openOrThrow(dbf, {xbase::OpenMode::Exclusive});
    self.tellTest();
    self.waitForTest();
  });
  other.told();
  msgs.clear();
  EXPECT_EQ(moduleEntry(Pub, msgs), nullptr);
  ASSERT_EQ(msgs.calls().size(), 1u);
  EXPECT_EQ(msgs.last().text.toStdString(), Pub.MERROR);
  EXPECT_EQ(msgs.last().title.toStdString(), Pub.HUSB + ".DBF");
  other.finish();
}

TEST_F(Auth, ActionButtonsRunOnlyOnA) {
  EXPECT_TRUE(mayRun(Pub, "A", msgs));
  EXPECT_TRUE(msgs.empty());
  for (const char* right : {"N", "", "a", " "}) EXPECT_FALSE(mayRun(Pub, right, msgs));
  ASSERT_EQ(msgs.calls().size(), 4u);
  EXPECT_EQ(msgs.last().text.toStdString(), qor::platform::cp1252ToUtf8(Pub.MENTRB));
  EXPECT_EQ(msgs.last().title.toStdString(), "CONTROL DE SEGURIDAD");
}

// ---- month lock

class MonthLock : public ::testing::Test {
 protected:
  void SetUp() override { sessiontest::workIn(root.session, "01", "Marzo"); }
  // Writes one flag of the lock record in another process, as another station would.
  void setElsewhere(const std::string& field, bool value) {
    sessiontest::OtherStation other([&](sessiontest::OtherStation&) {
      auto HCII = xbase::Table::openOrThrow(qor::platform::resolve(Pub.HCII, ".DBF"),
                                            {xbase::OpenMode::Shared, false, false});
      HCII->goTop();
      if (!HCII->lockRecord()) _exit(1);
      HCII->putBool(field, value);
      HCII->unlockAll();
    });
    other.finish();
  }
  qortest::InstalledRoot root{true};
  TPUBLICA& Pub = root.session.Pub;
  ScriptedMessages msgs;
};

TEST_F(MonthLock, AnotherStationsLockIsSeenAtTheNextCheck) {
  CIERRE(Pub, msgs);
  EXPECT_FALSE(Pub.Bloqueo);
  EXPECT_TRUE(msgs.empty());

  setElsewhere("HIMES03", true);  // another application's flag: no effect here
  CIERRE(Pub, msgs);
  EXPECT_FALSE(Pub.Bloqueo);

  setElsewhere("HCMES03", true);
  CIERRE(Pub, msgs);
  EXPECT_TRUE(Pub.BloqC);
  EXPECT_TRUE(Pub.Bloqueo);
  ASSERT_EQ(msgs.calls().size(), 1u);
  EXPECT_EQ(msgs.last().text, "ESTE MES YA FUE CERRADO");
  EXPECT_EQ(msgs.last().title.toStdString(), qor::platform::cp1252ToUtf8(Pub.MENTRB));

  // The closing period has no flag: open, whatever the last check found.
  msgs.clear();
  sessiontest::workIn(root.session, "01", "Cierre");
  CIERRE(Pub, msgs);
  EXPECT_FALSE(Pub.BloqC);
  EXPECT_FALSE(Pub.Bloqueo);
  EXPECT_TRUE(msgs.empty());
}

TEST_F(MonthLock, UnreadableLockTableCountsAsClosed) {
  const fs::path dbf = qor::platform::resolve(Pub.HCII, ".DBF");
  {
    auto HCII = xbase::Table::openOrThrow(dbf, {xbase::OpenMode::Exclusive});
    HCII->zap();
  }
  CIERRE(Pub, msgs);
  EXPECT_TRUE(Pub.Bloqueo);
  ASSERT_EQ(msgs.calls().size(), 1u);
  EXPECT_EQ(msgs.last().title.toStdString(), Pub.HCII + ".DBF");

  fs::remove(dbf);
  msgs.clear();
  Pub.Bloqueo = false;
  CIERRE(Pub, msgs);
  EXPECT_TRUE(Pub.Bloqueo);
  ASSERT_EQ(msgs.calls().size(), 1u);
  EXPECT_EQ(msgs.last().text.toStdString(), Pub.HCII + ".DBF\r\nNo existe en su Disco Local (C:)");
}

}  // namespace
