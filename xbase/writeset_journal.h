#pragma once
// The write-set journal: before-images of table and index bytes, written before the bytes
// change, replayed backwards to undo an unfinished change.
//
// A journal file "WS<pid>_<n>.JRN" lives in the write set's folder, held by its owner with an
// open-file-description write lock on the share byte (oslock::kShareByte, beyond the data;
// released by the kernel when the owner dies). A station
// keeps its journal for as long as it runs and empties it at each commit: an empty journal
// holds nothing to undo. Next to each table, a link file (the table's name with ".JRL") names
// the journal of the write set that holds the table's append lock, and is empty otherwise, so
// that opening or locking the table finds an orphaned journal with a single stat.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace xbase::journal {

// The link file of a table.
std::filesystem::path linkOf(const std::filesystem::path& dbf);

// Restores the before-images of an orphaned journal named by the table's link file; true
// when something was restored.
bool recoverTable(const std::filesystem::path& dbf);
// Restores every orphaned journal in the folder, except those `skip` names; `live` is told of
// each one whose owner still holds it.
void recoverFolder(const std::filesystem::path& folder,
                   const std::function<bool(const std::filesystem::path&)>& skip = {},
                   const std::function<void(const std::filesystem::path&)>& live = {});
// Puts back the before-images of the journal open on fd (locked by the caller) and empties
// the links that name it. Other stations are kept out with the
// append and index locks of the tables, unless the caller (the write set itself, rolling back)
// holds them already.
void replay(int fd, const std::filesystem::path& journal, bool takeLocks = true);
// replay(), then removes the journal.
void restore(int fd, const std::filesystem::path& journal, bool takeLocks = true);

}  // namespace xbase::journal
