#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <random>

#include "xbase/oslock.h"
#include "xbase/table.h"
#include "xbase/table_impl.h"
#include "xbase/writeset_journal.h"

namespace xbase {
namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;
// How often a station looks through a folder for journals that dead stations left, and checks
// that its own journal is still there: between looks the link files next to the tables lead to
// every orphan that concerns a table before it is changed.
constexpr auto kLookAgain = std::chrono::seconds(1);

// A station's journal in one folder: created at its first write set there, locked and kept
// open for the life of the process, marked idle at each commit. Making and removing a file per
// line cost more than all the rest of a posting.
struct StationJournal {
  io::Fd fd;
  // On local disks its chunks and idle marks are stores through this mapping: no system call,
  // seen at once by every process (pread and mappings alike) and kept when this one dies. It
  // is let go before the descriptor: a mapping keeps the file open, and with it the lock.
  io::Mapping map;
  std::uint64_t size = 0;  // of the file: reserved ahead of use where it is mapped
  bool reservable = true;  // the file system reserves room (fallocate)
  fs::path path;
  std::uint64_t id = 0;          // in its header and its links
  std::uint64_t generation = 0;  // of the last write set
  std::string link;              // the text of its links
  Clock::time_point checked{};   // when it was last seen in its folder
  bool busy = false;

  // Makes the file at least `end` long with its room on the disk taken, in steps: a store must
  // never land in a hole, which would need room found at the fault (a full disk would show
  // only there). The bytes past the last chunk mean nothing (see writeset_journal.cpp). False
  // where the room could not be had: the caller writes what lies past the size (stores go
  // only where the file has its room, reserved or written).
  bool reserve(std::uint64_t end) {
    if (!reservable) return false;
    constexpr std::uint64_t kStep = 64 << 10;
    const std::uint64_t want = (std::max(end, size + size / 2) + kStep - 1) / kStep * kStep;
    io::counted(io::Sys::Write);
    int r;
    while ((r = ::fallocate(fd.get(), 0, 0, static_cast<off_t>(want))) != 0 && errno == EINTR) {
    }
    if (r == 0) {
      size = std::max(size, want);
      return size >= end;
    }
    if (errno == EOPNOTSUPP || errno == ENOSYS) {
      reservable = false;
    } else {
      size = io::fileSize(fd.get(), path);  // a full disk may leave part of it reserved
    }
    return false;
  }
};

struct FolderScan {
  Clock::time_point at{};
  bool done = false;
};

struct Pool {
  std::mutex mutex;
  pid_t owner = ::getpid();
  unsigned serial = 0;
  // By folder (its text: comparing paths by their parts costs more than the rest of a look).
  std::map<std::string, std::vector<std::shared_ptr<StationJournal>>> journals;
  std::map<std::string, FolderScan> scans;

  Pool() {
    ::pthread_atfork([] { pool().mutex.lock(); }, [] { pool().mutex.unlock(); },
                     [] {
                       // A child gets its own journals; the parent's stay locked by the parent.
                       Pool& p = pool();
                       p.mutex.unlock();
                       p.journals.clear();
                       p.scans.clear();
                       p.owner = ::getpid();
                       journal::forgetOwn();
                     });
  }
  // A journal in use at exit stays for another station to restore.
  ~Pool() {
    if (owner != ::getpid()) return;
    for (auto& [folder, list] : journals)
      for (auto& j : list)
        if (!j->busy) ::unlink(j->path.c_str());
  }
  static Pool& pool() {
    static Pool p;
    return p;
  }

