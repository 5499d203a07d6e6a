// Users and companies tables copied from an older installation, without the hash fields: the
// login, company creation and the change of company work on them, and the first hash written
// brings each table to the current structure, or waits while another station has it open.
#include <QDialog>
#include <filesystem>

#include "core/company.h"
#include "core/company_change.h"
#include "core/login.h"
#include "core/login_window.h"
#include "core/password.h"
#include "core/table_upgrade.h"
#include "platform/paths.h"
#include "platform/xtext.h"
#include "session_steps.h"
#include "ui/browse.h"
#include "ui/fields.h"
#include "xbase/fileio.h"

namespace fs = std::filesystem;
using namespace qor::core;
using namespace sessiontest;
using xbase::Table;

namespace {

xbase::OpenOptions exclusive() {
  xbase::OpenOptions o;
  o.mode = xbase::OpenMode::Exclusive;
  return o;
}

using qortest::withoutField;

class LegacyTables : public WindowTest {
 protected:
  void SetUp() override {
    Pub.CA = 3, Pub.CB = 1, Pub.CC = 4, Pub.CD = 1, Pub.CE = 5, Pub.CF = 9;
    withoutField(users(), "ZKHASH");
    withoutField(companies(), "QOREHASH");
    auto HUSU = Table::openOrThrow(users(), exclusive());
    HUSU->setOrder(1);
    ASSERT_TRUE(HUSU->seek("000"));
    HUSU->putString("ZKCLAV", *shiftedForm(Pub, "clave1"));
    ASSERT_TRUE(HUSU->append());
    HUSU->putString("ZKCODI", "001");
    HUSU->putString("ZKUSUA", "MARIA");
    HUSU->putString("ZKCLAV", *shiftedForm(Pub, "secret"));
    HUSU->commit();
  }
  fs::path users() const { return qor::platform::resolve(Pub.HUSU, ".DBF"); }
  fs::path companies() const { return qor::platform::resolve(Pub.HEMP, ".DBF"); }

