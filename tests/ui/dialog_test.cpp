#include "ui/dialog.h"

#include <gtest/gtest.h>

#include <QMainWindow>
#include <QTest>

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