  std::shared_ptr<StationJournal> acquire(const fs::path& folder) {
    std::lock_guard<std::mutex> g(mutex);
    auto& list = journals[folder.native()];
    // One removed behind this station's back would leave the next line without a journal
    // that other stations can find.
    const auto now = Clock::now();
    std::erase_if(list, [now](const auto& j) {
      if (j->busy || now - j->checked < kLookAgain) return false;
      j->checked = now;
      struct stat st;
      io::counted(io::Sys::Stat);
      return ::fstat(j->fd.get(), &st) != 0 || st.st_nlink == 0;
    });
    for (auto& j : list)
      if (!j->busy) {
        j->busy = true;
        return j;
      }
    auto j = std::make_shared<StationJournal>();
    for (unsigned attempt = 0;; ++attempt) {
      j->path =
          folder / ("WS" + std::to_string(::getpid()) + "_" + std::to_string(serial++) + ".JRN");
      j->fd = io::Fd(::open(j->path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
      if (j->fd) break;
      if (errno != EEXIST || attempt > 1000)
        io::fail(EG_CREATE, "Journal create error", j->path, errno, "COMMIT");
    }
    if (!oslock::tryLock(j->fd.get(), oslock::kShareByte, 1, oslock::Kind::Write)) {
      ::unlink(j->path.c_str());
      io::fail(EG_LOCK, "Journal lock error", j->path, 0, "COMMIT");
    }
    j->map.map(j->fd.get(), true);
    if (j->map.writable()) j->reserve(1);
    static std::mt19937_64 rng(std::random_device{}() ^
                               static_cast<std::uint64_t>(Clock::now().time_since_epoch().count()));
    do j->id = rng() ^ static_cast<std::uint64_t>(::getpid());
    while (j->id == 0);
    j->link = journal::linkText(j->path, j->id);
    j->checked = Clock::now();
    journal::addOwn(j->id);
    j->busy = true;
    list.push_back(j);
    return j;
  }

  void release(const std::shared_ptr<StationJournal>& j) {
    std::lock_guard<std::mutex> g(mutex);
    j->busy = false;
  }

  // A journal that could not be emptied leaves the pool, its lock with it: other stations
  // then restore what it holds.
  void abandon(const std::shared_ptr<StationJournal>& j) {
    std::lock_guard<std::mutex> g(mutex);
    for (auto& [folder, list] : journals) std::erase(list, j);
    j->map.reset();
    j->fd.reset();
    journal::dropOwn(j->id);
  }

  bool ours(const fs::path& journal) {
    for (auto& [folder, list] : journals)
      for (auto& j : list)
        if (j->path == journal) return true;
    return false;
  }

  // Restores the orphaned journals of the folder, at the first write set there and then at
  // most once per kLookAgain (the links lead to those of the tables being changed).
  void recover(const fs::path& folder) {
    std::lock_guard<std::mutex> g(mutex);
    FolderScan& scan = scans[folder.native()];
    const auto now = Clock::now();
    if (scan.done && now - scan.at < kLookAgain) return;
    scan.done = true;
    scan.at = now;
    journal::recoverFolder(folder, [this](const fs::path& p) { return ours(p); });
  }
};

}  // namespace

struct WriteSet::Impl {
  struct Member {
    Table* table = nullptr;
    Table::Impl* t = nullptr;
    std::uint32_t id = 0;
    std::vector<std::uint32_t> records;      // record locks this write set took
    bool fileLock = false;                   // the file lock this write set took
    bool prepared = false;                   // append lock and index lock held, journaled
    bool keepKeys = false;                   // no key changes: the index is left alone
    bool hooked = false;                     // the table's hooks and keysKept are ours to reset
    std::uint32_t first = 0;                 // when it took its first lock (0: none yet)
    std::uint64_t dbfSize = 0, cdxSize = 0;  // as journaled: bytes beyond come off by truncation
    std::vector<std::pair<std::uint64_t, std::uint64_t>> savedD, savedX;  // ranges journaled
  };
  // The members in use come first; the slots after them are kept from earlier write sets of
  // this thread with the room of their lists (a posted line is one write set).
  struct Members {
    std::vector<Member> slots;
    std::size_t n = 0;
    Member* begin() { return slots.data(); }
    Member* end() { return slots.data() + n; }
    std::size_t size() const { return n; }
    Member& operator[](std::size_t i) { return slots[i]; }
    Member& add() {
      if (n == slots.size()) slots.emplace_back();
      Member& m = slots[n];
      m.id = static_cast<std::uint32_t>(n++);
      m.records.clear();
      m.fileLock = m.prepared = m.keepKeys = m.hooked = false;
      m.first = 0;
      m.dbfSize = m.cdxSize = 0;
      m.savedD.clear();
      m.savedX.clear();
      return m;
    }
  };
  fs::path folder;
  Members members;
  std::shared_ptr<StationJournal> journal;
  std::uint64_t journalEnd = 0;
  bool begun = false;
  std::string scratch;               // one before-image, kept to spare allocations
  std::vector<Member*> order;        // the members in lock order, likewise
  std::vector<std::uint32_t> fresh;  // records to lock, likewise
  std::uint32_t taken = 0;           // members that took a lock so far

