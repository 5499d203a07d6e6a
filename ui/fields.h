#pragma once
// Input fields with the system's pictures. A field holds a fixed-width buffer: value()
// gives its text as Windows-1252 bytes padded with blanks to the field's width, the way the
// modules compare and store it. Every field selects its whole text when it gets the focus,
// shows CNEGR text on CGETS, and moves to the next control on Enter (like Tab), so the
// field check of the control being left runs.
#include <QLineEdit>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "xbase/date.h"
#include "xbase/money.h"

namespace qor::ui {

class Field : public QLineEdit {
  Q_OBJECT
 public:
  enum class Kind { Text, Number, Date, Password };

  // Text of `width` characters. `picture`: "" takes any character; "@!" upper-cases all;
  // otherwise one sign per position: "!" upper-case, "9" digit, any other sign any character
  // (a picture shorter than the width leaves the rest free).
  static Field* forText(int width, const QString& picture = {}, QWidget* parent = nullptr);
  // A number shown with a numeric picture ("999,999.99", "999999999999999"); the picture
  // fixes the width, the integer digits and the decimals that can be typed.
  static Field* forNumber(const QString& picture, QWidget* parent = nullptr);
  // A date typed and shown as dd/mm/yyyy; all blanks is the blank date.
  static Field* forDate(QWidget* parent = nullptr);
  // A masked password of `width` characters.
  static Field* forPassword(int width = 6, QWidget* parent = nullptr);

  Kind kind() const { return kind_; }
  int width() const { return width_; }
  const QString& picture() const { return picture_; }

  // Text and password fields: the buffer, padded to width().
  std::string value() const;
  void setValue(std::string_view cp1252);

  // Number fields: the last value set or typed that fits the picture.
  xbase::Money money() const;
  void setMoney(xbase::Money value);
  std::int64_t integer() const;  // the whole part
  void setInteger(std::int64_t value);

  // Date fields. An impossible date gives the blank date.
  xbase::Date date() const;
  void setDate(xbase::Date value);

  // False while the typed text cannot be taken (an impossible date, a number with too many
  // digits). Field checks treat it as a failed check.
  bool inputOk() const;
  // Why the typed text cannot be taken (empty while inputOk()).
  QString inputError() const;

  // Wide enough for the whole buffer (at least the width of its picture or width() average
  // characters), so no layout squeezes a field below what it holds.
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void focusInEvent(QFocusEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;

 private:
  Field(Kind kind, int width, const QString& picture, QWidget* parent);
  std::optional<xbase::Money> parsedMoney() const;
  void showNumber();
  int integerDigits() const;
  int decimals() const;

  Kind kind_;
  int width_;
  QString picture_;
  xbase::Money number_;  // number fields: the value as last set or taken
};

// Applies the colours of every input field (CNEGR on CGETS) to any widget.
void applyFieldColours(QWidget* w);

}  // namespace qor::ui
