#include "ui/dialog.h"

#include <gtest/gtest.h>

#include <QMainWindow>
#include <QTest>

#include "ui/keyboard.h"
#include "ui/messages.h"

#include "qt_app.h"

using qor::ui::Dialog;

TEST(Dialog, ControlsCarryTheirIdsAndTheDialogItsOwnerAndIcon) {
  qortest::qtApp();
  QWidget owner;
  Dialog d(&owner, QString::fromUtf8("Catálogo de Ciudades"));
  d.text(115, 50);
  d.number(110, "999,999.99");
  d.button(50, "Crear", {});
  d.label(20, "1", qor::ui::cazul());
  d.checkBox(30, "Activo", true);
  d.combo(40, {"Nombre", QString::fromUtf8("Código")}, QString::fromUtf8("Código"));
  d.group(60, "Tipo");
  d.meter(70);
  d.datePicker(80, *xbase::Date::fromYmd(2007, 3, 5));
  auto* radios = d.radios({{114, " Ingresos"}, {116, " Pagos"}}, 2);

  for (const char* id : {"115", "110", "50", "20", "30", "40", "60", "70", "80", "114", "116"}) {
    EXPECT_NE(d.findChild<QWidget*>(id), nullptr) << id;
  }
  EXPECT_EQ(d.parentWidget(), &owner);
  EXPECT_TRUE(d.isModal());
  EXPECT_FALSE(d.windowIcon().isNull());
  EXPECT_EQ(d.findChild<QComboBox*>("40")->currentText(), QString::fromUtf8("Código"));
  EXPECT_EQ(d.findChild<qor::ui::DatePicker*>("80")->value(), *xbase::Date::fromYmd(2007, 3, 5));
  EXPECT_EQ(radios->selected(), 2);
  d.findChild<QAbstractButton*>("114")->click();
  EXPECT_EQ(radios->selected(), 1);
}

TEST(Dialog, WithoutAnOwnerTheMainWindowOwnsIt) {
  qortest::qtApp();
  QMainWindow main;
  main.show();
  Dialog d(nullptr, "T");
  EXPECT_EQ(d.parentWidget(), &main);
}

TEST(Dialog, FunctionKeysReachTheWholeDialog) {
  qortest::qtApp();
  Dialog d(nullptr, "T");
  auto* f = d.text(115, 10);
  d.body()->addWidget(f);
  int created = 0;
  d.onKey(QKeySequence(Qt::Key_F9), [&] { ++created; });
  ASSERT_TRUE(qortest::showActive(d));
  f->setFocus();
  QTest::keyClick(f, Qt::Key_F9);
  EXPECT_EQ(created, 1);
}

