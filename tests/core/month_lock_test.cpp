// The month-lock editor: what it stores, what CIERRE then finds, and its record shared with
// other stations (other processes).
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QPushButton>
#include <functional>

#include "core/auth.h"
#include "core/month_lock.h"
#include "platform/codepage.h"
#include "platform/paths.h"
#include "session_steps.h"
#include "ui/messages.h"

using qor::ui::ScriptedMessages;

namespace {

using namespace qor::core;
using namespace sessiontest;

TEST(MonthLockFields, BoxesAndFieldsFollowTheApplicationsAndMonths) {
  EXPECT_EQ(lockField(0), "HCMES01");
  EXPECT_EQ(lockBox(0), 101);
  EXPECT_EQ(lockField(11), "HCMES12");
  EXPECT_EQ(lockBox(11), 112);
  EXPECT_EQ(lockField(12), "HIMES01");
  EXPECT_EQ(lockBox(12), 301);
  EXPECT_EQ(lockField(59), "HAMES12");
  EXPECT_EQ(lockBox(59), 912);
}

class MonthLockEditor : public WindowTest {
 protected:
  void SetUp() override { loggedIn(root.session, "01", "Marzo"); }
  MonthLocks stored() {
    auto HCII = openMonthLocks(Pub, msgs, true);
    EXPECT_NE(HCII, nullptr);
    return HCII ? readLocks(*HCII) : MonthLocks{};
  }
  std::string dbf() const { return qor::platform::resolve(Pub.HCII, ".DBF").string(); }
  void tick(QDialog& d, int box) { control<QCheckBox>(d, box)->setChecked(true); }
};

TEST_F(MonthLockEditor, AcceptStoresTheTickedMonthsAndClosesTheAccountingMonth) {
  const MonthLocks before = stored();
  onDialog("BLOQUEAR PERIODOS", [&](QDialog& d) {
    for (auto [id, caption] : {std::pair{100, "Aceptar"}, std::pair{200, "Salir"}})
      EXPECT_EQ(qobject_cast<QPushButton*>(control<QWidget>(d, id))->text(), caption);
    EXPECT_FALSE(control<QCheckBox>(d, 103)->isChecked());
    tick(d, 103);  // Contab, March
    tick(d, 305);  // Invent, May
    click(d, 100);
  });
  Q32UTIL0(root.session, &main, msgs);
  MonthLocks expected = before;
  expected[2] = expected[12 + 4] = true;
  EXPECT_EQ(stored(), expected);
  // The other applications read the same record: so does an independent reader.
  const auto read =
      qortest::run({"/usr/bin/python3", "-c",
                    "import sys\nfrom dbfread import DBF\nr = list(DBF(sys.argv[1]))[0]\n"
                    "print(r['HCMES03'], r['HIMES05'], r['HCMES04'])",
                    dbf()});
  EXPECT_EQ(read.output, "True True False\n");

  CIERRE(Pub, msgs);
  EXPECT_TRUE(Pub.Bloqueo);
  EXPECT_EQ(msgs.last().text, "ESTE MES YA FUE CERRADO");

  // Shown again next time; "Salir" after ticking writes nothing.
  onDialog("BLOQUEAR PERIODOS", [&](QDialog& d) {
    EXPECT_TRUE(control<QCheckBox>(d, 103)->isChecked());
    EXPECT_TRUE(control<QCheckBox>(d, 305)->isChecked());
    tick(d, 912);
    click(d, 200);
  });
  Q32UTIL0(root.session, &main, msgs);
  EXPECT_EQ(stored(), expected);
}

TEST_F(MonthLockEditor, RecordHeldElsewhereSaysSoAndKeepsTheOtherStationsChange) {
  OtherStation other([file = dbf()](OtherStation& self) {
    auto HCII = xbase::Table::openOrThrow(file, {xbase::OpenMode::Shared, false, false});
    HCII->goTop();
    self.waitForTest();
    if (!HCII->lockRecord()) _exit(1);
    HCII->putBool("HNMES07", true);
    HCII->flush();
    self.tellTest();  // holds the lock, with its change written
    self.waitForTest();
    HCII->unlockAll();
  });
  onDialog("BLOQUEAR PERIODOS", [&](QDialog& d) {
    tick(d, 104);
    other.step();  // takes the lock and ticks payroll July meanwhile
    msgs.clear();
    click(d, 100);
    EXPECT_TRUE(d.isVisible());
    ASSERT_EQ(msgs.calls().size(), 1u);
    EXPECT_EQ(qor::platform::toCp1252(msgs.last().text), Pub.MERROR);
    EXPECT_EQ(qor::platform::toCp1252(msgs.last().title), Pub.HCII + ".DBF");
    other.finish();
    click(d, 100);
  });
  Q32UTIL0(root.session, &main, msgs);
  const MonthLocks now = stored();
  EXPECT_TRUE(now[3]);       // HCMES04, ticked here
  EXPECT_TRUE(now[24 + 6]);  // HNMES07, ticked there
}

TEST_F(MonthLockEditor, RefusedEntryOpensNothing) {
  addPermission(Pub, "0003", "NAAAAA");
  Pub.CtrMenu = "3";
  Q32UTIL0(root.session, &main, msgs);
  ASSERT_EQ(msgs.calls().size(), 1u);
  EXPECT_EQ(qor::platform::toCp1252(msgs.last().text), Pub.MENTRA);
}

}  // namespace
