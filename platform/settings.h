#pragma once
// Settings of the installation: each is read from the environment first, then from
// ~/.config/qordenan/qordenan.ini (key = value lines, [section]-less; lines starting with
// '#' or ';' are comments, blanks around key and value are dropped, the last line for a key
// wins). An empty value counts as not set. Every setting the program knows is listed in
// knownSettings(), which the README mirrors.
#include <optional>
#include <string>
#include <vector>

namespace qor::platform {

struct SettingInfo {
  std::string name;         // e.g. "QORDENAN_ROOT"
  std::string meaning;      // one line, for the README and --help texts
  std::string defaultText;  // what applies when it is not set
};

const std::vector<SettingInfo>& knownSettings();

// The value, or nullopt when neither the environment nor the file sets it.
std::optional<std::string> setting(const std::string& name);

// For tests: read the file from another place (empty = the default place).
void setSettingsFileForTesting(const std::string& path);

}  // namespace qor::platform
