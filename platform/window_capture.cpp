#include "platform/window_capture.h"

#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QWidget>

namespace qor::platform {

namespace {

// The window and the top-level windows standing over it, drawn by the program itself, for
// window systems that give no picture of the screen (offscreen, some Wayland sessions).
QImage drawn(QWidget* window) {
  QImage image(window->frameGeometry().size(), QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter p(&image);
  const QPoint origin = window->frameGeometry().topLeft();
  p.drawPixmap(window->geometry().topLeft() - origin, window->grab());
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w == window || !w->isVisible() || w->isMinimized()) continue;
    if (!w->geometry().intersects(window->frameGeometry())) continue;
    p.drawPixmap(w->geometry().topLeft() - origin, w->grab());
  }
  return image;
}

}  // namespace

bool captureWindowToBmp(QWidget* window, const std::filesystem::path& file, std::string* error) {
  auto fail = [&](const char* why) {
    if (error) *error = why;
    return false;
  };
  if (!window) return fail("no window to capture");
  QImage image;
  QScreen* screen = window->screen();
  if (screen && QGuiApplication::platformName() != QLatin1String("offscreen")) {
    const QRect r = window->frameGeometry();
    image = screen->grabWindow(0, r.x(), r.y(), r.width(), r.height()).toImage();
  }
  // No picture from the window system: the program draws its windows itself.
  if (image.isNull() || image.width() == 0) image = drawn(window);
  if (image.isNull()) return fail("the window gave no picture");
  if (!image.convertToFormat(QImage::Format_RGB888)
           .save(QString::fromStdString(file.string()), "BMP"))
    return fail("the bitmap file could not be written");
  return true;
}

}  // namespace qor::platform
