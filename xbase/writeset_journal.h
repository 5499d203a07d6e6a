#pragma once
// The write-set journal: before-images of table and index bytes, written before the bytes
// change, replayed backwards to undo an unfinished change (the byte layout and its states are
// described in writeset_journal.cpp).
//
// A journal file "WS<pid>_<n>.JRN" lives in the write set's folder, held by its owner with an
// open-file-description write lock on the share byte (oslock::kShareByte, beyond the data;
// released by the kernel when the owner dies). A station keeps its journal for as long as it
// runs and marks it idle at each commit: an idle journal holds nothing to undo. Next to each
// table, a link file (the table's name with ".JRL") names the journal of the last write set
// that took the table's append lock, so that opening or locking the table finds an orphaned
// journal with one read of the link and one of the journal's header.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "xbase/fileio.h"

namespace xbase::journal {

// The link file of a table.
std::filesystem::path linkOf(const std::filesystem::path& dbf);

// The text a journal's link files hold: its absolute path and its identity.
std::string linkText(const std::filesystem::path& journal, std::uint64_t id);
// The layout this build writes; journals of layout 2 (an older build's) are read and undone.
constexpr int kLayout = 3;
// The file header a journal starts with; generation 0 marks it idle (nothing to undo).
constexpr std::size_t kHeaderSize = 24;
void putHeader(char* out, std::uint64_t id, std::uint64_t generation, int layout = kLayout);
constexpr std::uint64_t kGenerationOffset = 16;
// A run of journal records of one write set, as one write: 'C', generation (u64), length of
// the records (u32), checksum (u64), records.
constexpr std::size_t kChunkHeaderSize = 21;
void sealChunk(char* chunk, std::size_t recordBytes, std::uint64_t generation,
               int layout = kLayout);

// This process's own journals, by identity: their links never name an orphan.
void addOwn(std::uint64_t id);
void dropOwn(std::uint64_t id);  // one this process gave up: an orphan like any other
void forgetOwn();

// The text of a link file open on fd (a link longer than this is not one of ours): read
// through `map` when it maps the file (no system call), else with one read.
constexpr std::size_t kLinkMax = 4096;
// Beyond any link text, the table's change counter (u64, machine order): moved by every commit
// that stores into the table's file through a mapping, after the stores (such stores move
// neither the file's size nor its time). A link file shorter than its end has none yet.
constexpr std::uint64_t kChangeCounterOffset = kLinkMax;
constexpr std::uint64_t kChangeCounterEnd = kChangeCounterOffset + 8;
std::string_view readLink(int fd, io::Mapping* map, char (&buf)[kLinkMax],
                          const std::filesystem::path& file);
// Restores the before-images of an orphaned journal named by the table's link file; true
// when something was restored. `linkFd` is the table's open link file (`linkMap` its mapping,
// if any), or -1 to open it by name.
bool recoverTable(const std::filesystem::path& dbf, int linkFd = -1,
                  io::Mapping* linkMap = nullptr);
// What the link text names: true when it is an orphan (its owner is gone and it holds changes
// not committed), which recoverTable then restores.
bool namesOrphan(std::string_view linkText);
// Restores every orphaned journal in the folder, except those `skip` names.
void recoverFolder(const std::filesystem::path& folder,
                   const std::function<bool(const std::filesystem::path&)>& skip = {});
// Puts back the before-images of the journal open on fd (locked by the caller). Other
// stations are kept out with the append and index locks of the tables, unless the caller
// (the write set itself, rolling back) holds them already.
void replay(int fd, const std::filesystem::path& journal, bool takeLocks = true);
// replay(), then marks the journal idle and removes it.
void restore(int fd, const std::filesystem::path& journal, bool takeLocks = true);
// True when the journal holds changes that a replay would undo (not idle, not empty).
bool holdsChanges(const std::filesystem::path& journal);

}  // namespace xbase::journal
