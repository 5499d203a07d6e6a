#pragma once
// The conversion entries for bitmap files: their registry keys, the registry file that
// writes them, and their desktop entries, through which a Linux file manager offers them.
#include <QString>
#include <array>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/registry.h"

namespace qor::converter {

inline constexpr const char* kShellKey = "HKEY_CLASSES_ROOT\\Paint.Picture\\shell";
inline constexpr const char* kPictureKey = "HKEY_CLASSES_ROOT\\Paint.Picture";
// Subkeys of kShellKey for the 100 %, 80 % and user-chosen entries, in that order.
inline constexpr std::array<const char*, 3> kEntryKeys = {"conv", "conv&comp", "conv&compx"};

using Ticks = std::array<bool, 3>;

// The percentage of the third entry as typed: 1 to 3 digits with a value from 1 to 100.
bool validPercentage(const QString& text);

// The registry file for the ticked entries. `program` and `percentage` are Windows-1252 bytes.
std::string buildRegFile(const std::string& program, const Ticks& ticked,
                         const std::string& percentage);

// The choice of the dialog's "OK".
struct ShellChoice {
  Ticks ticked{};
  QString percentage;  // text of the third entry's percentage, already checked
  QString program;     // absolute path of the running converter
  bool keepRegFile = false;
  std::filesystem::path regFileName;   // where a kept registry file goes (beside the program)
  std::filesystem::path applications;  // folder of the desktop entries
};

struct ShellOutcome {
  enum Kind { Done, RegFileNotWritten, Failed } kind = Done;
  QString message;  // the reason, for the message box
};

// Removes the cleared entries, writes and imports the registry file of the ticked ones (from a
// private temporary folder; a copy stays at `regFileName` when asked), and brings the desktop
// entries in line with the store.
ShellOutcome applyShellChoice(platform::RegistryStore& store, const ShellChoice& choice);

// $XDG_DATA_HOME/applications (default ~/.local/share/applications).
std::filesystem::path applicationsFolder();

// One desktop entry per command under kShellKey, with the bitmap MIME types; entries of keys
// no longer there are removed. Keys whose command does not start a program by absolute path
// get none.
std::optional<std::string> syncDesktopEntries(const platform::RegistryTree& tree,
                                              const std::filesystem::path& applications);

// The desktop-entry file name for a key under kShellKey.
std::string desktopFileName(const std::string& key);

}  // namespace qor::converter
