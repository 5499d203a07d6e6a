// A compound compact index file: its headers, page cache, locks and the public operations.
//
// The file (all integers little-endian unless marked BE), in 512-byte pages addressed by
// absolute byte offset, 0xFFFFFFFF = none:
//   0      header of the tag of tags (512 bytes) and its expression pool (512 bytes)
//   1024   the root page of the tag of tags, at first; tag headers and pages follow anywhere
//          on 512-byte boundaries
// Header (the file's at 0 and each tag's, 1024 bytes):
//   0      root page offset (u32)
//   4      free-list head (u32); 0 and 0xFFFFFFFF both mean empty. A free page is zero filled
//          but for its first 4 bytes, the next free page (0xFFFFFFFF at the end); a free page
//          that is not zero filled ends the list (it is abandoned, never followed)
//   8      update counter (u32 BE), incremented at every flush of changed pages; every station
//          re-reads bytes 0-11 when it takes the CDX lock and, when the root, free list or
//          counter moved, keeps a cached page only once it finds the page's bytes on disk as
//          they were when it read or wrote them (checked when the page is next needed, under
//          the lock). A reader holding no lock compares them through a mapping of the file
//          (local disks) and walks only the pages in memory while they stand, never one not
//          checked since the header moved (unchangedSinceLocked, CachedOnly)
//   12     key length (u16): 10 for the tag of tags; 1 to 240 for tags
//   14     options: 0x01 unique, 0x08 FOR condition, 0x20 compact, 0x40 compound, 0x80
//          structural; the file header is written 0xE0, tag headers 0x60 | unique | FOR
//   15     signature 0x01
//   16-501 zero
//   502    descending (u16: 0 ascending, 1 descending; keys are stored ascending either way)
//   504    FOR expression position in the pool (u16), 506 its length with its NUL (u16, 1 when
//          empty); 508 key expression position (u16, 0), 510 its length with its NUL (u16).
//          The tag of tags has 1, 1, 0, 1
//   512    the pool: key expression, NUL, FOR expression, NUL (510 bytes at most together)
// The tag of tags is a tree of the same pages (see cdx_page.cpp) whose keys are the tag names
// (upper case, blank padded to 10) and whose record numbers are the offsets of the tags'
// headers. Tags are numbered by header position. A new tag's header is added at the end of the
// file; its root is an empty root leaf.
// Keys: C blank padded Windows-1252 bytes; N the IEEE double (-0 as +0) big-endian with the top
// bit flipped when >= 0, every byte inverted when < 0 (8 bytes); D the Julian day number as N;
// L 'T' or 'F'. Order: memcmp of the key bytes, then the record number. A unique tag holds one
// entry per key (the lowest record number). A FOR tag holds the records that match it.
//
// The CDX lock is 1 byte at 0x7FFFFFFE of the CDX (see table.cpp for the whole scheme).
// In shared use each cached page keeps its bytes as on disk (read or written under the lock),
// and the file header its first 12 bytes: they give a journal the before-images of the ranges
// a flush changes (not whole pages) without a read, and show whether a cached page is still
// what another station left on disk.
#include "xbase/cdx.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <unordered_set>

#include "xbase/cdx_impl.h"
#include "xbase/fileio.h"

namespace xbase {

namespace {

// Sibling links as a node has them (none, or a page after the file header): a page another
// station cut off from the file reads as zeros through a mapping, never as a node.
bool nodeLinks(const unsigned char* page) {
  for (const unsigned char* p : {page + 4, page + 8}) {
    const std::uint32_t link = io::le32(p);
    if (link != kNone && (link < 2 * kPage || link % kPage != 0)) return false;
  }
  return true;
}

}  // namespace

void CdxFile::Impl::readAt(std::uint64_t off, void* buf, std::size_t len) const {
  // Through the mapping: the file header, which is never cut off, and a page inside the size
  // seen under the lock that reads as a node (no access time to update, no system call). The
  // rest, and a page that does not read as a node, from the file, which shows where it ends.
  if (off + len <= kPage && map.read(buf, len, off, diskSize)) return;
  if (len == kPage && off >= 2 * kPage && map.read(buf, len, off, diskSize) &&
      nodeLinks(static_cast<const unsigned char*>(buf)))
    return;
  std::size_t done = 0;
  while (done < len) {
    io::counted(io::Sys::Read);
    const ssize_t r =
        ::pread(fd, static_cast<char*>(buf) + done, len - done, static_cast<off_t>(off + done));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) fail(EG_READ, "Read error", errno);
    if (r == 0) corrupt("page beyond the end of the file");
    io::bytesRead.fetch_add(static_cast<std::uint64_t>(r), std::memory_order_relaxed);
    done += static_cast<std::size_t>(r);
  }
}

