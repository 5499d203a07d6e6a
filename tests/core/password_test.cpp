#include <gtest/gtest.h>

#include "core/password.h"
#include "core_fixture.h"

using namespace qor::core;
using xbase::Table;

namespace {

void setAddends(TPUBLICA& Pub, std::array<int, 6> a) {
  Pub.CA = a[0], Pub.CB = a[1], Pub.CC = a[2], Pub.CD = a[3], Pub.CE = a[4], Pub.CF = a[5];
}

}  // namespace

TEST(Password, HashesAreSaltedAndCheckTheTypedSixCharacters) {
  const std::string h1 = hashPassword("clave1");
  const std::string h2 = hashPassword("clave1");
  EXPECT_NE(h1, h2);
  EXPECT_EQ(h1.rfind("$argon2id$", 0), 0u) << h1;
  EXPECT_LT(h1.size(), static_cast<std::size_t>(kHashFieldLength));
  EXPECT_TRUE(verifyPassword(h1, "clave1"));
  EXPECT_TRUE(verifyPassword(h1, "clave1"));
  EXPECT_FALSE(verifyPassword(h1, "clave2"));
  EXPECT_FALSE(verifyPassword(h1, "CLAVE1"));
  // The field pads with blanks: "abc" typed is "abc   " in the buffer.
  EXPECT_TRUE(verifyPassword(hashPassword("abc"), "abc   "));
  EXPECT_FALSE(verifyPassword("not a hash", "abc"));
}

TEST(Password, LegacyShiftedFormWrapsModulo256) {
  TPUBLICA Pub;
  EXPECT_FALSE(shiftedForm(Pub, "abc").has_value());  // addends not configured
  setAddends(Pub, {1, 2, 3, 4, 5, 10});
  EXPECT_EQ(*shiftedForm(Pub, "AAAAA\xFA"), std::string("BCDEF\x04"));
  EXPECT_EQ(*shiftedForm(Pub, "ab"), std::string("bd#$%*"));  // blanks are shifted too
  EXPECT_EQ(*unshiftedForm(Pub, *shiftedForm(Pub, "z\xFF\x01 9~")), "z\xFF\x01 9~");
}

TEST(Password, AddendsComeFromTheSetting) {
  qortest::DriveRoot root;
  struct Case {
    const char* text;
    std::array<int, 6> expected;
  } cases[] = {
      {"3,1,4,1,5,9", {3, 1, 4, 1, 5, 9}}, {" 10 , 20,30,40,50,255", {10, 20, 30, 40, 50, 255}},
      {"1,2,3,4,5", {0, 0, 0, 0, 0, 0}},   {"1,2,3,4,5,6,7", {0, 0, 0, 0, 0, 0}},
      {"1,2,3,4,5,0", {0, 0, 0, 0, 0, 0}}, {"1,2,3,4,5,256", {0, 0, 0, 0, 0, 0}},
      {"1,2,x,4,5,6", {0, 0, 0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    ::setenv("QORDENAN_PASSWORD_ADDENDS", c.text, 1);
    TPUBLICA Pub;
    setAddends(Pub, {9, 9, 9, 9, 9, 9});
    loadPasswordAddends(Pub);
    EXPECT_EQ((std::array<int, 6>{Pub.CA, Pub.CB, Pub.CC, Pub.CD, Pub.CE, Pub.CF}), c.expected)
        << c.text;
  }
  ::unsetenv("QORDENAN_PASSWORD_ADDENDS");
}

TEST(Password, LegacyUserPasswordIsReplacedByAHashAtTheNextLogin) {
  qortest::InstalledRoot root;
  TPUBLICA& Pub = root.session.Pub;
  setAddends(Pub, {3, 1, 4, 1, 5, 9});
  auto HUSU = Table::openOrThrow(qor::platform::resolve(Pub.HUSU, ".DBF"));
  ASSERT_TRUE(HUSU->append());
  HUSU->putString("ZKCODI", "01 ");
  HUSU->putString("ZKUSUA", "MARIA");
  HUSU->putString("ZKCLAV", *shiftedForm(Pub, "secret"));
  HUSU->unlockAll();
  const std::uint32_t maria = HUSU->recno();

  // A wrong password changes nothing.
  auto r = checkUserPassword(Pub, *HUSU, "secreT");
  EXPECT_EQ(r.check, PasswordCheck::Wrong);
  EXPECT_FALSE(r.upgraded);
  EXPECT_EQ(HUSU->getString("ZKCLAV"), *shiftedForm(Pub, "secret"));

  // Without the addends the legacy form cannot be read: refused, row kept.
  TPUBLICA unset = Pub;
  setAddends(unset, {0, 0, 0, 0, 0, 0});
  EXPECT_EQ(checkUserPassword(unset, *HUSU, "secret").check, PasswordCheck::LegacyNotConfigured);

  r = checkUserPassword(Pub, *HUSU, "secret");
  EXPECT_EQ(r.check, PasswordCheck::Ok);
  EXPECT_TRUE(r.upgraded);
  EXPECT_FALSE(HUSU->isLocked(maria));

  // Another station reads the hash from disk; the readable form is gone.
  auto again = Table::openOrThrow(qor::platform::resolve(Pub.HUSU, ".DBF"));
  ASSERT_TRUE(again->go(maria));
  EXPECT_EQ(again->getString("ZKCLAV"), std::string(6, ' '));
  EXPECT_TRUE(verifyPassword(qor::platform::AllTrim(again->getString("ZKHASH")), "secret"));
  r = checkUserPassword(unset, *again, "secret");  // the hash needs no addends
  EXPECT_EQ(r.check, PasswordCheck::Ok);
  EXPECT_FALSE(r.upgraded);
  EXPECT_EQ(checkUserPassword(unset, *again, "secre").check, PasswordCheck::Wrong);

  // The administrator laid out by the installer has a hash from the start.
  ASSERT_TRUE(again->go(1));
  EXPECT_EQ(again->getString("ZKCODI"), "000");
  EXPECT_EQ(checkUserPassword(unset, *again, "clave1").check, PasswordCheck::Ok);
}

TEST(Password, LegacyCompanyPasswordIsComparedAsStoredThenHashed) {
  qortest::InstalledRoot root;
  auto HEMP = Table::openOrThrow(qor::platform::resolve(root.session.Pub.HEMP, ".DBF"));
  ASSERT_TRUE(HEMP->append());
  HEMP->putString("QORECODI", "07");
  HEMP->putString("QORECLAV", "123456");
  EXPECT_EQ(checkCompanyPassword(*HEMP, "123457").check, PasswordCheck::Wrong);
  auto r = checkCompanyPassword(*HEMP, "123456");
  EXPECT_EQ(r.check, PasswordCheck::Ok);
  EXPECT_TRUE(r.upgraded);
  EXPECT_EQ(HEMP->getString("QORECLAV"), std::string(6, ' '));
  EXPECT_TRUE(HEMP->isLocked(HEMP->recno()));  // the caller's own lock is left to the caller
  EXPECT_EQ(checkCompanyPassword(*HEMP, "123456").check, PasswordCheck::Ok);
  EXPECT_EQ(checkCompanyPassword(*HEMP, "654321").check, PasswordCheck::Wrong);
}
