// The write-set journal on disk.
//
// A journal "WS<pid>_<n>.JRN" in the write set's folder; its owner holds a write lock on byte
// 0xFFFFFFFF (oslock::kShareByte) for as long as it runs. In the byte order of the machine
// (little-endian on the platforms the program runs on):
//   "QORWSJ3\n" id(u64) generation(u64)               24 bytes at 0
//       id: the journal's identity, also in its link files; generation: the write set that
//       owns the chunks, 0 when the journal is idle (nothing to undo)
//   chunks, from 24 on: 'C' generation(u64) n(u32) checksum(u64) records(n)
//       one write of the write set; chunks of an earlier, longer write set may follow the
//       last one, and zeros where the file is reserved ahead of use (on local disks the owner
//       stores into it through a mapping): the first chunk whose generation or checksum does
//       not match ends the journal (so does a torn chunk: the one being written when the owner
//       died, whose change never happened). The file's size tells neither its end nor its
//       state. The checksum is of the records, seeded with the generation, taken in four
//       lanes of 8-byte words (checksum() below). A journal that starts "QORWSJ2\n" (left
//       by an older build) is the same but for its checksum, taken in one lane (checksumJ2()).
// Records:
//   'T' id(u32) dbfSize(u64) cdxSize(u64) n(u16) DBF path(n) m(u16) CDX path(m)
//       a table joins: its absolute paths (CDX empty when none, or when the write set
//       changes none of its keys) and the sizes of its files (dbfSize all ones when it
//       appends nothing there: nothing to cut back)
//   'D' id(u32) offset(u64) length(u32) bytes(length)  before-image of a DBF range
//   'X' id(u32) offset(u64) length(u32) bytes(length)  before-image of a CDX range
// States a write set goes through: idle (generation 0, an empty file or one of zeros) ->
// active (the first chunk goes out with the header naming its generation, in one write or
// store, before any byte it describes changes; later chunks likewise) -> idle again (the
// commit point: one write or store of 0 over the generation, after the last byte changed).
// The rows read under the write set's record locks before begin() go in its first chunk,
// whether or not they change after. Bytes beyond the journaled size of a file, and bytes
// already journaled by the same write set, get no record. To undo an active journal, the
// before-images are written back last first, each file is truncated to its journaled size,
// the CDX update counter (offset 8, BE) is incremented, the journal is marked idle and then
// removed. A journal of the first layout ("QORWSJ1\n" then records, empty when idle; links
// naming it by path alone) left by an older station is undone the same way.
// A link file "<TABLE>.JRL" beside each table holds "<journal path>\n<id, 16 hex digits>\n"
// (bytes after the second line are left over from a longer name and mean nothing; the text
// ends at the first zero byte or at the end of the file, at most 4,096 bytes in), written
// in place under the table's append lock by a write set whose journal it does not name yet,
// before its journal knows the table, and never emptied, cut or replaced (stations read it
// through mappings that follow the file): opening, locking or updating the table reads the
// link, and the journal's header when the link names another station's journal; an active
// journal whose owner's lock is free is an orphan and is restored. At 4,096 the link file
// holds the table's change counter (u64, machine order; zeros between the text and it),
// added by the first commit on a local disk that finds the file shorter (a link of the
// earlier layout, or a new one) and moved by every commit that stores into the table's file
// through a mapping, after its stores and under the append lock: with the file's size and
// time it is what other stations' change checks compare. It is never a part of the text.
#include "xbase/writeset_journal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <vector>

#include "xbase/fileio.h"
#include "xbase/oslock.h"

