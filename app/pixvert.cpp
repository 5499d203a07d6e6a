// Pixvert: converts a Windows bitmap into a JPEG file, in its window or, given a bitmap on
// the command line, without one.
#include <QApplication>
#include <QMessageBox>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "converter/batch.h"
#include "converter/main_window.h"
#include "converter/shell_dialog.h"
#include "platform/translations.h"

using namespace qor::converter;

int main(int argc, char** argv) {
  std::vector<std::string> params(argv + 1, argv + argc);
  CommandLine cl = parseCommandLine(params);
  std::error_code ec;
  if (!params.empty() && std::filesystem::is_regular_file(cl.SourceFile, ec)) {
    // The one window batch use may show is the question about an existing target, so the
    // windowing system is only started for it.
    std::unique_ptr<QApplication> app;
    auto startQt = [&] {
      if (app) return;
      app = std::make_unique<QApplication>(argc, argv);
      QApplication::setApplicationName(QStringLiteral("Pixvert"));
      qor::platform::installQtTranslations(QStringLiteral("de"));
    };
    return runBatch(
        cl,
        [&](const QString& question) {
          if (!canAskPerson()) return false;
          startQt();
          return standardPrompts().confirm(nullptr, question);
        },
        [&](const QString& error) {
          // With a display the user sees why nothing was written; without, the status says it.
          if (!canAskPerson()) {
            std::fprintf(stderr, "pixvert: %s\n", error.toLocal8Bit().constData());
            return;
          }
          startQt();
          standardPrompts().error(nullptr, error);
        });
  }
  // Without a bitmap to convert the window is needed; without a display Qt would abort.
  const char* qpa = std::getenv("QT_QPA_PLATFORM");
  if (!(qpa && *qpa) && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
    std::fprintf(stderr, params.empty()
                             ? "pixvert: no display to show the window on\n"
                             : "pixvert: no existing bitmap with a folder part among the "
                               "parameters, and no display to show the window on\n");
    return 1;
  }
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Pixvert"));
  qor::platform::installQtTranslations(QStringLiteral("de"));
  qor::platform::RegistryStore store;
  TMain main(cl, standardPrompts());
  TShellIntegration shell(store, standardPrompts(), &main);
  main.setShellIntegration(&shell);
  main.show();
  return app.exec();
}