void CdxFile::Impl::announce(std::uint64_t off, std::size_t len, const unsigned char* known) {
  io::beforeWrite(path, off, len);
  if (beforeWrite) {
    if (off < diskSize) beforeWrite(off, std::min<std::uint64_t>(len, diskSize - off), known);
    if (off + len > diskSize) beforeWrite(diskSize, 0, nullptr);
  }
}

void CdxFile::Impl::rawWrite(std::uint64_t off, const void* buf, std::size_t len) {
  std::size_t done = 0;
  while (done < len) {
    io::counted(io::Sys::Write);
    const ssize_t r = ::pwrite(fd, static_cast<const char*>(buf) + done, len - done,
                               static_cast<off_t>(off + done));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) fail(EG_WRITE, "Write error", errno);
    done += static_cast<std::size_t>(r);
  }
  io::writesMade.fetch_add(1, std::memory_order_relaxed);
  diskSize = std::max<std::uint64_t>(diskSize, off + len);
}

void CdxFile::Impl::writeAt(std::uint64_t off, const void* buf, std::size_t len) {
  writable();
  announce(off, len);
  if (beforeWriting) beforeWriting();
  rawWrite(off, buf, len);
}

void CdxFile::Impl::announceGathered() {
  writable();
  for (std::size_t i = 0; i < gatheredUsed;) {
    const Gathered& g = gathered[i];
    if (g.len == kPage && g.pageBefore && g.off + kPage <= diskSize) {
      announceChanges(g.off, g.data(), g.pageBefore);
      ++i;
      continue;
    }
    // Neighbouring pages whose bytes on disk are not at hand: one range, read once.
    std::size_t end = i + 1;
    if (g.len == kPage && !g.pageBefore)
      while (end < gatheredUsed && gathered[end].len == kPage && !gathered[end].pageBefore &&
             gathered[end].off == g.off + (end - i) * kPage)
        ++end;
    announce(g.off, (end - i) * g.len, g.before());
    i = end;
  }
  announced = true;
}

void CdxFile::Impl::announceChanges(std::uint64_t off, const unsigned char* now,
                                    const unsigned char* was) {
  io::beforeWrite(path, off, kPage);
  if (!beforeWrite) return;
  // Only the bytes that change need their before-image (the journal is undone last first, so a
  // later flush of the page in the same set may journal other ranges of it): the changed
  // 64-byte blocks, in one range where at most kJoin unchanged blocks lie between (a record of
  // its own costs more than that many bytes), trimmed to the first and last changed 8-byte
  // words. A change of a few entries journals tens of bytes, not the page.
  constexpr std::size_t kBlock = 64, kBlocks = kPage / kBlock, kJoin = 2;
  auto word = [](const unsigned char* p, std::size_t w) {
    std::uint64_t v;
    std::memcpy(&v, p + w * 8, 8);
    return v;
  };
  unsigned changed = 0;
  for (std::size_t b = 0; b < kBlocks; ++b)
    if (std::memcmp(now + b * kBlock, was + b * kBlock, kBlock) != 0) changed |= 1u << b;
  while (changed) {
    const auto b = static_cast<std::size_t>(std::countr_zero(changed));
    std::size_t end = b + 1;  // past the last changed block of the range
    for (std::size_t next = end; next < kBlocks; ++next)
      if (changed >> next & 1) {
        if (next - end > kJoin) break;
        end = next + 1;
      }
    changed &= ~0u << end;
    std::size_t first = b * kBlock / 8, last = end * kBlock / 8 - 1;
    while (word(now, first) == word(was, first)) ++first;
    while (word(now, last) == word(was, last)) --last;
    beforeWrite(off + first * 8, (last + 1 - first) * 8, was + first * 8);
  }
}