TEST(Widgets, MeterFollowsLargeTotals) {
  qortest::qtApp();
  qor::ui::Meter m;
  m.setTotal(10'000'000'000LL);
  m.set(5'000'000'000LL);
  EXPECT_EQ(m.value(), m.maximum() / 2);
  m.set(20'000'000'000LL);  // beyond the total: full, not past it
  EXPECT_EQ(m.value(), m.maximum());
}

TEST(Widgets, MissingPicturesGetAStandInOfTheAskedSize) {
  qortest::qtApp();
  EXPECT_FALSE(qor::ui::haveBitmap("no-such-picture"));
  QPixmap pm = qor::ui::bitmap("no-such-picture", QSize(75, 75));
  EXPECT_EQ(pm.size(), QSize(75, 75));
  qor::ui::BitmapButton b("no-such-picture", "Captura", "Facturas de Ventas\nRecibos de Caja");
  EXPECT_EQ(b.size(), QSize(75, 75));
  EXPECT_EQ(b.toolTip(), "Facturas de Ventas\nRecibos de Caja");
  EXPECT_EQ(b.text(), "Captura");
}

TEST(Widgets, OurPicturesAreFoundByTheirResourceNames) {
  qortest::qtApp();
  for (const char* name : {"zkico", "101Captura", "102Catalogo", "103Periodo", "104Copias",
                           "105Camemp", "106Camusu", "108Calc", "109Fin"}) {
    EXPECT_TRUE(qor::ui::haveBitmap(name)) << name;
  }
  EXPECT_EQ(qor::ui::libraryPicture("logo1024").size(), QSize(1024, 768));
  EXPECT_EQ(qor::ui::libraryPicture("logo800").size(), QSize(800, 600));
  EXPECT_TRUE(qor::ui::libraryPicture("logo640").isNull());
}

// The keys of every window: Enter presses the focused button (held back by a failed check like
// a click), F1 reaches the help from a modal dialog, Enter in a list moves on like Tab.
TEST(Dialog, EnterPressesTheFocusedButtonAndF1OpensTheHelpEverywhere) {
  qortest::qtApp();
  QWidget helpOwner;
  int helps = 0;
  qor::ui::setHelp(&helpOwner, [&] { ++helps; });
  qor::ui::ScriptedMessages messages;
  Dialog d(nullptr, "T");
  d.checks().setMessages(&messages);
  bool refuse = false;
  auto* code = d.text(115, 5, {}, [&] { return !refuse; });
  auto* order = d.combo(40, {"Código", "Nombre"});
  int accepted = 0, pictured = 0;
  auto* accept = d.button(111, "Aceptar", [&] { ++accepted; });
  auto* picture = d.bitmapButton(113, "acept", "Aceptar", {}, [&] { ++pictured; });
  for (QWidget* w : std::initializer_list<QWidget*>{code, order, accept, picture})
    d.body()->addWidget(w);
  ASSERT_TRUE(qortest::showActive(d));
  ASSERT_TRUE(d.isModal());
  code->setFocus();
  QTest::keyClick(code, Qt::Key_F1);
  EXPECT_EQ(helps, 1);
  QTest::keyClick(code, Qt::Key_Return);  // moves on, like Tab
  EXPECT_TRUE(order->hasFocus());
  QTest::keyClick(order, Qt::Key_Return);
  EXPECT_TRUE(accept->hasFocus());
  QTest::keyClick(accept, Qt::Key_Return);
  QTest::keyClick(accept, Qt::Key_Enter, Qt::KeypadModifier);
  picture->setFocus();
  QTest::keyClick(picture, Qt::Key_Return);
  EXPECT_EQ(accepted, 2);
  EXPECT_EQ(pictured, 1);
}

TEST(Dialog, EnterOnAButtonIsHeldBackByAFailedCheck) {
  qortest::qtApp();
  Dialog d(nullptr, "T");
  auto* code = d.text(115, 5, {}, [&] { return false; });
  int accepted = 0;
  auto* accept = d.button(111, "Aceptar", [&] { ++accepted; });
  d.body()->addWidget(code);
  d.body()->addWidget(accept);
  ASSERT_TRUE(qortest::showActive(d));
  code->setFocus();
  QTest::keyClick(code, Qt::Key_Tab);
  EXPECT_TRUE(code->hasFocus());
  QTest::keyClick(accept, Qt::Key_Return);
  EXPECT_EQ(accepted, 0);
}

// Titles carry no padding runs and stay on one line; picture buttons show our picture or
// their caption alone, never cut.
TEST(Dialog, TitlesAndButtonsShowWholeTexts) {
  qortest::qtApp();
  Dialog d(nullptr, "Mes   Bloqueado\r\nEMPRESA DEMO      ");
  EXPECT_EQ(d.windowTitle(), "Mes Bloqueado EMPRESA DEMO");
  auto* known = d.bitmapButton(1, "acept", "Aceptar", {}, {}, false, QSize(40, 40));
  auto* unknown = d.bitmapButton(2, "no-such-picture", "Aceptar", {}, {}, false, QSize(40, 40));
  auto* noCaption = d.bitmapButton(3, "no-such-picture", {}, "Impresora", {}, true, QSize(40, 40));
  EXPECT_FALSE(known->icon().isNull());
  EXPECT_TRUE(unknown->icon().isNull());
  EXPECT_EQ(unknown->toolButtonStyle(), Qt::ToolButtonTextOnly);
  EXPECT_EQ(noCaption->text(), "Impresora");
  for (auto* b : {known, unknown, noCaption})
    EXPECT_GE(b->width(), b->fontMetrics().horizontalAdvance(b->text())) << b->text().toStdString();
  // Entry fields are as wide as what they hold.
  auto* name = d.text(110, 35);
  auto* day = d.date(120);
  EXPECT_GE(name->minimumSizeHint().width(), name->fontMetrics().averageCharWidth() * 35);
  EXPECT_GT(day->minimumSizeHint().width(), day->fontMetrics().horizontalAdvance("00/00/0000"));
}