  void took(Member& m) {
    if (m.first == 0) m.first = ++taken;
  }

  Member& member(Table& table) {
    for (auto& m : members)
      if (m.table == &table) return m;
    Member& m = members.add();
    m.table = &table;
    m.t = &WriteSet::tableImpl(table);
    return m;
  }

  const fs::path& journalPath() const { return journal->path; }

  // A write set's lists keep their room for the next one of the same thread.
  static std::unique_ptr<Impl> take() {
    auto& spare = spares();
    if (spare.empty()) return std::make_unique<Impl>();
    auto w = std::move(spare.back());
    spare.pop_back();
    return w;
  }
  static void give(std::unique_ptr<Impl> w) {
    auto& spare = spares();
    if (w->begun || w->journal || spare.size() >= 4) return;
    w->members.n = 0;
    w->taken = 0;
    w->pending.clear();
    spare.push_back(std::move(w));
  }
  static std::vector<std::unique_ptr<Impl>>& spares() {
    thread_local std::vector<std::unique_ptr<Impl>> s;
    return s;
  }

  // Journal records gather here and go out as one chunk (with the journal's header before the
  // first of a write set) in one write, before the bytes they describe change.
  std::string pending;
  std::size_t prefix = 0;  // header and chunk header room at the front of `pending`
  void append(const void* p, std::size_t n) {
    if (pending.empty()) {
      prefix = (journalEnd == 0 ? journal::kHeaderSize : 0) + journal::kChunkHeaderSize;
      pending.reserve(4096);  // a chunk grows by whole pages: spare it the early doublings
      pending.assign(prefix, '\0');
    }
    pending.append(static_cast<const char*>(p), n);
  }
  void drain() {
    if (pending.empty()) return;
    if (journalEnd == 0) journal::putHeader(pending.data(), journal->id, journal->generation);
    journal::sealChunk(pending.data() + prefix - journal::kChunkHeaderSize, pending.size() - prefix,
                       journal->generation);
    StationJournal& j = *journal;
    const char* c = pending.data();
    std::size_t n = pending.size();
    const std::uint64_t end = journalEnd + n;
    if (j.map.writable() && (end <= j.size || j.reserve(end)) &&
        j.map.write(c, n, journalEnd, j.size)) {
      journalEnd = end;
      n = 0;
    }
    while (n > 0) {
      io::counted(io::Sys::Write);
      ssize_t w = ::pwrite(j.fd.get(), c, n, static_cast<off_t>(journalEnd));
      if (w < 0) {
        if (errno == EINTR) continue;
        io::fail(EG_WRITE, "Journal write error", journalPath(), errno, "COMMIT");
      }
      c += w;
      journalEnd += static_cast<std::uint64_t>(w);
      n -= static_cast<std::size_t>(w);
    }
    j.size = std::max(j.size, journalEnd);
    // In the file before any byte it describes changes, by a write or a store of this thread.
    std::atomic_thread_fence(std::memory_order_release);
    pending.clear();
  }