void CdxFile::Impl::writeGathered() {
  if (!announced) return;
  announced = false;
  const std::size_t n = gatheredUsed;
  gatheredUsed = 0;
  if (beforeWriting) beforeWriting();
  // Pages that the mapping cannot take (beyond the end, or no mapping), neighbours in one pwrite.
  std::uint64_t runStart = 0;
  writeRun.clear();
  auto writeRunOut = [&] {
    if (!writeRun.empty()) rawWrite(runStart, writeRun.data(), writeRun.size());
    writeRun.clear();
  };
  for (std::size_t i = 0; i < n; ++i) {
    Gathered& g = gathered[i];
    // Inside the file a store through the mapping serves (no system call); the file header
    // is the last of them, and stores reach other processes in program order, so a reader
    // that sees the new header sees every page it announces. Pages beyond the end grow the
    // file with pwrite.
    if (i + 1 == n) {
      writeRunOut();
      std::atomic_thread_fence(std::memory_order_release);
    }
    if (exclusive || !map.write(g.data(), g.len, g.off, diskSize)) {
      if (!writeRun.empty() && runStart + writeRun.size() != g.off) writeRunOut();
      if (writeRun.empty()) runStart = g.off;
      writeRun.insert(writeRun.end(), g.data(), g.data() + g.len);
      if (i + 1 == n || writeRun.size() >= (1u << 20)) writeRunOut();
    }
    if (g.len != kPage) continue;
    // What is on disk now is the next change's before-image and the base of its encoding.
    if (CdxNode* node = nodes.find(static_cast<std::uint32_t>(g.off)); node && node->unwritten) {
      node->disk.swap(g.page);
      node->unwritten = false;
    }
  }
}

void CdxFile::Impl::dropPrepared() {
  // The nodes' encodings of this flush go with it: their next one starts afresh.
  for (std::size_t i = 0; i < gatheredUsed; ++i)
    if (CdxNode* node = nodes.find(static_cast<std::uint32_t>(gathered[i].off));
        node && node->unwritten && gathered[i].len == kPage) {
      node->clean = node->cleanTail = 0;
      node->encPos.clear();
    }
  announced = false;
  gatheredUsed = 0;
}

void CdxFile::Impl::loadAll() {
  nodes.clear();
  rawPages.clear();
  dirtyPages.clear();
  statSize();
  if (fileSize < 3 * kPage) corrupt("file too short");
  unsigned char h[kPage];
  readAt(0, h, kPage);
  Tree t0;
  t0.header = 0;
  t0.root = u32(h);
  freeHead = u32(h + 4);
  counter = u32be(h + 8);
  std::memcpy(diskHeader, h, sizeof diskHeader);
  t0.keyLen = u16(h + 12);
  if (t0.keyLen < 1 || t0.keyLen > 240) corrupt("bad key length of the tag list");
  headerDirty = false;
  trees.assign(1, t0);
  tagList.clear();
  if (validPage(t0.root)) readAt(t0.root, tagListPage.data(), kPage);

  // The tag list: names and header offsets, ordered by header position.
  std::vector<std::pair<std::uint32_t, std::string>> found;
  walkTree(0, [&](const CdxNode& leaf) {
    for (int i = 0; i < leaf.n; ++i) {
      std::string name = leaf.keys.substr(static_cast<std::size_t>(i) * t0.keyLen, t0.keyLen);
      while (!name.empty() && (name.back() == ' ' || name.back() == '\0')) name.pop_back();
      found.emplace_back(leaf.recs[i], name);
    }
  });
  std::sort(found.begin(), found.end());
  for (const auto& [header, name] : found) {
    if (header % kPage != 0 || header < 2 * kPage || header + 2 * kPage > fileSize)
      corrupt("tag header outside the file");
    if (!tagList.empty() && tagList.back().headerOffset == header)
      corrupt("two tags share a header");
    unsigned char th[2 * kPage];
    readAt(header, th, sizeof th);
    Tag tag;
    tag.name = name;
    tag.headerOffset = header;
    tag.keyLength = u16(th + 12);
    if (tag.keyLength < 1 || tag.keyLength > 240) corrupt("bad key length of tag " + name);
    const unsigned char opts = th[14];
    tag.unique = opts & 0x01;
    tag.descending = u16(th + 502) != 0;
    auto poolText = [&](int pos, int len) {
      std::string s;
      for (int i = pos; i < pos + len && i < static_cast<int>(kPage); ++i) {
        const char c = static_cast<char>(th[kPage + i]);
        if (c == '\0') break;
        s += c;
      }
      return s;
    };
    tag.keyExpr = poolText(u16(th + 508), u16(th + 510));
    if (opts & 0x08) tag.forExpr = poolText(u16(th + 504), u16(th + 506));
    Tree t;
    t.header = header;
    t.root = t.diskRoot = u32(th);
    t.diskRootKnown = true;
    t.keyLen = tag.keyLength;
    t.unique = tag.unique;
    auto kt = keyTypes.find(header);
    t.pad = (kt == keyTypes.end() || kt->second == 'C') ? ' ' : '\0';
    trees.push_back(t);
    tagList.push_back(std::move(tag));
  }
  touchAll();
}

