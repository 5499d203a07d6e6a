#include "converter/shell_integration.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <set>
#include <vector>

#include "platform/codepage.h"

namespace qor::converter {
namespace {

constexpr const char* kDesktopPrefix = "pixvert-shell-";

std::string menuText(size_t entry, const std::string& percentage) {
  switch (entry) {
    case 0:
      return "JPG-Konvertierung (100%)";
    case 1:
      return "JPG-Konvertierung (80%)";
    default:
      return "JPG-Konvertierung (" + percentage + "%)";
  }
}

std::string command(size_t entry, const std::string& program, const std::string& percentage) {
  std::string c = "\"" + program + "\" \"%1\"";
  if (entry == 1) c += " \"80\"";
  if (entry == 2) c += " \"" + percentage + "\"";
  return c;
}

// The text as ANSI bytes, or nullopt when Windows-1252 cannot hold all of it.
std::optional<std::string> toAnsi(const QString& text) {
  std::string bytes = platform::toCp1252(text);
  if (platform::fromCp1252(bytes) != text) return std::nullopt;
  return bytes;
}

// Splits a command as Windows starts it: blanks separate arguments, quotation marks group.
std::vector<std::string> splitCommand(const std::string& cmd) {
  std::vector<std::string> args;
  std::string cur;
  bool quoted = false, any = false;
  for (char c : cmd) {
    if (c == '"') {
      quoted = !quoted;
      any = true;
    } else if ((c == ' ' || c == '\t') && !quoted) {
      if (any) args.push_back(cur);
      cur.clear();
      any = false;
    } else {
      cur.push_back(c);
      any = true;
    }
  }
  if (any) args.push_back(cur);
  return args;
}

// One argument of an Exec line: quoted when it holds a reserved character, '%' doubled.
std::string execArgument(const std::string& arg) {
  static const std::string reserved = " \t\n\"'\\><~|&;$*?#()`";
  std::string out;
  bool quote = arg.empty() || arg.find_first_of(reserved) != std::string::npos;
  for (char c : arg) {
    if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) out.push_back('\\');
    out.push_back(c);
    if (c == '%') out.push_back('%');
  }
  return quote ? "\"" + out + "\"" : out;
}

// A value of a desktop entry: backslash, newline, tab and carriage return escaped.
std::string desktopValue(const std::string& s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        out.push_back(c);
    }
  }
  return out;
}

std::optional<std::string> desktopEntry(const platform::RegistryTree& tree,
                                        const std::string& key) {
  std::string path = std::string(kShellKey) + "\\" + key;
  auto cmd = tree.value(path + "\\command");
  if (!cmd) return std::nullopt;
  auto args = splitCommand(platform::fromCp1252(*cmd).toStdString());
  if (args.empty() || args[0].empty() || args[0][0] != '/') return std::nullopt;
  std::string exec;
  for (size_t i = 0; i < args.size(); ++i) {
    if (i) exec += ' ';
    exec += (i > 0 && args[i] == "%1") ? std::string("%f") : execArgument(args[i]);
  }
  std::string name = platform::fromCp1252(tree.value(path).value_or(key)).toStdString();
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=" +
         desktopValue(name) +
         "\n"
         "Exec=" +
         desktopValue(exec) +
         "\n"
         "MimeType=image/bmp;image/x-bmp;image/x-ms-bmp;\n"
         "NoDisplay=true\n";
}

}  // namespace

bool validPercentage(const QString& text) {
  if (text.isEmpty() || text.size() > 3) return false;
  for (QChar c : text) {
    if (c < u'0' || c > u'9') return false;
  }
  int v = text.toInt();
  return v >= 1 && v <= 100;
}

std::string buildRegFile(const std::string& program, const Ticks& ticked,
                         const std::string& percentage) {
  const std::string eol = "\r\n";
  std::string out = "Windows Registry Editor Version 5.00" + eol + eol;
  for (size_t i = 0; i < ticked.size(); ++i) {
    if (!ticked[i]) continue;
    std::string key = std::string("[") + kShellKey + "\\" + kEntryKeys[i];
    out += key + "]" + eol;
    out += "@=" + platform::regQuote(menuText(i, percentage)) + eol + eol;
    out += key + "\\command]" + eol;
    out += "@=" + platform::regQuote(command(i, program, percentage)) + eol + eol;
  }
  return out;
}

