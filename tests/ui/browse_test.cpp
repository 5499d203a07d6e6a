#include "ui/browse.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <chrono>
#include <functional>
#include <thread>

#include "platform/xtext.h"
#include "qt_app.h"
#include "support/support.h"
#include "xbase/child.h"
#include "xbase/fileio.h"
#include "xbase/table.h"

using qor::ui::Browse;
using qor::ui::Column;

namespace {

// A cities-like table: code and name, tags on both.
struct Cities {
  qortest::TempDir dir;
  std::filesystem::path file = dir / "QORCIUD.DBF";

  explicit Cities(int rows) { fill(rows); }
  void fill(int rows) {
    xbase::Table::create(
        file, {{"CODIGO", 'C', 6, 0}, {"NOMBRE", 'C', 20, 0}},
        {{"HCICOD", "CODIGO", "", false, false}, {"HCINOM", "NOMBRE", "", false, false}});
    auto t = xbase::Table::openOrThrow(file, {xbase::OpenMode::Exclusive, false, true});
    for (int i = 1; i <= rows; ++i) {
      ASSERT_TRUE(t->append());
      t->putString("CODIGO", qor::platform::Str(std::int64_t(i), 6));
      // Names run the other way, so the two orders differ.
      t->putString("NOMBRE", "N" + qor::platform::Str(std::int64_t(rows - i + 1), 7));
    }
  }
  std::unique_ptr<xbase::Table> open() {
    auto t = xbase::Table::openOrThrow(file);
    t->setOrder(1);
    t->goTop();
    return t;
  }
};

std::vector<Column> columns(int* reads = nullptr) {
  return {{"Código", 42,
           [reads](const xbase::Table& t) {
             if (reads) ++*reads;
             return t.getString("CODIGO");
           },
           Qt::AlignRight},
          {"Nombre", 120, [](const xbase::Table& t) { return t.getString("NOMBRE"); }}};
}

QString cell(Browse& b, int row, int col = 0) {
  return b.model()->index(row, col).data().toString();
}

// Runs `change` as another station (a process of its own); true when it succeeded.
bool asAnotherStation(const std::function<bool(xbase::Table&)>& change,
                      const std::filesystem::path& file) {
  pid_t pid = fork();
  if (pid == 0) {
    int status = 1;
    try {
      auto other = xbase::Table::openOrThrow(file);
      if (change(*other)) status = 0;
    } catch (...) {
    }
    _exit(status);
  }
  int status = -1;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Another station appends a row with this code.
bool appendFromAnotherStation(const std::filesystem::path& file, const std::string& code) {
  return asAnotherStation(
      [&](xbase::Table& other) {
        if (!other.append()) return false;
        other.putString("CODIGO", code);
        other.putString("NOMBRE", "NUEVA");
        other.commit();
        return true;
      },
      file);
}

// Another station deletes the row of this code.
bool deleteFromAnotherStation(const std::filesystem::path& file, const std::string& code) {
  return asAnotherStation(
      [&](xbase::Table& other) {
        other.setOrder(1);
        if (!other.seek(code) || !other.lockRecord()) return false;
        other.deleteRecord();
        other.unlockAll();
        return true;
      },
      file);
}

// The rows on screen from `first` follow one another in the code order.
void expectConsecutive(Browse& b, int first, int rows) {
  const int code = cell(b, first).trimmed().toInt();
  for (int i = 1; i < rows; ++i)
    ASSERT_EQ(cell(b, first + i).trimmed().toInt(), code + i) << "row " << first + i;
}

// Waits, as a user who pauses, for the browse to count its rows.
bool countedWhileIdle(Browse& b) {
  for (int i = 0; i < 20000 && !b.browseModel()->exactCount(); ++i) {
    QApplication::processEvents(QEventLoop::AllEvents, 5);
    QTest::qWait(1);
  }
  return b.browseModel()->exactCount().has_value();
}

}  // namespace

// A large table opens at once, with its rows at places estimated from the index; the rows
// shown always follow one another, the ends are found exactly, and the count comes when the
// browse stands idle.
TEST(Browse, OpensAHundredThousandRowsWithoutReadingThem) {
  qortest::qtApp();
  Cities c(100'000);
  auto t = c.open();
  int reads = 0;
  Browse b(*t, columns(&reads));
  int counted = 0;
  QObject::connect(&b, &Browse::counted, [&] { ++counted; });
  b.resize(400, 300);
  ASSERT_TRUE(qortest::showActive(b));
  EXPECT_FALSE(b.browseModel()->exactCount());
  EXPECT_NEAR(b.model()->rowCount(), 100'000, 10'000);
  EXPECT_EQ(cell(b, 0), "     1");
  EXPECT_LT(reads, 500);  // a screenful and a block or two, not the table
  // The last row is reached at the end, again without the rows in between.
  b.scrollToBottom();
  QApplication::processEvents();
  const int last = b.model()->rowCount() - 1;
  EXPECT_EQ(cell(b, last), "100000");
  expectConsecutive(b, last - 20, 21);
  // A jump to the middle lands on an estimated place, its rows in order.
  b.verticalScrollBar()->setValue(b.verticalScrollBar()->maximum() / 2);
  QApplication::processEvents();
  const int middle = b.rowAt(1);
  EXPECT_NEAR(cell(b, middle).trimmed().toInt(), 50'000, 10'000);
  expectConsecutive(b, middle, 20);
  EXPECT_LT(reads, 1000);
  EXPECT_EQ(t->recno(), 1u);  // reading rows left the table on its row

  ASSERT_TRUE(countedWhileIdle(b));
  EXPECT_EQ(counted, 1);
  EXPECT_EQ(*b.browseModel()->exactCount(), 100'000);
  EXPECT_EQ(b.model()->rowCount(), 100'000);
  EXPECT_EQ(cell(b, 99'999), "100000");
  EXPECT_EQ(b.currentRow(), 0);
}

// Until counted, the browse moves by the keys as over a small table, and the table follows its
// current row; another station's append is counted again, the figure late, never wrong.
TEST(Browse, RowsAtEstimatedPlacesMoveByTheKeysAndAreCountedAgainAfterAnotherStation) {
  qortest::qtApp();
  Cities c(3000);
  auto t = c.open();
  // Counted while idle however small.
  struct Limit {
    Limit() { qor::ui::BrowseModel::setCountAtOnceLimit(0); }
    ~Limit() { qor::ui::BrowseModel::setCountAtOnceLimit(1u << 20); }
  } limit;
  Browse b(*t, columns());
  b.resize(400, 300);
  ASSERT_TRUE(qortest::showActive(b));
  b.setFocus();
  ASSERT_FALSE(b.browseModel()->exactCount());
  QTest::keyClick(&b, Qt::Key_Down);
  EXPECT_EQ(t->recno(), 2u);
  QTest::keyClick(&b, Qt::Key_End);
  EXPECT_EQ(t->recno(), 3000u);
  QApplication::processEvents();
  EXPECT_EQ(cell(b, b.currentRow()), "  3000");
  QTest::keyClick(&b, Qt::Key_Up);
  EXPECT_EQ(t->recno(), 2999u);
  QTest::keyClick(&b, Qt::Key_Home);
  EXPECT_EQ(t->recno(), 1u);
  QTest::keyClick(&b, Qt::Key_PageDown);
  const std::uint32_t paged = t->recno();
  EXPECT_GT(paged, 2u);
  EXPECT_EQ(cell(b, b.currentRow()).trimmed().toUInt(), paged);
  // A search lands in the middle: the row found is current and its neighbours follow it.
  ASSERT_TRUE(t->seek("  1500", xbase::SeekMode::Soft));
  b.refresh();
  EXPECT_EQ(cell(b, b.currentRow()), "  1500");
  QTest::keyClick(&b, Qt::Key_Down);
  EXPECT_EQ(t->recno(), 1501u);
  expectConsecutive(b, b.currentRow() - 5, 10);
  // From the middle, Home and End reach the real ends.
  QTest::keyClick(&b, Qt::Key_Home);
  EXPECT_EQ(t->recno(), 1u);
  EXPECT_EQ(b.currentRow(), 0);
  QTest::keyClick(&b, Qt::Key_End);
  EXPECT_EQ(t->recno(), 3000u);
  EXPECT_EQ(b.currentRow(), b.model()->rowCount() - 1);
  ASSERT_TRUE(t->seek("  1501"));
  b.refresh();

  ASSERT_TRUE(countedWhileIdle(b));
  EXPECT_EQ(*b.browseModel()->exactCount(), 3000);
  EXPECT_EQ(b.currentRow(), 1500);  // its exact place now
  EXPECT_EQ(t->recno(), 1501u);

  ASSERT_TRUE(appendFromAnotherStation(c.file, "     0"));
  int refreshes = 0;
  QObject::connect(&b, &Browse::refreshed, [&] { ++refreshes; });
  b.viewport()->repaint();
  QApplication::processEvents();
  EXPECT_EQ(refreshes, 1);
  EXPECT_FALSE(b.browseModel()->exactCount());  // counted again, not shown stale
  EXPECT_EQ(t->recno(), 1501u);
  EXPECT_EQ(cell(b, b.currentRow()), "  1501");
  ASSERT_TRUE(countedWhileIdle(b));
  EXPECT_EQ(*b.browseModel()->exactCount(), 3001);
  EXPECT_EQ(b.currentRow(), 1501);
  EXPECT_EQ(cell(b, 0), "     0");

  ASSERT_TRUE(deleteFromAnotherStation(c.file, "  1000"));
  b.viewport()->repaint();
  QApplication::processEvents();
  EXPECT_FALSE(b.browseModel()->exactCount());
  ASSERT_TRUE(countedWhileIdle(b));
  EXPECT_EQ(*b.browseModel()->exactCount(), 3000);
  EXPECT_EQ(cell(b, 999), "   999");
  EXPECT_EQ(cell(b, 1000), "  1001");
  EXPECT_EQ(b.currentRow(), 1500);
  EXPECT_EQ(t->recno(), 1501u);
}

TEST(Browse, FollowsTheOrderTheFilterAndTheCtrPanelColours) {
  qortest::qtApp();
  Cities c(10);
  auto t = c.open();
  Browse b(*t, columns());
  EXPECT_EQ(cell(b, 0), "     1");
  EXPECT_EQ(cell(b, 0, 1), QString("N     10").leftJustified(20));  // the field as stored
  // Position 1 is odd (CLR_2), position 2 even (CLR_1).
  EXPECT_EQ(b.model()->index(0, 0).data(Qt::BackgroundRole).value<QColor>(), qor::ui::clr2());
  EXPECT_EQ(b.model()->index(1, 1).data(Qt::BackgroundRole).value<QColor>(), qor::ui::clr1());
  EXPECT_EQ(b.model()->index(0, 0).data(Qt::TextAlignmentRole).value<Qt::Alignment>(),
            Qt::AlignRight);

  t->setOrder(2);
  t->goTop();
  b.refresh();
  EXPECT_EQ(cell(b, 0), "    10");

  t->setFilter([](const xbase::Table& r) { return r.getString("CODIGO") > "     5"; });
  t->goTop();
  b.refresh();
  EXPECT_EQ(b.model()->rowCount(), 5);  // 6..10
}

TEST(Browse, TheTableStandsOnTheCurrentRowAndDisplayDoesNotMoveIt) {
  qortest::qtApp();
  Cities c(300);
  auto t = c.open();
  int changes = 0;
  Browse b(*t, columns());
  b.onRowChange([&] { ++changes; });
  b.resize(400, 300);
  ASSERT_TRUE(qortest::showActive(b));
  b.setFocus();
  EXPECT_EQ(t->recno(), 1u);
  QTest::keyClick(&b, Qt::Key_Down);
  QTest::keyClick(&b, Qt::Key_Down);
  EXPECT_EQ(t->recno(), 3u);
  EXPECT_EQ(changes, 2);
  // Reading far rows for display leaves the table where the user put it.
  EXPECT_EQ(cell(b, 250), "   251");
  EXPECT_EQ(t->recno(), 3u);

  // SEARCH: a soft seek, then a refresh shows the row found.
  ASSERT_TRUE(t->seek("   200", xbase::SeekMode::Soft));
  b.refresh();
  EXPECT_EQ(b.currentRow(), 199);
  EXPECT_EQ(t->recno(), 200u);
  // Past every key: end of table, no current row, and the table stays at its end.
  t->seek("zzzzz", xbase::SeekMode::Soft);
  b.refresh();
  EXPECT_EQ(b.currentRow(), -1);
  EXPECT_TRUE(t->eof());
  EXPECT_EQ(cell(b, 5), "     6");
  EXPECT_TRUE(t->eof());
}

TEST(Browse, EnterDoubleClickRightClickAndFunctionKeys) {
  qortest::qtApp();
  Cities c(20);
  auto t = c.open();
  Browse b(*t, columns());
  b.resize(400, 300);
  ASSERT_TRUE(qortest::showActive(b));
  int enter = 0, dbl = 0, right = 0, f9 = 0;
  std::uint32_t rightRecno = 0;
  b.onEnter([&] { ++enter; });
  b.onDoubleClick([&] { ++dbl; });
  b.onRightClick([&](QPoint) { ++right, rightRecno = t->recno(); });
  b.onKey([&](int key, Qt::KeyboardModifiers) { return key == Qt::Key_F9 && ++f9; });
  b.setFocus();
  QTest::keyClick(&b, Qt::Key_Return);
  QTest::keyClick(&b, Qt::Key_F9);
  QRect third = b.visualRect(b.model()->index(2, 1));
  QTest::mouseDClick(b.viewport(), Qt::LeftButton, {}, third.center());
  QRect fifth = b.visualRect(b.model()->index(4, 1));
  QContextMenuEvent menu(QContextMenuEvent::Mouse, fifth.center(),
                         b.viewport()->mapToGlobal(fifth.center()));
  QApplication::sendEvent(b.viewport(), &menu);
  EXPECT_EQ(enter, 1);
  EXPECT_EQ(f9, 1);
  EXPECT_EQ(dbl, 1);
  EXPECT_EQ(right, 1);
  EXPECT_EQ(rightRecno, 5u);  // the row under the mouse became current first
}

TEST(Browse, RefreshShowsWhatAnotherStationWrote) {
  qortest::qtApp();
  Cities c(5);
  auto t = c.open();
  Browse b(*t, columns());
  EXPECT_EQ(b.model()->rowCount(), 5);
  ASSERT_TRUE(appendFromAnotherStation(c.file, "     0"));
  b.refresh();
  EXPECT_EQ(b.model()->rowCount(), 6);
  EXPECT_EQ(cell(b, 0), "     0");
}

// Another station's commit that deletes rows in place (on a local disk a store into the file,
// with no write system call: the file's size and time stay) and another program's plain write
// that recalls one are each seen at the browse's next paint.
TEST(Browse, FollowsChangesInPlaceOfAnotherStationAndWritesOfAnotherProgram) {
  qortest::qtApp();
  Cities c(5);
  auto t = c.open();
  Browse b(*t, columns());
  b.resize(400, 300);
  ASSERT_TRUE(qortest::showActive(b));
  auto repainted = [&] {
    b.viewport()->repaint();
    QApplication::processEvents();
    return b.model()->rowCount();
  };
  ASSERT_EQ(repainted(), 5);
  // The other station's commits: row 5 deleted (the table's link gets its counter), then row
  // 4, in the page of the file it stored into already; each gives the write system calls it
  // made.
  struct statfs fs {};
  const bool mapped =
      ::statfs(c.dir.path().c_str(), &fs) == 0 && xbase::io::mappingCoherent(fs.f_type, true);
  std::unique_ptr<xbase::Table> o;
  xbasetest::Station other([&](int step) {
    if (!o) o = xbase::Table::openOrThrow(c.file);
    const std::uint32_t r = step == 0 ? 5 : 4;
    xbase::WriteSet ws(c.dir.path());
    if (!ws.lock(*o, r)) return 100;
    ws.keepKeys(*o);
    ws.begin();
    o->go(r);
    o->deleteRecord();
    const auto before = xbase::io::sysCalls[int(xbase::io::Sys::Write)].load();
    ws.commit();
    return int(std::min<std::uint64_t>(
        xbase::io::sysCalls[int(xbase::io::Sys::Write)].load() - before, 99));
  });
  ASSERT_LT(other.next(), 100);
  EXPECT_EQ(repainted(), 4);
  const int calls = other.next();
  ASSERT_LT(calls, 100);
  if (mapped) {
    EXPECT_EQ(calls, 0) << "stores only, on a local disk";
  }
  EXPECT_EQ(repainted(), 3);
  std::this_thread::sleep_for(std::chrono::milliseconds(15));  // coarse file times
  // Another program recalls row 5 with a write of its own.
  ASSERT_TRUE(xbasetest::otherProgramWritesFlag(c.file, 5, ' '));
  EXPECT_EQ(repainted(), 4);
}

// Rows read before and after another station's append are never shown side by side: the
// browse notices the change at its next read and shows the table as it is now.
TEST(Browse, RowsReadAfterAnotherStationsChangeAreNotMixedWithOlderOnes) {
  qortest::qtApp();
  Cities c(200);
  auto t = c.open();
  Browse b(*t, columns());
  EXPECT_EQ(cell(b, 63), "    64");  // the first block is read
  ASSERT_TRUE(appendFromAnotherStation(c.file, "     0"));
  // The second block, read now, starts one row further on: "    64" must not show twice.
  EXPECT_EQ(cell(b, 64), "    64");
  EXPECT_EQ(cell(b, 63), "    63");
  EXPECT_EQ(cell(b, 0), "     0");
  // A box in front: the window's code is at work, the browse waits until it is gone.
  {
    QDialog box;
    box.setModal(true);
    box.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(b.model()->rowCount(), 200);
  }
  ASSERT_TRUE(qortest::showActive(b));
  b.viewport()->repaint();
  QCoreApplication::processEvents();
  EXPECT_EQ(b.model()->rowCount(), 201);
  EXPECT_EQ(cell(b, 200), "   200");
  EXPECT_EQ(t->getString("CODIGO"), "     1");  // the table stays on the row it stood on
}

TEST(Browse, ATableErrorWhileShowingRowsGoesToTheHandlerNotThroughQt) {
  qortest::qtApp();
  Cities c(5);
  auto t = c.open();
  std::vector<Column> cols = columns();
  cols.push_back({"Roto", 40, [](const xbase::Table&) -> std::string {
                    xbase::ErrorInfo info;
                    info.genCode = xbase::EG_READ;
                    info.description = "Read error";
                    throw xbase::Error(info);
                  }});
  Browse b(*t, cols);
  std::vector<int> codes;
  b.onError([&](const xbase::Error& e) { codes.push_back(e.info().genCode); });
  EXPECT_EQ(cell(b, 0), "");  // the row could not be read
  QApplication::processEvents();
  // Painting again does not report it again (a box per paint would never end).
  b.show();
  b.viewport()->repaint();
  QApplication::processEvents();
  ASSERT_EQ(codes.size(), 1u);
  EXPECT_EQ(codes[0], xbase::EG_READ);
  EXPECT_EQ(t->recno(), 1u);  // and the table is back where it was
}

// Another station's change makes the browse refresh by itself: when it lands on the record it
// stood on, the window's row-change routine does not run again (it would empty what the user
// typed for that record, such as a company password).
TEST(Browse, ARefreshThatKeepsTheRecordRunsNoRowChange) {
  qortest::qtApp();
  Cities c(5);
  auto t = c.open();
  Browse b(*t, columns());
  b.resize(400, 300);
  ASSERT_TRUE(qortest::showActive(b));
  int changes = 0, refreshes = 0;
  b.onRowChange([&] { ++changes; });
  QObject::connect(&b, &Browse::refreshed, [&] { ++refreshes; });
  b.setFocus();
  QTest::keyClick(&b, Qt::Key_Down);
  ASSERT_EQ(changes, 1);
  ASSERT_EQ(t->recno(), 2u);

  ASSERT_TRUE(appendFromAnotherStation(c.file, "     9"));
  b.viewport()->repaint();  // the paint notices the change and refreshes
  QApplication::processEvents();
  EXPECT_EQ(b.model()->rowCount(), 6);
  EXPECT_EQ(refreshes, 1);
  EXPECT_EQ(t->recno(), 2u);
  EXPECT_EQ(changes, 1);

  // A refresh that lands on another record runs it.
  t->goTop();
  b.refresh();
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(refreshes, 2);
}

// Tab leaves the browse without touching the row; the arrows and paging keys move the row.
TEST(Browse, TabMovesTheFocusAndTheArrowsMoveTheRow) {
  qortest::qtApp();
  Cities c(50);
  auto t = c.open();
  QDialog d;
  auto* before = new QLineEdit(&d);
  auto* b = new Browse(*t, columns(), &d);
  auto* after = new QPushButton("Aceptar", &d);
  auto* layout = new QVBoxLayout(&d);
  for (QWidget* w : std::initializer_list<QWidget*>{before, b, after}) layout->addWidget(w);
  ASSERT_TRUE(qortest::showActive(d));
  b->setFocus();
  QTest::keyClick(b, Qt::Key_Tab);
  EXPECT_TRUE(after->hasFocus());
  EXPECT_EQ(t->recno(), 1u);
  b->setFocus();
  QTest::keyClick(b, Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_TRUE(before->hasFocus());
  EXPECT_EQ(b->currentRow(), 0);

  b->setFocus();
  QTest::keyClick(b, Qt::Key_Down);
  EXPECT_EQ(t->recno(), 2u);
  QTest::keyClick(b, Qt::Key_End);
  EXPECT_EQ(t->recno(), 50u);
  QTest::keyClick(b, Qt::Key_Home);
  EXPECT_EQ(t->recno(), 1u);
  QTest::keyClick(b, Qt::Key_PageDown);
  EXPECT_GT(t->recno(), 2u);
}

// Columns are as wide as their header and rows; the last one takes the room of a wider window.
TEST(Browse, ColumnsFitTheirHeaderAndRowsAndTheLastTakesTheRoomLeft) {
  qortest::qtApp();
  Cities c(3);
  auto t = c.open();
  std::vector<Column> cols = columns();
  cols[0].title = QString::fromUtf8("Código del municipio");
  cols[0].width = 10;
  Browse b(*t, cols);
  const QFontMetrics m(b.font());
  EXPECT_GE(b.columnWidth(0), m.horizontalAdvance(cols[0].title));
  b.resize(900, 300);
  ASSERT_TRUE(qortest::showActive(b));
  EXPECT_GT(b.columnWidth(1), 900 - b.columnWidth(0) - 60);
  EXPECT_GE(b.sizeHint().width(), b.columnWidth(0) + 120);
}