namespace xbase::journal {
namespace fs = std::filesystem;

namespace {

constexpr char kMagic1[] = "QORWSJ1\n";
constexpr char kMagic2[] = "QORWSJ2\n";
constexpr char kMagic3[] = "QORWSJ3\n";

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

// Journaled paths and sizes must come back as written; anything torn at the end is the part
// being written when the owner died, whose change was never applied.
class Reader {
 public:
  Reader(const std::string& s, std::size_t pos = 0, std::size_t end = std::string::npos)
      : s_(s), pos_(pos), end_(std::min(end, s.size())) {}
  bool get(void* out, std::size_t n) {
    if (pos_ + n > end_) return false;
    std::memcpy(out, s_.data() + pos_, n);
    pos_ += n;
    return true;
  }
  template <class T>
  bool num(T& v) {
    return get(&v, sizeof v);
  }
  bool str(std::string& out, std::size_t n) {
    if (pos_ + n > end_) return false;
    out.assign(s_, pos_, n);
    pos_ += n;
    return true;
  }
  std::size_t pos() const { return pos_; }
  bool atEnd() const { return pos_ >= end_; }

 private:
  const std::string& s_;
  std::size_t pos_ = 0, end_ = 0;
};

std::uint64_t checksumJ2(const char* p, std::size_t n, std::uint64_t seed) {
  std::uint64_t h = seed ^ 0x9E3779B97F4A7C15ull ^ n;
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t w;
    std::memcpy(&w, p + i, 8);
    h = (h ^ w) * 0x100000001B3ull;
    h ^= h >> 29;
  }
  for (; i < n; ++i) h = (h ^ static_cast<unsigned char>(p[i])) * 0x100000001B3ull;
  h ^= h >> 32;
  return h * 0xD6E8FEB86659FD93ull;
}

// Four lanes, word i in lane i % 4, side by side (one lane waits on its multiplication for
// each word), by another multiplier than checksumJ2's; the bytes past the last whole 32 go to
// the first lane. Plain scalars: spread over vector registers the lanes run slower.
std::uint64_t checksum(const char* p, std::size_t n, std::uint64_t seed) {
  constexpr std::uint64_t kMul = 0x9E3779B97F4A7C15ull;
  std::uint64_t a = seed ^ 0x9E3779B97F4A7C15ull ^ n, b = seed ^ 0xC2B2AE3D27D4EB4Full,
                c = seed ^ 0x165667B19E3779F9ull, d = seed ^ 0x85EBCA77C2B2AE63ull;
  auto step = [](std::uint64_t& h, const char* q) {
    std::uint64_t w;
    std::memcpy(&w, q, 8);
    h = (h ^ w) * kMul;
    h ^= h >> 29;
  };
  std::size_t i = 0;
  for (; i + 32 <= n; i += 32) {
    step(a, p + i);
    step(b, p + i + 8);
    step(c, p + i + 16);
    step(d, p + i + 24);
  }
  for (; i + 8 <= n; i += 8) step(a, p + i);
  for (; i < n; ++i) a = (a ^ static_cast<unsigned char>(p[i])) * kMul;
  std::uint64_t r = a;
  for (const std::uint64_t h : {b, c, d}) {
    r ^= r >> 32;
    r = (r ^ h) * 0xD6E8FEB86659FD93ull;
  }
  r ^= r >> 32;
  return r * 0xD6E8FEB86659FD93ull;
}

bool hasMagic(const void* h, std::size_t n, const char (&magic)[9]) {
  return n >= 8 && std::memcmp(h, magic, 8) == 0;
}

// Reads records until the reader's end; false when one is torn or unknown.
bool parseRecords(Reader& r, std::map<std::uint32_t, Touched>& tables, std::vector<Range>& ranges) {
  while (!r.atEnd()) {
    char type;
    std::uint32_t id;
    if (!r.num(type) || !r.num(id)) return false;
    if (type == 'T') {
      Touched t;
      std::uint16_t n1, n2;
      std::string p1, p2;
      if (!r.num(t.dbfSize) || !r.num(t.cdxSize) || !r.num(n1) || !r.str(p1, n1) || !r.num(n2) ||
          !r.str(p2, n2))
        return false;
      t.dbf = p1;
      t.cdx = p2;
      tables[id] = std::move(t);
    } else if (type == 'D' || type == 'X') {
      Range g{id, type == 'X', 0, {}};
      std::uint32_t len;
      if (!r.num(g.offset) || !r.num(len) || !r.str(g.bytes, len)) return false;
      ranges.push_back(std::move(g));
    } else {
      return false;
    }
  }
  return true;
}

// The tables and before-images an active journal holds; nothing for an idle one.
void parse(const std::string& data, std::map<std::uint32_t, Touched>& tables,
           std::vector<Range>& ranges) {
  if (data.size() >= 8 && std::memcmp(data.data(), kMagic1, 8) == 0) {
    Reader r(data, 8);
    parseRecords(r, tables, ranges);
    return;
  }
  const bool j2 = hasMagic(data.data(), data.size(), kMagic2);
  if (data.size() < kHeaderSize || !(j2 || hasMagic(data.data(), data.size(), kMagic3))) return;
  const auto sumOf = j2 ? checksumJ2 : checksum;
  std::uint64_t gen;
  std::memcpy(&gen, data.data() + kGenerationOffset, 8);
  if (gen == 0) return;
  std::size_t pos = kHeaderSize;
  while (pos + kChunkHeaderSize <= data.size() && data[pos] == 'C') {
    std::uint64_t g, want;
    std::uint32_t n;
    std::memcpy(&g, data.data() + pos + 1, 8);
    std::memcpy(&n, data.data() + pos + 9, 4);
    std::memcpy(&want, data.data() + pos + 13, 8);
    const std::size_t body = pos + kChunkHeaderSize;
    if (g != gen || n > data.size() - body || sumOf(data.data() + body, n, gen) != want) break;
    // A chunk is whole once its checksum holds; its records are applied together or not at all.
    std::map<std::uint32_t, Touched> t2 = tables;
    std::vector<Range> r2;
    Reader r(data, body, body + n);
    if (!parseRecords(r, t2, r2)) break;
    tables = std::move(t2);
    for (auto& x : r2) ranges.push_back(std::move(x));
    pos = body + n;
  }
}

// What the first bytes of a journal say.
enum class State { Gone, Idle, Active };
State stateOf(const unsigned char* h, std::size_t n, std::uint64_t* id = nullptr) {
  if (n == 0) return State::Idle;
  if (n >= 8 && std::memcmp(h, kMagic1, 8) == 0) return State::Active;
  if (n < kHeaderSize || !(hasMagic(h, n, kMagic3) || hasMagic(h, n, kMagic2)))
    return State::Idle;  // nothing we know
  if (id) std::memcpy(id, h + 8, 8);
  std::uint64_t gen;
  std::memcpy(&gen, h + kGenerationOffset, 8);
  return gen == 0 ? State::Idle : State::Active;
}

// The bytes of a journal: its header alone when that says it is idle (the rest of a file
// reserved ahead of use is zeros or chunks of sets long committed), else the whole file.
std::string readAll(int fd, const fs::path& p) {
  std::string s(kHeaderSize, '\0');
  s.resize(io::readAt(fd, s.data(), s.size(), 0, p));
  if (stateOf(reinterpret_cast<const unsigned char*>(s.data()), s.size()) != State::Active)
    return s;
  const std::uint64_t size = io::fileSize(fd, p);
  if (size <= s.size()) return s;
  const std::size_t head = s.size();
  s.resize(size);
  s.resize(head + io::readAt(fd, s.data() + head, s.size() - head, head, p));
  return s;
}

// Journals of other stations that links named, kept open (the last few) so that a look at one
// reads its header through a mapping (local disks) or with one read; re-opened when the file at
// the path is not the journal the link names.
struct Known {
  io::Fd fd;
  io::Mapping map;  // let go before the descriptor
};
constexpr std::size_t kKeepOpen = 32;
struct Seen {
  std::mutex mutex;
  std::set<std::uint64_t> own;
  std::map<std::string, Known> journals;
  static Seen& get() {
    static Seen s;
    return s;
  }
};

struct LinkTarget {
  std::string_view journal;
  std::uint64_t id = 0;
  bool hasId = false;
};
LinkTarget parseLink(std::string_view text) {
  LinkTarget t;
  const std::size_t nl = text.find('\n');
  t.journal = text.substr(0, nl);
  if (nl != std::string::npos && text.size() >= nl + 17) {
    std::uint64_t v = 0;
    bool ok = true;
    for (std::size_t i = nl + 1; i < nl + 17; ++i) {
      const char c = text[i];
      const int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
      if (d < 0) ok = false;
      v = v << 4 | static_cast<std::uint64_t>(d < 0 ? 0 : d);
    }
    t.id = v;
    t.hasId = ok;
  }
  return t;
}

}  // namespace

