#include "ui/fields.h"

#include <QKeyEvent>
#include <QRegularExpressionValidator>
#include <QStyle>
#include <QTimer>

#include "platform/codepage.h"
#include "platform/xtext.h"
#include "ui/colors.h"

namespace qor::ui {

namespace {

// Upper-cases with the Windows-1252 table of the system, not Unicode's rules.
QString upper1252(const QString& s) {
  return platform::fromCp1252(platform::Upper(platform::toCp1252(s)));
}

bool fitsCp1252(const QString& s) {
  return platform::fromCp1252(platform::toCp1252(s)) == s;
}

// Text pictures: refuses what the picture or Windows-1252 cannot take, upper-cases where
// the picture says so.
class TextValidator : public QValidator {
 public:
  TextValidator(QString picture, QObject* parent) : QValidator(parent), picture_(picture) {}

  State validate(QString& input, int&) const override {
    if (!fitsCp1252(input)) return Invalid;
    const bool allUpper = picture_.startsWith(QLatin1String("@!"));
    for (int i = 0; i < input.size(); ++i) {
      QChar sign = (!allUpper && i < picture_.size()) ? picture_[i] : QChar();
      if (allUpper || sign == u'!') {
        QString up = upper1252(input.mid(i, 1));
        input[i] = up[0];
      } else if (sign == u'9' && !input[i].isDigit()) {
        return Invalid;
      }
    }
    return Acceptable;
  }

