#pragma once
// Starting other programs. A program is always named by its absolute path and receives its
// arguments as a list: no shell ever sees them, and neither the current folder nor a relative
// PATH entry can supply the program.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace qor::platform {

struct StartOptions {
  // Working folder of the new process; empty = the program's own folder.
  std::filesystem::path workingFolder;
};

// Starts the program and returns at once; the new process lives on in its own session
// (it is not a child that must be waited for). False, with the reason in `error`, when it
// could not be started (not absolute, missing, not executable, bad working folder).
bool startDetached(const std::filesystem::path& program, const std::vector<std::string>& args,
                   const StartOptions& options = {}, std::string* error = nullptr);

// Starts the program and waits without time limit until it ends. Its exit status, or
// nullopt when it could not be started (reason in `error`) or was ended by a signal.
std::optional<int> runAndWait(const std::filesystem::path& program,
                              const std::vector<std::string>& args,
                              const StartOptions& options = {}, std::string* error = nullptr);

// The first executable of this name in an absolute PATH entry; empty when there is none.
// Relative entries ("", ".", "bin") are skipped so the current folder never supplies a program.
std::filesystem::path findInPath(const std::string& name);

}  // namespace qor::platform
