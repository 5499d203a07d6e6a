#pragma once
// The error dialog of the run-time error handler, built in code: the error message, the
// lines of the call stack and the three ways to go on.
#include <QDialog>
#include <QString>
#include <QStringList>
#include <filesystem>

#include "core/error_hook.h"

namespace qor::admin {

// The caption names the GUI kit, as the kit's own error dialogs do.
inline const char* const kErrorDialogCaption = "QORDENAn - Error del Sistema (Qt Widgets)";

class ErrorDialog : public QDialog {
  Q_OBJECT
 public:
  // `picture`: the working folder's IMAGEN.BMP, shown when it exists.
  ErrorDialog(const QString& message, const QStringList& stack, bool canRetry, bool canDefault,
              const std::filesystem::path& picture, QWidget* parent = nullptr);
  // Closed without a choice: Quit.
  core::ErrorChoice choice() const { return choice_; }

 protected:
  void reject() override;

 private:
  core::ErrorChoice choice_ = core::ErrorChoice::Quit;
};

}  // namespace qor::admin
