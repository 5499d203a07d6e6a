#include "ui/widgets.h"

#include <QApplication>
#include <QButtonGroup>
#include <QFile>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMainWindow>
#include <QPainter>
#include <QRadioButton>
#include <QVBoxLayout>

#include "ui/colors.h"

namespace qor::ui {

namespace {

QString resourcePath(const QString& name, const QString& folder = QStringLiteral(":/bitmaps/")) {
  for (const QString& ext : {QStringLiteral(".png"), QStringLiteral(".bmp")}) {
    QString p = folder + name.toLower() + ext;
    if (QFile::exists(p)) return p;
  }
  return {};
}

// A plain tile with the first letters of the name: enough to tell the buttons apart.
QPixmap standIn(const QString& name, QSize size) {
  QPixmap pm(size);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(cazub());
  p.setPen(QPen(cazul(), 1));
  p.drawRoundedRect(QRectF(1, 1, size.width() - 2, size.height() - 2), 4, 4);
  QString letters;
  for (QChar c : name) {
    if (c.isLetter()) letters += c.toUpper();
    if (letters.size() == 2) break;
  }
  QFont f = p.font();
  f.setBold(true);
  f.setPixelSize(std::max(6, size.height() / 3));
  p.setFont(f);
  p.setPen(cazul());
  p.drawText(pm.rect(), Qt::AlignCenter, letters);
  return pm;
}

}  // namespace

QWidget* defaultOwner() {
  if (QWidget* w = QApplication::activeModalWidget()) return w;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (qobject_cast<QMainWindow*>(w) && w->isVisible()) return w;
  }
  return nullptr;
}

QString titleText(const QString& title) {
  return title.simplified();
}

QPixmap libraryPicture(const QString& name) {
  QString p = resourcePath(name, QStringLiteral(":/library/"));
  return p.isEmpty() ? QPixmap() : QPixmap(p);
}

bool haveBitmap(const QString& name) {
  return !resourcePath(name).isEmpty();
}

QPixmap bitmap(const QString& name, QSize size) {
  QString p = resourcePath(name);
  if (!p.isEmpty()) {
    QPixmap pm(p);
    if (!pm.isNull()) return pm.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  }
  return standIn(name, size);
}

QIcon programIcon() {
  static const QIcon icon = [] {
    QIcon i;
    for (int s : {16, 32, 48}) i.addPixmap(bitmap(QStringLiteral("zkico"), QSize(s, s)));
    return i;
  }();
  return icon;
}

BitmapButton::BitmapButton(const QString& bitmapName, const QString& caption,
                           const QString& tooltip, QWidget* parent, QSize size)
    : QToolButton(parent) {
  setText(caption);
  setToolTip(tooltip);
  // A button whose picture we do not have shows its caption alone (or, with none, the first
  // line of its tooltip), never a stand-in tile.
  const bool picture = haveBitmap(bitmapName);
  if (!picture && caption.isEmpty()) setText(tooltip.section(u'\n', 0, 0));
  const int side = std::max(16, size.height() - (caption.isEmpty() ? 8 : 26));
  if (picture) {
    setIcon(QIcon(bitmap(bitmapName, QSize(side, side))));
    setIconSize(QSize(side, side));
  }
  setToolButtonStyle(!picture            ? Qt::ToolButtonTextOnly
                     : caption.isEmpty() ? Qt::ToolButtonIconOnly
                                         : Qt::ToolButtonTextUnderIcon);
  // The caption is never cut: the button widens to it.
  const int textWidth = fontMetrics().horizontalAdvance(text()) + 12;
  setFixedSize(std::max(size.width(), textWidth), size.height());
  setAutoRaise(true);
}

QLabel* colourLabel(const QString& text, QColor textColour, QColor background, QWidget* parent) {
  auto* l = new QLabel(text, parent);
  QPalette pal = l->palette();
  if (textColour.isValid()) pal.setColor(QPalette::WindowText, textColour);
  if (background.isValid()) {
    pal.setColor(QPalette::Window, background);
    l->setAutoFillBackground(true);
  }
  l->setPalette(pal);
  return l;
}

RadioGroup::RadioGroup(QWidget* parent, Qt::Orientation orientation)
    : QWidget(parent), group_(new QButtonGroup(this)) {
  if (orientation == Qt::Vertical) {
    layout_ = new QVBoxLayout(this);
  } else {
    layout_ = new QHBoxLayout(this);
  }
  layout_->setContentsMargins(0, 0, 0, 0);
  connect(group_, &QButtonGroup::idClicked, this, &RadioGroup::changed);
}

QAbstractButton* RadioGroup::add(int id, const QString& text) {
  auto* b = withId(new QRadioButton(text, this), id);
  group_->addButton(b, int(group_->buttons().size()) + 1);
  layout_->addWidget(b);
  b->installEventFilter(this);
  return b;
}

bool RadioGroup::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return QWidget::eventFilter(watched, event);
  const int key = static_cast<QKeyEvent*>(event)->key();
  int step = 0;
  if (key == Qt::Key_Right || key == Qt::Key_Down) step = 1;
  if (key == Qt::Key_Left || key == Qt::Key_Up) step = -1;
  auto* b = qobject_cast<QAbstractButton*>(watched);
  if (!step || !b) return QWidget::eventFilter(watched, event);
  const int count = int(group_->buttons().size());
  int id = group_->id(b);
  for (int i = 0; i < count; ++i) {
    id = (id - 1 + step + count) % count + 1;
    QAbstractButton* next = group_->button(id);
    if (next && next->isEnabled() && next->isVisible()) {
      next->setFocus(Qt::TabFocusReason);
      next->click();
      break;
    }
  }
  return true;
}

int RadioGroup::selected() const {
  return std::max(0, group_->checkedId());
}

void RadioGroup::setSelected(int option) {
  if (QAbstractButton* b = group_->button(option)) b->setChecked(true);
}

Meter::Meter(QWidget* parent) : QProgressBar(parent) {
  setRange(0, 1000);
  setValue(0);
  QPalette pal = palette();
  pal.setColor(QPalette::Highlight, cazub());
  setPalette(pal);
}

void Meter::setTotal(qint64 total) {
  total_ = std::max<qint64>(1, total);
  setValue(0);
}

// Scaled to a fixed range so totals beyond an int still move the bar.
void Meter::set(qint64 done) {
  done = std::clamp<qint64>(done, 0, total_);
  setValue(int(done * 1000 / total_));
}

DatePicker::DatePicker(QWidget* parent) : QDateEdit(QDate::currentDate(), parent) {
  setCalendarPopup(true);
  setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
}

xbase::Date DatePicker::value() const {
  QDate d = date();
  return xbase::Date::fromYmd(d.year(), d.month(), d.day()).value_or(xbase::Date());
}

void DatePicker::setValue(xbase::Date d) {
  setDate(d.isBlank() ? QDate::currentDate() : QDate(d.year(), d.month(), d.day()));
}

}  // namespace qor::ui
