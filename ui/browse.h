#pragma once
// A browse over an open xbase::Table, in the table's controlling order and with its filter.
// Rows are read in small blocks when they are shown, so a table of any size opens at once.
// The table's current record follows the browse's current row; reading rows for display puts
// the table back where it was.
//
// A small table is counted when it is (re)read: rows stand at their exact positions. A large
// one, until counted, shows its rows at places estimated from its index: rows are read by
// stepping from rows already read, so those on screen always follow one another as in the
// order; a jump far away (the scroll bar) lands on an estimated place, and the ends are found
// exactly (Home, End). The count is made in slices while the browse stands idle; then the rows
// take their exact positions and counted() is sent. exactCount() is empty meanwhile.
//
// The table is shared with the window's logic (seek, write, delete): after changing the
// table, its order or its filter, call refresh(), which re-reads it from disk (also what
// other stations changed) and moves the browse to the table's current record. A change
// another station makes meanwhile is noticed at the browse's next paint or read: the rows
// kept are dropped and the browse refreshes by itself.
#include <QAbstractTableModel>
#include <QColor>
#include <QTableView>
#include <QTimer>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "ui/colors.h"
#include "xbase/error.h"
#include "xbase/table.h"

namespace qor::ui {

struct Column {
  using Value = std::function<std::string(const xbase::Table&)>;
  Column() = default;
  Column(QString title_, int width_, Value value_,
         Qt::Alignment alignment_ = Qt::AlignLeft | Qt::AlignVCenter)
      : title(std::move(title_)), width(width_), value(std::move(value_)), alignment(alignment_) {}

  QString title;
  int width = 80;  // pixels
  // The cell text, as Windows-1252 bytes (a field, a Transform of a number, a date text).
  Value value;
  Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
  RowColour foreground;  // empty: the browse's text colour
  RowColour background;  // empty: the browse's row colour
};

class BrowseModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  BrowseModel(xbase::Table& table, std::vector<Column> columns, QObject* parent = nullptr);

  void setRowColour(RowColour rule);
  void setErrorHandler(std::function<void(const xbase::Error&)> handler);
  // Counts the rows again and forgets every row read (the model is empty until the first).
  // `keepRow`: the row the table's current record is to stand on when its place is estimated
  // (a refresh that keeps what the user sees), -1 for its estimated place.
  void reload(int keepRow = -1);
  // The row the table's current record stood on at the last reload (-1: none).
  int tableRow() const { return tableRow_; }
  // The number of rows when counted; empty while the rows stand at estimated places.
  std::optional<int> exactCount() const {
    return exact_ ? std::optional<int>(count_) : std::nullopt;
  }
  // One slice of the count (about `slice`): 1 once the rows are counted (then reload()), 0
  // while not yet, -1 when the table failed (reported).
  int countSlice(std::chrono::microseconds slice);
  // The current row of the view moved to `row`: the rows read with it are kept.
  void currentMoved(int row);
  // Tables of more record bytes than this are counted in slices while idle (tests lower it).
  static void setCountAtOnceLimit(std::uint64_t bytes);
  // Hands a table error to the error handler, outside the paint or event that met it.
  void report(const xbase::Error& e) const;
  // Record number of a row (0 when the row is not there any more).
  std::uint32_t recnoAt(int row) const;
  // True when the table's file changed since the rows were counted: the rows kept are
  // dropped (those read from now on are of the table as it is) and changedOnDisk() is sent.
  bool checkDisk() const;

 signals:
  void changedOnDisk() const;
  // Rows were added or taken away before the first row shown (by `delta`).
  void shifted(int delta);

 public:
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  xbase::Table& table() const { return table_; }
  const std::vector<Column>& columns() const { return columns_; }

 private:
  struct Row {
    std::uint32_t recno = 0;
    std::vector<QString> cells;
    std::vector<QColor> fore, back;
  };
  static constexpr int kBlock = 64;
  static constexpr std::size_t kMaxBlocks = 64;
  // Rows read one after the other from a row already read: a request within kNear of them
  // steps on from them; beyond, it lands on an estimated place.
  static constexpr int kNear = 256;
  static constexpr std::size_t kMaxRun = 50000;
  struct Run {
    int first = 0;
    std::vector<Row> rows;
    int end() const { return first + int(rows.size()); }
    bool has(int r) const { return r >= first && r < end(); }
    bool near(int r) const { return !rows.empty() && r >= first - kNear && r < end() + kNear; }
  };

