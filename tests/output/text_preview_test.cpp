#include "output/text_preview.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QDialog>
#include <QEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QToolBar>

#include "ui/dialog.h"

#include "support/support.h"

using namespace qor::output;

namespace {

// Three pages of one line each.
std::string threePages() {
  return "\x12P1\x0C\r\n\x12P2\x0C\r\n\x12P3\x0C";
}

}  // namespace

TEST(TextPreview, MenusAndThePrintDialogPrintTheTypedPages) {
  qortest::TempDir dir;
  qortest::writeFile(dir / "T.TXT", threePages());
  TextPreviewHost host;
  host.port = (dir / "LPT.OUT").string();
  ASSERT_TRUE(host.MPREVIEW(dir / "T.TXT", "Reporte"));
  auto* w = host.oWnd();
  ASSERT_TRUE(w);

  QStringList menus;
  for (auto* a : w->menuBar()->actions()) menus << a->text();
  EXPECT_EQ(menus, QStringList({"&Fichero", QString::fromUtf8("&Página")}));
  QStringList pageItems;
  for (auto* a : w->menuBar()->actions()[1]->menu()->actions()) pageItems << a->text();
  EXPECT_EQ(pageItems, QStringList({QString::fromUtf8("&Primera Página"), "&Anterior", "&Siguiente",
                                    QString::fromUtf8("&Ultima Página")}));

  bool sawDialog = false;
  QTimer::singleShot(0, w, [&] {
    auto* d = w->findChild<QDialog*>();
    ASSERT_TRUE(d);
    sawDialog = true;
    EXPECT_EQ(d->windowTitle(), QString::fromUtf8("Impresión Impresoras Matriz de Punto"));
    auto* from = d->findChild<QLineEdit*>("106");
    auto* to = d->findChild<QLineEdit*>("107");
    EXPECT_FALSE(from->isEnabled());
    EXPECT_EQ(to->text(), "3");
    d->findChild<QRadioButton*>("105")->click();
    EXPECT_TRUE(from->isEnabled());
    from->setText("2");
    to->setText("9");  // beyond the last page: clamped to it
    d->findChild<QPushButton*>("101")->click();
  });
  w->PRINTPAGE();
  EXPECT_TRUE(sawDialog);
  EXPECT_EQ(qortest::readFile(dir / "LPT.OUT"), "\r\n\x12P2\x0C\r\n\x12P3\x0C");

  w->findChild<QAction*>("REXIT")->trigger();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(host.oWnd(), nullptr);
}

// The preview opened from a report dialog that stays open takes clicks: it is paged with the
// mouse through the window system, as a user does, while the dialog runs modally.
TEST(TextPreview, PagesWhileTheReportDialogStaysOpen) {
  qortest::TempDir dir;
  qortest::writeFile(dir / "T.TXT", threePages());
  QMainWindow main;
  main.show();
  TextPreviewHost host(&main);
  qor::ui::Dialog report(&main, "Balance de Prueba");
  report.body()->addWidget(report.button(761, "Aceptar", {}));
  int shownPage = 0;
  bool reportStillModal = false;
  QTimer::singleShot(0, &report, [&] {
    ASSERT_TRUE(host.MPREVIEW(dir / "T.TXT", "Reporte"));
    TextPreviewWindow* w = host.oWnd();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    QAction* next = nullptr;
    for (QAction* a : w->findChild<QToolBar*>()->actions())
      if (a->text() == "&Siguiente") next = a;
    ASSERT_TRUE(next);
    QWidget* button = w->findChild<QToolBar*>()->widgetForAction(next);
    const QPoint at = button->mapTo(w, button->rect().center());
    QTest::mouseClick(w->windowHandle(), Qt::LeftButton, {}, at);
    shownPage = w->sNPag();
    reportStillModal = QApplication::activeModalWidget() == &report;
    report.accept();
  });
  report.exec();
  EXPECT_TRUE(reportStillModal);
  EXPECT_EQ(shownPage, 2);
}
