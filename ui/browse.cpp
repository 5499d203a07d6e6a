#include "ui/browse.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTimer>

#include "platform/codepage.h"
#include "xbase/table.h"

namespace qor::ui {

namespace {

// Puts the table back on the record it stood on (or at its end) after rows were read.
class KeepPosition {
 public:
  explicit KeepPosition(xbase::Table& t) : t_(t), recno_(t.recno()), eof_(t.eof()) {}
  ~KeepPosition() {
    try {
      if (eof_ || !t_.go(recno_)) {
        t_.goBottom();
        if (!t_.eof()) t_.skip(1);
      }
    } catch (const xbase::Error&) {
      // The read that failed has been reported; nothing more can be done here.
    }
  }

 private:
  xbase::Table& t_;
  std::uint32_t recno_;
  bool eof_;
};

// Every change of a row (append, write, delete flag) moves the table's size or time, or its
// change counter (a commit that stores into the file through a mapping).
std::tuple<std::uintmax_t, std::filesystem::file_time_type, std::uint64_t> fileStamp(
    const xbase::Table& t) {
  std::uint64_t counter = 0;
  try {
    counter = t.changeCounter();
  } catch (const xbase::Error&) {
    // Unread, as the size is: the next look that reads it shows a change.
  }
  std::error_code ec;
  auto size = std::filesystem::file_size(t.path(), ec);
  auto time = std::filesystem::last_write_time(t.path(), ec);
  return {ec ? 0 : size, time, counter};
}

}  // namespace

BrowseModel::BrowseModel(xbase::Table& table, std::vector<Column> columns, QObject* parent)
    : QAbstractTableModel(parent),
      table_(table),
      columns_(std::move(columns)),
      rowColour_(ctrPanel()) {}

void BrowseModel::setRowColour(RowColour rule) {
  beginResetModel();
  rowColour_ = std::move(rule);
  blocks_.clear();
  endResetModel();
}

void BrowseModel::setErrorHandler(std::function<void(const xbase::Error&)> handler) {
  onError_ = std::move(handler);
  if (onError_ && pending_) {
    xbase::Error e = *pending_;
    pending_.reset();
    report(e);
  }
}

// A block that failed stays as read until the next reload, so one error is reported once,
// not on every paint.
void BrowseModel::report(const xbase::Error& e) const {
  if (!onError_) {
    // Kept for the handler the window sets right after building the browse.
    if (!pending_) pending_ = e;
    qWarning("browse: %s", e.what());
    return;
  }
  // Not from inside a paint: the handler may show a box.
  auto handler = onError_;
  QTimer::singleShot(0, const_cast<BrowseModel*>(this), [handler, e] { handler(e); });
}

namespace {
std::uint64_t countAtOnceLimit = 1u << 20;
}

void BrowseModel::setCountAtOnceLimit(std::uint64_t bytes) {
  countAtOnceLimit = bytes;
}

void BrowseModel::reload(int keepRow) {
  beginResetModel();
  blocks_.clear();
  main_ = {};
  view_ = {};
  startAt_ = endAt_ = -1;
  moreBefore_ = moreAfter_ = false;
  tableRow_ = -1;
  try {
    // Pending changes of the current record go to disk before it is read back.
    table_.flush();
    stamp_ = fileStamp(table_);
    table_.refresh();
    const std::uint64_t bytes =
        std::uint64_t(table_.recordCount()) * std::uint64_t(table_.recordLength());
    large_ = bytes > countAtOnceLimit;
    exact_ = !large_ || table_.positionsCounted();
    if (exact_) {
      count_ = int(std::min<std::uint32_t>(table_.keyCount(), INT32_MAX));
      tableRow_ = table_.eof() ? -1 : int(table_.keyPosition()) - 1;
    } else {
      const xbase::Table::PositionEstimate e = table_.estimatePosition();
      count_ = int(std::min<std::uint32_t>(e.count, INT32_MAX / 2));
      if (!table_.eof() && e.position > 0) {
        int row = int(e.position) - 1;
        if (keepRow >= 0) row = keepRow;
        if (int up = stepsToEnd(e, true); up >= 0) {
          row = up;
        } else if (int down = stepsToEnd(e, false); down >= 0) {
          count_ = std::max(count_, row + down + 1);
          row = count_ - 1 - down;
        } else {
          // Farther from either end than the steps tried: placed so that Home and End land on
          // the real ends rather than step towards them.
          row = std::max(row, 2 * kNear);
          count_ = std::max(count_, row + 2 * kNear + 1);
        }
        row = std::max(0, row);
        count_ = std::max(count_, row + 1);
        main_.first = row;
        main_.rows.push_back(readRow(row + 1));
        tableRow_ = row;
      }
    }
  } catch (const xbase::Error& e) {
    count_ = 0;
    exact_ = true;
    main_ = {};
    tableRow_ = -1;
    report(e);
  }
  endResetModel();
}

int BrowseModel::stepsToEnd(const xbase::Table::PositionEstimate& e, bool top) const {
  const bool near = top ? e.position <= std::uint32_t(2 * kNear)
                        : e.position + std::uint32_t(2 * kNear) >= e.count;
  if (!near) return -1;
  KeepPosition keep(table_);
  for (int n = 0; n <= kNear; ++n) {
    table_.skip(top ? -1 : 1);
    if (top ? table_.bof() : table_.eof()) return n;
  }
  return -1;
}

int BrowseModel::countSlice(std::chrono::microseconds slice) {
  try {
    return table_.countPositions(slice) ? 1 : 0;
  } catch (const xbase::Error& e) {
    report(e);
    return -1;
  }
}

BrowseModel::Row BrowseModel::readRow(int position) const {
  Row r;
  r.recno = table_.recno();
  const auto pos = std::uint32_t(position);
  const QColor rowBack = rowColour_ ? rowColour_(table_, pos) : QColor();
  for (const Column& c : columns_) {
    r.cells.push_back(c.value ? platform::fromCp1252(c.value(table_)) : QString());
    r.fore.push_back(c.foreground ? c.foreground(table_, pos) : QColor());
    r.back.push_back(c.background ? c.background(table_, pos) : rowBack);
  }
  return r;
}

void BrowseModel::fetchBlock(int block) const {
  if (blocks_.size() >= kMaxBlocks) blocks_.clear();
  std::vector<Row>& rows = blocks_[block];
  KeepPosition keep(table_);
  try {
    const int first = block * kBlock;
    if (!table_.goPosition(std::uint32_t(first) + 1)) return;
    for (int i = 0; i < kBlock && first + i < count_ && !table_.eof(); ++i) {
      rows.push_back(readRow(first + i + 1));
      table_.skip(1);
    }
  } catch (const xbase::Error& e) {
    report(e);
  }
}

void BrowseModel::extend(Run& run, int r) const {
  // A few rows beyond the one asked for: the view asks for its rows one by one.
  constexpr int kAhead = 16;
  if (r >= run.end()) {
    const int want = std::min(count_ - 1, r + kAhead);
    table_.go(run.rows.back().recno);
    bool ended = false;
    while (run.end() <= want) {
      table_.skip(1);
      if (table_.eof()) {
        ended = true;
        if (run.end() < count_) endAt_ = run.end(), scheduleFix();
        break;
      }
      run.rows.push_back(readRow(run.end() + 1));
    }
    if (!ended && run.end() == count_) {
      table_.skip(1);
      if (!table_.eof()) moreAfter_ = true, scheduleFix();
    }
  }
  if (r < run.first) {
    const int want = std::max(0, r - kAhead);
    table_.go(run.rows.front().recno);
    std::vector<Row> before;
    bool began = false;
    while (run.first - int(before.size()) > want) {
      table_.skip(-1);
      if (table_.bof()) {
        began = true;
        startAt_ = run.first - int(before.size()), scheduleFix();
        break;
      }
      before.push_back(readRow(run.first - int(before.size())));
    }
    run.first -= int(before.size());
    run.rows.insert(run.rows.begin(), std::make_move_iterator(before.rbegin()),
                    std::make_move_iterator(before.rend()));
    if (!began && run.first == 0) {
      table_.skip(-1);
      if (!table_.bof()) moreBefore_ = true, scheduleFix();
    }
  }
}

void BrowseModel::land(Run& run, int r) const {
  run = {};
  if (r < kNear) {
    table_.goTop();
    run.first = 0;
  } else if (r >= count_ - kNear) {
    table_.goBottom();
    run.first = count_ - 1;
  } else {
    table_.goEstimatedPosition(std::uint32_t(r) + 1, std::uint32_t(count_));
    run.first = r;
  }
  if (table_.eof()) return;
  run.rows.push_back(readRow(run.first + 1));
  extend(run, r);
}

const BrowseModel::Row* BrowseModel::estimatedRow(int r) const {
  auto in = [r](const Run& run) { return &run.rows[std::size_t(r - run.first)]; };
  if (main_.has(r)) return in(main_);
  if (view_.has(r)) return in(view_);
  KeepPosition keep(table_);
  try {
    // Rows near the current row are stepped to from it; a run elsewhere never comes near it,
    // so two runs never show side by side.
    auto touches = [](const Run& a, const Run& b) {
      return !a.rows.empty() && !b.rows.empty() && a.first - kNear < b.end() &&
             b.first - kNear < a.end();
    };
    if (main_.near(r) && main_.rows.size() < kMaxRun) {
      extend(main_, r);
      if (touches(main_, view_)) view_ = {};
    } else if (view_.near(r) && view_.rows.size() < kMaxRun) {
      extend(view_, r);
      if (touches(main_, view_)) view_ = {};
    } else {
      land(view_, r);
      if (touches(main_, view_)) view_ = {};
    }
  } catch (const xbase::Error& e) {
    report(e);
  }
  if (main_.has(r)) return in(main_);
  if (view_.has(r)) return in(view_);
  return nullptr;
}

void BrowseModel::currentMoved(int row) {
  if (exact_ || main_.has(row) || !view_.has(row)) return;
  main_ = std::move(view_);
  view_ = {};
}

void BrowseModel::scheduleFix() const {
  if (fixPending_) return;
  fixPending_ = true;
  QTimer::singleShot(0, const_cast<BrowseModel*>(this),
                     [this] { const_cast<BrowseModel*>(this)->fixEnds(); });
}

void BrowseModel::fixEnds() {
  fixPending_ = false;
  if (exact_) return;
  auto shift = [this](int by) {
    for (Run* run : {&main_, &view_}) {
      run->first += by;
      if (run->first < 0) *run = {};
    }
    if (endAt_ >= 0) endAt_ += by;
  };
  if (startAt_ > 0) {
    const int n = std::min(startAt_, count_);
    beginRemoveRows({}, 0, n - 1);
    count_ -= n;
    shift(-n);
    endRemoveRows();
    emit shifted(-n);
  } else if (moreBefore_) {
    beginInsertRows({}, 0, kNear - 1);
    count_ += kNear;
    shift(kNear);
    endInsertRows();
    emit shifted(kNear);
  }
  const bool hadMain = !main_.rows.empty();
  if (endAt_ >= 0 && endAt_ < count_) {
    beginRemoveRows({}, endAt_, count_ - 1);
    count_ = endAt_;
    for (Run* run : {&main_, &view_})
      if (run->end() > count_) *run = {};
    endRemoveRows();
  } else if (moreAfter_ && endAt_ < 0) {
    beginInsertRows({}, count_, count_ + kNear - 1);
    count_ += kNear;
    endInsertRows();
  }
  startAt_ = endAt_ = -1;
  moreBefore_ = moreAfter_ = false;
  // The estimates contradicted the rows around the current one: placed again from it.
  if (hadMain && main_.rows.empty()) emit changedOnDisk();
}

bool BrowseModel::checkDisk() const {
  auto now = fileStamp(table_);
  if (now == stamp_) return false;
  stamp_ = now;
  blocks_.clear();
  main_ = {};
  view_ = {};
  // Rows of a large table read before the refresh are placed by estimates: no pass in a paint.
  if (large_) exact_ = false;
  emit changedOnDisk();
  return true;
}

const BrowseModel::Row* BrowseModel::row(int r) const {
  if (r < 0 || r >= count_) return nullptr;
  if (exact_ && large_ && !blocks_.count(r / kBlock)) {
    // The count went out of date (a write of this process): a large table is not counted
    // again in a paint; its rows are placed by estimates until it is.
    bool counted = false;
    try {
      counted = table_.positionsCounted();
    } catch (const xbase::Error& e) {
      report(e);
    }
    if (!counted) {
      exact_ = false;
      blocks_.clear();
      emit changedOnDisk();
    }
  }
  if (!exact_) {
    // Rows of another run are read: they must be of the same table as those kept.
    if (!main_.has(r) && !view_.has(r)) checkDisk();
    return estimatedRow(r);
  }
  const int block = r / kBlock;
  auto it = blocks_.find(block);
  if (it == blocks_.end()) {
    // Rows of another block are read: they must be of the same table as those kept.
    checkDisk();
    fetchBlock(block);
    it = blocks_.find(block);
  }
  const std::size_t i = std::size_t(r % kBlock);
  return i < it->second.size() ? &it->second[i] : nullptr;
}

std::uint32_t BrowseModel::recnoAt(int r) const {
  const Row* row = this->row(r);
  return row ? row->recno : 0;
}

int BrowseModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : count_;
}

int BrowseModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : int(columns_.size());
}

QVariant BrowseModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  const std::size_t c = std::size_t(index.column());
  if (role == Qt::TextAlignmentRole) return QVariant::fromValue(columns_[c].alignment);
  if (role != Qt::DisplayRole && role != Qt::BackgroundRole && role != Qt::ForegroundRole)
    return {};
  const Row* r = row(index.row());
  if (!r) return {};
  switch (role) {
    case Qt::DisplayRole:
      return r->cells[c];
    case Qt::BackgroundRole:
      return r->back[c].isValid() ? QVariant(r->back[c]) : QVariant();
    default:
      return r->fore[c].isValid() ? QVariant(r->fore[c]) : QVariant();
  }
}

QVariant BrowseModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= int(columns_.size())) return {};
  if (role == Qt::DisplayRole) return columns_[std::size_t(section)].title;
  return {};
}

Browse::Browse(xbase::Table& table, std::vector<Column> columns, QWidget* parent)
    : QTableView(parent), model_(new BrowseModel(table, std::move(columns), this)) {
  setModel(model_);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setWordWrap(false);
  verticalHeader()->hide();
  // Fixed row heights: the view never measures every row.
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
  horizontalHeader()->setHighlightSections(false);
  horizontalHeader()->setStretchLastSection(true);
  // Tab leaves the browse like any control; the arrows, Page Up/Down, Home and End move the row.
  setTabKeyNavigation(false);
  for (std::size_t i = 0; i < model_->columns().size(); ++i) {
    setColumnWidth(int(i), model_->columns()[i].width);
  }
  connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& current) { rowChanged(current); });
  // Not from inside the paint or read that noticed it.
  connect(model_, &BrowseModel::changedOnDisk, this, &Browse::resync, Qt::QueuedConnection);
  // Rows added or taken away above those shown: the same rows stay on screen.
  connect(model_, &BrowseModel::shifted, this, [this](int delta) {
    QScrollBar* bar = verticalScrollBar();
    const int step = verticalScrollMode() == ScrollPerItem ? 1 : rowHeight(0);
    bar->setValue(bar->value() + delta * std::max(1, step));
  });
  countTimer_ = new QTimer(this);
  countTimer_->setSingleShot(true);
  connect(countTimer_, &QTimer::timeout, this, &Browse::countSlice);
  refresh();
  fitColumns();
}