 private:
  QString picture_;
};

}  // namespace

void applyFieldColours(QWidget* w) {
  QPalette pal = w->palette();
  for (auto group : {QPalette::Active, QPalette::Inactive}) {
    pal.setColor(group, QPalette::Base, cgets());
    pal.setColor(group, QPalette::Text, cnegr());
  }
  w->setPalette(pal);
}

Field::Field(Kind kind, int width, const QString& picture, QWidget* parent)
    : QLineEdit(parent), kind_(kind), width_(width), picture_(picture) {
  applyFieldColours(this);
  switch (kind_) {
    case Kind::Text:
      setMaxLength(width_);
      setValidator(new TextValidator(picture_, this));
      break;
    case Kind::Password:
      setMaxLength(width_);
      setEchoMode(QLineEdit::Password);
      setValidator(new TextValidator({}, this));
      break;
    case Kind::Date:
      setInputMask(QStringLiteral("00/00/0000"));
      break;
    case Kind::Number: {
      QString dec =
          decimals() > 0 ? QStringLiteral("(\\.[0-9]{0,%1})?").arg(decimals()) : QString();
      setValidator(new QRegularExpressionValidator(
          QRegularExpression(QStringLiteral("-?[0-9, ]*") + dec), this));
      setAlignment(Qt::AlignRight);
      showNumber();
      connect(this, &QLineEdit::textEdited, this, [this] {
        if (auto m = parsedMoney()) number_ = *m;
      });
      break;
    }
  }
}

Field* Field::forText(int width, const QString& picture, QWidget* parent) {
  return new Field(Kind::Text, width, picture, parent);
}

Field* Field::forNumber(const QString& picture, QWidget* parent) {
  return new Field(Kind::Number, int(picture.size()), picture, parent);
}

Field* Field::forDate(QWidget* parent) {
  return new Field(Kind::Date, 10, {}, parent);
}

Field* Field::forPassword(int width, QWidget* parent) {
  return new Field(Kind::Password, width, {}, parent);
}

std::string Field::value() const {
  if (kind_ == Kind::Date) return platform::toCp1252(text());
  return platform::PadR(platform::toCp1252(text()), width_);
}

void Field::setValue(std::string_view cp1252) {
  setText(platform::fromCp1252(platform::RTrim(cp1252.substr(0, std::size_t(width_)))));
}

int Field::integerDigits() const {
  int dot = int(picture_.indexOf(u'.'));
  return int((dot < 0 ? picture_ : picture_.left(dot)).count(u'9'));
}

int Field::decimals() const {
  int dot = int(picture_.indexOf(u'.'));
  return dot < 0 ? 0 : int(picture_.mid(dot + 1).count(u'9'));
}

std::optional<xbase::Money> Field::parsedMoney() const {
  QString t = text();
  t.remove(u',');
  t.remove(u' ');
  auto m = xbase::Money::parse(platform::toCp1252(t));
  if (!m) return std::nullopt;
  const std::int64_t units = m->abs().cents() / 100;
  std::int64_t limit = 1;
  for (int i = 0; i < integerDigits() && limit <= INT64_MAX / 10; ++i) limit *= 10;
  if (units >= limit) return std::nullopt;
  return m;
}

void Field::showNumber() {
  setText(platform::fromCp1252(platform::Transform(number_, picture_.toStdString())));
}

xbase::Money Field::money() const {
  return number_;
}

void Field::setMoney(xbase::Money value) {
  number_ = value;
  if (hasFocus()) {
    setText(platform::fromCp1252(
        platform::AllTrim(platform::Transform(value, picture_.toStdString()))));
  } else {
    showNumber();
  }
}

std::int64_t Field::integer() const {
  return number_.cents() / 100;
}

void Field::setInteger(std::int64_t value) {
  setMoney(xbase::Money::fromUnits(value));
}

xbase::Date Field::date() const {
  return xbase::Date::parse(platform::AllTrim(platform::toCp1252(text()))).value_or(xbase::Date());
}

void Field::setDate(xbase::Date value) {
  setText(platform::fromCp1252(value.toText()));
}

bool Field::inputOk() const {
  switch (kind_) {
    case Kind::Date: {
      std::string t = platform::toCp1252(text());
      if (platform::AllTrim(t).find_first_not_of(" /") == std::string::npos) return true;
      return xbase::Date::parse(platform::AllTrim(t)).has_value();
    }
    case Kind::Number:
      return parsedMoney().has_value();
    default:
      return true;
  }
}

QSize Field::minimumSizeHint() const {
  const QFontMetrics m(font());
  int content = 0;
  switch (kind_) {
    case Kind::Date:
      content = m.horizontalAdvance(QStringLiteral("00/00/0000"));
      break;
    case Kind::Number:
      content = m.horizontalAdvance(QString(picture_).replace(u'9', u'0') + u'-');
      break;
    default:
      // Long buffers (descriptions of 50 and more) are scrolled within a field of 60 signs.
      content = std::max(m.averageCharWidth() * std::min(width_, 60),
                         m.horizontalAdvance(QString(std::min(width_, 8), u'W')));
      break;
  }
  // The frame, the text margins and the cursor.
  const QMargins tm = textMargins();
  const int frame = 2 * style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
  const int w = content + frame + tm.left() + tm.right() + 8;
  return {w, QLineEdit::minimumSizeHint().height()};
}

QSize Field::sizeHint() const {
  const QSize own = minimumSizeHint();
  return {own.width(), QLineEdit::sizeHint().height()};
}

QString Field::inputError() const {
  if (inputOk()) return {};
  if (kind_ == Kind::Date)
    return QString::fromUtf8("La fecha %1 no existe.\r\nDigite una fecha válida (dd/mm/aaaa).")
        .arg(text());
  return QString::fromUtf8("El número %1 no cabe en el campo (%2).").arg(text(), picture_);
}

void Field::focusInEvent(QFocusEvent* e) {
  if (kind_ == Kind::Number) {
    setText(platform::fromCp1252(
        platform::AllTrim(platform::Transform(number_, picture_.toStdString()))));
  }
  QLineEdit::focusInEvent(e);
  // After the mouse press that gave the focus has placed the cursor.
  QTimer::singleShot(0, this, [this] {
    if (hasFocus()) selectAll();
  });
}

void Field::focusOutEvent(QFocusEvent* e) {
  if (kind_ == Kind::Number && e->reason() != Qt::ActiveWindowFocusReason &&
      e->reason() != Qt::PopupFocusReason) {
    if (auto m = parsedMoney()) {
      number_ = *m;
      showNumber();
    }
  }
  QLineEdit::focusOutEvent(e);
}

void Field::keyPressEvent(QKeyEvent* e) {
  if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) &&
      e->modifiers() == Qt::NoModifier) {
    focusNextChild();
    return;
  }
  QLineEdit::keyPressEvent(e);
}

}  // namespace qor::ui
