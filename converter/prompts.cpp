#include "converter/prompts.h"

#include <QFileDialog>
#include <QMessageBox>

namespace qor::converter {

Prompts standardPrompts() {
  Prompts p;
  p.confirm = [](QWidget* parent, const QString& text) {
    return QMessageBox::question(parent, QStringLiteral("Bestätigen"), text,
                                 QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
  };
  p.error = [](QWidget* parent, const QString& text) {
    QMessageBox::critical(parent, QStringLiteral("Fehler"), text, QMessageBox::Ok);
  };
  p.openFile = [](QWidget* parent, const QString& current) -> std::optional<QString> {
    QString f = QFileDialog::getOpenFileName(parent, QString(), current,
                                             QStringLiteral("Windows-Bitmap (*.bmp)"));
    if (f.isEmpty()) return std::nullopt;
    return f;
  };
  p.saveFile = [](QWidget* parent) -> std::optional<QString> {
    // The one question about an existing target is the conversion's own.
    QString f = QFileDialog::getSaveFileName(parent, QString(), QString(),
                                             QStringLiteral("JPEG-Bild (*.jpg *.jpeg)"), nullptr,
                                             QFileDialog::DontConfirmOverwrite);
    if (f.isEmpty()) return std::nullopt;
    return f;
  };
  return p;
}

void setHintTime(QWidget* window) {
  window->setToolTipDuration(5000);
  for (auto* w : window->findChildren<QWidget*>()) w->setToolTipDuration(5000);
}

}  // namespace qor::converter
