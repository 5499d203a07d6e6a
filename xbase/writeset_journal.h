#pragma once
// The write-set journal: before-images of table and index bytes, written before the bytes
// change, replayed backwards to undo an unfinished change.
//
// A journal file "WS<pid>_<n>.JRN" lives in the write set's folder, held by its owner with an
// open-file-description lock on byte 0 (released by the kernel when the owner dies). Next to
// each table it touches, a link file (the table's name with ".JRL") names the journal, so that
// opening the table finds an orphaned journal.
#include <cstdint>
#include <filesystem>
#include <string>

namespace xbase::journal {

// The link file of a table.
std::filesystem::path linkOf(const std::filesystem::path& dbf);

// Restores the before-images of an orphaned journal named by the table's link file; true
// when something was restored.
bool recoverTable(const std::filesystem::path& dbf);
// Restores every orphaned journal in the folder.
void recoverFolder(const std::filesystem::path& folder);
// Replays the journal open on fd (locked by the caller) and removes it and its links. Other
// stations are kept out with the append and index locks of the tables, unless the caller
// (the write set itself, rolling back) holds them already.
void restore(int fd, const std::filesystem::path& journal, bool takeLocks = true);

}  // namespace xbase::journal
