#include "converter/batch.h"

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

}  // namespace qor::converter
