#include "admin/error_dialog.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace qor::admin {

ErrorDialog::ErrorDialog(const QString& message, const QStringList& stack, bool canRetry,
                         bool canDefault, const std::filesystem::path& picture, QWidget* parent)
    : QDialog(parent) {
  setWindowTitle(QString::fromUtf8(kErrorDialogCaption));
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  setModal(true);
  setFixedSize(450, 270);
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, QColor(255, 255, 255));
  setPalette(pal);

  auto* body = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  auto* text = new QLabel(QString::fromUtf8("Descripción del Error: \n") + QString(51, '_') +
                              "\n\n" + message.trimmed(),
                          this);
  text->setObjectName(QStringLiteral("message"));
  text->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  text->setWordWrap(true);
  top->addWidget(text, 1);
  std::error_code ec;
  if (std::filesystem::exists(picture, ec)) {
    auto* image = new QLabel(this);
    image->setObjectName(QStringLiteral("picture"));
    image->setPixmap(QPixmap(QString::fromStdString(picture.string())));
    top->addWidget(image);
  }
  body->addLayout(top);

  auto* list = new QListWidget(this);
  list->setObjectName(QStringLiteral("stack"));
  list->addItems(stack);
  if (list->count() > 0) list->setCurrentRow(0);
  auto* label = new QLabel(QStringLiteral("&Stack:"), this);
  label->setBuddy(list);
  label->setStyleSheet(QStringLiteral("color: rgb(0, 0, 100);"));
  body->addWidget(label);
  body->addWidget(list, 1);

  auto* row = new QHBoxLayout;
  auto button = [&](const char* name, const QString& caption, core::ErrorChoice c, bool enabled) {
    auto* b = new QPushButton(caption, this);
    b->setObjectName(QString::fromLatin1(name));
    b->setEnabled(enabled);
    b->setAutoDefault(false);
    connect(b, &QPushButton::clicked, this, [this, c] {
      choice_ = c;
      accept();
    });
    row->addWidget(b);
    return b;
  };
  QPushButton* quit = button("salir", QStringLiteral("&Salir"), core::ErrorChoice::Quit, true);
  button("reintentar", QStringLiteral("&Reintentar"), core::ErrorChoice::Retry, canRetry);
  button("default", QStringLiteral("&Default"), core::ErrorChoice::Default, canDefault);
  if (canRetry == canDefault) quit->setDefault(true);
  body->addLayout(row);

  if (QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen())
    move(s->availableGeometry().center() - rect().center());
}

void ErrorDialog::reject() {
  choice_ = core::ErrorChoice::Quit;
  QDialog::reject();
}

}  // namespace qor::admin