  // The bytes about to be overwritten, as they are now. Bytes beyond the journaled size of the
  // file need none (the undo cuts the file back), nor bytes already saved in this write set
  // (the undo puts back the oldest image last).
  // `known` holds the bytes when the caller has them (a record read under its lock).
  void beforeImage(char type, Member& m, int fd, const fs::path& file, std::uint64_t off,
                   std::uint64_t len, const char* known = nullptr) {
    const std::uint64_t size = type == 'D' ? m.dbfSize : m.cdxSize;
    if (off >= size) return;
    len = std::min(len, size - off);
    if (len == 0) return;
    auto& saved = type == 'D' ? m.savedD : m.savedX;
    for (const auto& [o, l] : saved)
      if (o <= off && off + len <= o + l) return;
    auto head = [&](char* rec, std::uint32_t n) {
      rec[0] = type;
      std::memcpy(rec + 1, &m.id, 4);
      std::memcpy(rec + 5, &off, 8);
      std::memcpy(rec + 13, &n, 4);
    };
    std::uint32_t n = static_cast<std::uint32_t>(len);
    if (known) {  // straight into the chunk
      char rec[17];
      head(rec, n);
      append(rec, sizeof rec);
      pending.append(known, len);
    } else {
      std::string& rec = scratch;
      rec.resize(17 + len);
      n = static_cast<std::uint32_t>(io::readAt(fd, rec.data() + 17, len, off, file));
      if (n == 0) return;
      head(rec.data(), n);
      append(rec.data(), 17 + n);
    }
    saved.emplace_back(off, n);
  }

  void releaseLocks(Member& m) {
    for (std::uint32_t r : m.records) m.table->unlockRecord(r);
    m.records.clear();
    if (m.fileLock) m.table->unlockAll();
    m.fileLock = false;
  }

  void releaseAll() {
    for (auto& m : members) {
      releaseLocks(m);
      m.first = 0;
    }
    taken = 0;
  }

  // The reverse order of taking: the lock other stations queue on first goes last, so that the
  // station it wakes finds every other lock of this set free and runs on without waiting again.
  const std::vector<Member*>& releaseOrder() {
    order.clear();
    for (auto& m : members) order.push_back(&m);
    std::sort(order.begin(), order.end(), [](const Member* a, const Member* b) {
      return a->first - 1 > b->first - 1;  // those that took none (0) first
    });
    return order;
  }

  // Takes the table's append lock and points its link at this journal (written only when it
  // names another). A link naming another station's journal that is an orphan was left by a
  // station that died in a write set: it is restored (without the lock, which the repair
  // takes) before this one goes on.
  void holdAndLink(Member& m) {
    Table::Impl& t = *m.t;
    const std::string& ours = journal->link;
    for (int attempt = 0;; ++attempt) {
      if (!t.lockHeader()) io::fail(EG_LOCK, "Append lock timeout", t.path, 0, "COMMIT");
      t.headerHeld = t.shared();
      took(m);
      const int fd = t.link(true);
      if (fd < 0) return;
      char buf[journal::kLinkMax];
      const std::string_view text = journal::readLink(fd, &t.linkMap, buf, t.linkPath());
      if (text.starts_with(ours)) return;
      if (attempt >= 3 || !journal::namesOrphan(text)) {
        // In place: a store where the file is that long already (the text read is no longer
        // than the file).
        io::writeInPlace(t.linkMap, fd, ours.data(), ours.size(), 0, text.size(), t.linkPath());
        return;
      }
      if (t.headerHeld) {
        t.headerHeld = false;
        t.unlockHeader();
      }
      t.recoverOrphans();
    }
  }

