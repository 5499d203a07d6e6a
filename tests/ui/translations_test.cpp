#include "platform/translations.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>

#include "platform/system_error.h"
#include "qt_app.h"

namespace {

QStringList buttonTexts(QWidget& w) {
  QStringList out;
  for (QAbstractButton* b : w.findChildren<QAbstractButton*>()) out << b->text().remove('&');
  return out;
}

}  // namespace

// Qt's own dialogs and menus speak the program's language. Kept last in its executable's
// order of concerns: the translation stays installed for the rest of the process.
TEST(QtTranslations, PrintAndFileDialogsMenusAndBoxesSpeakSpanish) {
  qortest::qtApp();
  ASSERT_TRUE(qor::platform::installQtTranslations("es"))
      << "Qt's translations are missing (Debian package qt6-translations-l10n)";

  QPrinter printer;
  QPrintDialog print(&printer);
  const QStringList printButtons = buttonTexts(print);
  EXPECT_TRUE(printButtons.contains("Imprimir")) << printButtons.join('|').toStdString();
  EXPECT_TRUE(printButtons.contains("Cancelar")) << printButtons.join('|').toStdString();
  EXPECT_FALSE(printButtons.contains("Print") || printButtons.contains("Cancel"));

  QFileDialog files(nullptr, "Abrir");
  files.setOption(QFileDialog::DontUseNativeDialog);
  QStringList labels;
  for (QLabel* l : files.findChildren<QLabel*>()) labels << l->text();
  const QStringList fileButtons = buttonTexts(files);
  EXPECT_TRUE(fileButtons.contains("Cancelar")) << fileButtons.join('|').toStdString();
  EXPECT_FALSE(fileButtons.contains("Cancel"));
  EXPECT_FALSE(labels.contains("Look in:")) << labels.join('|').toStdString();

  QLineEdit field;
  std::unique_ptr<QMenu> menu(field.createStandardContextMenu());
  QStringList items;
  for (QAction* a : menu->actions()) items << a->text();
  EXPECT_TRUE(items.join('|').contains("Deshacer")) << items.join('|').toStdString();

  QMessageBox box(QMessageBox::Question, "T", "t", QMessageBox::Yes | QMessageBox::No);
  EXPECT_EQ(box.button(QMessageBox::Yes)->text().remove('&'), QString::fromUtf8("Sí"));
}

TEST(SystemErrors, AreToldInOurWordsWithTheSystemsTextAsDetail) {
  const QString t = qor::platform::systemErrorText(ENOENT);
  EXPECT_TRUE(t.startsWith("no existe el archivo o la carpeta")) << t.toStdString();
  EXPECT_TRUE(t.endsWith("(" + QString::fromLocal8Bit(std::strerror(ENOENT)) + ")"));
  EXPECT_TRUE(qor::platform::systemErrorText(99999).startsWith(
      QString::fromUtf8("error del sistema número 99999")));
}
