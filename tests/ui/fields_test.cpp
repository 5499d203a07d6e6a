#include "ui/fields.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QVBoxLayout>

#include "qt_app.h"
#include "ui/colors.h"

using qor::ui::Field;

namespace {

// A window with the field under test and a second field to move to.
struct Form {
  QWidget w;
  Field* f;
  Field* other;
  explicit Form(Field* field) : f(field), other(Field::forText(5)) {
    auto* l = new QVBoxLayout(&w);
    l->addWidget(f);
    l->addWidget(other);
    EXPECT_TRUE(qortest::showActive(w));
    f->setFocus();
    QApplication::processEvents();  // the select-all on entry
  }
  void type(const QString& s) { qortest::typeText(f, s); }
  void leave() { QTest::keyClick(f, Qt::Key_Tab); }
};

}  // namespace

TEST(Field, TextPicturesShapeWhatIsTyped) {
  qortest::qtApp();
  struct Case {
    int width;
    const char* picture;
    const char* typed;   // UTF-8
    const char* buffer;  // Windows-1252 bytes of value()
  };
  const Case cases[] = {
      {6, "@!", "ñandú",
       "\xD1"
       "AND\xDA "},                  // accented letters by the code page
      {5, "!!", "ab cd", "AB cd"},   // the picture covers only its positions
      {5, "999", "1a2b3", "123  "},  // "9" takes digits only
      {5, "", "abcdefg", "abcde"},   // the width stops the typing
      {4, "",
       "a\xce\xa9"
       "b",
       "ab  "},  // a character Windows-1252 lacks is refused
  };
  for (const Case& c : cases) {
    Form form(Field::forText(c.width, c.picture));
    form.type(QString::fromUtf8(c.typed));
    EXPECT_EQ(form.f->value(), std::string(c.buffer)) << c.typed << " with " << c.picture;
  }
}

TEST(Field, BufferRoundTripsWindows1252AndKeepsLeadingBlanks) {
  qortest::qtApp();
  Field* f = Field::forText(8);
  f->setValue("  \xD1o\x81");  // 0x81 has no character of its own, and must survive
  EXPECT_EQ(f->value(), std::string("  \xD1o\x81   "));
  f->setValue("ABCDEFGHIJ");  // longer than the field: cut
  EXPECT_EQ(f->value(), "ABCDEFGH");
  delete f;
}

TEST(Field, NumberShowsThePictureAndTakesTypedAmounts) {
  qortest::qtApp();
  Form form(Field::forNumber("999,999.99"));
  form.other->setFocus();
  form.f->setMoney(xbase::Money::fromCents(123450));
  EXPECT_EQ(form.f->text(), "  1,234.50");
  // Entering selects the plain amount; typing replaces it.
  form.f->setFocus();
  QApplication::processEvents();
  EXPECT_EQ(form.f->selectedText(), "1,234.50");
  form.type("150.5");
  form.leave();
  EXPECT_EQ(form.f->money(), xbase::Money::fromCents(15050));
  EXPECT_EQ(form.f->text(), "    150.50");
}

TEST(Field, NumberRefusesWhatThePictureCannotHold) {
  qortest::qtApp();
  {
    Form form(Field::forNumber("999,999.99"));
    form.type("1234567");  // seven integer digits
    EXPECT_FALSE(form.f->inputOk());
    form.f->clear();
    form.type("12.345");  // the third decimal is not taken
    EXPECT_EQ(form.f->text(), "12.34");
    EXPECT_TRUE(form.f->inputOk());
  }
  {
    Form form(Field::forNumber("999999999999999"));
    form.type("800.5");  // no decimals in the picture: the point is not taken
    form.leave();
    EXPECT_EQ(form.f->integer(), 8005);
    EXPECT_EQ(form.f->text(), "           8005");
  }
}

TEST(Field, DatesAreTypedAndShownDayMonthYear) {
  qortest::qtApp();
  struct Case {
    const char* typed;
    bool ok;
    int y, m, d;  // y == 0: blank date
  };
  const Case cases[] = {
      {"05032007", true, 2007, 3, 5},
      {"010219", true, 2019, 2, 1},  // two-digit years by the epoch 1920
      {"010220", true, 1920, 2, 1},
      {"31022007", false, 0, 0, 0},  // no such day
      {"", true, 0, 0, 0},           // all blank is the blank date
  };
  for (const Case& c : cases) {
    Form form(Field::forDate());
    form.f->setCursorPosition(0);
    form.type(c.typed);
    EXPECT_EQ(form.f->inputOk(), c.ok) << c.typed;
    xbase::Date d = form.f->date();
    if (c.y == 0) {
      EXPECT_TRUE(d.isBlank()) << c.typed;
    } else {
      EXPECT_EQ(d, *xbase::Date::fromYmd(c.y, c.m, c.d)) << c.typed;
    }
  }
  Field* f = Field::forDate();
  f->setDate(*xbase::Date::fromYmd(2007, 3, 5));
  EXPECT_EQ(f->text(), "05/03/2007");
  delete f;
}

TEST(Field, PasswordIsMaskedAndSixCharactersWide) {
  qortest::qtApp();
  Form form(Field::forPassword());
  form.type("secret99");
  EXPECT_EQ(form.f->echoMode(), QLineEdit::Password);
  EXPECT_EQ(form.f->value(), "secret");
  form.f->clear();
  form.type("abc");
  EXPECT_EQ(form.f->value(), "abc   ");
}

TEST(Field, SelectsAllOnFocusAndUsesTheInputColours) {
  qortest::qtApp();
  Form form(Field::forText(10));
  form.f->setValue("HOLA");
  form.other->setFocus();
  QTest::mouseClick(form.f, Qt::LeftButton, {}, QPoint(3, 3));
  QApplication::processEvents();
  EXPECT_TRUE(form.f->hasFocus());
  EXPECT_EQ(form.f->selectedText(), "HOLA");
  EXPECT_EQ(form.f->palette().color(QPalette::Base), qor::ui::cgets());
  EXPECT_EQ(form.f->palette().color(QPalette::Text), qor::ui::cnegr());
  // Enter moves on like Tab.
  QTest::keyClick(form.f, Qt::Key_Return);
  EXPECT_TRUE(form.other->hasFocus());
}