void Browse::fitColumns() {
  QHeaderView* header = horizontalHeader();
  const QFontMetrics metrics(font());
  const int rows = std::min(model_->rowCount(), 30);
  for (int i = 0; i < model_->columnCount(); ++i) {
    int need = std::max(model_->columns()[std::size_t(i)].width, header->sectionSizeHint(i));
    for (int r = 0; r < rows; ++r)
      need = std::max(need, metrics.horizontalAdvance(model_->index(r, i).data().toString()) + 12);
    setColumnWidth(i, need);
  }
}

QSize Browse::sizeHint() const {
  // Room for every column as fitted, so a window built around the browse shows them whole.
  int width = 2 * frameWidth();
  for (int i = 0; i < model_->columnCount(); ++i) width += horizontalHeader()->sectionSize(i);
  if (verticalScrollBar()) width += verticalScrollBar()->sizeHint().width();
  return {std::max(width, QTableView::sizeHint().width()), QTableView::sizeHint().height()};
}

void Browse::resync() {
  QWidget* front = QApplication::activeModalWidget();
  if (front && front != window()) {
    resyncPending_ = true;
    return;
  }
  resyncPending_ = false;
  const int scrolled = verticalScrollBar()->value();
  refreshing_ = true;
  showCurrent(currentRow());
  refreshing_ = false;
  emit refreshed();
  verticalScrollBar()->setValue(scrolled);
}

