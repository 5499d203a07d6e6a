// The write-set journal on disk.
//
// A journal "WS<pid>_<n>.JRN" in the write set's folder; its owner holds a write lock on byte
// 0xFFFFFFFF (oslock::kShareByte) for as long as it runs. Empty = nothing to undo (a commit
// truncates it to 0). Otherwise, in the byte order of the machine (little-endian on the
// platforms the program runs on):
//   "QORWSJ1\n"                                       8 bytes, once
//   'T' id(u32) dbfSize(u64) cdxSize(u64) n(u16) DBF path(n) m(u16) CDX path(m)
//       a table joins: its absolute paths (CDX empty when none, or when the write set
//       changes none of its keys) and the sizes of its files (dbfSize all ones when it
//       appends nothing there: nothing to cut back)
//   'D' id(u32) offset(u64) length(u32) bytes(length)  before-image of a DBF range
//   'X' id(u32) offset(u64) length(u32) bytes(length)  before-image of a CDX range
// Each record is written before the bytes it describes change (the records of one index flush
// in one write, before any of its pages; the rows read under the write set's record locks
// before begin(), in its first write, whether or not they change after); bytes beyond the journaled
// size of a file, and bytes already journaled by the same write set, get none. A torn last record
// is the one being written when the owner died (its change never happened) and is ignored. To undo,
// the before-images are written back last first, each file is truncated to its journaled size, the
// CDX update counter (offset 8, BE) is incremented, and the link files that name the journal
// are emptied; then the journal is removed.
// A link file "<TABLE>.JRL" beside each table holds the journal's absolute path while a write
// set holds the table's append lock, and is empty otherwise: opening, locking or updating the
// table finds an orphaned journal (its owner's lock is free) with one stat.
#include "xbase/writeset_journal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <map>
#include <vector>

#include "xbase/fileio.h"
#include "xbase/oslock.h"