fs::path linkOf(const fs::path& dbf) {
  std::string ext = dbf.extension().string();
  bool lower = !ext.empty() && std::islower(static_cast<unsigned char>(ext.back()));
  fs::path p = dbf;
  p.replace_extension(lower ? ".jrl" : ".JRL");
  return p;
}

std::string linkText(const fs::path& journalPath, std::uint64_t id) {
  char hex[18];
  for (int i = 0; i < 16; ++i) hex[i] = "0123456789abcdef"[(id >> (60 - 4 * i)) & 0xF];
  hex[16] = '\n';
  hex[17] = '\0';
  return journalPath.string() + "\n" + hex;
}

void putHeader(char* out, std::uint64_t id, std::uint64_t generation, int layout) {
  std::memcpy(out, layout == 2 ? kMagic2 : kMagic3, 8);
  std::memcpy(out + 8, &id, 8);
  std::memcpy(out + 16, &generation, 8);
}

void sealChunk(char* chunk, std::size_t recordBytes, std::uint64_t generation, int layout) {
  const auto n = static_cast<std::uint32_t>(recordBytes);
  const std::uint64_t sum =
      (layout == 2 ? checksumJ2 : checksum)(chunk + kChunkHeaderSize, recordBytes, generation);
  chunk[0] = 'C';
  std::memcpy(chunk + 1, &generation, 8);
  std::memcpy(chunk + 9, &n, 4);
  std::memcpy(chunk + 13, &sum, 8);
}

