#pragma once
// Q32UTIL1, "Historia de Errores": the window over the error log ERRORES/ERROR.DBF with the
// message, the report and the picture of each row, the printout with preview, and the
// deletion of rows with their pictures.
#include <QDialog>
#include <filesystem>
#include <functional>
#include <memory>

#include "core/menu_tree.h"
#include "core/session.h"
#include "ui/dialog.h"
#include "ui/messages.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace qor::ui {
class PrinterReport;
class ReportPrinter;
}  // namespace qor::ui

namespace qor::admin {

struct HistoryOptions {
  std::filesystem::path working = std::filesystem::current_path();  // where ERRORES lies
  ui::ReportPrinter* printer = nullptr;
  // Shows the printout; empty: the modal preview of the printer report.
  std::function<void(ui::PrinterReport&, ui::ReportPrinter&, QWidget* parent)> showPreview;
};

// The dialog ERROR over the open log table.
class ErrorHistoryWindow : public ui::Dialog {
  Q_OBJECT
 public:
  ErrorHistoryWindow(core::Session& session, ui::Messages& msgs, xbase::Table& log,
                     HistoryOptions options, QWidget* owner = nullptr);

  void VERERROR();
  void REPERROR();
  void BORRAERROR();

 protected:
  // Only "&Salir" closes the window.
  void reject() override {}
  void closeEvent(QCloseEvent* e) override;

 private:
  void showRow();
  void TIPOBOTON(int fondoLength);

  core::Session& session_;
  ui::Messages& msgs_;
  xbase::Table& log_;
  HistoryOptions options_;
  ui::Browse* list_ = nullptr;
  QLineEdit* tipo_ = nullptr;
  QPlainTextEdit* trazo_ = nullptr;
  QLineEdit* fondo_ = nullptr;
  QAbstractButton* picture_ = nullptr;
  bool closing_ = false;
};

// HISERROR: prepares the table (creating it when missing) and shows the window.
void HISERROR(core::Session& session, ui::Messages& msgs, const HistoryOptions& options,
              QWidget* owner = nullptr);
// The menu entry: AUTO, then HISERROR.
void Q32UTIL1(core::Session& session, ui::Messages& msgs, const HistoryOptions& options,
              QWidget* owner = nullptr);

// The error history's entry in the menu tree.
void addErrorModules(core::ModuleTable& modules, ui::Messages& msgs, ui::ReportPrinter& printer);

}  // namespace qor::admin