void CdxFile::Impl::revalidate() {
  writeGathered();
  unsigned char h[12];
  readAt(0, h, sizeof h);
  if (u32(h) == trees[0].root && u32(h + 4) == freeHead && u32be(h + 8) == counter) return;
  Page list;
  if (u32(h) != trees[0].root || !validPage(u32(h))) return loadAll();
  readAt(u32(h), list.data(), kPage);
  if (list != tagListPage || !(list[0] & kAttrLeaf)) return loadAll();
  freeHead = u32(h + 4);
  counter = u32be(h + 8);
  std::memcpy(diskHeader, h, sizeof diskHeader);
  statSize();
  nodes.suspectAll();
  rawPages.clear();
  dirtyPages.clear();
  oversizePages.clear();
  headerDirty = false;
  for (std::size_t i = 1; i < trees.size(); ++i) {
    trees[i].rootStale = true;
    trees[i].rootDirty = false;
    trees[i].diskRootKnown = false;
  }
  touchAll();
}

CdxNode* CdxFile::Impl::node(int tree, std::uint32_t off) {
  if (CdxNode* cached = nodes.find(off)) {
    if (cached->tree != tree) corrupt("page shared by two tags");
    return cached;
  }
  if (cachedOnly) throw NotCached{};
  if (!validPage(off)) corrupt("page offset outside the file");
  if (rawPages.count(off)) corrupt("free page in use");
  Page raw;
  readAt(off, raw.data(), kPage);
  // Decoding depends only on the bytes and the tag: a page another station left as it was
  // keeps its decoded form and its last encoding.
  CdxNode* was = nodes.suspect(off);
  if (was && (was->dirty || was->unwritten || !was->disk)) was = nullptr;
  if (was && was->tree == tree && *was->disk == raw) {
    nodes.confirm(*was);
    return was;
  }
  if (was) {
    // Changed by another station: decoded again in the same node, which keeps its buffers.
    was->dataBytes = 0;
    was->maxRec = 0;
    was->maxExact = true;
    was->oversize = false;
    was->kids.clear();
    was->encPos.clear();
    was->clean = was->cleanTail = 0;
    try {
      decode(tree, off, raw.data(), *was);
    } catch (...) {
      nodes.erase(off);  // half decoded: never to be confirmed
      throw;
    }
    *was->disk = raw;
    nodes.confirm(*was);
    return was;
  }
  auto n = std::make_unique<CdxNode>();
  decode(tree, off, raw.data(), *n);
  if (!exclusive) n->disk = std::make_unique<Page>(raw);
  return nodes.put(off, std::move(n));
}

std::uint32_t CdxFile::Impl::rootOf(int tree) {
  Tree& t = trees[tree];
  if (t.rootStale) {
    if (cachedOnly) throw NotCached{};
    unsigned char b[4];
    // Tag headers stay where the tag list puts them, inside the size seen under the lock: the
    // mapping serves (no system call at every change of another station). A root read as zeros
    // (cut off) fails as a page outside the file, as a read past the end does.
    if (!map.read(b, sizeof b, t.header, diskSize)) readAt(t.header, b, sizeof b);
    t.root = t.diskRoot = u32(b);
    t.diskRootKnown = true;
    t.rootStale = false;
  }
  return t.root;
}

