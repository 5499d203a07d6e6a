#pragma once
// Byte-range locks between processes (open-file-description locks, so that they belong to
// the open file and never vanish when another descriptor of the same file is closed), and
// the share modes of shared and exclusive opens.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace xbase::oslock {

enum class Kind { Read, Write };

// Every lock of the engine lies beyond the data: network file systems turn flock into a lock
// over the whole file, and SMB locks are mandatory (a locked byte blocks other stations'
// reads and writes of it). The share mode of an open is a lock on kShareByte of DBF, CDX and
// FPT (read lock: shared open; write lock: exclusive open). The memo file is guarded by
// kMemoLockByte of the FPT. Both lie above every record, file, header and index lock of the
// FoxPro schemes and above the data of any file of the format.
constexpr std::uint64_t kShareByte = 0xFFFFFFFFull;
constexpr std::uint64_t kMemoLockByte = 0xFFFFFFFEull;

// Tries once, without waiting (EINTR is retried). False when another open file holds a
// conflicting lock. Throws std::system_error on any other failure.
bool tryLock(int fd, std::uint64_t offset, std::uint64_t length, Kind kind);
void unlock(int fd, std::uint64_t offset, std::uint64_t length);

// Waits for the lock at most `limit` (for the brief header, CDX and memo locks that other
// stations hold only for one operation). The wait sleeps in the kernel (F_OFD_SETLKW), so it
// ends as soon as the lock is freed; a timer of the thread interrupts it at the limit. Where
// no such timer can be had it polls with short sleeps instead, within the same limit.
constexpr std::chrono::milliseconds kBriefLimit{2000};
bool lockBriefly(int fd, std::uint64_t offset, std::uint64_t length, Kind kind,
                 std::chrono::milliseconds limit = kBriefLimit);

// Waits like lockBriefly for a lock that others may hold longer (a record lock); one that
// runs out is an answer, not counted among the brief timeouts.
bool lockWithin(int fd, std::uint64_t offset, std::uint64_t length, Kind kind,
                std::chrono::milliseconds limit);

// Waits of lockBriefly in this process that ran out of time (for tests and benchmarks:
// between stations that never wait on each other in a cycle they stay rare).
std::uint64_t briefTimeouts();

// What this process waited for, per lock (file and offset), while counting is on (for
// benchmarks; off, nothing is counted): waits (lockBriefly, lockWithin) for locks that were
// not free at once, and locks tried once that were refused.
struct LockWaits {
  std::string file;
  std::uint64_t offset = 0;
  std::uint64_t waits = 0;     // not had at the first try
  std::uint64_t refusals = 0;  // tryLock refused
  std::uint64_t timeouts = 0;  // waits given up at their limit
  double seconds = 0, worst = 0;
};
void countWaits(bool on);
std::vector<LockWaits> waitCounts();

// Share mode of an open of `file`: a lock on kShareByte. False when another open of the file
// excludes it. A folder whose file system does not keep byte-range locks between processes
// (they are refused, or another open of the file does not see them) throws xbase::Error
// naming the folder and the mount options to change: the engine never runs on without locks.
bool tryShare(int fd, bool exclusive, const std::filesystem::path& file);

// Test hook: a file system that refuses byte-range locks (Refuse: ENOLCK) or keeps them
// where other opens cannot see them (Invisible).
enum class TestFileSystem { Normal, Refuse, Invisible };
void setTestFileSystem(TestFileSystem fs);

}  // namespace xbase::oslock
