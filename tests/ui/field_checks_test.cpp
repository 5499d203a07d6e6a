#include "ui/field_checks.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>

#include "qt_app.h"
#include "ui/dialog.h"
#include "ui/messages.h"

using qor::ui::Dialog;
using qor::ui::Field;

namespace {

// The create dialog of a catalogue, reduced: a code whose check refuses an existing code,
// a name, a date, Accept (takes the focus), a picture button (takes none) and Exit (cancel).
struct CodeDialog {
  qor::ui::ScriptedMessages messages;
  Dialog d{nullptr, QString::fromUtf8("Crear códigos de Ciudades")};
  Field* code;
  Field* name;
  Field* date;
  QPushButton* accept;
  QPushButton* exit;
  qor::ui::BitmapButton* picture;
  int accepted = 0, exited = 0, pictured = 0;

  CodeDialog() {
    code = d.text(115, 5, {}, [this] {
      if (code->value() != "EXIST") return true;
      messages.info(QString::fromUtf8("Código Existente"), "Error de Datos");
      return false;
    });
    name = d.text(110, 35);
    date = d.date(120);
    accept = d.button(111, "Aceptar", [this] { ++accepted; });
    picture = d.bitmapButton(113, "acept", "", "Aceptar", [this] { ++pictured; });
    exit = d.button(
        112, "Salir", [this] { ++exited; }, true);
    d.checks().setMessages(&messages);
    for (QWidget* w : std::initializer_list<QWidget*>{code, name, date}) d.form()->addRow(w);
    d.buttonRow()->addWidget(accept);
    d.buttonRow()->addWidget(picture);
    d.buttonRow()->addWidget(exit);
    EXPECT_TRUE(qortest::showActive(d));
    code->setFocus();
    QApplication::processEvents();
  }
  void typeCode(const char* s) {
    code->clear();
    qortest::typeText(code, s);
  }
};

}  // namespace

TEST(FieldChecks, FailedCheckKeepsTheFocusAndHoldsBackTheButtons) {
  qortest::qtApp();
  CodeDialog t;
  ASSERT_EQ(t.d.findChild<Field*>("115"), t.code);

  t.typeCode("EXIST");
  QTest::keyClick(t.code, Qt::Key_Tab);
  EXPECT_TRUE(t.code->hasFocus());
  ASSERT_EQ(t.messages.calls().size(), 1u);
  EXPECT_EQ(t.messages.last().text, QString::fromUtf8("Código Existente"));

  // A button that takes the focus: the check runs once on the way, the action does not.
  QTest::mouseClick(t.accept, Qt::LeftButton);
  EXPECT_EQ(t.accepted, 0);
  EXPECT_TRUE(t.code->hasFocus());
  EXPECT_EQ(t.messages.calls().size(), 2u);

  // A picture button takes no focus: the check runs on the press.
  QTest::mouseClick(t.picture, Qt::LeftButton);
  EXPECT_EQ(t.pictured, 0);
  EXPECT_EQ(t.messages.calls().size(), 3u);

  // Keyboard: Enter in the field moves on like Tab, so the check runs too.
  QTest::keyClick(t.code, Qt::Key_Return);
  EXPECT_TRUE(t.code->hasFocus());
  EXPECT_EQ(t.messages.calls().size(), 4u);

  // The accelerator letter of a caption presses the button without moving the focus.
  t.accept->setText("&Aceptar");
  QTest::keyClick(t.code, Qt::Key_A, Qt::AltModifier);
  EXPECT_EQ(t.accepted, 0);
  EXPECT_EQ(t.messages.calls().size(), 5u);

  // Exit is a cancel button: it always works and checks nothing.
  QTest::mouseClick(t.exit, Qt::LeftButton);
  EXPECT_EQ(t.exited, 1);
  EXPECT_EQ(t.messages.calls().size(), 5u);
}

TEST(FieldChecks, ButtonsWorkOnceTheCheckPasses) {
  qortest::qtApp();
  for (bool viaPicture : {false, true}) {
    CodeDialog t;
    t.typeCode("EXIST");
    QTest::keyClick(t.code, Qt::Key_Tab);
    ASSERT_TRUE(t.code->hasFocus());
    t.typeCode("NEW");  // mended without leaving the field
    QTest::mouseClick(viaPicture ? static_cast<QWidget*>(t.picture) : t.accept, Qt::LeftButton);
    EXPECT_EQ(viaPicture ? t.pictured : t.accepted, 1);
    EXPECT_EQ(t.messages.calls().size(), 1u);
  }
}

TEST(FieldChecks, InputThatCannotBeTakenFailsWithoutACheckOfItsOwn) {
  qortest::qtApp();
  CodeDialog t;
  QTest::keyClick(t.code, Qt::Key_Tab);  // code blank: passes
  QTest::keyClick(t.name, Qt::Key_Tab);
  ASSERT_TRUE(t.date->hasFocus());
  t.date->setCursorPosition(0);
  qortest::typeText(t.date, "31022007");
  QTest::keyClick(t.date, Qt::Key_Tab);
  EXPECT_TRUE(t.date->hasFocus());
  // The user is told why the field cannot be left.
  ASSERT_EQ(t.messages.calls().size(), 1u);
  EXPECT_TRUE(t.messages.last().text.contains("31/02/2007 no existe"))
      << t.messages.last().text.toStdString();
  EXPECT_EQ(t.messages.last().kind, qor::ui::ScriptedMessages::Kind::Alert);
  QTest::mouseClick(t.accept, Qt::LeftButton);
  EXPECT_EQ(t.accepted, 0);
  EXPECT_EQ(t.messages.calls().size(), 2u);
  t.date->setCursorPosition(0);
  qortest::typeText(t.date, "28022007");
  QTest::mouseClick(t.accept, Qt::LeftButton);
  EXPECT_EQ(t.accepted, 1);
  EXPECT_EQ(t.messages.calls().size(), 2u);
}

TEST(FieldChecks, AMessageBoxInFrontDoesNotCountAsLeaving) {
  qortest::qtApp();
  CodeDialog t;
  int runs = 0;
  t.d.checks().add(t.name, [&] { return ++runs, true; });
  t.name->setFocus();
  QApplication::processEvents();
  // Another window takes the activation (as a message box would): no check.
  QWidget other;
  ASSERT_TRUE(qortest::showActive(other));
  EXPECT_EQ(runs, 0);
  ASSERT_TRUE(qortest::showActive(t.d));
  QTest::keyClick(t.name, Qt::Key_Tab);
  EXPECT_EQ(runs, 1);
}