CdxFile::Impl::Step CdxFile::Impl::firstAtLeast(int tree, const char* key, int klen,
                                                std::uint32_t rec,
                                                std::vector<std::pair<std::uint32_t, int>>* path) {
  const int kl = trees[tree].keyLen;
  if (path) path->clear();
  CdxNode* x = rootNode(tree);
  for (int depth = 0; !x->leaf; ++depth) {
    if (depth > kMaxDepth) corrupt("tree too deep");
    const int i = lowerBound(*x, kl, key, klen, rec);
    if (i == x->n) {
      if (path) path->clear();
      return {nullptr, 0};
    }
    if (path) path->emplace_back(x->off, i);
    x = node(tree, x->kids[i]);
  }
  const int i = lowerBound(*x, kl, key, klen, rec);
  if (path) path->emplace_back(x->off, i);
  return {x, i};
}

std::uint64_t CdxFile::Impl::subtreeCount(int tree, std::uint32_t off, int depth,
                                          std::unordered_set<std::uint32_t>& seen) {
  if (depth > kMaxDepth) corrupt("tree too deep");
  if (!seen.insert(off).second) corrupt("page reached twice");
  CdxNode* x = node(tree, off);
  if (x->leaf) return static_cast<std::uint64_t>(x->n);
  const std::vector<std::uint32_t> kids = x->kids;
  std::uint64_t n = 0;
  for (std::uint32_t k : kids) n += subtreeCount(tree, k, depth + 1, seen);
  return n;
}

void CdxFile::Impl::collectPages(int tree, std::uint32_t off, int depth, int leafDepth,
                                 std::unordered_set<std::uint32_t>& seen,
                                 std::vector<std::uint32_t>& out) {
  if (depth > kMaxDepth) corrupt("tree too deep");
  out.push_back(off);
  if (depth >= leafDepth && !nodes.count(off)) {
    if (!validPage(off)) corrupt("page offset outside the file");
    if (rawPages.count(off)) corrupt("free page in use");
    return;
  }
  CdxNode* x = node(tree, off);
  if (x->leaf) return;
  if (!seen.insert(off).second) corrupt("page reached twice");
  const std::vector<std::uint32_t> kids = x->kids;
  for (std::uint32_t k : kids) collectPages(tree, k, depth + 1, leafDepth, seen, out);
}

void CdxFile::Impl::flush() {
  prepareFlush();
  writeGathered();
}

void CdxFile::Impl::prepareFlush() {
  writeGathered();  // one prepared before and not written yet goes first
  if (readOnly || !dirtyAnything()) return;
  settleOversize();
  // Pages go out in file order; every range of the flush is announced (journaled) before the
  // first is written.
  std::sort(dirtyPages.begin(), dirtyPages.end());
  dirtyPages.erase(std::unique(dirtyPages.begin(), dirtyPages.end()), dirtyPages.end());
  gatheredUsed = 0;
  auto gatherRaw = [&](std::uint32_t off, const Page& page) {
    Gathered& g = gatherNext(off, kPage);
    *g.page = page;
  };
  auto raw = rawPages.begin();
  for (std::uint32_t off : dirtyPages) {
    for (; raw != rawPages.end() && raw->first < off; ++raw) gatherRaw(raw->first, raw->second);
    CdxNode* n = nodes.find(off);
    if (!n || !n->dirty) continue;  // freed since
    Gathered& g = gatherNext(off, kPage);
    encodeKept(*n, g.page->data());
    g.pageBefore = n->disk ? n->disk->data() : nullptr;
    n->dirty = false;
    n->unwritten = true;
  }
  for (; raw != rawPages.end(); ++raw) gatherRaw(raw->first, raw->second);
  dirtyPages.clear();
  rawPages.clear();
  for (std::size_t i = 1; i < trees.size(); ++i) {
    if (!trees[i].rootDirty) continue;
    unsigned char b[4], was[4];
    put32(b, trees[i].root);
    put32(was, trees[i].diskRoot);
    gatherSmall(trees[i].header, b, 4, trees[i].diskRootKnown ? was : nullptr);
    trees[i].rootDirty = false;
    trees[i].diskRoot = trees[i].root;
  }
  counter++;
  unsigned char h[12];
  put32(h, trees[0].root);
  put32(h + 4, freeHead);
  put32be(h + 8, counter);
  gatherSmall(0, h, sizeof h, diskHeader);
  announceGathered();
  // The header is the last gathered write: once written it is what is on disk.
  std::memcpy(diskHeader, h, sizeof h);
  trees[0].rootDirty = false;
  headerDirty = false;
}

