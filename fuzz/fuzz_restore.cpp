// Restoring arbitrary archive bytes, and checking arbitrary entry names: a refusal is fine; a
// crash, a sanitizer report, or anything but a company table landing in the folder is not.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "admin/backup.h"

namespace {

namespace fs = std::filesystem;

const fs::path& dir() {
  static fs::path d = [] {
    fs::path p = fs::temp_directory_path() / ("qorfuzz-restore-" + std::to_string(::getpid()));
    fs::create_directories(p / "QOR01");
    return p;
  }();
  return d;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  // The bytes as one entry's name and mode.
  const std::uint32_t mode = size >= 4 ? static_cast<std::uint32_t>(data[0] << 8 | data[1]) : 0;
  if (qor::admin::entryRefusal(bytes, "01", mode).empty() &&
      (bytes.find('/') != std::string::npos || bytes.find('\\') != std::string::npos ||
       bytes.find("..") != std::string::npos))
    std::abort();

  const fs::path zip = dir() / "input.zip";
  std::ofstream(zip, std::ios::binary | std::ios::trunc) << bytes;
  const fs::path folder = dir() / "QOR01";
  qor::admin::restoreBackup(zip, folder, "01", {}, 1 << 20);
  for (const auto& e : fs::directory_iterator(dir()))
    if (e.path().filename() != "input.zip" && e.path().filename() != "QOR01") std::abort();
  for (const auto& e : fs::directory_iterator(folder)) {
    if (!e.is_regular_file() || e.is_symlink() ||
        !qor::admin::companyFileName(e.path().filename().string(), "01"))
      std::abort();
  }
  fs::remove_all(folder);
  fs::create_directories(folder);
  return 0;
}
