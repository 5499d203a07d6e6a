#pragma once
// The FPT memo file of a table: text blocks addressed by block number.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "xbase/fileio.h"

namespace xbase {

class MemoFile {
 public:
  // New file with an empty header; refuses to overwrite.
  static void create(const std::filesystem::path& file, int blockSize = 64);
  static std::unique_ptr<MemoFile> open(const std::filesystem::path& file, bool readOnly,
                                        bool exclusive);

  int fd() const { return fd_.get(); }
  const std::filesystem::path& path() const { return path_; }

  std::string read(std::uint32_t block);
  // Stores the text in new blocks and returns the first one. The blocks of a replaced text are
  // not reused, so that a rolled back record still points at intact text.
  std::uint32_t write(std::string_view text);
  void clear();  // back to an empty file (zap)

 private:
  MemoFile() = default;
  std::filesystem::path path_;
  io::Fd fd_;
  std::uint32_t blockSize_ = 64;
  bool exclusive_ = false;
  bool readOnly_ = false;
};

}  // namespace xbase
