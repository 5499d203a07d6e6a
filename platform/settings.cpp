#include "platform/settings.h"

#include <QDir>
#include <cstdlib>
#include <fstream>
#include <mutex>

namespace qor::platform {
namespace {

std::mutex fileMutex;
std::string testFile;

std::string trimmed(const std::string& s) {
  const char* blanks = " \t\r\n";
  size_t b = s.find_first_not_of(blanks);
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(blanks) - b + 1);
}

std::string settingsFile() {
  std::lock_guard lock(fileMutex);
  if (!testFile.empty()) return testFile;
  return (QDir::homePath() + "/.config/qordenan/qordenan.ini").toStdString();
}

std::optional<std::string> fromFile(const std::string& name) {
  std::ifstream in(settingsFile());
  std::string line;
  std::optional<std::string> value;
  while (std::getline(in, line)) {
    line = trimmed(line);
    if (line.empty() || line[0] == '#' || line[0] == ';' || line[0] == '[') continue;
    size_t eq = line.find('=');
    if (eq == std::string::npos || trimmed(line.substr(0, eq)) != name) continue;
    value = trimmed(line.substr(eq + 1));  // the last line for a name wins
  }
  if (value && value->empty()) return std::nullopt;
  return value;
}

}  // namespace

const std::vector<SettingInfo>& knownSettings() {
  static const std::vector<SettingInfo> list = {
      {"QORDENAN_ROOT", "folder that stands for the root of the drive (\"\\\" in system paths)",
       "$HOME/.local/share/qordenan"},
      {"QORDENAN_DRIVE_<letter>",
       "folder that stands for drive <letter>: (\"QORDENAN_DRIVE_C\" for \"C:\")",
       "the drive root"},
      {"QORDENAN_CALCULATOR", "absolute path of the calculator started from the button bar",
       "the first desktop calculator found on PATH"},
      {"QORDENAN_LPT1",
       "printer port LPT1 of the text printer: a device or file path, or \"lp\" / \"lp:QUEUE\" "
       "for a raw CUPS job",
       "lp (the default CUPS queue)"},
      {"QORDENAN_PASSWORD_ADDENDS",
       "six whole numbers 1-255 separated by commas: the addends of the old shifted password "
       "form, needed only for users tables copied from an older installation",
       "unset: such users cannot log in until an administrator sets a new password"},
      {"QORDENAN_ADMIN_ALIAS", "login alias that qordenan-setup gives user \"000\"", "ADMIN"},
      {"QORDENAN_ADMIN_PASSWORD",
       "administrator password (1 to 6 characters) that qordenan-setup sets",
       "a random one, printed once"},
      {"QORDENAN_DATA", "folder of the CSV sources that qordenan-setup reads",
       "data/ of the source tree"},
  };
  return list;
}

std::optional<std::string> setting(const std::string& name) {
  // Empty counts as unset (here and in the file), so `QORDENAN_ROOT= ./run` falls back.
  if (const char* env = std::getenv(name.c_str()); env != nullptr && *env != '\0') return env;
  return fromFile(name);
}

void setSettingsFileForTesting(const std::string& path) {
  std::lock_guard lock(fileMutex);
  testFile = path;
}

}  // namespace qor::platform