void CdxFile::Impl::acquire(oslock::Kind kind, int& depth) {
  bool locked = false;
  try {
    locked = oslock::lockBriefly(fd, kLockOffset, 1, kind);
  } catch (const std::system_error& e) {
    depth--;
    fail(EG_LOCK, "Index lock error", e.code().value());
  }
  if (!locked) {
    depth--;
    fail(EG_LOCK, "Index lock timeout");
  }
  try {
    revalidate();
  } catch (...) {
    oslock::unlock(fd, kLockOffset, 1);
    depth--;
    throw;
  }
}

void CdxFile::Impl::trimCache() {
  if (nodes.size() <= cacheLimit || cachedOnly) return;
  flush();
  nodes.eraseIf([](const CdxNode& n) { return n.leaf; });
}

// ---- CdxFile -------------------------------------------------------------------------------

CdxFile::CdxFile(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

CdxFile::~CdxFile() {
  if (!impl_) return;
  try {
    impl_->flush();
  } catch (...) {
    // A destructor cannot report; callers that care call flush() first.
  }
  impl_->map.reset();
  if (impl_->fd >= 0) ::close(impl_->fd);
}

std::unique_ptr<CdxFile> CdxFile::create(const std::filesystem::path& file) {
  auto impl = std::make_unique<Impl>();
  impl->path = file;
  impl->fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (impl->fd < 0) impl->fail(EG_CREATE, "Create error", errno);
  unsigned char buf[3 * kPage] = {};
  put32(buf, 2 * kPage);
  put32(buf + 4, 0);
  put16(buf + 12, 10);
  buf[14] = 0xE0;
  buf[15] = 0x01;
  put16(buf + 504, 1);
  put16(buf + 506, 1);
  put16(buf + 508, 0);
  put16(buf + 510, 1);
  Tree t0;
  impl->trees.assign(1, t0);
  CdxNode root;
  root.tree = 0;
  root.attr = kAttrRoot | kAttrLeaf;
  root.leaf = true;
  impl->encode(root, buf + 2 * kPage);
  try {
    impl->writeAt(0, buf, sizeof buf);
  } catch (...) {
    ::close(impl->fd);
    std::filesystem::remove(file);
    throw;
  }
  impl->loadAll();
  return std::unique_ptr<CdxFile>(new CdxFile(std::move(impl)));
}

std::unique_ptr<CdxFile> CdxFile::open(const std::filesystem::path& file, bool readOnly,
                                       bool exclusive) {
  auto impl = std::make_unique<Impl>();
  impl->path = file;
  impl->readOnly = readOnly;
  impl->fd = io::openFile(file, readOnly, exclusive);
  if (impl->fd < 0) impl->fail(EG_OPEN, "Open error", errno);
  std::unique_ptr<CdxFile> f(new CdxFile(std::move(impl)));
  f->impl_->loadAll();
  return f;
}

int CdxFile::fd() const {
  return impl_->fd;
}
const std::filesystem::path& CdxFile::path() const {
  return impl_->path;
}
const std::vector<CdxFile::Tag>& CdxFile::tags() const {
  return impl_->tagList;
}

int CdxFile::findTag(std::string_view name) const {
  for (std::size_t i = 0; i < impl_->tagList.size(); ++i) {
    const std::string& t = impl_->tagList[i].name;
    if (t.size() == name.size() && std::equal(t.begin(), t.end(), name.begin(), [](char a, char b) {
          return std::toupper(static_cast<unsigned char>(a)) ==
                 std::toupper(static_cast<unsigned char>(b));
        }))
      return static_cast<int>(i);
  }
  return -1;
}

int CdxFile::addTag(const Tag& def, char keyType) {
  Impl& m = *impl_;
  m.writable();
  std::string name;
  for (char c : def.name) name += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (name.empty() || name.size() > 10 || name.find(' ') != std::string::npos)
    m.fail(EG_ARG, "Bad tag name \"" + def.name + "\"");
  if (findTag(name) >= 0) m.fail(EG_ARG, "Tag " + name + " exists");
  if (def.keyLength < 1 || def.keyLength > 240)
    m.fail(EG_ARG, "Key length of tag " + name + " out of range");
  if (def.keyExpr.empty() || def.keyExpr.size() + def.forExpr.size() + 2 > 510)
    m.fail(EG_ARG, "Expressions of tag " + name + " too long");

  const auto header = static_cast<std::uint32_t>(m.fileSize);
  m.fileSize += 2 * kPage;
  Page h{}, pool{};
  put16(h.data() + 12, static_cast<std::uint32_t>(def.keyLength));
  h[14] =
      static_cast<unsigned char>(0x60 | (def.unique ? 0x01 : 0) | (def.forExpr.empty() ? 0 : 0x08));
  h[15] = 0x01;
  put16(h.data() + 502, def.descending ? 1 : 0);
  const auto keyLen = static_cast<std::uint32_t>(def.keyExpr.size() + 1);
  put16(h.data() + 504, keyLen);
  put16(h.data() + 506, static_cast<std::uint32_t>(def.forExpr.size() + 1));
  put16(h.data() + 508, 0);
  put16(h.data() + 510, keyLen);
  std::memcpy(pool.data(), def.keyExpr.data(), def.keyExpr.size());
  std::memcpy(pool.data() + keyLen, def.forExpr.data(), def.forExpr.size());

  Tree t;
  t.header = header;
  t.keyLen = def.keyLength;
  t.pad = keyType == 'C' ? ' ' : '\0';
  t.unique = def.unique;
  m.trees.push_back(t);
  const int tree = static_cast<int>(m.trees.size()) - 1;
  m.touch(tree);
  CdxNode* root = m.newNode(tree, true);
  m.setRoot(tree, root);
  put32(h.data(), root->off);
  m.trees[tree].rootDirty = false;
  m.rawPages[header] = h;
  m.rawPages[header + kPage] = pool;
  m.keyTypes[header] = keyType;

  std::string entry = name;
  entry.resize(static_cast<std::size_t>(m.trees[0].keyLen), ' ');
  m.insert(0, entry, header);
  Tag tag = def;
  tag.name = name;
  tag.headerOffset = header;
  m.tagList.push_back(tag);
  return static_cast<int>(m.tagList.size()) - 1;
}

void CdxFile::setKeyType(int tag, char keyType) {
  Impl& m = *impl_;
  const int tree = m.treeOf(tag);
  const char pad = keyType == 'C' ? ' ' : '\0';
  Tree& tr = m.trees[static_cast<std::size_t>(tree)];
  const int width = keyType == 'L' ? 1 : keyType == 'C' ? tr.keyLen : 8;
  if (tr.keyLen != width)  // keys of another kind than the expression gives: never guess
    m.fail(EG_SYNTAX, "Key of tag " + m.tagList[static_cast<std::size_t>(tag)].name +
                          " does not match its expression");
  m.keyTypes[tr.header] = keyType;
  if (tr.pad == pad) return;
  tr.pad = pad;
  // Pages decoded with the other pad byte are wrong; read them again.
  m.nodes.eraseIf([&](const CdxNode& n) { return n.tree == tree && !n.dirty; });
  m.touch(tree);
}

void CdxFile::build(int tag, std::vector<std::pair<std::string, std::uint32_t>> keys) {
  impl_->writable();
  impl_->trimCache();
  impl_->build(impl_->treeOf(tag), keys);
}

void CdxFile::insert(int tag, std::string_view key, std::uint32_t recno) {
  Impl& m = *impl_;
  m.writable();
  m.trimCache();
  const int tree = m.treeOf(tag);
  if (m.trees[static_cast<std::size_t>(tree)].unique) {
    const std::string full = m.normalized(tree, key);
    Cursor c = cursor(tag);
    if (c.seek(full) && c.key() == full) {
      if (c.recno() <= recno) return;  // a unique tag keeps the lowest record number
      m.remove(tree, full, c.recno());
    }
  }
  m.insert(tree, key, recno);
}

bool CdxFile::remove(int tag, std::string_view key, std::uint32_t recno) {
  impl_->writable();
  impl_->trimCache();
  return impl_->remove(impl_->treeOf(tag), key, recno);
}

std::uint64_t CdxFile::generation(int tag) const {
  const Impl& m = *impl_;
  return m.trees[static_cast<std::size_t>(m.treeOf(tag))].generation;
}

std::uint64_t CdxFile::keyCount(int tag) {
  Impl& m = *impl_;
  const int tree = m.treeOf(tag);
  Tree& t = m.trees[static_cast<std::size_t>(tree)];
  const std::uint64_t gen = t.generation;
  if (t.countGeneration != gen) {
    std::uint64_t n = 0;
    m.walkTree(tree, [&](const CdxNode& leaf) { n += static_cast<std::uint64_t>(leaf.n); });
    t.count = n;
    t.countGeneration = gen;
  }
  return t.count;
}

CdxFile::Cursor CdxFile::cursor(int tag) {
  if (tag < 0 || tag >= static_cast<int>(impl_->tagList.size()))
    impl_->fail(EG_NOORDER, "No such tag");
  return Cursor(this, tag);
}

// ---- locks ---------------------------------------------------------------------------------

void CdxFile::setExclusive(bool exclusive) {
  impl_->exclusive = exclusive;
  if (exclusive)
    impl_->map.reset();
  else if (!impl_->map.mapped())
    impl_->map.map(impl_->fd, !impl_->readOnly);
}

bool CdxFile::unchangedSinceLocked() {
  Impl& m = *impl_;
  if (m.readLocks > 0 || m.writeLocks > 0 || m.dirtyAnything()) return false;
  unsigned char h[12];
  if (!m.map.read(h, sizeof h, 0, m.diskSize)) return false;
  // What is read after this (rows, through their own mapping) is not read before it.
  std::atomic_thread_fence(std::memory_order_acquire);
  return u32(h) == m.trees[0].root && u32(h + 4) == m.freeHead && u32be(h + 8) == m.counter;
}

bool CdxFile::headerMapped() const {
  return impl_->map.mapped();
}

CdxFile::CachedOnly::CachedOnly(CdxFile& f) : f_(f) {
  f_.impl_->cachedOnly = true;
}
CdxFile::CachedOnly::~CachedOnly() {
  f_.impl_->cachedOnly = false;
}

void CdxFile::lockRead() {
  Impl& m = *impl_;
  if (m.exclusive) return;
  if (m.readLocks++ > 0 || m.writeLocks > 0) return;
  m.acquire(oslock::Kind::Read, m.readLocks);
}

void CdxFile::unlockRead() {
  Impl& m = *impl_;
  if (m.exclusive || m.readLocks == 0) return;
  if (--m.readLocks > 0 || m.writeLocks > 0) return;
  oslock::unlock(m.fd, kLockOffset, 1);
}

void CdxFile::lockWrite() {
  Impl& m = *impl_;
  if (m.exclusive) return;
  m.writable();
  if (m.writeLocks++ > 0) return;
  m.acquire(oslock::Kind::Write, m.writeLocks);
}

void CdxFile::unlockWrite() {
  Impl& m = *impl_;
  if (m.exclusive || m.writeLocks == 0) return;
  if (--m.writeLocks > 0) return;
  // Back to the read lock still held by an enclosing read, or to none.
  auto release = [&] {
    if (m.readLocks > 0)
      oslock::lockBriefly(m.fd, kLockOffset, 1, oslock::Kind::Read);
    else
      oslock::unlock(m.fd, kLockOffset, 1);
  };
  try {
    m.flush();
  } catch (...) {
    release();
    throw;
  }
  release();
}

void CdxFile::setBeforeWrite(
    std::function<void(std::uint64_t, std::uint64_t, const unsigned char*)> hook) {
  impl_->beforeWrite = std::move(hook);
}

std::uint64_t CdxFile::knownSize() const {
  return impl_->diskSize;
}

void CdxFile::setBeforeWriting(std::function<void()> hook) {
  impl_->beforeWriting = std::move(hook);
}

void CdxFile::setCacheLimit(std::size_t pages) {
  impl_->cacheLimit = pages;
}

void CdxFile::flush() {
  impl_->flush();
}

void CdxFile::prepareFlush() {
  impl_->prepareFlush();
}

void CdxFile::finishFlush() {
  impl_->writeGathered();
}

void CdxFile::dropPrepared() {
  impl_->dropPrepared();
}

void CdxFile::sync() {
  impl_->flush();
  if (!impl_->readOnly && ::fsync(impl_->fd) != 0) impl_->fail(EG_WRITE, "Write error", errno);
}

void CdxFile::discardCache() {
  impl_->loadAll();
}

}  // namespace xbase