// A pause of the user first: slices never slow typing or paging.
void Browse::countLater() {
  countTimer_->start(200);
}

void Browse::countSlice() {
  QWidget* front = QApplication::activeModalWidget();
  if (front && front != window()) return countLater();
  switch (model_->countSlice(std::chrono::milliseconds(2))) {
    case 0:
      countTimer_->start(1);
      return;
    case 1:
      takeCount();
      return;
    default:
      return;
  }
}

// The rows take their counted places; the current row keeps its place on screen.
void Browse::takeCount() {
  const QModelIndex top = indexAt(QPoint(1, 1));
  const int offset = top.isValid() && currentIndex().isValid() ? currentRow() - top.row() : -1;
  refresh();
  if (offset >= 0 && currentIndex().isValid() && verticalScrollMode() == ScrollPerItem)
    verticalScrollBar()->setValue(currentRow() - offset);
  emit counted();
}

void Browse::paintEvent(QPaintEvent* e) {
  if (!model_->checkDisk() && resyncPending_) QTimer::singleShot(0, this, &Browse::resync);
  QTableView::paintEvent(e);
}

void Browse::rowChanged(const QModelIndex& current) {
  if (!current.isValid()) return;
  const std::uint32_t recno = model_->recnoAt(current.row());
  if (recno == 0) return;
  model_->currentMoved(current.row());
  try {
    table().go(recno);
  } catch (const xbase::Error& e) {
    model_->report(e);
    return;
  }
  // A refresh that comes back to the same record changes nothing the window shows (and must
  // not empty what the user has typed for it).
  if (refreshing_ && recno == shownRecno_) return;
  shownRecno_ = recno;
  if (onRowChange_) onRowChange_();
}

