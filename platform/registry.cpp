#include "platform/registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <variant>

namespace qor::platform {
namespace {

constexpr std::array<std::string_view, 5> kRoots = {"HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER",
                                                    "HKEY_LOCAL_MACHINE", "HKEY_USERS",
                                                    "HKEY_CURRENT_CONFIG"};
constexpr std::string_view kHeader5 = "Windows Registry Editor Version 5.00";
constexpr std::string_view kHeader4 = "REGEDIT4";
constexpr std::uintmax_t kMaxRegFile = 16u << 20;

std::string fold(std::string_view s) {
  std::string r(s);
  for (char& c : r) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return r;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

// Reads a quoted text at the start of `s` (after the opening quotation mark has been seen),
// undoing the backslash escapes; moves `s` past the closing quotation mark.
std::optional<std::string> unquote(std::string_view& s) {
  if (s.empty() || s.front() != '"') return std::nullopt;
  std::string out;
  size_t i = 1;
  for (; i < s.size(); ++i) {
    char c = s[i];
    if (c == '"') break;
    if (c == '\\') {
      if (i + 1 >= s.size() || (s[i + 1] != '\\' && s[i + 1] != '"')) return std::nullopt;
      c = s[++i];
    }
    out.push_back(c);
  }
  if (i >= s.size()) return std::nullopt;
  s.remove_prefix(i + 1);
  return out;
}

struct SetValue {
  std::string key, name;
  std::optional<std::string> value;  // nullopt = delete the value
};
struct KeyLine {
  std::string key;
  bool remove;
};
using Op = std::variant<KeyLine, SetValue>;

std::string lineError(size_t line, const std::string& what) {
  return "Zeile " + std::to_string(line) + ": " + what;
}

std::optional<std::string> parse(std::string_view bytes, std::vector<Op>& ops) {
  if (bytes.size() >= 2 && (static_cast<unsigned char>(bytes[0]) == 0xFF ||
                            static_cast<unsigned char>(bytes[0]) == 0xFE ||
                            static_cast<unsigned char>(bytes[0]) == 0xEF)) {
    return std::string("nur ANSI-Registrierungsdateien werden gelesen");
  }
  std::string current;  // key of the value lines; empty before the first key line
  bool currentRemoved = false;
  size_t lineNo = 0;
  size_t pos = 0;
  while (pos <= bytes.size()) {
    size_t end = bytes.find('\n', pos);
    if (end == std::string_view::npos) end = bytes.size();
    std::string_view line = trim(bytes.substr(pos, end - pos));
    pos = end + 1;
    ++lineNo;
    if (lineNo == 1) {
      if (line != kHeader5 && line != kHeader4) return lineError(1, "keine Registrierungsdatei");
      continue;
    }
    if (line.empty() || line.front() == ';') continue;
    if (line.front() == '[') {
      if (line.back() != ']') return lineError(lineNo, "Schlüsselzeile ohne ]");
      std::string_view key = line.substr(1, line.size() - 2);
      bool remove = !key.empty() && key.front() == '-';
      if (remove) key.remove_prefix(1);
      if (!RegistryTree::validKey(key)) return lineError(lineNo, "ungültiger Schlüssel");
      ops.push_back(KeyLine{std::string(key), remove});
      current = key;
      currentRemoved = remove;
      continue;
    }
    if (current.empty()) return lineError(lineNo, "Wert vor dem ersten Schlüssel");
    std::string name;
    if (line.front() == '@') {
      line.remove_prefix(1);
    } else {
      auto n = unquote(line);
      if (!n) return lineError(lineNo, "ungültiger Wertname");
      name = *n;
    }
    line = trim(line);
    if (line.empty() || line.front() != '=') return lineError(lineNo, "= fehlt");
    line = trim(line.substr(1));
    SetValue op{current, name, std::nullopt};
    if (line == "-") {
      ops.push_back(op);
    } else if (!line.empty() && line.front() == '"') {
      auto v = unquote(line);
      if (!v || !trim(line).empty()) return lineError(lineNo, "ungültiger Text");
      op.value = *v;
      if (!currentRemoved) ops.push_back(op);
    } else {
      return lineError(lineNo, "Werttyp wird nicht unterstützt");
    }
  }
  return std::nullopt;
}

std::string systemError(const std::string& what, const std::filesystem::path& file, int err) {
  return what + " " + file.string() + ": " + std::strerror(err);
}

}  // namespace

bool RegistryTree::validKey(std::string_view key) {
  size_t slash = key.find('\\');
  std::string root = fold(key.substr(0, slash));
  if (std::none_of(kRoots.begin(), kRoots.end(), [&](auto r) { return fold(r) == root; }))
    return false;
  if (slash == std::string_view::npos) return true;
  std::string_view rest = key.substr(slash + 1);
  while (true) {
    size_t next = rest.find('\\');
    std::string_view part = rest.substr(0, next);
    if (part.empty()) return false;
    for (char c : part) {
      if (static_cast<unsigned char>(c) < 0x20) return false;
    }
    if (next == std::string_view::npos) return true;
    rest.remove_prefix(next + 1);
  }
}

bool RegistryTree::hasKey(std::string_view key) const {
  return keys_.count(fold(key)) > 0;
}

std::vector<std::string> RegistryTree::subKeys(std::string_view key) const {
  std::vector<std::string> out;
  std::string prefix = fold(key) + "\\";
  for (auto it = keys_.lower_bound(prefix); it != keys_.end(); ++it) {
    if (it->first.compare(0, prefix.size(), prefix) != 0) break;
    std::string_view rest = std::string_view(it->second.path).substr(prefix.size());
    if (rest.find('\\') == std::string_view::npos) out.emplace_back(rest);
  }
  return out;
}

std::optional<std::string> RegistryTree::value(std::string_view key, std::string_view name) const {
  auto k = keys_.find(fold(key));
  if (k == keys_.end()) return std::nullopt;
  auto v = k->second.values.find(fold(name));
  if (v == k->second.values.end()) return std::nullopt;
  return v->second.second;
}

bool RegistryTree::createKey(std::string_view key) {
  if (!validKey(key)) return false;
  size_t pos = 0;
  while (true) {
    size_t next = key.find('\\', pos);
    std::string_view part = key.substr(0, next);
    std::string folded = fold(part);
    if (!keys_.count(folded)) keys_[folded].path = part;
    if (next == std::string_view::npos) return true;
    pos = next + 1;
  }
}

bool RegistryTree::setValue(std::string_view key, std::string_view name, std::string_view value) {
  if (!createKey(key)) return false;
  keys_[fold(key)].values[fold(name)] = {std::string(name), std::string(value)};
  return true;
}

void RegistryTree::deleteValue(std::string_view key, std::string_view name) {
  auto k = keys_.find(fold(key));
  if (k != keys_.end()) k->second.values.erase(fold(name));
}

void RegistryTree::deleteTree(std::string_view key) {
  std::string folded = fold(key);
  keys_.erase(folded);
  std::string prefix = folded + "\\";
  auto it = keys_.lower_bound(prefix);
  while (it != keys_.end() && it->first.compare(0, prefix.size(), prefix) == 0)
    it = keys_.erase(it);
}

std::optional<std::string> RegistryTree::applyRegFile(std::string_view bytes) {
  std::vector<Op> ops;
  if (auto err = parse(bytes, ops)) return err;
  for (const auto& op : ops) {
    if (auto* k = std::get_if<KeyLine>(&op)) {
      if (k->remove) {
        deleteTree(k->key);
      } else {
        createKey(k->key);
      }
    } else {
      const auto& v = std::get<SetValue>(op);
      if (v.value) {
        setValue(v.key, v.name, *v.value);
      } else {
        deleteValue(v.key, v.name);
      }
    }
  }
  return std::nullopt;
}

std::string regQuote(std::string_view value) {
  std::string out = "\"";
  for (char c : value) {
    if (c == '\\' || c == '"') out.push_back('\\');
    out.push_back(c);
  }
  out.push_back('"');
  return out;
}

std::string RegistryTree::toRegFile() const {
  std::string out = std::string(kHeader5) + "\r\n\r\n";
  for (const auto& [folded, key] : keys_) {
    out += "[" + key.path + "]\r\n";
    for (const auto& [fn, nv] : key.values) {
      out += (nv.first.empty() ? std::string("@") : regQuote(nv.first)) + "=" +
             regQuote(nv.second) + "\r\n";
    }
    out += "\r\n";
  }
  return out;
}

RegistryStore::RegistryStore(std::filesystem::path file) : file_(std::move(file)) {}

std::filesystem::path RegistryStore::defaultFile() {
  std::filesystem::path base;
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg && xdg[0] == '/') {
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    base = std::filesystem::path(home ? home : "/") / ".local" / "share";
  }
  return base / "pixvert" / "registry.reg";
}

std::optional<RegistryTree> RegistryStore::read(std::string* error) const {
  RegistryTree tree;
  std::error_code ec;
  if (!std::filesystem::exists(file_, ec)) return tree;
  auto bytes = readSmallFile(file_, kMaxRegFile, error);
  if (!bytes) return std::nullopt;
  if (auto err = tree.applyRegFile(*bytes)) {
    if (error) *error = file_.string() + ": " + *err;
    return std::nullopt;
  }
  return tree;
}

std::optional<std::string> RegistryStore::update(
    const std::function<std::optional<std::string>(RegistryTree&)>& change) {
  std::error_code ec;
  std::filesystem::create_directories(file_.parent_path(), ec);
  auto lockName = file_;
  lockName += ".lock";
  int lockFd = ::open(lockName.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (lockFd < 0) return systemError("Sperre", lockName, errno);
  while (::flock(lockFd, LOCK_EX) != 0 && errno == EINTR) {
  }
  std::optional<std::string> result;
  std::string error;
  auto tree = read(&error);
  if (!tree) {
    result = error;
  } else if (auto err = change(*tree)) {
    result = err;
  } else {
    result = writeFileAtomically(file_, tree->toRegFile(), 0600);
  }
  ::close(lockFd);
  return result;
}

std::optional<std::string> RegistryStore::importRegFile(const std::filesystem::path& regFile) {
  std::string error;
  auto bytes = readSmallFile(regFile, kMaxRegFile, &error);
  if (!bytes) return error;
  return update([&](RegistryTree& tree) { return tree.applyRegFile(*bytes); });
}

std::optional<std::string> readSmallFile(const std::filesystem::path& file, std::uintmax_t limit,
                                         std::string* error) {
  std::error_code ec;
  auto size = std::filesystem::file_size(file, ec);
  if (ec) {
    if (error) *error = systemError("Lesen", file, ec.value());
    return std::nullopt;
  }
  if (size > limit) {
    if (error) *error = file.string() + ": Datei zu groß";
    return std::nullopt;
  }
  std::ifstream in(file, std::ios::binary);
  std::string bytes(size, '\0');
  if (!in || !in.read(bytes.data(), static_cast<std::streamsize>(size))) {
    if (error) *error = systemError("Lesen", file, errno);
    return std::nullopt;
  }
  return bytes;
}

std::optional<std::string> writeFileAtomically(const std::filesystem::path& file,
                                               std::string_view bytes, unsigned mode) {
  auto folder = file.parent_path().empty() ? std::filesystem::path(".") : file.parent_path();
  std::string tmpl = (folder / ("." + file.filename().string() + ".XXXXXX")).string();
  int fd = ::mkstemp(tmpl.data());
  if (fd < 0) return systemError("Schreiben", file, errno);
  struct stat st;
  if (::stat(file.c_str(), &st) == 0) {
    mode = st.st_mode & 07777;
  } else {
    mode_t mask = ::umask(0);
    ::umask(mask);
    mode &= ~mask;
  }
  int err = 0;
  size_t done = 0;
  while (done < bytes.size() && err == 0) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno != EINTR) err = errno;
    if (n > 0) done += static_cast<size_t>(n);
  }
  if (err == 0 && ::fchmod(fd, mode) != 0) err = errno;
  if (err == 0 && ::fsync(fd) != 0) err = errno;
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err == 0 && ::rename(tmpl.c_str(), file.c_str()) != 0) err = errno;
  if (err != 0) {
    ::unlink(tmpl.c_str());
    return systemError("Schreiben", file, err);
  }
  return std::nullopt;
}

}  // namespace qor::platform