  const Row* row(int r) const;
  void fetchBlock(int block) const;
  Row readRow(int position) const;
  const Row* estimatedRow(int r) const;
  // Reads rows on from the run's ends until it holds r; false when the order ends first.
  void extend(Run& run, int r) const;
  // Starts a run at r: at an end of the order when r is near it, else at an estimated place.
  void land(Run& run, int r) const;
  // Applies what reading found out about the ends (more or fewer rows than estimated):
  // outside a paint.
  void fixEnds();
  // Rows from the table's current record to the top (or the bottom) of the order when within
  // kNear of it (as far as the estimate tells); -1 when farther.
  int stepsToEnd(const xbase::Table::PositionEstimate& e, bool top) const;

  xbase::Table& table_;
  std::vector<Column> columns_;
  RowColour rowColour_;
  std::function<void(const xbase::Error&)> onError_;
  mutable std::optional<xbase::Error> pending_;
  int count_ = 0;
  mutable std::map<int, std::vector<Row>> blocks_;
  // Size, time and change counter of the table's file when the rows were counted.
  mutable std::tuple<std::uintmax_t, std::filesystem::file_time_type, std::uint64_t> stamp_;
  mutable bool exact_ = true;
  bool large_ = false;  // counted in slices while idle
  int tableRow_ = -1;
  // Estimated places: the run that holds the current row, and one elsewhere the view shows.
  mutable Run main_, view_;
  // What reading found out about the ends, applied by fixEnds: the order begins at row
  // startAt_ / ends before row endAt_ (-1: not found), or has rows before row 0 / after the
  // last row.
  mutable int startAt_ = -1, endAt_ = -1;
  mutable bool moreBefore_ = false, moreAfter_ = false, fixPending_ = false;
  void scheduleFix() const;
};

class Browse : public QTableView {
  Q_OBJECT
 public:
  Browse(xbase::Table& table, std::vector<Column> columns, QWidget* parent = nullptr);

  BrowseModel* browseModel() const { return model_; }
  xbase::Table& table() const { return model_->table(); }

  // CtrPanel by default.
  void setRowColour(RowColour rule) { model_->setRowColour(std::move(rule)); }
  // After the table moved to another record by the user's doing (arrows, click, a refresh that
  // lands on another record; a refresh that keeps the record runs nothing).
  void onRowChange(std::function<void()> f) { onRowChange_ = std::move(f); }
  void onEnter(std::function<void()> f) { onEnter_ = std::move(f); }
  void onDoubleClick(std::function<void()> f) { onDoubleClick_ = std::move(f); }
  // Right click (or the menu key): the row under the mouse becomes current first; `globalPos`
  // for a pop-up.
  void onRightClick(std::function<void(QPoint globalPos)> f) { onRightClick_ = std::move(f); }
  // Other keys pressed in the browse (function keys); return true when handled.
  void onKey(std::function<bool(int key, Qt::KeyboardModifiers)> f) { onKey_ = std::move(f); }
  // A table error met while rows were read for display (the browse shows the row empty).
  void onError(std::function<void(const xbase::Error&)> f) {
    model_->setErrorHandler(std::move(f));
  }

  // Re-reads the table and shows its current record (none at the end of the table).
  void refresh();
  // The browse's current row, 0-based; -1 when none.
  int currentRow() const;
  // Widens the columns to their header and to the rows shown first (never narrower than the
  // width asked for); the last column takes the room left.
  void fitColumns();
  QSize sizeHint() const override;

 signals:
  // After every refresh (by the window or after another station's change): the rows and the
  // current record may be others.
  void refreshed();
  // The rows of a large table were counted (exactCount() has the number).
  void counted();

 protected:
  void paintEvent(QPaintEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void contextMenuEvent(QContextMenuEvent* e) override;

 private:
  void rowChanged(const QModelIndex& current);
  void showCurrent(int keepRow = -1);
  // The refresh after another station's change, keeping where the user scrolled to. While a
  // box or dialog stands in front, the window's code is in the middle of its work: later.
  void resync();
  // Counting a large table while idle: slices start after a pause of the user.
  void countLater();
  void countSlice();
  void takeCount();

  BrowseModel* model_;
  std::function<void()> onRowChange_, onEnter_, onDoubleClick_;
  std::function<void(QPoint)> onRightClick_;
  std::function<bool(int, Qt::KeyboardModifiers)> onKey_;
  bool resyncPending_ = false;
  bool refreshing_ = false;
  std::uint32_t shownRecno_ = 0;  // the record the row-change routine last ran for
  QTimer* countTimer_ = nullptr;
};

}  // namespace qor::ui
