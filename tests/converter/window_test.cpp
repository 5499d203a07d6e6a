#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

#include "bmp_maker.h"
#include "converter/batch.h"
#include "converter/bmp_reader.h"
#include "converter/jpeg_writer.h"
#include "converter/main_window.h"
#include "converter/shell_dialog.h"
#include "converter/shell_integration.h"
#include "platform/translations.h"
#include "support/support.h"

using namespace qor::converter;
namespace fs = std::filesystem;

namespace {

// Made once and never destroyed: Qt's own exit handlers must not run after it is gone.
QApplication& app() {
  static int argc = 1;
  static char name[] = "test_converter";
  static char* argv[] = {name, nullptr};
  static QApplication* a = new QApplication(argc, argv);
  return *a;
}

// Answers the windows' boxes and dialogs from a script and records what they said.
struct Script {
  std::vector<QString> errors, questions;
  std::vector<QString> openAnswers;
  std::optional<QString> saveAnswer;
  bool yes = false;
  Prompts prompts() {
    Prompts p;
    p.error = [this](QWidget*, const QString& t) { errors.push_back(t); };
    p.confirm = [this](QWidget*, const QString& t) {
      questions.push_back(t);
      return yes;
    };
    p.openFile = [this](QWidget*, const QString&) -> std::optional<QString> {
      if (openAnswers.empty()) return std::nullopt;
      QString f = openAnswers.front();
      openAnswers.erase(openAnswers.begin());
      return f;
    };
    p.saveFile = [this](QWidget*) { return saveAnswer; };
    return p;
  }
};

template <typename T>
T* child(QWidget& w, const char* name) {
  T* c = w.findChild<T*>(name);
  EXPECT_TRUE(c) << name;
  return c;
}

QString q(const fs::path& p) {
  return QString::fromStdString(p.string());
}

const char* kNotABitmap = "Bei der angegebenen Datei handelt es sich nicht um eine Windows-Bitmap!";

}  // namespace

TEST(MainWindow, OpensBitmapsRefusesOthersAndConvertsWithTheCommandLineQuality) {
  app();
  qortest::TempDir dir;
  auto picture = bmptest::colourPicture(16, 10);
  qortest::writeFile(dir / "bild.bmp", bmptest::makeBmp(picture, {}));
  qortest::writeFile(dir / "bild.png", "png");
  Script s;
  CommandLine cl;
  cl.CmdQuality = 30;  // started with a quality but no existing bitmap
  TMain w(cl, s.prompts());
  EXPECT_EQ(w.windowTitle(), "Pixvert");
  EXPECT_EQ(child<QSpinBox>(w, "SEQuality")->value(), 30);
  for (auto* name : {"LQuality", "SEQuality", "BtnSelectTarget", "BtnConvertImage"})
    EXPECT_FALSE(child<QWidget>(w, name)->isEnabled()) << name;

  // No earlier source: the error box, and the controls stay off.
  s.openAnswers = {q(dir / "bild.png"), q(dir / "bild.bmp"), q(dir / "bild.png")};
  child<QPushButton>(w, "BtnLoadImage")->click();
  ASSERT_EQ(s.errors, std::vector<QString>{QString::fromUtf8(kNotABitmap)});
  EXPECT_TRUE(w.state().SourceFile.empty());
  EXPECT_FALSE(child<QWidget>(w, "BtnConvertImage")->isEnabled());

  child<QPushButton>(w, "BtnLoadImage")->click();
  EXPECT_EQ(w.state().SourceFile, dir / "bild.bmp");
  EXPECT_EQ(child<QWidget>(w, "Image")->toolTip(), "bild.bmp");
  for (auto* name : {"LQuality", "SEQuality", "BtnSelectTarget", "BtnConvertImage"})
    EXPECT_TRUE(child<QWidget>(w, name)->isEnabled()) << name;

  // A wrong file after a good one: the good one stays the source.
  child<QPushButton>(w, "BtnLoadImage")->click();
  EXPECT_EQ(s.errors.size(), 2u);
  EXPECT_EQ(w.state().SourceFile, dir / "bild.bmp");
  EXPECT_TRUE(child<QWidget>(w, "BtnConvertImage")->isEnabled());

  // The spin edit says 90, the command line's 30 wins.
  child<QSpinBox>(w, "SEQuality")->setValue(90);
  EXPECT_TRUE(child<QLabel>(w, "LStatus")->text().isEmpty());
  child<QPushButton>(w, "BtnConvertImage")->click();
  EXPECT_EQ(child<QLabel>(w, "LStatus")->text(), "Konvertierung abgeschlossen.");
  EXPECT_EQ(child<QSpinBox>(w, "SEQuality")->value(), 30);
  EXPECT_EQ(qortest::readFile(dir / "bild.jpg"), *encodeJpeg(*readBmpFile(dir / "bild.bmp"), 30));

  // Again: the question; No keeps the file.
  qortest::writeFile(dir / "bild.jpg", "old");
  child<QPushButton>(w, "BtnConvertImage")->click();
  ASSERT_EQ(s.questions.size(), 1u);
  EXPECT_EQ(s.questions[0], QString::fromUtf8("Die Datei \"bild.jpg\" ist bereits vorhanden! "
                                              "Möchten Sie die bestehende Datei überschreiben?"));
  EXPECT_EQ(qortest::readFile(dir / "bild.jpg"), "old");
  EXPECT_TRUE(child<QLabel>(w, "LStatus")->text().isEmpty());  // nothing was converted
}