  // The login of `alias` into the second company, with its password, through the dialogs.
  LoginEnd login(const std::string& alias, const std::string& password) {
    onDialog("Ingreso Sistema", [=, this](QDialog& d) {
      auto* list = control<qor::ui::Browse>(d, 113);
      list->setCurrentIndex(list->model()->index(1, 0));
      type(d, 110, alias);
      type(d, 111, password);
      type(d, 116, "sec123");
      click(d, 120);
    });
    onDialog("Cambio de Periodo", [&](QDialog& d) { click(d, 108); });
    return USUA(root.session, &main, msgs, [] { return true; });
  }
  // The hash and the legacy form of a row.
  static std::pair<std::string, std::string> stored(const fs::path& dbf, const std::string& key,
                                                    const char* hash, const char* legacy) {
    auto t = Table::openOrThrow(dbf);
    t->setOrder(1);
    if (!t->seek(key)) return {"missing", "missing"};
    return {t->hasField(hash) ? qor::platform::AllTrim(t->getString(hash)) : "no field",
            qor::platform::RTrim(t->getString(legacy))};
  }
};

TEST_F(LegacyTables, LoginCreationAndChangeWorkAndTheFirstHashUpgradesEachTable) {
  // Creating a company with a password keeps it in the legacy form until the table is upgraded.
  addCompany(root.session, "02", "sec123");
  EXPECT_EQ(stored(companies(), "02", "QOREHASH", "QORECLAV"),
            (std::pair<std::string, std::string>{"no field", "sec123"}));
  const auto usersBefore = Table::openOrThrow(users())->recordCount();
  {
    // The company check of the login and of the change of company reads the legacy form.
    LoginTables tables;
    ASSERT_TRUE(openLoginTables(Pub, msgs, tables));
    Pub.CodEmp = "02";
    ASSERT_TRUE(tables.HEMP->seek("02"));
    PIDECLAVE(Pub, *tables.HEMP);
    EXPECT_EQ(checkCompany(Pub, *tables.HEMP, "sec124", msgs), Verdict::WrongCompanyPassword);
    EXPECT_EQ(checkCompany(Pub, *tables.HEMP, "sec123", msgs), Verdict::Ok);
    msgs.clear();
  }

  ASSERT_EQ(login("MARIA", "secret"), LoginEnd::In) << msgs.last().text.toStdString();
  EXPECT_EQ(Pub.CodUsu, "001");
  EXPECT_EQ(Pub.CodEmp, "02");
  EXPECT_TRUE(msgs.empty()) << msgs.last().text.toStdString();

  // Both tables now have the hash field; the readable forms are gone; every row is kept.
  auto [userHash, userLegacy] = stored(users(), "001", "ZKHASH", "ZKCLAV");
  EXPECT_TRUE(verifyPassword(userHash, "secret")) << userHash;
  EXPECT_EQ(userLegacy, "");
  auto [companyHash, companyLegacy] = stored(companies(), "02", "QOREHASH", "QORECLAV");
  EXPECT_TRUE(verifyPassword(companyHash, "sec123")) << companyHash;
  EXPECT_EQ(companyLegacy, "");
  EXPECT_EQ(Table::openOrThrow(users())->recordCount(), usersBefore);
  EXPECT_EQ(stored(users(), "000", "ZKHASH", "ZKCLAV").second, *shiftedForm(Pub, "clave1"))
      << "a row nobody logged into keeps its form";
  EXPECT_FALSE(fs::exists(users().parent_path() / "QORUSUA_UPG.DBF"));

  // The upgraded tables serve the next login.
  msgs.clear();
  ASSERT_EQ(login("MARIA", "secret"), LoginEnd::In);
  EXPECT_TRUE(msgs.empty()) << msgs.last().text.toStdString();
}

TEST_F(LegacyTables, ATableAnotherStationHoldsKeepsTheLegacyFormAndSaysSoOnce) {
  addCompany(root.session, "02", "sec123");
  OtherStation other([&](OtherStation& me) {
    auto HUSU = Table::openOrThrow(users());
    me.tellTest();
    me.waitForTest();
  });
  other.told();
  for (int attempt = 0; attempt < 2; ++attempt) {
    msgs.clear();
    ASSERT_EQ(login("MARIA", "secret"), LoginEnd::In);
    EXPECT_EQ(stored(users(), "001", "ZKHASH", "ZKCLAV").first, "no field");
    EXPECT_EQ(stored(users(), "001", "ZKHASH", "ZKCLAV").second, *shiftedForm(Pub, "secret"));
    if (attempt == 0) {
      ASSERT_EQ(msgs.calls().size(), 1u);
      EXPECT_NE(msgs.last().text.indexOf("QORUSUA"), -1) << msgs.last().text.toStdString();
      EXPECT_EQ(msgs.last().title, QString::fromUtf8(kOlderTableTitle));
    } else {
      EXPECT_TRUE(msgs.empty()) << "said once: " << msgs.last().text.toStdString();
    }
  }
  // The companies table, which nobody else held, was upgraded at the first login.
  EXPECT_TRUE(verifyPassword(stored(companies(), "02", "QOREHASH", "QORECLAV").first, "sec123"));

  other.finish();
  ASSERT_EQ(login("MARIA", "secret"), LoginEnd::In);
  EXPECT_TRUE(verifyPassword(stored(users(), "001", "ZKHASH", "ZKCLAV").first, "secret"));
}

// The copy keeps deleted rows at their record numbers and every tag, and a table already
// current is left alone.
TEST_F(LegacyTables, TheUpgradeKeepsRecordNumbersDeletedRowsAndTags) {
  {
    auto HUSU = Table::openOrThrow(users(), exclusive());
    ASSERT_TRUE(HUSU->go(1));
    HUSU->deleteRecord();
    HUSU->commit();
  }
  const auto before = Table::openOrThrow(users())->recordCount();
  ASSERT_EQ(addFields(users(), {{"ZKHASH", 'C', kHashFieldLength, 0}}), UpgradeStatus::Done);
  auto HUSU = Table::openOrThrow(users(), exclusive());
  EXPECT_EQ(HUSU->recordCount(), before);
  HUSU->setShowDeleted(true);
  ASSERT_TRUE(HUSU->go(1));
  EXPECT_TRUE(HUSU->isDeleted());
  ASSERT_TRUE(HUSU->go(2));
  EXPECT_EQ(HUSU->getString("ZKCODI"), "001");
  HUSU->setOrder(1);
  EXPECT_TRUE(HUSU->seek("001"));
  HUSU.reset();

  // Other xBase tools read the copy: its fields and rows, and the keys of its index.
  const auto dbf = qortest::run({"/usr/bin/python3", "-c",
                                 "import sys\nfrom dbfread import DBF\n"
                                 "t = DBF(sys.argv[1], raw=True, ignore_missing_memofile=True)\n"
                                 "print(t.field_names[-1], len(t.deleted), len(t))",
                                 users().string()});
  ASSERT_EQ(dbf.status, 0) << dbf.output;
  EXPECT_EQ(dbf.output, "ZKHASH 1 1\n");
  const auto cdx = qortest::run(
      {"/usr/bin/perl", "-e",
       "use XBase::Index; my $i = XBase::Index->new($ARGV[0], type => 'C', tag => "
       "(XBase::Index->new($ARGV[0], type => 'C')->tags)[0]); $i->prepare_select; my $n = 0; "
       "$n++ while $i->fetch; print $n;",
       xbase::io::companion(users(), ".CDX").string()});
  ASSERT_EQ(cdx.status, 0) << cdx.output;
  EXPECT_EQ(cdx.output, "2");
  const auto bytes = qortest::readFile(users());
  EXPECT_EQ(addFields(users(), {{"ZKHASH", 'C', kHashFieldLength, 0}}), UpgradeStatus::Done);
  EXPECT_EQ(qortest::readFile(users()), bytes);
}

// A hash that waited while another station upgraded the table goes into the upgraded table.
TEST_F(LegacyTables, AHashWaitingWhileAnotherStationUpgradedGoesInAllTheSame) {
  {
    LoginTables tables;
    ASSERT_TRUE(openLoginTables(Pub, msgs, tables));
    ASSERT_TRUE(tables.HUSU->seek("001"));
    EXPECT_EQ(checkUserPassword(Pub, *tables.HUSU, "secret").check, PasswordCheck::Ok);
  }
  ASSERT_TRUE(hashesPending());
  ASSERT_EQ(addFields(users(), {{"ZKHASH", 'C', kHashFieldLength, 0}}), UpgradeStatus::Done);
  applyPendingHashes(msgs);
  EXPECT_TRUE(msgs.empty());
  EXPECT_FALSE(hashesPending());
  auto [hash, legacy] = stored(users(), "001", "ZKHASH", "ZKCLAV");
  EXPECT_TRUE(verifyPassword(hash, "secret")) << hash;
  EXPECT_EQ(legacy, "");
}

}  // namespace
