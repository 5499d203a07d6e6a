#include "converter/shell_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QFile>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "converter/shell_integration.h"

namespace qor::converter {

TShellIntegration::TShellIntegration(platform::RegistryStore& store, Prompts prompts,
                                     QWidget* parent)
    : QDialog(parent), store_(store), prompts_(std::move(prompts)) {
  setObjectName("ShellIntegration");
  setWindowTitle(QStringLiteral("Shell-Integration"));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);

  auto* GBProperties = new QGroupBox(QStringLiteral("Einstellungen"), this);
  GBProperties->setObjectName("GBProperties");
  auto box = [&](const char* name, const QString& caption) {
    auto* c = new QCheckBox(caption, GBProperties);
    c->setObjectName(name);
    c->setCursor(Qt::PointingHandCursor);
    return c;
  };
  CBHQ = box("CBHQ", QStringLiteral("Eintrag \"JPG-Konvertierung (100%)\" (empfohlen)"));
  CBGQ = box("CBGQ", QStringLiteral("Eintrag \"JPG-Konvertierung (80%)\" (empfohlen)"));
  CBUQ = box("CBUQ", QStringLiteral("Eintrag \"JPG-Konvertierung"));
  EUserQ = new QLineEdit(QStringLiteral("60"), GBProperties);
  EUserQ->setObjectName("EUserQ");
  EUserQ->setFrame(false);
  EUserQ->setMaxLength(3);
  EUserQ->setTextMargins(0, 0, 0, 0);
  // Room for three digits and the cursor, never less than the label's underscores.
  EUserQ->setFixedWidth(std::max(EUserQ->fontMetrics().horizontalAdvance("000"),
                                 EUserQ->fontMetrics().horizontalAdvance("___")) +
                        6);
  EUserQ->setToolTip(QStringLiteral("Bitte geben Sie den gewünschten Prozentsatz hier ein!"));
  EUserQ->installEventFilter(this);
  auto* Label1 = new QLabel(QStringLiteral("(___%)"), GBProperties);
  Label1->setObjectName("Label1");
  // The edit covers the underscores of the label, as the percentage's field.
  auto* userRow = new QHBoxLayout;
  userRow->setSpacing(0);
  userRow->addWidget(CBUQ);
  userRow->addWidget(Label1);
  userRow->addStretch();
  auto* gl = new QVBoxLayout(GBProperties);
  gl->addWidget(CBHQ);
  gl->addWidget(CBGQ);
  gl->addLayout(userRow);

  auto* BtnOK = new QPushButton(QStringLiteral("&OK"), this);
  BtnOK->setObjectName("BtnOK");
  BtnOK->setCursor(Qt::PointingHandCursor);
  BtnOK->setToolTip(
      QStringLiteral("Klicken Sie hier, um die angezeigten Einstellungen zu übernehmen."));
  CBSaveRegFile = new QCheckBox(QStringLiteral("REG-Datei speichern"), this);
  CBSaveRegFile->setObjectName("CBSaveRegFile");
  CBSaveRegFile->setCursor(Qt::PointingHandCursor);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(CBSaveRegFile);
  bottom->addStretch();
  bottom->addWidget(BtnOK);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(GBProperties);
  layout->addLayout(bottom);
  connect(BtnOK, &QPushButton::clicked, this, &TShellIntegration::BtnOKClick);

  // FormCreate
  ExeName = QCoreApplication::applicationFilePath();
  RegFileName =
      std::filesystem::path(QFile::encodeName(ExeName).toStdString()).replace_extension(".reg");
  applications = applicationsFolder();
  CBSaveRegFile->setToolTip(QStringLiteral("Speichert eine REG-Datei namens \"Pixvert\" im "
                                           "Programmverzeichnis, \r") +
                            QStringLiteral("mit der Sie die gewünschten Änderungen jederzeit "
                                           "manuell einrichten können."));
  setHintTime(this);
  layout->activate();
  setFixedSize(std::max(280, sizeHint().width()), std::max(119, sizeHint().height()));
  EUserQ->raise();
}

void TShellIntegration::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // The edit covers the underscores of the label: its text starts with "(".
  if (auto* label = findChild<QLabel*>("Label1")) {
    QPoint at = label->mapTo(EUserQ->parentWidget(),
                             QPoint(label->fontMetrics().horizontalAdvance("("), 0));
    EUserQ->move(at.x(), at.y() + (label->height() - EUserQ->height()) / 2);
  }
  FormShow();
}

void TShellIntegration::FormShow() {
  auto tree = store_.read();
  if (!tree || !tree->hasKey(kShellKey)) return;
  QCheckBox* boxes[] = {CBHQ, CBGQ, CBUQ};
  for (size_t i = 0; i < kEntryKeys.size(); ++i)
    boxes[i]->setChecked(tree->hasKey(std::string(kShellKey) + "\\" + kEntryKeys[i]));
}

bool TShellIntegration::eventFilter(QObject* watched, QEvent* event) {
  if (watched == EUserQ && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    QString text = key->text();
    // Keys without a character (arrows, Tab, Delete) and the editing keys with Ctrl (Ctrl+A
    // selects) pass; of the others only digits and Backspace. X11 gives Delete the character
    // DEL.
    if (key->modifiers() & Qt::ControlModifier) return QDialog::eventFilter(watched, event);
    if (!text.isEmpty() && key->key() != Qt::Key_Backspace && key->key() != Qt::Key_Delete &&
        !(text.size() == 1 && text[0] >= u'0' && text[0] <= u'9')) {
      QApplication::beep();
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

void TShellIntegration::BtnOKClick() {
  if (CBUQ->isChecked() && !validPercentage(EUserQ->text())) {
    prompts_.error(this, QStringLiteral("Bitte geben Sie den gewünschten Prozentsatz hier ein!"));
    EUserQ->setFocus();
    return;
  }
  ShellChoice choice;
  choice.ticked = {CBHQ->isChecked(), CBGQ->isChecked(), CBUQ->isChecked()};
  choice.percentage = EUserQ->text();
  choice.program = ExeName;
  choice.keepRegFile = CBSaveRegFile->isChecked();
  choice.regFileName = RegFileName;
  choice.applications = applications;
  ShellOutcome outcome = applyShellChoice(store_, choice);
  if (outcome.kind == ShellOutcome::RegFileNotWritten) {
    prompts_.error(this, outcome.message);
    return;
  }
  if (outcome.kind == ShellOutcome::Failed)
    prompts_.error(this, QStringLiteral("Die Einstellungen konnten nicht übernommen werden:\n") +
                             outcome.message);
  accept();
}

}  // namespace qor::converter
