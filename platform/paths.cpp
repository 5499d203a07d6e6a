#include "platform/paths.h"

#include <QDir>
#include <QString>
#include <cctype>
#include <system_error>
#include <vector>

#include "platform/codepage.h"
#include "platform/settings.h"

namespace qor::platform {
namespace fs = std::filesystem;
namespace {

std::string_view trimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

fs::path settingPath(const std::string& name) {
  auto v = setting(name);
  if (!v) return {};
  return fs::path(std::string(trimBlanks(*v)));
}

// The entry of `dir` that answers to `name`: the exact name when it exists, else the first
// (in name order, so the choice is stable) that differs only in case, else `name` itself.
fs::path findComponent(const fs::path& dir, const std::string& name) {
  std::error_code ec;
  fs::path exact = dir / name;
  if (fs::exists(fs::symlink_status(exact, ec))) return exact;
  const QString wanted = QString::fromStdString(name);
  std::string best;
  for (fs::directory_iterator it(dir.empty() ? fs::path(".") : dir, ec), end; !ec && it != end;
       it.increment(ec)) {
    std::string entry = it->path().filename().string();
    if (QString::fromStdString(entry).compare(wanted, Qt::CaseInsensitive) == 0 &&
        (best.empty() || entry < best))
      best = entry;
  }
  return dir / (best.empty() ? name : best);
}

}  // namespace

fs::path driveRoot() {
  fs::path root = settingPath("QORDENAN_ROOT");
  if (!root.empty()) return root;
  return fs::path((QDir::homePath() + "/.local/share/qordenan").toStdString());
}

fs::path resolve(std::string_view programPath, std::string_view extension) {
  std::string_view rest = trimBlanks(programPath);
  fs::path base;
  if (rest.size() >= 2 && rest[1] == ':' && std::isalpha(static_cast<unsigned char>(rest[0]))) {
    char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(rest[0])));
    base = settingPath(std::string("QORDENAN_DRIVE_") + letter);
    if (base.empty()) base = driveRoot();
    rest.remove_prefix(2);
  } else if (!rest.empty() && rest[0] == '\\') {
    base = driveRoot();
  } else if (!rest.empty() && rest[0] == '/') {
    base = "/";
  }

  std::vector<std::string> parts;
  while (!rest.empty()) {
    size_t cut = rest.find_first_of("\\/");
    std::string_view part = trimBlanks(rest.substr(0, cut));
    if (!part.empty() && part != ".") parts.push_back(cp1252ToUtf8(part));
    rest = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 1);
  }
  if (!extension.empty()) {
    if (parts.empty()) parts.emplace_back();
    parts.back() += cp1252ToUtf8(extension);
  }

  fs::path p = base;
  for (const std::string& part : parts) p = part == ".." ? p / part : findComponent(p, part);
  return p;
}

bool exists(std::string_view programPath, std::string_view extension) {
  std::error_code ec;
  return fs::exists(resolve(programPath, extension), ec);
}

bool isSafeComponent(std::string_view name) {
  // Checked as the path mapping will use it: blanks around a component are dropped there.
  name = trimBlanks(name);
  if (name.empty() || name == "." || name == "..") return false;
  for (char ch : name) {
    auto c = static_cast<unsigned char>(ch);
    if (c == '/' || c == '\\' || c == ':' || c < 0x20 || c == 0x7F) return false;
    // The bytes Windows-1252 leaves undefined decode to C1 control characters.
    if (c == 0x81 || c == 0x8D || c == 0x8F || c == 0x90 || c == 0x9D) return false;
  }
  return true;
}

}  // namespace qor::platform
