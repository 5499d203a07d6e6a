#include "platform/launch.h"

#include <unistd.h>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <cstdlib>

#include "platform/paths.h"
#include "platform/settings.h"

namespace qor::platform {

namespace fs = std::filesystem;

namespace {

bool isExecutableFile(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec) && ::access(p.c_str(), X_OK) == 0;
}

}  // namespace

fs::path findProgram(std::string_view name) {
  if (name.empty() || name.find('/') != std::string_view::npos) return {};
  const char* path = std::getenv("PATH");
  std::string_view rest = path ? path : "";
  while (!rest.empty()) {
    auto colon = rest.find(':');
    fs::path dir(std::string(rest.substr(0, colon)));
    rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    // Relative entries (".", "") would run whatever lies in the current folder.
    if (!dir.is_absolute()) continue;
    fs::path candidate = dir / std::string(name);
    if (isExecutableFile(candidate)) return candidate;
  }
  return {};
}

LaunchResult startDetached(const fs::path& program, const std::vector<std::string>& arguments) {
  if (!program.is_absolute() || !isExecutableFile(program)) {
    return {false, "No se puede ejecutar " + program.string()};
  }
  QStringList args;
  for (const std::string& a : arguments) args << QString::fromStdString(a);
  QProcess p;
  p.setProgram(QString::fromStdString(program.string()));
  p.setArguments(args);
  p.setStandardInputFile(QProcess::nullDevice());
  if (!p.startDetached()) return {false, "No se puede ejecutar " + program.string()};
  return {true, {}};
}

LaunchResult startCalculator() {
  if (auto configured = setting("QORDENAN_CALCULATOR")) {
    fs::path p(*configured);
    if (!p.is_absolute()) {
      return {false, "QORDENAN_CALCULATOR debe ser una ruta absoluta: " + *configured};
    }
    return startDetached(p, {});
  }
  for (const char* name :
       {"gnome-calculator", "kcalc", "mate-calc", "galculator", "qalculate-gtk", "xcalc"}) {
    if (fs::path p = findProgram(name); !p.empty()) return startDetached(p, {});
  }
  return {false, "No se encontró una calculadora; indique su programa en QORDENAN_CALCULATOR"};
}

LaunchResult openHelp(std::string_view helpFile) {
  fs::path file = resolve(helpFile);
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) {
    return {false, "No se encontró el archivo de ayuda: " + file.string()};
  }
  fs::path opener = findProgram("xdg-open");
  if (opener.empty()) {
    return {false, "No hay un programa para abrir el archivo de ayuda " + file.string()};
  }
  return startDetached(opener, {file.string()});
}

}  // namespace qor::platform
