#pragma once
// The company's backup to one ZIP archive and its restore. Logic only (engine, libzip and the
// standard library): the windows are in backup_window.h.
//
// The archive holds the company's table, index and memo files under their bare names
// (deflate level 8). It is written beside the target under another name and renamed over it
// only when whole, so a failed backup leaves the last good archive. The tables are read under
// a lock of each, taken before the first byte is read, so no station posts into the archive's
// middle. The restore checks every entry before anything is extracted, extracts into a folder
// of its own, and moves the files into the company folder only when every entry came out whole.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace qor::admin {

// The proposed archive name: "H" + company code + "ANO" + two-digit year + ".ZIP".
std::string backupName(std::string_view code, std::string_view yy);

// True for a bare file name of company `code`'s tables: "H", one letter, the code, at most
// four more of [0-9A-Z], and ".DBF", ".CDX" or ".FPT" (any case). Nothing else may be put in
// the company folder from an archive.
bool companyFileName(std::string_view name, std::string_view code);

enum class ArchiveStatus {
  Done,
  Held,     // a table of the company is in use by another station (`detail`: the table)
  Refused,  // the archive holds an entry the restore does not take (`detail`: the entry)
  Failed,   // a file could not be read or written, or the archive is damaged (`detail`)
};

struct ArchiveResult {
  ArchiveStatus status = ArchiveStatus::Failed;
  std::string detail;
  int files = 0;
};

using FileProgress = std::function<void(int runningNumber)>;

// Writes the company files of `folder` (those companyFileName() takes for `code`) into the
// archive `target`.
ArchiveResult writeBackup(const std::filesystem::path& folder, std::string_view code,
                          const std::filesystem::path& target, const FileProgress& progress = {});

// The most the entries of an archive may hold together, uncompressed.
inline constexpr std::uint64_t kRestoreLimit = std::uint64_t(16) << 30;

// Why an entry is refused, or empty when it is taken. `name` as the archive stores it;
// `unixMode` the mode bits of a Unix-made entry (0 when the archive does not say).
std::string entryRefusal(std::string_view name, std::string_view code, std::uint32_t unixMode);

// Puts the company files of `archive` into `folder`, refusing the whole archive when any entry
// is not a company file of `code`, when they would hold more than `limit` bytes, or while a
// table of the company is in use.
ArchiveResult restoreBackup(const std::filesystem::path& archive,
                            const std::filesystem::path& folder, std::string_view code,
                            const FileProgress& progress = {}, std::uint64_t limit = kRestoreLimit);

}  // namespace qor::admin
