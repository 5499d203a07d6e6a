#include "converter/main_window.h"

#include "converter/batch.h"

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QVBoxLayout>

#include "converter/bmp_reader.h"
#include "converter/shell_dialog.h"

namespace qor::converter {
namespace {

std::filesystem::path toPath(const QString& s) {
  return std::filesystem::path(QFile::encodeName(s).toStdString());
}

QPushButton* button(QWidget* parent, const char* name, const QString& caption,
                    const QString& hint) {
  auto* b = new QPushButton(caption, parent);
  b->setObjectName(name);
  b->setToolTip(hint);
  b->setCursor(Qt::PointingHandCursor);
  return b;
}

}  // namespace

PreviewImage::PreviewImage(QWidget* parent) : QWidget(parent) {}

void PreviewImage::setImage(const QImage& image) {
  image_ = image;
  update();
}

void PreviewImage::paintEvent(QPaintEvent*) {
  if (image_.isNull()) return;
  QPainter p(this);
  QSize s = image_.size().scaled(size(), Qt::KeepAspectRatio);
  QRect r(QPoint((width() - s.width()) / 2, (height() - s.height()) / 2), s);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.drawImage(r, image_);
}

QImage loadPreview(const std::filesystem::path& file) {
  auto bmp = readBmpFile(file);
  if (!bmp) return {};
  return QImage(bmp->rgb.data(), bmp->width, bmp->height, bmp->width * 3, QImage::Format_RGB888)
      .copy();
}

TMain::TMain(const CommandLine& cl, Prompts prompts, QWidget* parent)
    : QWidget(parent), state_(cl), prompts_(std::move(prompts)) {
  setObjectName("Main");
  setWindowTitle(QStringLiteral("Pixvert"));
  setMinimumSize(324, 228);
  resize(324, 228);

  auto* PImage = new QWidget(this);
  PImage->setObjectName("PImage");
  PImage->setMinimumSize(200, 200);
  PImage->setAutoFillBackground(true);
  QPalette pal = PImage->palette();
  pal.setColor(QPalette::Window, Qt::white);
  PImage->setPalette(pal);
  Image = new PreviewImage(PImage);
  Image->setObjectName("Image");
  Image->setCursor(Qt::CrossCursor);
  Image->setToolTip(QStringLiteral("Vorschau"));
  auto* pl = new QVBoxLayout(PImage);
  pl->setContentsMargins(0, 0, 0, 0);
  pl->addWidget(Image);

  auto* BtnLoadImage =
      button(this, "BtnLoadImage", QStringLiteral("Ö&ffnen"),
             QStringLiteral("Klicken Sie hier, um eine zu konvertierende Datei zu laden."));
  LQuality = new QLabel(QStringLiteral("Qualität:"), this);
  LQuality->setObjectName("LQuality");
  SEQuality = new QSpinBox(this);
  SEQuality->setObjectName("SEQuality");
  SEQuality->setRange(1, 100);
  SEQuality->setValue(100);
  SEQuality->setCursor(Qt::PointingHandCursor);
  SEQuality->setToolTip(
      QStringLiteral("Bitte wählen Sie die gewünschte Qualitätsstufe (1 = niedrige Qualität, 100 = "
                     "hohe Qualität)."));
  BtnSelectTarget =
      button(this, "BtnSelectTarget", QStringLiteral("&Ziel wählen"),
             QStringLiteral("Klicken Sie hier, um die Zieldatei festzulegen. Wenn Sie "
                            "keine Zieldatei festlegen, so wird der Name der "
                            "Quelldatei verwendet."));
  BtnConvertImage = button(this, "BtnConvertImage", QStringLiteral("&Konvertieren"),
                           QStringLiteral("Klicken Sie hier, um die Konvertierung durchzuführen."));
  auto* BtnRegister =
      button(this, "BtnRegister", QStringLiteral("Shell-&Integration"),
             QStringLiteral("Klicken Sie hier, um das Programm in den Explorer zu integrieren."));
  auto* BtnClose = button(this, "BtnClose", QStringLiteral("&Schließen"),
                          QStringLiteral("Klicken Sie hier, um das Programm zu beenden."));

  LStatus = new QLabel(this);
  LStatus->setObjectName("LStatus");
  LStatus->setWordWrap(true);
  auto* column = new QVBoxLayout;
  for (QWidget* w :
       std::initializer_list<QWidget*>{BtnLoadImage, LQuality, SEQuality, BtnSelectTarget,
                                       BtnConvertImage, BtnRegister, BtnClose, LStatus})
    column->addWidget(w);
  column->addStretch();
  auto* layout = new QHBoxLayout(this);
  layout->addWidget(PImage, 1);
  layout->addLayout(column);
  setTabOrder(BtnLoadImage, SEQuality);
  setTabOrder(SEQuality, BtnSelectTarget);
  setTabOrder(BtnSelectTarget, BtnConvertImage);
  setTabOrder(BtnConvertImage, BtnRegister);
  setTabOrder(BtnRegister, BtnClose);

  connect(BtnLoadImage, &QPushButton::clicked, this, &TMain::BtnLoadImageClick);
  connect(BtnSelectTarget, &QPushButton::clicked, this, &TMain::BtnSelectTargetClick);
  connect(BtnConvertImage, &QPushButton::clicked, this, &TMain::BtnConvertImageClick);
  connect(BtnRegister, &QPushButton::clicked, this, &TMain::BtnRegisterClick);
  connect(BtnClose, &QPushButton::clicked, this, &TMain::BtnCloseClick);

  if (state_.CmdQuality >= 1 && state_.CmdQuality <= 100) SEQuality->setValue(state_.CmdQuality);
  enableSourceControls(false);
  setHintTime(this);
  if (auto* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
}

void TMain::enableSourceControls(bool on) {
  for (QWidget* w :
       std::initializer_list<QWidget*>{LQuality, SEQuality, BtnSelectTarget, BtnConvertImage})
    w->setEnabled(on);
}

void TMain::BtnLoadImageClick() {
  const QString remembered = openFileName_;
  auto chosen = prompts_.openFile(this, openFileName_);
  if (!chosen) return;
  openFileName_ = *chosen;
  QImage picture;
  if (isBitmapName(toPath(*chosen))) picture = loadPreview(toPath(*chosen));
  if (picture.isNull()) {
    prompts_.error(this, notABitmapText());
    if (!remembered.isEmpty() && QFileInfo::exists(remembered)) {
      openFileName_ = remembered;
      state_.SourceFile = toPath(remembered);
    } else {
      openFileName_.clear();
      state_.SourceFile.clear();
      enableSourceControls(false);
    }
    return;
  }
  Image->setImage(picture);
  LStatus->clear();
  enableSourceControls(true);
  Image->setToolTip(QFileInfo(*chosen).fileName());
  state_.SourceFile = toPath(*chosen);
}

void TMain::BtnSelectTargetClick() {
  if (auto f = prompts_.saveFile(this)) state_.TargetFile = toPath(*f);
}

void TMain::BtnConvertImageClick() {
  if (state_.CmdQuality >= 1 && state_.CmdQuality <= 100) SEQuality->setValue(state_.CmdQuality);
  LStatus->clear();
  const bool done = convertSource(state_, SEQuality->value(), [this](const QString& question) {
    return prompts_.confirm(this, question);
  });
  if (done) LStatus->setText(QStringLiteral("Konvertierung abgeschlossen."));
}

void TMain::BtnRegisterClick() {
  if (shell_) shell_->exec();
}

void TMain::BtnCloseClick() {
  close();
}

}  // namespace qor::converter