void addOwn(std::uint64_t id) {
  Seen& s = Seen::get();
  std::lock_guard<std::mutex> g(s.mutex);
  s.own.insert(id);
}

void dropOwn(std::uint64_t id) {
  Seen& s = Seen::get();
  std::lock_guard<std::mutex> g(s.mutex);
  s.own.erase(id);
}

void forgetOwn() {
  Seen& s = Seen::get();
  s.own.clear();
  s.journals.clear();
}

std::string_view readLink(int fd, io::Mapping* map, char (&buf)[kLinkMax], const fs::path& file) {
  // Past the end of the file its last page reads as zeros, which no link text holds: the text
  // ends at the first. A link fits in the first short copy (looked at at every lock and
  // write set), a long folder's in the next.
  if (map) {
    std::size_t have = 0;
    for (const std::size_t upTo : {std::size_t{128}, std::size_t{512}, kLinkMax}) {
      if (!map->read(buf + have, upTo - have, have, kLinkMax)) break;
      const std::size_t n = have + ::strnlen(buf + have, upTo - have);
      if (n < upTo || upTo == kLinkMax) return {buf, n};
      have = upTo;
    }
  }
  return {buf, io::readOnce(fd, buf, kLinkMax, 0, file)};
}

bool namesOrphan(std::string_view text) {
  const LinkTarget t = parseLink(text);
  if (t.journal.empty()) return false;
  Seen& s = Seen::get();
  std::lock_guard<std::mutex> g(s.mutex);
  if (t.hasId && s.own.count(t.id)) return false;
  const std::string path(t.journal);
  for (int attempt = 0; attempt < 2; ++attempt) {
    auto it = s.journals.find(path);
    if (it == s.journals.end() || attempt > 0) {
      if (it != s.journals.end()) s.journals.erase(it);
      io::Fd fd(::open(path.c_str(), O_RDWR | O_CLOEXEC));
      if (!fd) return false;  // finished or restored: nothing left to undo
      if (s.journals.size() >= kKeepOpen) s.journals.erase(s.journals.begin());
      it = s.journals.try_emplace(path).first;
      it->second.fd = std::move(fd);
      it->second.map.map(it->second.fd.get(), false);
    }
    Known& k = it->second;
    unsigned char h[kHeaderSize];
    std::uint64_t id = 0;
    // Through the mapping, the bytes of a file shorter than a header read as zeros: a magic
    // with no generation, idle, as the short read says.
    std::size_t n = sizeof h;
    if (!k.map.read(h, n, 0, n)) n = io::readAt(k.fd.get(), h, n, 0, path);
    const State st = stateOf(h, n, &id);
    // A journal of the same name made since by another process: the one named is gone.
    if (t.hasId && n >= kHeaderSize && id != t.id) {
      if (attempt == 0) continue;
      return false;
    }
    if (st != State::Active) return false;
    // Its owner holds the share byte for as long as it lives.
    if (!oslock::tryLock(k.fd.get(), oslock::kShareByte, 1, oslock::Kind::Write)) return false;
    oslock::unlock(k.fd.get(), oslock::kShareByte, 1);
    return true;
  }
  return false;
}

