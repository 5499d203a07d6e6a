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

// Every change of a row (append, write, delete flag) writes the table's file.
std::pair<std::uintmax_t, std::filesystem::file_time_type> fileStamp(const xbase::Table& t) {
  std::error_code ec;
  auto size = std::filesystem::file_size(t.path(), ec);
  auto time = std::filesystem::last_write_time(t.path(), ec);
  return {ec ? 0 : size, time};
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

void BrowseModel::reload() {
  beginResetModel();
  blocks_.clear();
  try {
    // Pending changes of the current record go to disk before it is read back.
    table_.flush();
    stamp_ = fileStamp(table_);
    table_.refresh();
    count_ = int(std::min<std::uint32_t>(table_.keyCount(), INT32_MAX));
  } catch (const xbase::Error& e) {
    count_ = 0;
    report(e);
  }
  endResetModel();
}

void BrowseModel::fetchBlock(int block) const {
  if (blocks_.size() >= kMaxBlocks) blocks_.clear();
  std::vector<Row>& rows = blocks_[block];
  KeepPosition keep(table_);
  try {
    const int first = block * kBlock;
    if (!table_.goPosition(std::uint32_t(first) + 1)) return;
    for (int i = 0; i < kBlock && first + i < count_ && !table_.eof(); ++i) {
      Row r;
      r.recno = table_.recno();
      const QColor rowBack =
          rowColour_ ? rowColour_(table_, std::uint32_t(first + i + 1)) : QColor();
      for (const Column& c : columns_) {
        r.cells.push_back(c.value ? platform::fromCp1252(c.value(table_)) : QString());
        r.fore.push_back(c.foreground ? c.foreground(table_, std::uint32_t(first + i + 1))
                                      : QColor());
        r.back.push_back(c.background ? c.background(table_, std::uint32_t(first + i + 1))
                                      : rowBack);
      }
      rows.push_back(std::move(r));
      table_.skip(1);
    }
  } catch (const xbase::Error& e) {
    report(e);
  }
}

bool BrowseModel::checkDisk() const {
  auto now = fileStamp(table_);
  if (now == stamp_) return false;
  stamp_ = now;
  blocks_.clear();
  emit changedOnDisk();
  return true;
}

const BrowseModel::Row* BrowseModel::row(int r) const {
  if (r < 0 || r >= count_) return nullptr;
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
  refresh();
  verticalScrollBar()->setValue(scrolled);
}

void Browse::paintEvent(QPaintEvent* e) {
  if (!model_->checkDisk() && resyncPending_) QTimer::singleShot(0, this, &Browse::resync);
  QTableView::paintEvent(e);
}

void Browse::rowChanged(const QModelIndex& current) {
  if (!current.isValid()) return;
  const std::uint32_t recno = model_->recnoAt(current.row());
  if (recno == 0) return;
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

void Browse::showCurrent() {
  model_->reload();
  std::uint32_t pos = 0;
  try {
    pos = table().eof() ? 0 : table().keyPosition();
  } catch (const xbase::Error& e) {
    model_->report(e);
    pos = 0;
  }
  if (pos == 0 || int(pos) > model_->rowCount()) {
    selectionModel()->clearCurrentIndex();
    clearSelection();
    shownRecno_ = 0;
    return;
  }
  QModelIndex idx = model_->index(int(pos) - 1, 0);
  setCurrentIndex(idx);
  scrollTo(idx);
}

int Browse::currentRow() const {
  QModelIndex idx = currentIndex();
  return idx.isValid() ? idx.row() : -1;
}

void Browse::keyPressEvent(QKeyEvent* e) {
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
