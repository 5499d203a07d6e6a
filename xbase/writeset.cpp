#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "xbase/oslock.h"
#include "xbase/table.h"
#include "xbase/table_impl.h"
#include "xbase/writeset_journal.h"

namespace xbase {
namespace fs = std::filesystem;

namespace {

// A station's journal in one folder: created at its first write set there, locked and kept
// open for the life of the process, emptied at each commit. Making and removing a file per
// line cost more than all the rest of a posting.
struct StationJournal {
  io::Fd fd;
  fs::path path;
  bool busy = false;
};

// What the last scan of a folder for orphaned journals saw: the folder's change time, and the
// journals other stations held then (a held journal whose owner dies is noticed by its lock).
struct FolderScan {
  timespec mtime{};
  bool done = false;
  std::map<fs::path, io::Fd> live;
};

struct Pool {
  std::mutex mutex;
  pid_t owner = ::getpid();
  unsigned serial = 0;
  std::map<fs::path, std::vector<std::shared_ptr<StationJournal>>> journals;
  std::map<fs::path, FolderScan> scans;
  std::map<fs::path, io::Fd> links;  // link files stay open: they are written at every line

  Pool() {
    ::pthread_atfork([] { pool().mutex.lock(); }, [] { pool().mutex.unlock(); },
                     [] {
                       // A child gets its own journals; the parent's stay locked by the parent.
                       Pool& p = pool();
                       p.mutex.unlock();
                       p.journals.clear();
                       p.scans.clear();
                       p.links.clear();
                       p.owner = ::getpid();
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
    auto& list = journals[folder];
    // One removed behind this station's back would leave the next line without a journal
    // that other stations can find.
    std::erase_if(list, [](const auto& j) {
      struct stat st;
      io::counted(io::Sys::Stat);
      return !j->busy && (::fstat(j->fd.get(), &st) != 0 || st.st_nlink == 0);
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
    j->fd.reset();
  }

  // The open link file, with its stat; opened afresh when the one held was removed.
  int link(const fs::path& path, struct stat& st) {
    std::lock_guard<std::mutex> g(mutex);
    io::Fd& fd = links[path];
    io::counted(io::Sys::Stat);
    if (fd && ::fstat(fd.get(), &st) == 0 && st.st_nlink > 0) return fd.get();
    fd = io::Fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666));
    if (!fd || ::fstat(fd.get(), &st) != 0) {
      fd.reset();
      return -1;
    }
    return fd.get();
  }

  bool ours(const fs::path& journal) {
    for (auto& [folder, list] : journals)
      for (auto& j : list)
        if (j->path == journal) return true;
    return false;
  }

  // Restores the orphaned journals of the folder. The folder is read again only when a file
  // came or went since the last look; journals held by live stations at that look are watched
  // through their locks.
  void recover(const fs::path& folder) {
    std::lock_guard<std::mutex> g(mutex);
    FolderScan& scan = scans[folder];
    for (auto it = scan.live.begin(); it != scan.live.end();) {
      struct stat st;
      if (!oslock::tryLock(it->second.get(), oslock::kShareByte, 1, oslock::Kind::Write)) {
        ++it;
        continue;
      }
      // Its owner is gone; unless another station restored it meanwhile, it is ours to undo.
      if (::fstat(it->second.get(), &st) == 0 && st.st_nlink > 0)
        journal::restore(it->second.get(), it->first);
      it = scan.live.erase(it);
    }
    struct stat st;
    io::counted(io::Sys::Stat);
    if (::stat(folder.c_str(), &st) != 0) return;
    if (scan.done && st.st_mtim.tv_sec == scan.mtime.tv_sec &&
        st.st_mtim.tv_nsec == scan.mtime.tv_nsec)
      return;
    scan.mtime = st.st_mtim;
    scan.done = true;
    scan.live.clear();
    journal::recoverFolder(
        folder, [this](const fs::path& p) { return ours(p); },
        [&scan](const fs::path& p) {
          io::Fd fd(::open(p.c_str(), O_RDWR | O_CLOEXEC));
          if (fd) scan.live.emplace(p, std::move(fd));
        });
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
    int link = -1;                           // the table's link file (kept by the pool)
    std::uint64_t dbfSize = 0, cdxSize = 0;  // as journaled: bytes beyond come off by truncation
    std::vector<std::pair<std::uint64_t, std::uint64_t>> savedD, savedX;  // ranges journaled
  };
  fs::path folder;
  std::vector<Member> members;
  std::shared_ptr<StationJournal> journal;
  fs::path journalPath;
  std::uint64_t journalEnd = 0;
  bool begun = false;
  bool rowsAtCommit = false;
  std::string scratch;  // one before-image, kept to spare allocations

  Member& member(Table& table) {
    for (auto& m : members)
      if (m.table == &table) return m;
    Member m;
    m.table = &table;
    m.t = &WriteSet::tableImpl(table);
    m.id = static_cast<std::uint32_t>(members.size());
    members.push_back(std::move(m));
    return members.back();
  }

  // Journal records gather here and go out in one write before the bytes they describe change.
  std::string pending;
  void append(const void* p, std::size_t n) { pending.append(static_cast<const char*>(p), n); }
  void drain() {
    const char* c = pending.data();
    std::size_t n = pending.size();
    while (n > 0) {
      io::counted(io::Sys::Write);
      ssize_t w = ::pwrite(journal->fd.get(), c, n, static_cast<off_t>(journalEnd));
      if (w < 0) {
        if (errno == EINTR) continue;
        io::fail(EG_WRITE, "Journal write error", journalPath, errno, "COMMIT");
      }
      c += w;
      journalEnd += static_cast<std::uint64_t>(w);
      n -= static_cast<std::size_t>(w);
    }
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
    std::string& rec = scratch;
    rec.resize(17 + len);
    std::uint32_t n = static_cast<std::uint32_t>(len);
    if (known)
      std::memcpy(rec.data() + 17, known, len);
    else
      n = static_cast<std::uint32_t>(io::readAt(fd, rec.data() + 17, len, off, file));
    if (n == 0) return;
    rec[0] = type;
    std::memcpy(rec.data() + 1, &m.id, 4);
    std::memcpy(rec.data() + 5, &off, 8);
    std::memcpy(rec.data() + 13, &n, 4);
    append(rec.data(), 17 + n);
    saved.emplace_back(off, n);
  }

  void releaseLocks(Member& m) {
    for (std::uint32_t r : m.records) m.table->unlockRecord(r);
    m.records.clear();
    if (m.fileLock) m.table->unlockAll();
    m.fileLock = false;
  }

  void releaseAll() {
    for (auto& m : members) releaseLocks(m);
  }

  // Takes the table's append lock and points its link at this journal. A link still naming
  // another journal under the append lock was left by a station that died in a write set: its
  // journal is restored (without the lock, which the repair takes) before this one goes on.
  void holdAndLink(Member& m) {
    Table::Impl& t = *m.t;
    const fs::path link = journal::linkOf(t.path);
    const std::string jp = journalPath.string();
    for (int attempt = 0;; ++attempt) {
      if (!t.lockHeader()) io::fail(EG_LOCK, "Append lock timeout", t.path, 0, "COMMIT");
      t.headerHeld = t.shared();
      struct stat st;
      m.link = Pool::pool().link(link, st);
      if (m.link < 0) return;
      std::string text(static_cast<std::size_t>(st.st_size), '\0');
      if (!text.empty()) text.resize(io::readAt(m.link, text.data(), text.size(), 0, link));
      if (text.empty() || text == jp || attempt >= 3) {
        if (text != jp) {
          if (!text.empty()) io::truncate(m.link, 0, link);
          io::writeAt(m.link, jp.data(), jp.size(), 0, link);
        }
        return;
      }
      m.link = -1;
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
    t.deferWrites = rowsAtCommit;
    // Absolute, so that any station in any folder can replay the journal.
    std::string dbf = fs::absolute(t.path).string();
    std::string cdx = index ? fs::absolute(t.cdxPath).string() : std::string();
    // A table that gets no rows has no end to cut back to: its size is not looked up.
    const std::uint64_t dbfSize = m.dbfSize =
        m.keepKeys ? ~std::uint64_t{0} : io::fileSize(t.fd.get(), t.path);
    if (t.shared() && !m.keepKeys)  // rows other stations appended; none come while held
      t.count = dbfSize <= t.headerLen
                    ? 0
                    : static_cast<std::uint32_t>((dbfSize - t.headerLen) / t.recLen);
    const std::uint64_t cdxSize = m.cdxSize = index ? io::fileSize(t.cdx->fd(), t.cdxPath) : 0;
    m.savedD.clear();
    m.savedX.clear();
    std::string rec(1 + 4 + 8 + 8, '\0');
    rec[0] = 'T';
    std::memcpy(rec.data() + 1, &m.id, 4);
    std::memcpy(rec.data() + 5, &dbfSize, 8);
    std::memcpy(rec.data() + 13, &cdxSize, 8);
    auto addPath = [&](const std::string& p) {
      std::uint16_t n = static_cast<std::uint16_t>(p.size());
      rec.append(reinterpret_cast<const char*>(&n), 2);
      rec += p;
    };
    addPath(dbf);
    addPath(cdx);
    append(rec.data(), rec.size());
    // By number: members may still be added, and move.
    const std::uint32_t id = m.id;
    Table::Impl* tp = &t;
    t.beforeWrite = [this, id, tp](std::uint64_t off, std::uint64_t len) {
      // The current record as read under its lock is its before-image.
      const bool own = tp->origOnDisk && !tp->eof && off == tp->recordOffset(tp->recno) &&
                       len == tp->recLen && tp->orig.size() == tp->recLen;
      beforeImage('D', members[id], tp->fd.get(), tp->path, off, len,
                  own ? tp->orig.data() : nullptr);
      drain();
    };
    if (index) {
      t.cdx->setBeforeWrite([this, id, tp](std::uint64_t off, std::uint64_t len) {
        beforeImage('X', members[id], tp->cdx->fd(), tp->cdxPath, off, len);
      });
      t.cdx->setBeforeWriting([this] { drain(); });
    }
  }

  // Gives back the append and index locks of a prepared member.
  void stopJournaling(Member& m) {
    m.t->beforeWrite = nullptr;
    m.t->keysKept = false;
    m.t->deferWrites = false;
    if (m.t->cdx) {
      m.t->cdx->setBeforeWrite(nullptr);
      m.t->cdx->setBeforeWriting(nullptr);
    }
  }

  // The link is emptied while the append lock is still held, so that it never empties the
  // link of a station that took the lock since. With `withRecords`, the record locks go with
  // the append lock in one call when they are all this write set's.
  void unhold(Member& m, bool withRecords = false) {
    Table::Impl& t = *m.t;
    stopJournaling(m);
    if (t.cdx && t.cdxWriteDepth > 0) t.unlockWrite();
    if (m.link >= 0) io::truncate(m.link, 0, journal::linkOf(t.path));
    m.link = -1;
    m.prepared = false;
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
    for (std::uint32_t r : m.records) t.unlocked(r);
    t.origOnDisk = false;
    m.records.clear();
    return true;
  }

  // Emptying the journal is the commit point; the journal stays for the next write set.
  void closeJournal() {
    begun = false;
    pending.clear();
    auto j = std::move(journal);
    try {
      if (journalEnd > 0) io::truncate(j->fd.get(), 0, journalPath);
    } catch (...) {
      Pool::pool().abandon(j);
      throw;
    }
    Pool::pool().release(j);
  }
};

WriteSet::WriteSet(fs::path journalFolder) : impl_(std::make_unique<Impl>()) {
  impl_->folder = fs::absolute(journalFolder);
}

WriteSet::~WriteSet() {
  try {
    if (impl_->begun)
      rollback();
    else
      impl_->releaseAll();
  } catch (...) {
    // Nothing can be reported here; a journal left behind is restored at the next open.
  }
}

bool WriteSet::lock(Table& table, std::uint32_t recno) {
  auto& m = impl_->member(table);
  if (table.isLocked(recno)) return true;
  if (!table.lockRecord(recno)) {
    impl_->releaseAll();
    return false;
  }
  m.records.push_back(recno);
  return true;
}

bool WriteSet::lock(Table& table, const std::vector<std::uint32_t>& recnos) {
  auto& m = impl_->member(table);
  std::vector<std::uint32_t> fresh;
  for (std::uint32_t r : recnos)
    if (!table.isLocked(r)) fresh.push_back(r);
  if (!table.lockRecords(fresh)) {
    impl_->releaseAll();
    return false;
  }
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

void WriteSet::writeRowsAtCommit() {
  impl_->rowsAtCommit = true;
}

void WriteSet::begin() {
  Impl& w = *impl_;
  if (w.begun) return;
  Pool& pool = Pool::pool();
  pool.recover(w.folder);
  w.journal = pool.acquire(w.folder);
  w.journalPath = w.journal->path;
  w.journalEnd = 0;
  w.begun = true;
  try {
    w.append("QORWSJ1\n", 8);
  } catch (...) {
    w.closeJournal();
    throw;
  }
  // One order on every station, so that two write sets cannot hold each other up: by file name
  // (the same whatever folder each station mounted the share on), then by path.
  std::vector<std::pair<std::string, Impl::Member*>> order;
  for (auto& m : w.members) {
    std::string name = m.t->path.filename().string();
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    order.emplace_back(name + '\0' + fs::absolute(m.t->path).string(), &m);
  }
  std::sort(order.begin(), order.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  try {
    for (auto& [key, m] : order) w.prepare(*m);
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

void WriteSet::commit() {
  Impl& w = *impl_;
  if (!w.begun) {
    w.releaseAll();
    return;
  }
  for (auto& m : w.members) m.table->flush();
  for (auto& m : w.members) m.t->writeDeferred();
  for (auto& m : w.members) w.stopJournaling(m);
  // Dropping the journal is the commit point.
  w.closeJournal();
  for (auto& m : w.members) w.unhold(m, true);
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
    m.t->deferredRows.clear();
    if (m.t->cdx) m.t->cdx->flush();
  }
  for (auto& m : w.members) w.stopJournaling(m);
  try {
    w.drain();
    journal::replay(w.journal->fd.get(), w.journalPath, false);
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