// Started on a broken bitmap: the error is told (a box where there is a display), nothing is
// written; Qt's own buttons speak German.
TEST(Batch, ABrokenBitmapIsToldAndQtSpeaksGerman) {
  app();
  qortest::TempDir dir;
  qortest::writeFile(dir / "kaputt.bmp", "BM not really");
  CommandLine cl;
  cl.SourceFile = dir / "kaputt.bmp";
  std::vector<QString> told;
  EXPECT_EQ(runBatch(cl, {}, [&](const QString& e) { told.push_back(e); }), 1);
  EXPECT_EQ(told, std::vector<QString>{QString::fromUtf8(kNotABitmap)});
  EXPECT_FALSE(fs::exists(dir / "kaputt.jpg"));

  ASSERT_TRUE(qor::platform::installQtTranslations("de"));
  QMessageBox box(QMessageBox::Question, "Bestätigen", "?", QMessageBox::Yes | QMessageBox::No);
  EXPECT_EQ(box.button(QMessageBox::Yes)->text().remove('&'), "Ja");
  EXPECT_EQ(box.button(QMessageBox::No)->text().remove('&'), "Nein");
}

TEST(MainWindow, ChosenTargetIsUsedWhenItsFolderExists) {
  app();
  qortest::TempDir dir;
  fs::create_directory(dir / "out");
  qortest::writeFile(dir / "a.bmp", bmptest::makeBmp(bmptest::colourPicture(5, 5), {}));
  Script s;
  TMain w(CommandLine{}, s.prompts());
  EXPECT_EQ(child<QSpinBox>(w, "SEQuality")->value(), 100);
  s.openAnswers = {q(dir / "a.bmp")};
  child<QPushButton>(w, "BtnLoadImage")->click();
  s.saveAnswer = q(dir / "out" / "b.jpeg");
  child<QPushButton>(w, "BtnSelectTarget")->click();
  child<QPushButton>(w, "BtnConvertImage")->click();
  EXPECT_TRUE(fs::exists(dir / "out" / "b.jpeg"));
  s.saveAnswer = q(dir / "gone" / "c.jpg");
  child<QPushButton>(w, "BtnSelectTarget")->click();
  child<QPushButton>(w, "BtnConvertImage")->click();
  EXPECT_TRUE(fs::exists(dir / "a.jpg"));
}

