#pragma once
// The dialog that adds and removes the conversion entries for bitmap files.
#include <QDialog>
#include <filesystem>

#include "converter/prompts.h"
#include "platform/registry.h"

class QCheckBox;
class QLineEdit;

namespace qor::converter {

class TShellIntegration : public QDialog {
  Q_OBJECT
 public:
  TShellIntegration(platform::RegistryStore& store, Prompts prompts, QWidget* parent = nullptr);

  QString ExeName;                     // the running converter
  std::filesystem::path RegFileName;   // ExeName with ".reg": where a kept file goes
  std::filesystem::path applications;  // folder of the desktop entries

 public slots:
  void BtnOKClick();

 protected:
  void showEvent(QShowEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void FormShow();

  platform::RegistryStore& store_;
  Prompts prompts_;
  QCheckBox* CBHQ;
  QCheckBox* CBGQ;
  QCheckBox* CBUQ;
  QLineEdit* EUserQ;
  QCheckBox* CBSaveRegFile;
};

}  // namespace qor::converter