  void prepare(Member& m) {
    if (m.prepared) return;
    Table::Impl& t = *m.t;
    t.flushRecord();
    // The link is written before the journal knows the table, so that no station can change
    // the table while the journal holds sizes of it that the link does not lead to.
    holdAndLink(m);
    const bool index = t.cdx && !m.keepKeys;
    try {
      if (index) {
        t.lockWrite();
        t.cdx->flush();
      }
    } catch (...) {
      unhold(m);
      throw;
    }
    m.prepared = true;
    t.keysKept = !index;
    m.hooked = true;  // from here on stopJournaling() undoes what prepare() set on the table
    // Absolute, so that any station in any folder can replay the journal.
    const std::string& dbf = t.absDbf;
    static const std::string none;
    const std::string& cdx = index ? t.absCdx : none;
    // A table that gets no rows has no end to cut back to: its size is not looked up.
    const std::uint64_t dbfSize = m.dbfSize =
        m.keepKeys ? ~std::uint64_t{0} : io::fileSize(t.fd.get(), t.path);
    // The size this station left: nobody appended since, and the header and end-of-file mark
    // are as it wrote them.
    t.ownEnd = t.shared() && !m.keepKeys && dbfSize == t.writtenSize;
    t.heldSize = t.shared() && !m.keepKeys ? dbfSize : 0;
    if (t.shared() && !m.keepKeys)  // rows other stations appended; none come while held
      t.count = dbfSize <= t.headerLen
                    ? 0
                    : static_cast<std::uint32_t>((dbfSize - t.headerLen) / t.recLen);
    // The index lock taken above re-read its header: the size is known unless it moved.
    const std::uint64_t cdxSize = m.cdxSize = index ? t.cdx->knownSize() : 0;
    m.savedD.clear();
    m.savedX.clear();
    char head[1 + 4 + 8 + 8 + 2];
    head[0] = 'T';
    std::memcpy(head + 1, &m.id, 4);
    std::memcpy(head + 5, &dbfSize, 8);
    std::memcpy(head + 13, &cdxSize, 8);
    const auto n1 = static_cast<std::uint16_t>(dbf.size()),
               n2 = static_cast<std::uint16_t>(cdx.size());
    std::memcpy(head + 21, &n1, 2);
    append(head, sizeof head);
    pending.append(dbf);
    pending.append(reinterpret_cast<const char*>(&n2), 2);
    pending.append(cdx);
    // By number: members may still be added, and move. (Two words: the hooks are then held
    // without an allocation of their own.)
    const std::uint32_t id = m.id;
    t.beforeWrite = [this, id](std::uint64_t off, std::uint64_t len, const char* known) {
      Table::Impl* tp = members[id].t;
      // The current record as read under its lock is its before-image.
      const bool own = tp->origOnDisk && !tp->eof && off == tp->recordOffset(tp->recno) &&
                       len == tp->recLen && tp->orig.size() == tp->recLen;
      beforeImage('D', members[id], tp->fd.get(), tp->path, off, len,
                  own ? tp->orig.data() : known);
    };
    t.writeJournal = [this] { drain(); };
    if (index) {
      t.cdx->setBeforeWrite(
          [this, id](std::uint64_t off, std::uint64_t len, const unsigned char* known) {
            Table::Impl* tp = members[id].t;
            beforeImage('X', members[id], tp->cdx->fd(), tp->cdxPath, off, len,
                        reinterpret_cast<const char*>(known));
          });
      t.cdx->setBeforeWriting([this] { drain(); });
    }
  }

  // Gives back the append and index locks of a prepared member.
  void stopJournaling(Member& m) {
    if (!m.hooked) return;
    m.hooked = false;
    m.t->beforeWrite = nullptr;
    m.t->writeJournal = nullptr;
    m.t->keysKept = false;
    if (m.t->cdx) {
      m.t->cdx->setBeforeWrite(nullptr);
      m.t->cdx->setBeforeWriting(nullptr);
    }
  }

  // With `withRecords`, the record locks go with the append lock in one call when they are all
  // this write set's.
  void unhold(Member& m, bool withRecords = false) {
    Table::Impl& t = *m.t;
    stopJournaling(m);
    if (t.cdx && t.cdxWriteDepth > 0) t.unlockWrite();
    m.prepared = false;
    t.heldSize = 0;
    if (!t.headerHeld) return;
    t.headerHeld = false;
    if (!(withRecords && releaseWithHeader(m))) t.unlockHeader();
  }

  // Record N lies at 0x7FFFFFFE - N, just below the append lock, in the scheme of tables with
  // a structural index: one range from the highest record up covers them all.
  bool releaseWithHeader(Member& m) {
    Table::Impl& t = *m.t;
    if (!t.shared() || !t.lockScheme || t.fileLock || m.fileLock || m.records.empty() ||
        t.locks.size() != m.records.size())
      return false;
    std::uint32_t top = 0;
    for (std::uint32_t r : m.records) {
      if (!t.locks.count(r)) return false;
      top = std::max(top, r);
    }
    t.flushRecord();
    oslock::unlock(t.fd.get(), t.headerLockOffset() - top, std::uint64_t{top} + 1);
    // The range covered every lock the table held (none above the highest of this set's).
    if (t.locks.last() <= top) {
      t.locks.clear();
      t.lockedRows.clear();
    } else {
      for (std::uint32_t r : m.records) t.unlocked(r);
    }
    t.origOnDisk = false;
    m.records.clear();
    return true;
  }

