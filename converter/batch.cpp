#include "converter/batch.h"

#include "converter/bmp_reader.h"

#include <cstdlib>
#include <cstring>

namespace qor::converter {

bool canAskPerson() {
  auto set = [](const char* name) {
    const char* v = std::getenv(name);
    return v && *v;
  };
  if (const char* platform = std::getenv("QT_QPA_PLATFORM")) {
    if (std::strncmp(platform, "offscreen", 9) == 0 || std::strncmp(platform, "minimal", 7) == 0)
      return false;
  }
  return set("DISPLAY") || set("WAYLAND_DISPLAY");
}

int runBatch(const CommandLine& cl, const ConfirmOverwrite& confirm) {
  return convertSource(cl, 100, confirm) ? 0 : 1;
}

QString notABitmapText() {
  return QStringLiteral("Bei der angegebenen Datei handelt es sich nicht um eine Windows-Bitmap!");
}

int runBatch(const CommandLine& cl, const ConfirmOverwrite& confirm,
             const std::function<void(const QString&)>& tellError) {
  if (!isBitmapName(cl.SourceFile) || !readBmpFile(cl.SourceFile)) {
    if (tellError) tellError(notABitmapText());
    return 1;
  }
  return runBatch(cl, confirm);
}

}  // namespace qor::converter
