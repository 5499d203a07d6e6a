#pragma once
// Starting other programs: always by absolute path with an argument list, never through a
// shell and never from the current folder; the program is not waited for.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace qor::platform {

struct LaunchResult {
  bool started = false;
  std::string message;  // when not started: what went wrong, for the user (UTF-8)
};

// An executable of that name in an absolute folder of PATH; empty when there is none.
std::filesystem::path findProgram(std::string_view name);

LaunchResult startDetached(const std::filesystem::path& program,
                           const std::vector<std::string>& arguments);

// The desktop calculator: the setting QORDENAN_CALCULATOR (an absolute path), else the
// first of the usual desktop calculators found on PATH.
LaunchResult startCalculator();

// The help file (a system path, "\qor32\ayu\ayuda.chm"), opened with the desktop's opener.
// When it is missing the message says where it was looked for.
LaunchResult openHelp(std::string_view helpFile = "\\qor32\\ayu\\ayuda.chm");

}  // namespace qor::platform