namespace {

// The append lock of a table, at the offset its lock scheme (the structural-CDX flag) gives.
bool lockAppendBriefly(int fd, const fs::path& dbf) {
  unsigned char flags = 0;
  return io::readAt(fd, &flags, 1, 28, dbf) == 1 &&
         oslock::lockBriefly(fd, (flags & 0x01) ? 0x7FFFFFFEull : 0x40000000ull, 1,
                             oslock::Kind::Write);
}

}  // namespace

void replay(int fd, const fs::path& journalPath, bool takeLocks) {
  const std::string data = readAll(fd, journalPath);
  std::map<std::uint32_t, Touched> tables;
  std::vector<Range> ranges;
  parse(data, tables, ranges);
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
}

void restore(int fd, const fs::path& journalPath, bool takeLocks) {
  replay(fd, journalPath, takeLocks);
  // Idle before it goes: a station that still has it open must not undo it a second time.
  unsigned char h[kHeaderSize];
  const std::size_t n = io::readAt(fd, h, sizeof h, 0, journalPath);
  if (n >= 8 && std::memcmp(h, kMagic1, 8) == 0) {
    io::truncate(fd, 0, journalPath);
  } else if (n >= kHeaderSize) {
    const std::uint64_t zero = 0;
    io::writeAt(fd, &zero, 8, kGenerationOffset, journalPath);
  }
  std::error_code ec;
  fs::remove(journalPath, ec);
}

bool holdsChanges(const fs::path& journalPath) {
  io::Fd fd(::open(journalPath.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return false;
  std::map<std::uint32_t, Touched> tables;
  std::vector<Range> ranges;
  parse(readAll(fd.get(), journalPath), tables, ranges);
  return !tables.empty() || !ranges.empty();
}

namespace {

bool recoverJournal(const fs::path& journalPath) {
  io::Fd fd(::open(journalPath.c_str(), O_RDWR | O_CLOEXEC));
  if (!fd) return false;
  // Its owner holds the share byte for as long as it lives.
  if (!oslock::tryLock(fd.get(), oslock::kShareByte, 1, oslock::Kind::Write)) return false;
  struct stat st;
  io::counted(io::Sys::Stat);
  if (::fstat(fd.get(), &st) != 0 || st.st_nlink == 0) return false;  // finished meanwhile
  restore(fd.get(), journalPath);
  return true;
}

}  // namespace

bool recoverTable(const fs::path& dbf, int linkFd, io::Mapping* linkMap) {
  io::Fd own;
  if (linkFd < 0) {
    const fs::path link = linkOf(dbf);
    own = io::Fd(::open(link.c_str(), O_RDONLY | O_CLOEXEC));
    if (!own) return false;
    linkFd = own.get();
    linkMap = nullptr;
  }
  char buf[kLinkMax];
  const std::string_view text = readLink(linkFd, linkMap, buf, dbf);
  if (!namesOrphan(text)) return false;
  return recoverJournal(fs::path(parseLink(text).journal));
}

void recoverFolder(const fs::path& folder, const std::function<bool(const fs::path&)>& skip) {
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.size() > 6 && name.compare(0, 2, "WS") == 0 &&
        name.compare(name.size() - 4, 4, ".JRN") == 0 && !(skip && skip(it->path())))
      recoverJournal(it->path());
  }
}

}  // namespace xbase::journal