std::string desktopFileName(const std::string& key) {
  std::string name = kDesktopPrefix;
  static const char* hex = "0123456789abcdef";
  for (unsigned char c : key) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
      name.push_back(static_cast<char>(c));
    } else {
      name += '_';
      name += hex[c >> 4];
      name += hex[c & 15];
    }
  }
  return name + ".desktop";
}

std::filesystem::path applicationsFolder() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg && xdg[0] == '/') return std::filesystem::path(xdg) / "applications";
  const char* home = std::getenv("HOME");
  return std::filesystem::path(home ? home : "/") / ".local" / "share" / "applications";
}

std::optional<std::string> syncDesktopEntries(const platform::RegistryTree& tree,
                                              const std::filesystem::path& applications) {
  std::set<std::string> wanted;
  std::error_code ec;
  for (const auto& key : tree.subKeys(kShellKey)) {
    auto entry = desktopEntry(tree, key);
    if (!entry) continue;
    std::string file = desktopFileName(key);
    wanted.insert(file);
    std::filesystem::create_directories(applications, ec);
    if (auto err = platform::writeFileAtomically(applications / file, *entry, 0644)) return err;
  }
  if (!std::filesystem::is_directory(applications, ec)) return std::nullopt;
  for (const auto& f : std::filesystem::directory_iterator(applications, ec)) {
    std::string name = f.path().filename().string();
    if (name.rfind(kDesktopPrefix, 0) == 0 && name.size() > 8 &&
        name.compare(name.size() - 8, 8, ".desktop") == 0 && !wanted.count(name)) {
      std::filesystem::remove(f.path(), ec);
      if (ec) return f.path().string() + ": " + ec.message();
    }
  }
  return std::nullopt;
}

ShellOutcome applyShellChoice(platform::RegistryStore& store, const ShellChoice& choice) {
  auto failed = [](const std::string& why) {
    return ShellOutcome{ShellOutcome::Failed, QString::fromStdString(why)};
  };
  const bool anyCleared = !(choice.ticked[0] && choice.ticked[1] && choice.ticked[2]);
  const bool anyTicked = choice.ticked[0] || choice.ticked[1] || choice.ticked[2];
  if (anyCleared) {
    // Neither key is created: only entries that are there can go.
    auto err = store.update([&](platform::RegistryTree& tree) -> std::optional<std::string> {
      if (!tree.hasKey(kPictureKey) || !tree.hasKey(kShellKey)) return std::nullopt;
      for (size_t i = 0; i < choice.ticked.size(); ++i) {
        if (!choice.ticked[i]) tree.deleteTree(std::string(kShellKey) + "\\" + kEntryKeys[i]);
      }
      return std::nullopt;
    });
    if (err) return failed(*err);
  }
  std::optional<std::string> importError;
  if (anyTicked) {
    auto program = toAnsi(choice.program);
    // The percentage is checked only for its own entry; a cleared box does not read it.
    auto percentage = choice.ticked[2] ? toAnsi(choice.percentage) : std::string();
    if (!percentage) return failed("Ungültiger Prozentsatz: " + choice.percentage.toStdString());
    if (!program)
      return failed("Der Programmpfad lässt sich nicht als ANSI-Text schreiben: " +
                    choice.program.toStdString());
    std::string bytes = buildRegFile(*program, choice.ticked, *percentage);
    if (choice.keepRegFile) {
      if (auto err = platform::writeFileAtomically(choice.regFileName, bytes))
        return {ShellOutcome::RegFileNotWritten, QString::fromStdString(*err)};
    }
    // The file that is imported lies in a folder only we can enter, so nobody can swap it
    // between writing and import.
    std::string folder = (std::filesystem::temp_directory_path() / "pixvert-XXXXXX").string();
    if (!::mkdtemp(folder.data()))
      return {ShellOutcome::RegFileNotWritten, QString::fromLocal8Bit(std::strerror(errno))};
    auto regFile = std::filesystem::path(folder) / "Pixvert.reg";
    importError = platform::writeFileAtomically(regFile, bytes, 0600);
    if (importError) {
      std::error_code ec;
      std::filesystem::remove_all(folder, ec);
      return {ShellOutcome::RegFileNotWritten, QString::fromStdString(*importError)};
    }
    importError = store.importRegFile(regFile);
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }
  std::string readError;
  auto tree = store.read(&readError);
  if (!tree) return failed(readError);
  if (auto err = syncDesktopEntries(*tree, choice.applications)) return failed(*err);
  if (importError) return failed(*importError);
  return {};
}

}  // namespace qor::converter