void Browse::refresh() {
  refreshing_ = true;
  showCurrent();
  refreshing_ = false;
  emit refreshed();
}

void Browse::showCurrent(int keepRow) {
  model_->reload(keepRow);
  if (model_->exactCount())
    countTimer_->stop();
  else
    countLater();
  const int pos = model_->tableRow() + 1;
  if (pos == 0 || pos > model_->rowCount()) {
    selectionModel()->clearCurrentIndex();
    clearSelection();
    shownRecno_ = 0;
    return;
  }
  QModelIndex idx = model_->index(pos - 1, 0);
  setCurrentIndex(idx);
  scrollTo(idx);
}

int Browse::currentRow() const {
  QModelIndex idx = currentIndex();
  return idx.isValid() ? idx.row() : -1;
}

void Browse::keyPressEvent(QKeyEvent* e) {
  if (countTimer_->isActive()) countLater();
  if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && onEnter_) {
    onEnter_();
    return;
  }
  if (onKey_ && onKey_(e->key(), e->modifiers())) return;
  if ((e->key() == Qt::Key_Home || e->key() == Qt::Key_End) && e->modifiers() == Qt::NoModifier) {
    // Home and End go to the first and last row, not to the row's first and last cell.
    QKeyEvent row(e->type(), e->key(), Qt::ControlModifier, e->text());
    QTableView::keyPressEvent(&row);
    e->setAccepted(row.isAccepted());
    return;
  }
  QTableView::keyPressEvent(e);
}

void Browse::mouseDoubleClickEvent(QMouseEvent* e) {
  QTableView::mouseDoubleClickEvent(e);
  if (indexAt(e->position().toPoint()).isValid() && onDoubleClick_) onDoubleClick_();
}

void Browse::contextMenuEvent(QContextMenuEvent* e) {
  // From the keyboard (the menu key, Shift+F10) the current row is the one meant.
  if (e->reason() == QContextMenuEvent::Mouse) {
    QModelIndex idx = indexAt(e->pos());
    if (idx.isValid()) setCurrentIndex(idx);
  }
  if (onRightClick_) onRightClick_(e->globalPos());
}

}  // namespace qor::ui
