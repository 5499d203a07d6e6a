#pragma once
// A small registry of our own in place of the Windows registry, and the importer of
// registry files in place of the registry editor.
//
// Keys are paths under a root key ("HKEY_CLASSES_ROOT\Paint.Picture\shell"), compared without
// regard to ASCII case as Windows does; values are text (REG_SZ) named by their value name,
// "" being the key's default value. Texts are Windows-1252 bytes, as registry files hold them.
//
// The store lives in one file, itself written as a registry file (version 5.00), so the same
// reader loads it: $XDG_DATA_HOME/pixvert/registry.reg (XDG_DATA_HOME defaults to
// ~/.local/share).
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qor::platform {

class RegistryTree {
 public:
  // A key path is valid when it starts with a known root key and has no empty part.
  static bool validKey(std::string_view key);

  bool hasKey(std::string_view key) const;
  // Names of the keys directly below `key`, in sorted order.
  std::vector<std::string> subKeys(std::string_view key) const;
  std::optional<std::string> value(std::string_view key, std::string_view name = "") const;

  // Creating a key creates the keys above it, as the registry editor does.
  bool createKey(std::string_view key);
  bool setValue(std::string_view key, std::string_view name, std::string_view value);
  void deleteValue(std::string_view key, std::string_view name);
  // Deletes the key with everything below it; a missing key is passed over.
  void deleteTree(std::string_view key);

  // Applies a registry file ("Windows Registry Editor Version 5.00" or "REGEDIT4"; ANSI; key
  // lines, key deletions "[-...]", text values and value deletions). The whole file is checked
  // first: on any fault nothing is applied and the reason (with its line number) is returned.
  std::optional<std::string> applyRegFile(std::string_view bytes);

  // The tree as a registry file, version 5.00, CR LF lines.
  std::string toRegFile() const;

 private:
  struct Key {
    std::string path;  // as first written
    std::map<std::string, std::pair<std::string, std::string>>
        values;  // folded name -> name, value
  };
  std::map<std::string, Key> keys_;  // folded path -> key
};

// Value text of a registry file: quoted, every backslash and quotation mark escaped.
std::string regQuote(std::string_view value);

class RegistryStore {
 public:
  explicit RegistryStore(std::filesystem::path file = defaultFile());
  static std::filesystem::path defaultFile();
  const std::filesystem::path& file() const { return file_; }

  // The stored tree (empty when the store does not exist yet); nullopt when it cannot be
  // read, with the reason in `error`.
  std::optional<RegistryTree> read(std::string* error = nullptr) const;

  // Changes the store under an exclusive lock: reads it, lets `change` work on the tree and
  // writes it back in one step (a new file renamed over the old). `change` returns an error
  // text to leave the store as it was. Returns the error, or nullopt on success.
  std::optional<std::string> update(
      const std::function<std::optional<std::string>(RegistryTree&)>& change);

  // The registry editor's silent import ("regedit /S file").
  std::optional<std::string> importRegFile(const std::filesystem::path& regFile);

 private:
  std::filesystem::path file_;
};

// Reads a whole file of at most `limit` bytes; nullopt (reason in `error`) otherwise.
std::optional<std::string> readSmallFile(const std::filesystem::path& file, std::uintmax_t limit,
                                         std::string* error);

// Writes a file in one step: a private temporary file in the same folder, renamed over the
// target, so a reader sees the old or the new contents, never a part. `mode` applies to a new
// file; an existing file keeps its permissions.
std::optional<std::string> writeFileAtomically(const std::filesystem::path& file,
                                               std::string_view bytes, unsigned mode = 0666);

}  // namespace qor::platform
