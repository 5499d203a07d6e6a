#pragma once
// Helpers shared by the files that implement Table (table*.cpp); not part of the engine's API.
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "xbase/table_impl.h"

namespace xbase::tbl {

constexpr unsigned char kLive = 0x20;
constexpr unsigned char kDeleted = 0x2A;

[[noreturn]] inline void fail(int code, const std::string& what, const std::filesystem::path& file,
                              const std::string& op = {}, int os = 0) {
  io::fail(code, what, file, os, op);
}

inline std::string upper(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return r;
}

std::filesystem::path dbfPath(const std::filesystem::path& file);
void stampDate(unsigned char* h);
// The runs of ASCII letters, digits and '_' of a text, upper case.
std::vector<std::string> textWords(std::string_view text);
TagState compileTag(const CdxFile::Tag& def, int index, const RecordLayout& layout,
                    const std::filesystem::path& file);
void addTags(CdxFile& cdx, const std::vector<TagDef>& tags, const RecordLayout& layout,
             const std::filesystem::path& file);
// Rebuilds every tag of the table from its records (exclusive use).
void buildTags(Table::Impl& t);
void requireExclusive(Table::Impl& t, const char* op);
// Refuses a change of the current record that is read-only, at EOF or not locked.
void checkWritable(Table& table, Table::Impl& t);

struct ReadLock {
  Table::Impl& t;
  explicit ReadLock(Table::Impl& t) : t(t) { t.lockRead(); }
  ~ReadLock() { t.unlockRead(); }
};
struct WriteLock {
  Table::Impl& t;
  explicit WriteLock(Table::Impl& t) : t(t) { t.lockWrite(); }
  ~WriteLock() { t.unlockWrite(); }
};

// Records first..last in file order, read in large runs: whole-table passes must not cost one
// read per row.
template <class F>
void scanRecords(Table::Impl& t, std::uint32_t from, std::uint32_t last, F f) {
  const std::uint32_t per = std::max<std::uint32_t>(1, (1u << 20) / t.recLen);
  std::string buf(static_cast<std::size_t>(std::min(per, last - from + 1)) * t.recLen, '\0');
  for (std::uint32_t first = from; first >= from && first <= last; first += per) {
    std::uint32_t n = std::min(per, last - first + 1);
    std::size_t got = io::readAt(t.fd.get(), buf.data(), std::size_t(n) * t.recLen,
                                 t.recordOffset(first), t.path);
    n = static_cast<std::uint32_t>(got / t.recLen);
    for (std::uint32_t i = 0; i < n; ++i)
      f(first + i, std::string_view(buf.data() + std::size_t(i) * t.recLen, t.recLen));
  }
}
template <class F>
void scanRecords(Table::Impl& t, F f) {
  if (t.count > 0) scanRecords(t, 1, t.count, f);
}

}  // namespace xbase::tbl
