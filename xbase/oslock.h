#pragma once
// Byte-range locks between processes (open-file-description locks, so that they belong to
// the open file and never vanish when another descriptor of the same file is closed), and
// the whole-file share modes of shared and exclusive opens.
#include <cstdint>

namespace xbase::oslock {

enum class Kind { Read, Write };

// Tries once, without waiting (EINTR is retried). False when another open file holds a
// conflicting lock. Throws std::system_error on any other failure.
bool tryLock(int fd, std::uint64_t offset, std::uint64_t length, Kind kind);
void unlock(int fd, std::uint64_t offset, std::uint64_t length);

// Tries the lock a bounded number of times with short sleeps (for the brief header, CDX
// and memo locks that other stations hold only for one operation).
bool lockBriefly(int fd, std::uint64_t offset, std::uint64_t length, Kind kind,
                 int attempts = 2000);

// Share mode of an open: flock(LOCK_SH|LOCK_NB) or flock(LOCK_EX|LOCK_NB).
// False when another open of the file excludes it.
bool tryShare(int fd, bool exclusive);

}  // namespace xbase::oslock