  // Marking the journal idle is the commit point; the journal stays for the next write set.
  void closeJournal() {
    begun = false;
    pending.clear();
    auto j = std::move(journal);
    try {
      const std::uint64_t idle = 0;
      if (journalEnd > 0) {
        // After every write of the set, stores included.
        std::atomic_thread_fence(std::memory_order_release);
        io::writeInPlace(j->map, j->fd.get(), &idle, sizeof idle, journal::kGenerationOffset,
                         j->size, j->path);
      }
    } catch (...) {
      Pool::pool().abandon(j);
      throw;
    }
    Pool::pool().release(j);
  }
};

WriteSet::WriteSet(fs::path journalFolder) : impl_(Impl::take()) {
  if (!journalFolder.is_absolute()) journalFolder = fs::absolute(journalFolder);
  if (impl_->folder.native() != journalFolder.native()) impl_->folder = std::move(journalFolder);
}

WriteSet::~WriteSet() {
  try {
    if (impl_->begun)
      rollback();
    else
      impl_->releaseAll();
  } catch (...) {
    // Nothing can be reported here; a journal left behind is restored at the next open.
    return;
  }
  Impl::give(std::move(impl_));
}

std::string lockOrder(const Table& table) {
  return table.impl_->setOrder;  // taken at open
}

bool WriteSet::lock(Table& table, std::uint32_t recno) {
  return lock(table, recno, std::chrono::milliseconds(0));
}

bool WriteSet::lock(Table& table, std::uint32_t recno, std::chrono::milliseconds wait) {
  auto& m = impl_->member(table);
  if (table.isLocked(recno)) return true;
  if (!table.lockRecord(recno, wait)) {
    impl_->releaseAll();
    return false;
  }
  impl_->took(m);
  m.records.push_back(recno);
  return true;
}

bool WriteSet::lock(Table& table, const std::vector<std::uint32_t>& recnos,
                    std::chrono::milliseconds wait) {
  auto& m = impl_->member(table);
  std::vector<std::uint32_t>& fresh = impl_->fresh;
  fresh.clear();
  for (std::uint32_t r : recnos)
    if (!table.isLocked(r)) fresh.push_back(r);
  if (!table.lockRecords(fresh, wait)) {
    impl_->releaseAll();
    return false;
  }
  impl_->took(m);
  std::sort(fresh.begin(), fresh.end());
  fresh.erase(std::unique(fresh.begin(), fresh.end()), fresh.end());
  if (!table.fileLocked()) m.records.insert(m.records.end(), fresh.begin(), fresh.end());
  return true;
}

bool WriteSet::lockFile(Table& table) {
  auto& m = impl_->member(table);
  if (table.fileLocked()) return true;
  if (!table.lockFile()) {
    impl_->releaseAll();
    return false;
  }
  impl_->took(m);
  m.fileLock = true;
  return true;
}

bool WriteSet::reserveAppend(Table& table) {
  impl_->member(table);
  return true;
}

bool WriteSet::include(Table& table) {
  impl_->member(table);
  return true;
}

void WriteSet::keepKeys(Table& table) {
  impl_->member(table).keepKeys = true;
}

void WriteSet::begin() {
  Impl& w = *impl_;
  if (w.begun) return;
  Pool& pool = Pool::pool();
  pool.recover(w.folder);
  w.journal = pool.acquire(w.folder);
  w.journalEnd = 0;
  w.pending.clear();
  ++w.journal->generation;
  w.begun = true;
  // One order on every station, so that two write sets cannot hold each other up: by file name
  // (the same whatever folder each station mounted the share on), then by path.
  std::vector<Impl::Member*>& order = w.order;
  order.clear();
  for (auto& m : w.members) order.push_back(&m);
  std::sort(order.begin(), order.end(),
            [](const auto* a, const auto* b) { return a->t->setOrder < b->t->setOrder; });
  try {
    for (auto* m : order) w.prepare(*m);
    // The rows read under their locks are their before-images already: all of them go to the
    // journal in its first write, not one write before each row's.
    for (auto& m : w.members)
      for (std::uint32_t r : m.records)
        if (auto it = m.t->lockedRows.find(r); it != m.t->lockedRows.end())
          w.beforeImage('D', m, m.t->fd.get(), m.t->path, m.t->recordOffset(r), m.t->recLen,
                        it->second.data());
  } catch (...) {
    for (auto& m : w.members) w.unhold(m);
    w.closeJournal();
    w.releaseAll();
    throw;
  }
}

bool WriteSet::append(Table& table) {
  Impl& w = *impl_;
  if (!w.begun) io::fail(EG_ARG, "Write set not begun", table.path(), 0, "APPEND");
  auto& m = w.member(table);
  if (m.keepKeys)
    io::fail(EG_ARG, "Append to a table whose keys are kept", table.path(), 0, "APPEND");
  w.prepare(m);
  if (!table.append()) return false;
  if (!table.exclusive()) m.records.push_back(table.recno());
  return true;
}

void WriteSet::adopt(Table& table, std::uint32_t recno) {
  auto& m = impl_->member(table);
  if (table.isLocked(recno) &&
      std::find(m.records.begin(), m.records.end(), recno) == m.records.end())
    m.records.push_back(recno);
}

void WriteSet::commit() {
  Impl& w = *impl_;
  if (!w.begun) {
    w.releaseAll();
    return;
  }
  // Every table's before-images in one journal write, then the writes themselves.
  for (auto& m : w.members) m.t->flushAll(false);
  for (auto& m : w.members)
    if (m.t->cdx && !m.t->keysKept && !m.t->opts.readOnly) m.t->cdx->prepareFlush();
  w.drain();
  // Each table's index before its rows: the last write of a table moves its change counter
  // or its time, and a station that sees either move then finds the index that goes with the
  // rows (one reading without the index lock meets rows not yet written as rows without keys).
  for (auto& m : w.members) {
    if (m.t->cdx && !m.t->keysKept && !m.t->opts.readOnly) m.t->cdx->finishFlush();
    m.t->writeDeferred();
  }
  for (auto& m : w.members) w.stopJournaling(m);
  // Marking the journal idle is the commit point. A journal that cannot be marked is left to be
  // undone (by this station too, at its next look at these tables): the locks go with it.
  try {
    w.closeJournal();
  } catch (...) {
    for (auto& m : w.members) w.unhold(m);
    w.releaseAll();
    throw;
  }
  for (Impl::Member* m : w.releaseOrder()) {
    w.unhold(*m, true);
    w.releaseLocks(*m);
  }
  w.releaseAll();
}

void WriteSet::rollback() {
  Impl& w = *impl_;
  if (!w.begun) {
    w.releaseAll();
    return;
  }
  for (auto& m : w.members) {
    m.t->discardRecord();
    m.t->deferred.clear();  // never written
    if (m.t->cdx) {
      m.t->cdx->dropPrepared();
      m.t->cdx->flush();
    }
  }
  for (auto& m : w.members) w.stopJournaling(m);
  try {
    w.drain();
    journal::replay(w.journal->fd.get(), w.journalPath(), false);
  } catch (...) {
    // Left whole for another station, which can restore it once this one lets go.
    w.begun = false;
    Pool::pool().abandon(std::move(w.journal));
    throw;
  }
  w.closeJournal();
  for (auto& m : w.members) {
    if (!m.prepared) continue;
    // The restored index is read afresh; its old handle (and index lock) goes away.
    m.t->cdxWriteDepth = 0;
    m.t->cdxReadDepth = 0;
    m.t->reloadAfterRestore();
    for (auto it = m.records.begin(); it != m.records.end();) {
      if (*it > m.t->count) {
        m.t->unlocked(*it);
        oslock::unlock(m.t->fd.get(), m.t->recordLockOffset(*it), 1);
        it = m.records.erase(it);
      } else {
        ++it;
      }
    }
    w.unhold(m);
  }
  w.releaseAll();
}

}  // namespace xbase
