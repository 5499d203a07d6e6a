#pragma once
// The converter's main window.
#include <QImage>
#include <QWidget>

#include "converter/conversion.h"
#include "converter/prompts.h"

class QLabel;
class QPushButton;
class QSpinBox;

namespace qor::converter {

class TShellIntegration;

// The preview: the picture centred, scaled to the panel with its proportions kept.
class PreviewImage : public QWidget {
  Q_OBJECT
 public:
  explicit PreviewImage(QWidget* parent = nullptr);
  void setImage(const QImage& image);
  const QImage& image() const { return image_; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QImage image_;
};

class TMain : public QWidget {
  Q_OBJECT
 public:
  // `cl` is the command line read at start (source, target and quality, possibly empty).
  TMain(const CommandLine& cl, Prompts prompts, QWidget* parent = nullptr);
  void setShellIntegration(TShellIntegration* dialog) { shell_ = dialog; }
  const CommandLine& state() const { return state_; }

 public slots:
  void BtnLoadImageClick();
  void BtnSelectTargetClick();
  void BtnConvertImageClick();
  void BtnRegisterClick();
  void BtnCloseClick();

 private:
  void enableSourceControls(bool on);

  CommandLine state_;
  Prompts prompts_;
  QString openFileName_;  // the open dialog's current file name
  TShellIntegration* shell_ = nullptr;
  PreviewImage* Image;
  QLabel* LQuality;
  QSpinBox* SEQuality;
  QPushButton* BtnSelectTarget;
  QPushButton* BtnConvertImage;
  QLabel* LStatus;  // says when a conversion has finished
};

// The bitmap as a picture for the preview; a null image when it cannot be read.
QImage loadPreview(const std::filesystem::path& file);

}  // namespace qor::converter