namespace xbase::journal {
namespace fs = std::filesystem;

namespace {

struct Range {
  std::uint32_t table;
  bool cdx;
  std::uint64_t offset;
  std::string bytes;
};

struct Touched {
  fs::path dbf, cdx;
  std::uint64_t dbfSize = 0, cdxSize = 0;
};

std::string readAll(int fd, const fs::path& p) {
  std::string s;
  std::uint64_t size = io::fileSize(fd, p);
  s.resize(size);
  s.resize(io::readAt(fd, s.data(), s.size(), 0, p));
  return s;
}

std::string readText(const fs::path& p) {
  io::Fd fd(::open(p.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return {};
  return readAll(fd.get(), p);
}

// Journaled paths and sizes must come back as written; anything torn at the end is the part
// being written when the owner died, whose change was never applied.
class Reader {
 public:
  explicit Reader(const std::string& s) : s_(s) {}
  bool get(void* out, std::size_t n) {
    if (pos_ + n > s_.size()) return false;
    std::memcpy(out, s_.data() + pos_, n);
    pos_ += n;
    return true;
  }
  template <class T>
  bool num(T& v) {
    return get(&v, sizeof v);
  }
  bool str(std::string& out, std::size_t n) {
    if (pos_ + n > s_.size()) return false;
    out.assign(s_, pos_, n);
    pos_ += n;
    return true;
  }

 private:
  const std::string& s_;
  std::size_t pos_ = 0;
};

}  // namespace

fs::path linkOf(const fs::path& dbf) {
  std::string ext = dbf.extension().string();
  bool lower = !ext.empty() && std::islower(static_cast<unsigned char>(ext.back()));
  fs::path p = dbf;
  p.replace_extension(lower ? ".jrl" : ".JRL");
  return p;
}

namespace {

// The append lock of a table, at the offset its lock scheme (the structural-CDX flag) gives.
bool lockAppendBriefly(int fd, const fs::path& dbf) {
  unsigned char flags = 0;
  return io::readAt(fd, &flags, 1, 28, dbf) == 1 &&
         oslock::lockBriefly(fd, (flags & 0x01) ? 0x7FFFFFFEull : 0x40000000ull, 1,
                             oslock::Kind::Write);
}

// A link names a journal while its text is there; it is emptied rather than removed, so that
// the file (and every station's handle on it) stays the same for the life of the table.
void clearLink(const fs::path& dbf, const fs::path& journalPath) {
  const fs::path link = linkOf(dbf);
  io::Fd fd(::open(link.c_str(), O_RDWR | O_CLOEXEC));
  if (fd && readAll(fd.get(), link) == journalPath.string()) io::truncate(fd.get(), 0, link);
}

}  // namespace

void replay(int fd, const fs::path& journalPath, bool takeLocks) {
  const std::string data = readAll(fd, journalPath);
  Reader r(data);
  char magic[8];
  std::map<std::uint32_t, Touched> tables;
  std::vector<Range> ranges;
  if (r.get(magic, 8) && std::memcmp(magic, "QORWSJ1\n", 8) == 0) {
    for (;;) {
      char type;
      std::uint32_t id;
      if (!r.num(type) || !r.num(id)) break;
      if (type == 'T') {
        Touched t;
        std::uint16_t n1, n2;
        std::string p1, p2;
        if (!r.num(t.dbfSize) || !r.num(t.cdxSize) || !r.num(n1) || !r.str(p1, n1) || !r.num(n2) ||
            !r.str(p2, n2))
          break;
        t.dbf = p1;
        t.cdx = p2;
        tables[id] = std::move(t);
      } else if (type == 'D' || type == 'X') {
        Range g{id, type == 'X', 0, {}};
        std::uint32_t len;
        if (!r.num(g.offset) || !r.num(len) || !r.str(g.bytes, len)) break;
        ranges.push_back(std::move(g));
      } else {
        break;
      }
    }
  }
  std::map<std::pair<std::uint32_t, bool>, io::Fd> fds;
  auto fdOf = [&](std::uint32_t id, bool cdx) -> int {
    auto key = std::make_pair(id, cdx);
    auto it = fds.find(key);
    if (it != fds.end()) return it->second.get();
    auto t = tables.find(id);
    int f = -1;
    if (t != tables.end()) {
      const fs::path& p = cdx ? t->second.cdx : t->second.dbf;
      if (!p.empty()) f = ::open(p.c_str(), O_RDWR | O_CLOEXEC);
      // A file that is there but cannot be written stops the repair before it starts; the
      // journal stays for a station that can.
      if (f < 0 && errno != ENOENT)
        io::fail(EG_OPEN, "Cannot undo an interrupted posting", p, errno, "DBUSEAREA");
    }
    return fds.emplace(key, io::Fd(f)).first->second.get();
  };
  for (const auto& [id, t] : tables) {
    fdOf(id, false);
    if (!t.cdx.empty()) fdOf(id, true);
  }
  // Other stations keep out while the files are put back: the append lock of each table and
  // its index lock (held through the handles opened here, released when they close). Taken
  // briefly and on a best-effort basis: a station stuck holding one must not stop the repair.
  for (const auto& [id, t] : tables) {
    if (!takeLocks) break;
    int f = fdOf(id, false);
    if (f >= 0) lockAppendBriefly(f, t.dbf);
    int c = t.cdx.empty() ? -1 : fdOf(id, true);
    if (c >= 0) oslock::lockBriefly(c, 0x7FFFFFFEull, 1, oslock::Kind::Write);
  }
  // Index readers keep pages while the update counter stays; make sure it moves on.
  std::map<std::uint32_t, std::uint32_t> counters;
  for (const auto& [id, t] : tables) {
    int f = t.cdx.empty() ? -1 : fdOf(id, true);
    unsigned char c[4];
    if (f >= 0 && io::readAt(f, c, 4, 8, t.cdx) == 4) counters[id] = io::be32(c);
  }
  for (auto it = ranges.rbegin(); it != ranges.rend(); ++it) {
    int f = fdOf(it->table, it->cdx);
    if (f >= 0) io::writeAt(f, it->bytes.data(), it->bytes.size(), it->offset, journalPath);
  }
  for (const auto& [id, t] : tables) {
    int f = fdOf(id, false);
    if (f >= 0 && io::fileSize(f, t.dbf) > t.dbfSize) io::truncate(f, t.dbfSize, t.dbf);
    if (t.cdx.empty()) continue;
    f = fdOf(id, true);
    if (f < 0) continue;
    if (io::fileSize(f, t.cdx) > t.cdxSize) io::truncate(f, t.cdxSize, t.cdx);
    if (counters.count(id)) {
      unsigned char c[4];
      io::putBe32(c, counters[id] + 1);
      io::writeAt(f, c, 4, 8, t.cdx);
    }
  }
  // Links are cleared while the locks taken above are still held.
  for (const auto& [id, t] : tables) clearLink(t.dbf, journalPath);
}

void restore(int fd, const fs::path& journalPath, bool takeLocks) {
  replay(fd, journalPath, takeLocks);
  std::error_code ec;
  fs::remove(journalPath, ec);
}

namespace {

bool recoverJournal(const fs::path& journalPath) {
  io::Fd fd(::open(journalPath.c_str(), O_RDWR | O_CLOEXEC));
  if (!fd) return false;
  // Its owner holds the share byte for as long as it lives.
  if (!oslock::tryLock(fd.get(), oslock::kShareByte, 1, oslock::Kind::Write)) return false;
  std::error_code ec;
  if (!fs::exists(journalPath, ec)) return false;  // finished by someone else meanwhile
  restore(fd.get(), journalPath);
  return true;
}

}  // namespace

bool recoverTable(const fs::path& dbf) {
  const fs::path link = linkOf(dbf);
  struct stat st;
  io::counted(io::Sys::Stat);
  if (::stat(link.c_str(), &st) != 0 || st.st_size == 0) return false;
  const std::string target = readText(link);
  if (target.empty()) return false;
  const bool restored = recoverJournal(target);
  // A journal that is gone (finished, restored, or never got as far as this table) leaves the
  // link behind; it is emptied under the table's append lock, which a station writing the link
  // holds, so a fresh link is never lost.
  if (::access(target.c_str(), F_OK) != 0) {
    io::Fd t(::open(dbf.c_str(), O_RDWR | O_CLOEXEC));
    if (t && lockAppendBriefly(t.get(), dbf)) clearLink(dbf, target);
  }
  return restored;
}

void recoverFolder(const fs::path& folder, const std::function<bool(const fs::path&)>& skip,
                   const std::function<void(const fs::path&)>& live) {
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.size() > 6 && name.compare(0, 2, "WS") == 0 &&
        name.compare(name.size() - 4, 4, ".JRN") == 0 && !(skip && skip(it->path())) &&
        !recoverJournal(it->path()) && live)
      live(it->path());
  }
}

}  // namespace xbase::journal
