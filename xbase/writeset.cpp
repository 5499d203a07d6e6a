#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

#include "xbase/oslock.h"
#include "xbase/table.h"
#include "xbase/table_impl.h"
#include "xbase/writeset_journal.h"

namespace xbase {
namespace fs = std::filesystem;

namespace {
std::atomic<unsigned> journalSerial{0};
}

struct WriteSet::Impl {
  struct Member {
    Table* table = nullptr;
    Table::Impl* t = nullptr;
    std::uint32_t id = 0;
    std::vector<std::uint32_t> records;  // record locks this write set took
    bool fileLock = false;               // the file lock this write set took
    bool prepared = false;               // append lock and index lock held, journaled
  };
  fs::path folder;
  std::vector<Member> members;
  io::Fd journal;
  fs::path journalPath;
  bool begun = false;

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

  void append(const void* p, std::size_t n) {
    const char* c = static_cast<const char*>(p);
    while (n > 0) {
      ssize_t w = ::write(journal.get(), c, n);
      if (w < 0) {
        if (errno == EINTR) continue;
        io::fail(EG_WRITE, "Journal write error", journalPath, errno, "COMMIT");
      }
      c += w;
      n -= static_cast<std::size_t>(w);
    }
  }

  // The bytes about to be overwritten, as they are now.
  void beforeImage(char type, std::uint32_t id, int fd, const fs::path& file, std::uint64_t off,
                   std::uint64_t len) {
    std::uint64_t size = io::fileSize(fd, file);
    if (off >= size || len == 0) return;
    std::uint32_t n = static_cast<std::uint32_t>(std::min<std::uint64_t>(len, size - off));
    std::string rec(1 + 4 + 8 + 4 + n, '\0');
    rec[0] = type;
    std::memcpy(rec.data() + 1, &id, 4);
    std::memcpy(rec.data() + 5, &off, 8);
    std::memcpy(rec.data() + 13, &n, 4);
    n = static_cast<std::uint32_t>(io::readAt(fd, rec.data() + 17, n, off, file));
    std::memcpy(rec.data() + 13, &n, 4);
    rec.resize(17 + n);
    append(rec.data(), rec.size());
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

  void prepare(Member& m) {
    if (m.prepared) return;
    Table::Impl& t = *m.t;
    t.flushRecord();
    if (!t.lockHeader()) io::fail(EG_LOCK, "Append lock timeout", t.path, 0, "COMMIT");
    t.headerHeld = t.shared();
    try {
      if (t.cdx) {
        t.lockWrite();
        t.cdx->flush();
      }
    } catch (...) {
      unhold(m);
      throw;
    }
    m.prepared = true;
    // Absolute, so that any station in any folder can replay the journal.
    std::string dbf = fs::absolute(t.path).string();
    std::string cdx = t.cdx ? fs::absolute(t.cdxPath).string() : std::string();
    std::uint64_t dbfSize = io::fileSize(t.fd.get(), t.path);
    std::uint64_t cdxSize = t.cdx ? io::fileSize(t.cdx->fd(), t.cdxPath) : 0;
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
    // The link is written after the journal knows the table, and before the first change.
    const fs::path link = journal::linkOf(t.path);
    io::Fd lf(::open(link.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (lf) {
      std::string jp = journalPath.string();
      io::writeAt(lf.get(), jp.data(), jp.size(), 0, link);
    }
    const std::uint32_t id = m.id;
    Table::Impl* tp = &t;
    t.beforeWrite = [this, id, tp](std::uint64_t off, std::uint64_t len) {
      beforeImage('D', id, tp->fd.get(), tp->path, off, len);
    };
    if (t.cdx)
      t.cdx->setBeforeWrite([this, id, tp](std::uint64_t off, std::uint64_t len) {
        beforeImage('X', id, tp->cdx->fd(), tp->cdxPath, off, len);
      });
  }

  // Gives back the append and index locks of a prepared member.
  void stopJournaling(Member& m) {
    m.t->beforeWrite = nullptr;
    if (m.t->cdx) m.t->cdx->setBeforeWrite(nullptr);
  }

  void unhold(Member& m) {
    Table::Impl& t = *m.t;
    stopJournaling(m);
    if (t.cdx && t.cdxWriteDepth > 0) t.unlockWrite();
    if (t.headerHeld) {
      t.headerHeld = false;
      t.unlockHeader();
    }
    std::error_code ec;
    if (m.prepared) fs::remove(journal::linkOf(t.path), ec);
    m.prepared = false;
  }

  void closeJournal() {
    journal.reset();
    std::error_code ec;
    fs::remove(journalPath, ec);
    begun = false;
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

void WriteSet::begin() {
  Impl& w = *impl_;
  if (w.begun) return;
  journal::recoverFolder(w.folder);
  for (unsigned attempt = 0;; ++attempt) {
    w.journalPath = w.folder / ("WS" + std::to_string(::getpid()) + "_" +
                                std::to_string(journalSerial++) + ".JRN");
    w.journal = io::Fd(::open(w.journalPath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (w.journal) break;
    if (errno != EEXIST || attempt > 1000)
      io::fail(EG_CREATE, "Journal create error", w.journalPath, errno, "COMMIT");
  }
  if (!oslock::tryLock(w.journal.get(), 0, 1, oslock::Kind::Write))
    io::fail(EG_LOCK, "Journal lock error", w.journalPath, 0, "COMMIT");
  w.append("QORWSJ1\n", 8);
  w.begun = true;
  // A fixed order, so that two write sets over the same tables cannot hold each other up.
  std::vector<Impl::Member*> order;
  for (auto& m : w.members) order.push_back(&m);
  std::sort(order.begin(), order.end(), [](auto* a, auto* b) { return a->t->path < b->t->path; });
  try {
    for (auto* m : order) w.prepare(*m);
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
  for (auto& m : w.members) w.stopJournaling(m);
  // Dropping the journal is the commit point.
  w.closeJournal();
  for (auto& m : w.members) w.unhold(m);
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
    if (m.t->cdx) m.t->cdx->flush();
  }
  for (auto& m : w.members) w.stopJournaling(m);
  journal::restore(w.journal.get(), w.journalPath, false);
  w.journal.reset();
  w.begun = false;
  for (auto& m : w.members) {
    if (!m.prepared) continue;
    // The restored index is read afresh; its old handle (and index lock) goes away.
    m.t->cdxWriteDepth = 0;
    m.t->cdxReadDepth = 0;
    m.t->reloadAfterRestore();
    for (auto it = m.records.begin(); it != m.records.end();) {
      if (*it > m.t->count) {
        m.t->locks.erase(*it);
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
