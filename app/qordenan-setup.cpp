// qordenan-setup: lays out a new data root with the shipped tables (and, with --demo, a
// demonstration company). It never changes an existing data root.
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include "core/shipped.h"
#include "platform/paths.h"
#include "platform/settings.h"

namespace {

void usage() {
  std::cout << "Usage: qordenan-setup [--demo] [--admin-alias ALIAS] [--admin-password PASSWORD]\n"
               "                      [--data FOLDER]\n"
               "Lays out a data root under the drive root (setting QORDENAN_ROOT).\n"
               "  --demo             also create company 01 for the current year\n"
               "  --admin-alias      login alias of the administrator \"000\"\n"
               "                     (setting QORDENAN_ADMIN_ALIAS, default ADMIN)\n"
               "  --admin-password   1 to 6 characters (setting QORDENAN_ADMIN_PASSWORD);\n"
               "                     without one a random password is made and shown once\n"
               "  --data             folder of the CSV sources (setting QORDENAN_DATA)\n";
}

}  // namespace

int main(int argc, char** argv) {
  using namespace qor;
  core::InstallOptions options;
  options.dataDir = core::defaultDataDir();
  if (auto alias = platform::setting("QORDENAN_ADMIN_ALIAS")) options.adminAlias = *alias;
  if (auto pw = platform::setting("QORDENAN_ADMIN_PASSWORD")) options.adminPassword = *pw;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) {
        std::cerr << "qordenan-setup: " << arg << " needs a value\n";
        std::exit(2);
      }
      return argv[++i];
    };
    if (arg == "--demo") {
      options.demo = true;
    } else if (arg == "--admin-alias") {
      options.adminAlias = value();
    } else if (arg == "--admin-password") {
      options.adminPassword = value();
    } else if (arg == "--data") {
      options.dataDir = value();
    } else if (arg == "--help" || arg == "-h") {
      usage();
      return 0;
    } else {
      std::cerr << "qordenan-setup: unknown option " << arg << "\n";
      usage();
      return 2;
    }
  }

  std::cout << "Laying out a data root under " << platform::driveRoot().string() << "\n";
  const core::InstallResult r =
      core::installDataRoot(options, [](const std::string& line) { std::cout << line << "\n"; });
  if (!r.ok) {
    std::cerr << "qordenan-setup: " << r.message << "\n";
    return 1;
  }
  // A password the installer was given is not echoed (terminals and logs keep what is shown).
  std::cout << r.message << "\n"
            << "Administrator (user 000): alias " << r.adminAlias << ", password "
            << (r.passwordGenerated ? r.adminPassword : std::string("as given")) << "\n";
  if (r.passwordGenerated)
    std::cout << "The password was generated for this installation and is shown only now.\n";
  return 0;
}