TEST(ShellDialog, ShowsTheStoreTakesDigitsOnlyAndChecksThePercentageOnOK) {
  app();
  qortest::TempDir dir;
  qor::platform::RegistryStore store(dir / "registry.reg");
  Script s;
  TShellIntegration d(store, s.prompts());
  d.ExeName = "/opt/pixvert";
  d.applications = dir / "applications";
  EXPECT_EQ(d.windowTitle(), "Shell-Integration");
  EXPECT_EQ(d.RegFileName.extension(), ".reg");
  EXPECT_EQ(child<QCheckBox>(d, "CBHQ")->text(),
            QString::fromUtf8("Eintrag \"JPG-Konvertierung (100%)\" (empfohlen)"));
  EXPECT_EQ(child<QCheckBox>(d, "CBUQ")->text(), "Eintrag \"JPG-Konvertierung");
  EXPECT_EQ(child<QLabel>(d, "Label1")->text(), "(___%)");
  auto* edit = child<QLineEdit>(d, "EUserQ");
  EXPECT_EQ(edit->text(), "60");

  // Typed: digits and Backspace pass, letters are dropped.
  edit->clear();
  for (auto [key, text] :
       std::initializer_list<std::pair<int, const char*>>{{Qt::Key_9, "9"},
                                                          {Qt::Key_A, "a"},
                                                          {Qt::Key_7, "7"},
                                                          {Qt::Key_Backspace, ""},
                                                          {Qt::Key_5, "5"},
                                                          {Qt::Key_Home, ""},
                                                          {Qt::Key_Delete, "\x7f"},
                                                          {Qt::Key_End, ""},
                                                          {Qt::Key_5, "5"}}) {
    QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier, QString::fromLatin1(text));
    QApplication::sendEvent(edit, &e);
  }
  EXPECT_EQ(edit->text(), "55");  // Delete, with the character X11 gives it, still deletes
  // Ctrl+A selects (its character is not a digit), and three digits show whole.
  {
    QKeyEvent e(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier, QString(QChar(1)));
    QApplication::sendEvent(edit, &e);
    EXPECT_EQ(edit->selectedText(), "55");
  }
  EXPECT_GE(edit->width(), edit->fontMetrics().horizontalAdvance("100") + 2);
  edit->setText("95");

  d.show();
  child<QCheckBox>(d, "CBUQ")->setChecked(true);
  edit->setText("0");  // as pasted
  child<QPushButton>(d, "BtnOK")->click();
  EXPECT_EQ(s.errors, std::vector<QString>{QString::fromUtf8(
                          "Bitte geben Sie den gewünschten Prozentsatz hier ein!")});
  EXPECT_TRUE(d.isVisible());
  EXPECT_FALSE(fs::exists(store.file()));

  edit->setText("95");
  child<QCheckBox>(d, "CBGQ")->setChecked(true);
  child<QPushButton>(d, "BtnOK")->click();
  EXPECT_FALSE(d.isVisible());
  auto tree = store.read();
  EXPECT_EQ(tree->value("HKEY_CLASSES_ROOT\\Paint.Picture\\shell\\conv&compx"),
            "JPG-Konvertierung (95%)");
  EXPECT_TRUE(fs::exists(d.applications / desktopFileName("conv&compx")));
  EXPECT_TRUE(fs::exists(d.applications / desktopFileName("conv&comp")));

  // Reopened: the boxes follow the store, the percentage stays as typed.
  child<QCheckBox>(d, "CBGQ")->setChecked(false);
  child<QCheckBox>(d, "CBHQ")->setChecked(true);
  d.show();
  EXPECT_TRUE(child<QCheckBox>(d, "CBGQ")->isChecked());
  EXPECT_FALSE(child<QCheckBox>(d, "CBHQ")->isChecked());
  EXPECT_EQ(edit->text(), "95");

  // Cleared boxes remove their entries.
  child<QCheckBox>(d, "CBUQ")->setChecked(false);
  child<QPushButton>(d, "BtnOK")->click();
  EXPECT_FALSE(fs::exists(d.applications / desktopFileName("conv&compx")));
  EXPECT_TRUE(fs::exists(d.applications / desktopFileName("conv&comp")));
  EXPECT_EQ(s.errors.size(), 1u);
}

// The real file dialogs: their filters, and no question of their own about an existing
// target (the conversion asks its own, in German).
TEST(MainWindow, FileDialogsFilterAndLeaveTheOverwriteQuestionToTheConversion) {
  app();
  struct Seen {
    QStringList filters;
    bool confirmsOverwrite = true;
  };
  auto inspectNext = [](Seen& seen) {
    QTimer::singleShot(0, [&seen] {
      auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      ASSERT_TRUE(d);
      seen.filters = d->nameFilters();
      seen.confirmsOverwrite = !d->testOption(QFileDialog::DontConfirmOverwrite);
      d->reject();
    });
  };
  Prompts p = standardPrompts();
  Seen open, save;
  inspectNext(open);
  EXPECT_FALSE(p.openFile(nullptr, QString()));
  EXPECT_EQ(open.filters, QStringList{"Windows-Bitmap (*.bmp)"});
  inspectNext(save);
  EXPECT_FALSE(p.saveFile(nullptr));
  EXPECT_EQ(save.filters, QStringList{"JPEG-Bild (*.jpg *.jpeg)"});
  EXPECT_FALSE(save.confirmsOverwrite);
}
