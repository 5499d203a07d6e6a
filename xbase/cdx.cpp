#include "xbase/cdx.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstring>
#include <map>
#include <system_error>
#include <unordered_set>

#include "xbase/oslock.h"

namespace xbase {
namespace {

constexpr std::uint32_t kPage = 512;
constexpr std::uint32_t kNone = 0xFFFFFFFF;
constexpr std::uint64_t kLockOffset = 0x7FFFFFFE;
constexpr int kLeafRoom = 488;      // bytes for entries and key bytes in a leaf
constexpr int kInteriorRoom = 500;  // bytes for entries in an interior node
constexpr int kMaxDepth = 48;
constexpr std::uint16_t kAttrRoot = 1, kAttrLeaf = 2;

std::uint16_t u16(const unsigned char* p) {
  return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}
std::uint32_t u32(const unsigned char* p) {
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
std::uint32_t u32be(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
}
void put16(unsigned char* p, std::uint32_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
}
void put32(unsigned char* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}
void put32be(unsigned char* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (24 - 8 * i));
}

int bitLength(unsigned v) {
  int b = 0;
  while (v) ++b, v >>= 1;
  return b;
}

std::uint32_t maskOf(int bits) {
  return bits >= 32 ? 0xFFFFFFFFu : (std::uint32_t{1} << bits) - 1;
}

using Page = std::array<unsigned char, kPage>;

// Bit widths of a leaf we write: dup and trail counts get the bit length of the key length,
// the record number the rest of 3 bytes, one byte more while a record number exceeds it.
struct Packing {
  int bpe, recBits, dupBits, trlBits;
};
Packing packingFor(int keyLen, std::uint32_t maxRec) {
  const int b = bitLength(static_cast<unsigned>(keyLen));
  Packing p{3, 24 - 2 * b, b, b};
  while (p.recBits < 32 && maxRec > maskOf(p.recBits)) p.bpe++, p.recBits += 8;
  if (p.recBits > 32) {  // tiny keys: give the spare bits to the counts
    const int extra = p.recBits - 32;
    p.recBits = 32;
    p.dupBits += extra / 2;
    p.trlBits += extra - extra / 2;
  }
  return p;
}

}  // namespace

struct CdxNode {
  std::uint32_t off = 0;
  int tree = 0;
  std::uint16_t attr = 0;
  std::uint32_t left = kNone, right = kNone;
  bool leaf = true;
  bool dirty = false;
  int n = 0;
  std::string keys;  // n * keyLen bytes
  std::vector<std::uint32_t> recs;
  std::vector<std::uint32_t> kids;  // interior nodes only
  int dataBytes = 0;                // leaf: key bytes stored after compression
  std::uint32_t maxRec = 0;         // leaf: upper bound of the record numbers held
};

// Decoded pages by page number (offset / 512). Pages of a file are dense, so a plain vector
// spares every descent the hashing and the extra memory hops of a hash map.
class PageTable {
 public:
  CdxNode* find(std::uint32_t off) const {
    const std::size_t i = off / kPage;
    return i < slots_.size() ? slots_[i].get() : nullptr;
  }
  bool count(std::uint32_t off) const { return find(off) != nullptr; }
  CdxNode* put(std::uint32_t off, std::unique_ptr<CdxNode> n) {
    const std::size_t i = off / kPage;
    if (i >= slots_.size()) slots_.resize(i + 1);
    if (!slots_[i]) ++size_;
    slots_[i] = std::move(n);
    return slots_[i].get();
  }
  void erase(std::uint32_t off) {
    const std::size_t i = off / kPage;
    if (i < slots_.size() && slots_[i]) slots_[i].reset(), --size_;
  }
  template <class Pred>
  void eraseIf(Pred pred) {
    for (auto& slot : slots_)
      if (slot && pred(*slot)) slot.reset(), --size_;
  }
  void clear() {
    slots_.clear();
    size_ = 0;
  }
  std::size_t size() const { return size_; }

 private:
  std::vector<std::unique_ptr<CdxNode>> slots_;
  std::size_t size_ = 0;
};

struct Tree {
  std::uint32_t header = 0;
  std::uint32_t root = kNone;
  int keyLen = 10;
  char pad = ' ';
  bool unique = false;
  bool rootDirty = false;
  bool rootStale = false;             // re-read from the tag header before use
  std::uint64_t generation = 0;       // changes whenever the tree or its cached pages do
  std::uint64_t countGeneration = 0;  // generation at which count was taken
  std::uint64_t count = 0;
};

struct CdxFile::Impl {
  std::filesystem::path path;
  int fd = -1;
  bool readOnly = false;
  bool exclusive = false;
  int readLocks = 0, writeLocks = 0;
  std::function<void(std::uint64_t, std::uint64_t)> beforeWrite;

  std::uint32_t freeHead = kNone;
  std::uint32_t counter = 0;
  bool headerDirty = false;
  std::uint64_t fileSize = 0;  // including pages allocated but not yet written
  std::uint64_t diskSize = 0;

  std::vector<Tree> trees;  // 0 = tag of tags; tag i is tree i + 1
  std::vector<Tag> tagList;
  std::map<std::uint32_t, char> keyTypes;  // by header offset, survives reloads
  PageTable nodes;
  std::map<std::uint32_t, Page> rawPages;  // header pages and freed pages to write
  std::vector<std::uint32_t> dirtyPages;   // nodes changed since the last flush
  Page tagListPage{};                      // the tag list root as last read
  std::string scratch;                     // a key padded to the key length
  std::vector<unsigned char> writeRun;     // consecutive pages of one flush
  std::uint64_t lastGeneration = 0;        // source of Tree::generation, never repeats

  // ---- errors

  [[noreturn]] void corrupt(const std::string& what) const {
    ErrorInfo info;
    info.genCode = EG_CORRUPTION;
    info.description = "Corrupted index: " + what;
    info.operation = "CDX";
    info.fileName = path.string();
    throw Error(std::move(info));
  }
  [[noreturn]] void fail(int gen, const std::string& what, int os = 0) const {
    ErrorInfo info;
    info.genCode = gen;
    info.osCode = os;
    info.canRetry = gen == EG_LOCK;  // the other station lets go soon
    info.description = what;
    info.operation = "CDX";
    info.fileName = path.string();
    throw Error(std::move(info));
  }

  // ---- raw I/O

  void readAt(std::uint64_t off, void* buf, std::size_t len) const {
    std::size_t done = 0;
    while (done < len) {
      const ssize_t r =
          ::pread(fd, static_cast<char*>(buf) + done, len - done, static_cast<off_t>(off + done));
      if (r < 0 && errno == EINTR) continue;
      if (r < 0) fail(EG_READ, "Read error", errno);
      if (r == 0) corrupt("page beyond the end of the file");
      done += static_cast<std::size_t>(r);
    }
  }

  void writable() const {
    if (readOnly) fail(EG_READONLY, "Index opened read-only");
  }

  void writeAt(std::uint64_t off, const void* buf, std::size_t len) {
    writable();
    if (beforeWrite) {
      if (off < diskSize) beforeWrite(off, std::min<std::uint64_t>(len, diskSize - off));
      if (off + len > diskSize) beforeWrite(diskSize, 0);
    }
    std::size_t done = 0;
    while (done < len) {
      const ssize_t r = ::pwrite(fd, static_cast<const char*>(buf) + done, len - done,
                                 static_cast<off_t>(off + done));
      if (r < 0 && errno == EINTR) continue;
      if (r < 0) fail(EG_WRITE, "Write error", errno);
      done += static_cast<std::size_t>(r);
    }
    diskSize = std::max<std::uint64_t>(diskSize, off + len);
  }

  void statSize() {
    struct stat st {};
    if (::fstat(fd, &st) != 0) fail(EG_READ, "Read error", errno);
    diskSize = fileSize = static_cast<std::uint64_t>(st.st_size);
  }

  bool validPage(std::uint32_t off) const {
    return off != kNone && off % kPage == 0 && off >= 2 * kPage && off + kPage <= fileSize;
  }

  // ---- headers

  void loadAll() {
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
      t.root = u32(th);
      t.keyLen = tag.keyLength;
      t.unique = tag.unique;
      auto kt = keyTypes.find(header);
      t.pad = (kt == keyTypes.end() || kt->second == 'C') ? ' ' : '\0';
      trees.push_back(t);
      tagList.push_back(std::move(tag));
    }
    touchAll();
  }

  // Re-reads the volatile part of the file header; another process changed the file when
  // the update counter, the free list or the tag list root moved. Then the cached pages go;
  // the tag list is read again only when its page changed (tags are added in exclusive use,
  // so normally only the tags' roots need a fresh look, each when next used).
  void revalidate() {
    unsigned char h[12];
    readAt(0, h, sizeof h);
    if (u32(h) == trees[0].root && u32(h + 4) == freeHead && u32be(h + 8) == counter) return;
    Page list;
    if (u32(h) != trees[0].root || !validPage(u32(h))) return loadAll();
    readAt(u32(h), list.data(), kPage);
    if (list != tagListPage || !(list[0] & kAttrLeaf)) return loadAll();
    freeHead = u32(h + 4);
    counter = u32be(h + 8);
    statSize();
    nodes.clear();
    rawPages.clear();
    dirtyPages.clear();
    headerDirty = false;
    for (std::size_t i = 1; i < trees.size(); ++i) {
      trees[i].rootStale = true;
      trees[i].rootDirty = false;
    }
    touchAll();
  }

  // ---- node decoding

  CdxNode* node(int tree, std::uint32_t off) {
    if (CdxNode* cached = nodes.find(off)) {
      if (cached->tree != tree) corrupt("page shared by two tags");
      return cached;
    }
    if (!validPage(off)) corrupt("page offset outside the file");
    if (rawPages.count(off)) corrupt("free page in use");
    Page raw;
    readAt(off, raw.data(), kPage);
    auto n = std::make_unique<CdxNode>();
    decode(tree, off, raw.data(), *n);
    return nodes.put(off, std::move(n));
  }

  void decode(int tree, std::uint32_t off, const unsigned char* raw, CdxNode& n) const {
    const int kl = trees[tree].keyLen;
    const auto ukl = static_cast<std::size_t>(kl);
    n.off = off;
    n.tree = tree;
    n.attr = u16(raw);
    n.n = u16(raw + 2);
    n.left = u32(raw + 4);
    n.right = u32(raw + 8);
    if (n.attr > 3) corrupt("bad page attributes");
    n.leaf = n.attr & kAttrLeaf;
    n.keys.resize(static_cast<std::size_t>(n.n) * ukl);
    n.recs.resize(static_cast<std::size_t>(n.n));
    if (!n.leaf) {
      if (n.n * (kl + 8) > kInteriorRoom) corrupt("too many entries in an interior page");
      n.kids.resize(static_cast<std::size_t>(n.n));
      for (int i = 0; i < n.n; ++i) {
        const unsigned char* e = raw + 12 + static_cast<std::size_t>(i) * (ukl + 8);
        char* k = n.keys.data() + i * ukl;
        std::memcpy(k, e, ukl);
        // Some writers pad interior keys of character tags with NULs; they mean blanks.
        if (trees[tree].pad == ' ')
          for (int j = kl - 1; j >= 0 && k[j] == '\0'; --j) k[j] = ' ';
        n.recs[i] = u32be(e + kl);
        n.kids[i] = u32be(e + kl + 4);
      }
      return;
    }
    const int bpe = raw[23];
    const int recBits = raw[20], dupBits = raw[21], trlBits = raw[22];
    if (bpe < 1 || bpe > 8 || recBits < 1 || recBits > 32 || dupBits > 16 || trlBits > 16 ||
        recBits + dupBits + trlBits > 8 * bpe)
      corrupt("bad leaf packing");
    if (n.n * bpe > kLeafRoom) corrupt("too many entries in a leaf");
    const std::uint64_t recMask = maskOf(recBits), dupMask = maskOf(dupBits),
                        trlMask = maskOf(trlBits);
    int pos = static_cast<int>(kPage);
    const int floor = 24 + n.n * bpe;
    const char pad = trees[tree].pad;
    for (int i = 0; i < n.n; ++i) {
      std::uint64_t v = 0;
      for (int b = bpe - 1; b >= 0; --b) v = v << 8 | raw[24 + i * bpe + b];
      const auto rec = static_cast<std::uint32_t>(v & recMask);
      const int dup = static_cast<int>((v >> recBits) & dupMask);
      const int trl = static_cast<int>((v >> (recBits + dupBits)) & trlMask);
      if (dup + trl > kl || (i == 0 && dup > 0)) corrupt("bad key compression");
      const int fresh = kl - dup - trl;
      pos -= fresh;
      if (pos < floor) corrupt("leaf keys overlap its entries");
      char* k = n.keys.data() + i * ukl;
      if (dup) std::memcpy(k, k - ukl, static_cast<std::size_t>(dup));
      std::memcpy(k + dup, raw + pos, static_cast<std::size_t>(fresh));
      std::memset(k + dup + fresh, pad, static_cast<std::size_t>(trl));
      n.recs[i] = rec;
      n.maxRec = std::max(n.maxRec, rec);
    }
    recount(n);
  }

  // ---- leaf size accounting

  int trailing(const char* k, int kl, char pad) const {
    int t = 0;
    while (t < kl && k[kl - 1 - t] == pad) ++t;
    return t;
  }
  // Key bytes entry i stores in its page (after the previous entry's shared prefix and
  // its own trailing pad bytes).
  int cost(const CdxNode& n, int i) const {
    const Tree& t = trees[n.tree];
    const char* k = n.keys.data() + static_cast<std::size_t>(i) * t.keyLen;
    return freshBytes(k, i ? k - t.keyLen : nullptr, t.keyLen, t.pad);
  }
  // Leading bytes shared with the previous key of the page (none for the first; prevTrl is
  // that key's trailing count) and trailing pad bytes, as stored.
  struct Compression {
    int dup, trl;
  };
  Compression compression(const char* k, const char* prev, int prevTrl, int kl, char pad) const {
    const int trl = trailing(k, kl, pad);
    int dup = 0;
    if (prev) {
      const int limit = kl - std::max(trl, prevTrl);
      // Eight bytes at a time: every leaf write runs this over each key of the page.
      while (dup + 8 <= limit) {
        std::uint64_t a, b;
        std::memcpy(&a, k + dup, 8);
        std::memcpy(&b, prev + dup, 8);
        if (a != b) {
          if constexpr (std::endian::native == std::endian::little)
            dup += std::countr_zero(a ^ b) / 8;
          break;
        }
        dup += 8;
      }
      while (dup < limit && k[dup] == prev[dup]) ++dup;
    }
    return {dup, trl};
  }
  int freshBytes(const char* k, const char* prev, int kl, char pad) const {
    const Compression c = compression(k, prev, prev ? trailing(prev, kl, pad) : 0, kl, pad);
    return kl - c.dup - c.trl;
  }
  // Calls f(i, key, compression) for each entry of a leaf, in order.
  template <class F>
  void eachCompressed(const CdxNode& n, F f) const {
    const Tree& t = trees[n.tree];
    const int kl = t.keyLen;
    int prevTrl = 0;
    for (int i = 0; i < n.n; ++i) {
      const char* k = n.keys.data() + static_cast<std::size_t>(i) * kl;
      const Compression c = compression(k, i ? k - kl : nullptr, prevTrl, kl, t.pad);
      prevTrl = c.trl;
      f(i, k, c);
    }
  }
  void recount(CdxNode& n) const {
    const int kl = trees[n.tree].keyLen;
    n.dataBytes = 0;
    n.maxRec = 0;
    eachCompressed(n, [&](int i, const char*, Compression c) {
      n.dataBytes += kl - c.dup - c.trl;
      n.maxRec = std::max(n.maxRec, n.recs[i]);
    });
  }
  int leafBytes(const CdxNode& n) const {
    return n.n * packingFor(trees[n.tree].keyLen, n.maxRec).bpe + n.dataBytes;
  }
  bool fits(const CdxNode& n) const {
    if (n.leaf) return leafBytes(n) <= kLeafRoom;
    return n.n * (trees[n.tree].keyLen + 8) <= kInteriorRoom;
  }

  // ---- encoding

  void encode(const CdxNode& n, unsigned char* raw) const {
    std::memset(raw, 0, kPage);
    const Tree& t = trees[n.tree];
    const int kl = t.keyLen;
    const auto ukl = static_cast<std::size_t>(kl);
    put16(raw, n.attr);
    put16(raw + 2, static_cast<std::uint32_t>(n.n));
    put32(raw + 4, n.left);
    put32(raw + 8, n.right);
    if (!n.leaf) {
      for (int i = 0; i < n.n; ++i) {
        unsigned char* e = raw + 12 + i * (ukl + 8);
        std::memcpy(e, n.keys.data() + i * ukl, ukl);
        put32be(e + kl, n.recs[i]);
        put32be(e + kl + 4, n.kids[i]);
      }
      return;
    }
    std::uint32_t maxRec = 0;
    for (int i = 0; i < n.n; ++i) maxRec = std::max(maxRec, n.recs[i]);
    const Packing p = packingFor(kl, maxRec);
    int pos = static_cast<int>(kPage);
    int used = 0;
    eachCompressed(n, [&](int i, const char* k, Compression c) {
      const int dup = c.dup, trl = c.trl;
      const int fresh = kl - dup - trl;
      pos -= fresh;
      used += p.bpe + fresh;
      if (used > kLeafRoom) throw std::logic_error("CDX leaf overflow");
      std::memcpy(raw + pos, k + dup, static_cast<std::size_t>(fresh));
      const std::uint64_t v = n.recs[i] | static_cast<std::uint64_t>(dup) << p.recBits |
                              static_cast<std::uint64_t>(trl) << (p.recBits + p.dupBits);
      for (int b = 0; b < p.bpe; ++b)
        raw[24 + i * p.bpe + b] = static_cast<unsigned char>(v >> (8 * b));
    });
    put16(raw + 12, static_cast<std::uint32_t>(kLeafRoom - used));
    put32(raw + 14, maskOf(p.recBits));
    raw[18] = static_cast<unsigned char>(maskOf(p.dupBits));
    raw[19] = static_cast<unsigned char>(maskOf(p.trlBits));
    raw[20] = static_cast<unsigned char>(p.recBits);
    raw[21] = static_cast<unsigned char>(p.dupBits);
    raw[22] = static_cast<unsigned char>(p.trlBits);
    raw[23] = static_cast<unsigned char>(p.bpe);
  }

  // ---- page allocation

  std::uint32_t allocPage() {
    while (freeHead != 0 && freeHead != kNone) {
      const std::uint32_t off = freeHead;
      if (!validPage(off) || nodes.count(off)) {
        freeHead = kNone;  // a broken free list is abandoned, never followed into used pages
        break;
      }
      headerDirty = true;
      auto pending = rawPages.find(off);
      if (pending != rawPages.end()) {
        freeHead = u32(pending->second.data());
        rawPages.erase(pending);
        return off;
      }
      Page raw;
      readAt(off, raw.data(), kPage);
      if (std::any_of(raw.begin() + 4, raw.end(), [](unsigned char c) { return c != 0; })) {
        freeHead = kNone;
        break;
      }
      freeHead = u32(raw.data());
      return off;
    }
    const auto off = static_cast<std::uint32_t>(fileSize);
    if (fileSize + kPage > 0xFFFFF000u) fail(EG_WRITE, "Index file too large");
    fileSize += kPage;
    return off;
  }

  void freePage(std::uint32_t off) {
    rawPages[off] = pushFree(off);
    nodes.erase(off);
  }
  // The page to write at off: zeros and the link to the free-list head, which off becomes.
  Page pushFree(std::uint32_t off) {
    Page raw{};
    put32(raw.data(), freeHead == 0 ? kNone : freeHead);
    freeHead = off;
    headerDirty = true;
    return raw;
  }

  CdxNode* newNode(int tree, bool leaf) {
    const std::uint32_t off = allocPage();
    auto n = std::make_unique<CdxNode>();
    n->off = off;
    n->tree = tree;
    n->leaf = leaf;
    n->attr = leaf ? kAttrLeaf : 0;
    markDirty(*n);
    return nodes.put(off, std::move(n));
  }

  // ---- keys

  const std::string& padInto(int tree, std::string_view key, std::string& out) const {
    const Tree& t = trees[tree];
    const std::size_t n = std::min(key.size(), static_cast<std::size_t>(t.keyLen));
    out.assign(key.data(), n);
    out.resize(static_cast<std::size_t>(t.keyLen), t.pad);
    return out;
  }
  std::string normalized(int tree, std::string_view key) const {
    const Tree& t = trees[tree];
    std::string k(key.substr(0, static_cast<std::size_t>(t.keyLen)));
    k.resize(static_cast<std::size_t>(t.keyLen), t.pad);
    return k;
  }

  // (entry i) versus (key of klen bytes, rec); a short key compares on its length only.
  static int compare(const CdxNode& n, int kl, int i, const char* key, int klen,
                     std::uint32_t rec) {
    const int c = std::memcmp(n.keys.data() + static_cast<std::size_t>(i) * kl, key,
                              static_cast<std::size_t>(klen));
    if (c != 0) return c;
    return n.recs[i] < rec ? -1 : n.recs[i] > rec ? 1 : 0;
  }
  // First entry >= (key, rec).
  static int lowerBound(const CdxNode& n, int kl, const char* key, int klen, std::uint32_t rec) {
    int lo = 0, hi = n.n;
    while (lo < hi) {
      const int mid = (lo + hi) / 2;
      if (compare(n, kl, mid, key, klen, rec) < 0)
        lo = mid + 1;
      else
        hi = mid;
    }
    return lo;
  }

  void setEntry(CdxNode& n, int i, const char* key, std::uint32_t rec) {
    const auto kl = static_cast<std::size_t>(trees[n.tree].keyLen);
    std::memcpy(n.keys.data() + i * kl, key, kl);
    n.recs[i] = rec;
    markDirty(n);
  }
  // The highest pair of a child goes into its parent entry.
  void copyMax(CdxNode& parent, int i, const CdxNode& child) {
    const auto kl = static_cast<std::size_t>(trees[child.tree].keyLen);
    setEntry(parent, i, child.keys.data() + (child.n - 1) * kl, child.recs[child.n - 1]);
  }

  void insertAt(CdxNode& n, int i, const char* key, std::uint32_t rec, std::uint32_t kid) {
    const auto kl = static_cast<std::size_t>(trees[n.tree].keyLen);
    if (n.leaf && i < n.n) n.dataBytes -= cost(n, i);
    n.keys.insert(i * kl, key, kl);
    n.recs.insert(n.recs.begin() + i, rec);
    if (!n.leaf) n.kids.insert(n.kids.begin() + i, kid);
    n.n++;
    markDirty(n);
    if (n.leaf) {
      n.dataBytes += cost(n, i);
      if (i + 1 < n.n) n.dataBytes += cost(n, i + 1);
      n.maxRec = std::max(n.maxRec, rec);
    }
  }

  void eraseAt(CdxNode& n, int i) {
    const auto kl = static_cast<std::size_t>(trees[n.tree].keyLen);
    if (n.leaf) {
      n.dataBytes -= cost(n, i);
      if (i + 1 < n.n) n.dataBytes -= cost(n, i + 1);
    }
    n.keys.erase(i * kl, kl);
    n.recs.erase(n.recs.begin() + i);
    if (!n.leaf) n.kids.erase(n.kids.begin() + i);
    n.n--;
    markDirty(n);
    if (n.leaf && i < n.n) n.dataBytes += cost(n, i);
  }

  // Moves entries [from, n) of x into a new right sibling.
  CdxNode* splitOff(CdxNode& x, int from) {
    const int tree = x.tree;
    const auto kl = static_cast<std::size_t>(trees[tree].keyLen);
    CdxNode* y = newNode(tree, x.leaf);
    y->keys.assign(x.keys, from * kl, std::string::npos);
    y->recs.assign(x.recs.begin() + from, x.recs.end());
    if (!x.leaf) y->kids.assign(x.kids.begin() + from, x.kids.end());
    y->n = x.n - from;
    x.keys.resize(from * kl);
    x.recs.resize(static_cast<std::size_t>(from));
    if (!x.leaf) x.kids.resize(static_cast<std::size_t>(from));
    x.n = from;
    markDirty(x);
    if (x.leaf) recount(x), recount(*y);
    y->left = x.off;
    y->right = x.right;
    if (CdxNode* r = sibling(tree, x.right)) {
      r->left = y->off;
      markDirty(*r);
    }
    x.right = y->off;
    return y;
  }

  CdxNode* sibling(int tree, std::uint32_t off) {
    if (off == kNone || !validPage(off)) return nullptr;
    if (CdxNode* cached = nodes.find(off)) return cached->tree == tree ? cached : nullptr;
    try {
      return node(tree, off);
    } catch (const Error&) {
      return nullptr;  // a foreign file's stale sibling link is not worth failing an update
    }
  }

  // Splits an overfull node into as many right siblings as needed; returns them in order.
  std::vector<CdxNode*> split(CdxNode& x, bool appending) {
    std::vector<CdxNode*> out;
    if (appending && x.right == kNone && x.n > 1) {
      // Sequential inserts fill pages completely instead of leaving them half empty.
      out.push_back(splitOff(x, x.n - 1));
      if (fits(x)) return out;
      out.clear();
      CdxNode* y = nodes.find(x.right);
      mergeInto(x, *y);
    }
    std::vector<CdxNode*> chain{&x};
    for (std::size_t k = 0; k < chain.size(); ++k) {
      CdxNode& c = *chain[k];
      while (!fits(c) && c.n > 1) {
        int s;
        if (c.leaf) {
          const int half = c.dataBytes / 2;
          int acc = 0;
          s = 0;
          while (s < c.n - 1 && acc + cost(c, s) <= half) acc += cost(c, s), ++s;
          s = std::clamp(s, 1, c.n - 1);
        } else {
          s = c.n / 2;
        }
        chain.insert(chain.begin() + static_cast<std::ptrdiff_t>(k) + 1, splitOff(c, s));
      }
    }
    out.assign(chain.begin() + 1, chain.end());
    return out;
  }

  // Appends every entry of y (the right sibling of x) to x and frees y.
  void mergeInto(CdxNode& x, CdxNode& y) {
    x.keys += y.keys;
    x.recs.insert(x.recs.end(), y.recs.begin(), y.recs.end());
    if (!x.leaf) x.kids.insert(x.kids.end(), y.kids.begin(), y.kids.end());
    x.n += y.n;
    markDirty(x);
    if (x.leaf) recount(x);
    x.right = y.right;
    if (CdxNode* r = sibling(x.tree, y.right)) {
      r->left = x.off;
      markDirty(*r);
    }
    freePage(y.off);
  }

  void setRoot(int tree, CdxNode* r) {
    r->attr = static_cast<std::uint16_t>(r->attr | kAttrRoot);
    r->left = r->right = kNone;
    markDirty(*r);
    trees[tree].root = r->off;
    trees[tree].rootDirty = true;
    if (tree == 0) headerDirty = true;
  }

  struct Step {
    CdxNode* node;
    int index;
  };
  std::vector<Step> stepScratch;   // the descent of one insert or remove
  std::size_t cacheLimit = 60000;  // decoded pages kept (about 1 KB each)

  // The tree of a tag number; the tag list may have been reloaded since the caller saw it.
  int treeOf(int tag) const {
    if (tag < 0 || tag + 1 >= static_cast<int>(trees.size())) fail(EG_NOORDER, "No such tag");
    return tag + 1;
  }

  std::uint32_t rootOf(int tree) {
    Tree& t = trees[tree];
    if (t.rootStale) {
      unsigned char b[4];
      readAt(t.header, b, sizeof b);
      t.root = u32(b);
      t.rootStale = false;
    }
    return t.root;
  }
  CdxNode* rootNode(int tree) { return node(tree, rootOf(tree)); }

  void touch(int tree) { trees[tree].generation = ++lastGeneration; }
  void touchAll() {
    for (Tree& t : trees) t.generation = ++lastGeneration;
  }

  // ---- insert

  void insert(int tree, std::string_view rawKey, std::uint32_t rec) {
    const std::string& key = padInto(tree, rawKey, scratch);
    const int kl = trees[tree].keyLen;
    touch(tree);
    std::vector<Step>& path = stepScratch;
    path.clear();
    CdxNode* x = rootNode(tree);
    while (!x->leaf) {
      if (path.size() > kMaxDepth) corrupt("tree too deep");
      if (x->n == 0) corrupt("empty interior page");
      int i = lowerBound(*x, kl, key.data(), kl, rec);
      if (i == x->n) {
        i = x->n - 1;
        setEntry(*x, i, key.data(), rec);  // the new key is the highest of this subtree
      }
      path.push_back({x, i});
      x = node(tree, x->kids[i]);
    }
    const int i = lowerBound(*x, kl, key.data(), kl, rec);
    if (i < x->n && compare(*x, kl, i, key.data(), kl, rec) == 0) return;
    insertAt(*x, i, key.data(), rec, 0);
    bool appending = i == x->n - 1;
    while (!fits(*x)) {
      std::vector<CdxNode*> added = split(*x, appending);
      if (path.empty()) {
        CdxNode* root = newNode(tree, false);
        x->attr = static_cast<std::uint16_t>(x->attr & ~kAttrRoot);
        markDirty(*x);
        root->keys.assign(static_cast<std::size_t>(kl), '\0');
        root->recs.assign(1, 0);
        root->kids.assign(1, x->off);
        root->n = 1;
        copyMax(*root, 0, *x);
        for (std::size_t k = 0; k < added.size(); ++k) {
          insertAt(*root, static_cast<int>(k) + 1, key.data(), 0, added[k]->off);
          copyMax(*root, static_cast<int>(k) + 1, *added[k]);
        }
        setRoot(tree, root);
        if (!fits(*root)) {  // only with absurd key lengths; grow again next round
          x = root;
          continue;
        }
        return;
      }
      const Step up = path.back();
      path.pop_back();
      CdxNode& p = *up.node;
      copyMax(p, up.index, *x);
      for (std::size_t k = 0; k < added.size(); ++k) {
        const int at = up.index + 1 + static_cast<int>(k);
        insertAt(p, at, key.data(), 0, added[k]->off);
        copyMax(p, at, *added[k]);
      }
      appending = up.index == p.n - 1 - static_cast<int>(added.size());
      x = &p;
    }
  }

  // ---- remove

  bool remove(int tree, std::string_view rawKey, std::uint32_t rec) {
    const std::string& key = padInto(tree, rawKey, scratch);
    const int kl = trees[tree].keyLen;
    std::vector<Step>& path = stepScratch;
    path.clear();
    CdxNode* x = rootNode(tree);
    while (!x->leaf) {
      if (path.size() > kMaxDepth) corrupt("tree too deep");
      const int i = lowerBound(*x, kl, key.data(), kl, rec);
      if (i == x->n) return false;
      path.push_back({x, i});
      x = node(tree, x->kids[i]);
    }
    int i = lowerBound(*x, kl, key.data(), kl, rec);
    if (i == x->n || compare(*x, kl, i, key.data(), kl, rec) != 0) return false;
    touch(tree);
    eraseAt(*x, i);
    // Walk up: drop empty pages, refresh the highest keys, merge thin leaves.
    for (;;) {
      if (path.empty()) {
        if (!x->leaf && x->n == 0) {
          x->leaf = true;
          x->attr = kAttrRoot | kAttrLeaf;
          x->keys.clear(), x->recs.clear(), x->kids.clear();
          recount(*x);
        }
        while (!x->leaf && x->n == 1) {  // a root with one child is a level too many
          CdxNode* child = node(tree, x->kids[0]);
          const std::uint32_t old = x->off;
          setRoot(tree, child);
          freePage(old);
          x = child;
        }
        return true;
      }
      const Step up = path.back();
      path.pop_back();
      CdxNode& p = *up.node;
      if (x->n == 0) {
        if (CdxNode* l = sibling(tree, x->left)) l->right = x->right, markDirty(*l);
        if (CdxNode* r = sibling(tree, x->right)) r->left = x->left, markDirty(*r);
        freePage(x->off);
        eraseAt(p, up.index);
      } else {
        copyMax(p, up.index, *x);
        tryMerge(p, up.index);
      }
      x = &p;
    }
  }

  // Joins the thin child at i with a neighbour under the same parent (the right one, or the
  // left one for the last child) when both fit in one page with room to spare, so that
  // removals do not leave long chains of thin pages. The child at i may be freed.
  void tryMerge(CdxNode& p, int i) {
    if (p.n < 2) return;
    CdxNode& x = *node(p.tree, p.kids[i]);
    const int room = x.leaf ? kLeafRoom : kInteriorRoom;
    const int kl = trees[p.tree].keyLen;
    const int used = x.leaf ? leafBytes(x) : x.n * (kl + 8);
    if (used > room / 4) return;
    const int l = i + 1 < p.n ? i : i - 1;
    CdxNode& a = *node(p.tree, p.kids[l]);
    CdxNode& b = *node(p.tree, p.kids[l + 1]);
    if (b.leaf != a.leaf || a.right != b.off) return;
    // The joined page uses the entry width of the larger record numbers; the first key of b
    // only gets shorter next to a's last key.
    const int joined = a.leaf ? packingFor(kl, std::max(a.maxRec, b.maxRec)).bpe * (a.n + b.n) +
                                    a.dataBytes + b.dataBytes
                              : (a.n + b.n) * (kl + 8);
    if (joined > room * 3 / 4) return;
    mergeInto(a, b);
    eraseAt(p, l + 1);
    copyMax(p, l, a);
  }

  // ---- lookups

  // The leaf position of the first entry >= (key, rec), descending from the root; index may
  // equal the leaf's count when the entry lies further right.
  Step firstAtLeast(int tree, const char* key, int klen, std::uint32_t rec,
                    std::vector<std::pair<std::uint32_t, int>>* path = nullptr) {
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

  // Visits every leaf from left to right, following the tree (never the sibling links).
  template <class F>
  void walkTree(int tree, F&& visit) {
    std::unordered_set<std::uint32_t> seen;
    walkFrom(tree, rootOf(tree), 0, seen, visit);
  }
  template <class F>
  void walkFrom(int tree, std::uint32_t off, int depth, std::unordered_set<std::uint32_t>& seen,
                F& visit) {
    if (depth > kMaxDepth) corrupt("tree too deep");
    if (!seen.insert(off).second) corrupt("page reached twice");
    CdxNode* x = node(tree, off);
    if (x->leaf) {
      visit(*x);
      return;
    }
    const std::vector<std::uint32_t> kids = x->kids;  // visit() may not keep x alive
    for (std::uint32_t k : kids) walkFrom(tree, k, depth + 1, seen, visit);
  }

  // Keys below a page, each page visited once.
  std::uint64_t subtreeCount(int tree, std::uint32_t off, int depth,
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

  // The pages of a tree. Pages at the leaf depth are not read: were one of a foreign file
  // an interior page after all, only the pages below it would stay unused. A page reached
  // twice shows as a repeated offset; interior pages are checked on the way, so that a loop
  // cannot run away.
  void collectPages(int tree, std::uint32_t off, int depth, int leafDepth,
                    std::unordered_set<std::uint32_t>& seen, std::vector<std::uint32_t>& out) {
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

  // ---- bulk load

  // Sorted keys go straight into packed pages, written in runs; the old tree's pages are
  // reused in file order (then free pages, then new ones) and the rest goes to the free list. No
  // page passes through the cache, so a rebuild costs the same after years of random inserts as in
  // a new file.
  void build(int tree, std::vector<std::pair<std::string, std::uint32_t>>& keys) {
    Tree& t = trees[tree];
    const int kl = t.keyLen;
    const auto ukl = static_cast<std::size_t>(kl);
    for (auto& [k, r] : keys) {
      if (static_cast<int>(k.size()) != kl) k = normalized(tree, k);
    }
    // All keys have the key length now: a plain memcmp orders them.
    std::sort(keys.begin(), keys.end(), [ukl](const auto& a, const auto& b) {
      const int c = std::memcmp(a.first.data(), b.first.data(), ukl);
      return c != 0 ? c < 0 : a.second < b.second;
    });
    keys.erase(std::unique(keys.begin(), keys.end(),
                           [&](const auto& a, const auto& b) {
                             return t.unique ? a.first == b.first : a == b;
                           }),
               keys.end());
    std::vector<std::uint32_t> old;
    {
      std::unordered_set<std::uint32_t> seen;
      // All leaves sit at the depth of the leftmost one.
      int leafDepth = 0;
      for (CdxNode* x = rootNode(tree); !x->leaf && x->n > 0; x = node(tree, x->kids[0]))
        if (++leafDepth > kMaxDepth) corrupt("tree too deep");
      collectPages(tree, rootOf(tree), 0, leafDepth, seen, old);
    }
    std::sort(old.begin(), old.end());
    if (std::adjacent_find(old.begin(), old.end()) != old.end()) corrupt("page reached twice");
    for (std::uint32_t off : old) nodes.erase(off);
    std::size_t reused = 0;
    auto nextPage = [&] { return reused < old.size() ? old[reused++] : allocPage(); };

    // Where each leaf starts, packed as full as the format allows.
    std::vector<std::size_t> starts{0};
    {
      int data = 0, n = 0;
      std::uint32_t maxRec = 0;
      for (std::size_t i = 0; i < keys.size(); ++i) {
        const char* k = keys[i].first.data();
        const std::uint32_t r = keys[i].second;
        int fresh = freshBytes(k, n ? keys[i - 1].first.data() : nullptr, kl, t.pad);
        const std::uint32_t m = std::max(maxRec, r);
        if (n && (n + 1) * packingFor(kl, m).bpe + data + fresh > kLeafRoom) {
          starts.push_back(i);
          n = 0, data = 0, maxRec = 0;
          fresh = freshBytes(k, nullptr, kl, t.pad);
        }
        ++n, data += fresh, maxRec = std::max(maxRec, r);
      }
    }
    starts.push_back(keys.size());

    struct Entry {
      const char* key = nullptr;
      std::uint32_t rec = 0, off = 0;
    };
    std::vector<Entry> level(starts.size() - 1);
    for (Entry& e : level) e.off = nextPage();
    const bool single = level.size() == 1;
    CdxNode& page = bulkPage;
    page.tree = tree;
    PageWriter out(*this);
    for (std::size_t p = 0; p < level.size(); ++p) {
      page.leaf = true;
      page.attr = single ? kAttrRoot | kAttrLeaf : kAttrLeaf;
      page.left = p ? level[p - 1].off : kNone;
      page.right = p + 1 < level.size() ? level[p + 1].off : kNone;
      page.n = static_cast<int>(starts[p + 1] - starts[p]);
      page.keys.clear();
      page.recs.clear();
      for (std::size_t i = starts[p]; i < starts[p + 1]; ++i) {
        page.keys.append(keys[i].first);
        page.recs.push_back(keys[i].second);
      }
      if (page.n)
        level[p].key = keys[starts[p + 1] - 1].first.data(), level[p].rec = page.recs.back();
      out.put(level[p].off, page);
    }
    const std::size_t cap = static_cast<std::size_t>(kInteriorRoom / (kl + 8));
    while (level.size() > 1) {
      std::vector<Entry> up((level.size() + cap - 1) / cap);
      for (Entry& e : up) e.off = nextPage();
      for (std::size_t p = 0; p < up.size(); ++p) {
        const std::size_t from = p * cap, to = std::min(level.size(), from + cap);
        page.leaf = false;
        page.attr = up.size() == 1 ? kAttrRoot : 0;
        page.left = p ? up[p - 1].off : kNone;
        page.right = p + 1 < up.size() ? up[p + 1].off : kNone;
        page.n = static_cast<int>(to - from);
        page.keys.clear();
        page.recs.clear();
        page.kids.clear();
        for (std::size_t i = from; i < to; ++i) {
          page.keys.append(level[i].key, ukl);
          page.recs.push_back(level[i].rec);
          page.kids.push_back(level[i].off);
        }
        up[p].key = level[to - 1].key;
        up[p].rec = level[to - 1].rec;
        out.put(up[p].off, page);
      }
      level = std::move(up);
    }
    for (std::size_t i = reused; i < old.size(); ++i) out.raw(old[i], pushFree(old[i]).data());
    out.finish();
    t.root = level[0].off;
    t.rootDirty = true;
    touch(tree);
    t.count = keys.size();
    t.countGeneration = t.generation;
  }
  CdxNode bulkPage;  // the page being packed by build(), kept to spare allocations

  // Writes encoded pages, neighbours in one write.
  struct PageWriter {
    Impl& m;
    std::uint64_t start = 0;
    Page buf{};
    explicit PageWriter(Impl& m) : m(m) { m.writeRun.clear(); }
    void raw(std::uint32_t off, const unsigned char* page) {
      if (!m.writeRun.empty() && start + m.writeRun.size() != off) finish();
      if (m.writeRun.empty()) start = off;
      m.writeRun.insert(m.writeRun.end(), page, page + kPage);
      if (m.writeRun.size() >= (1u << 20)) finish();
    }
    void put(std::uint32_t off, const CdxNode& n) {
      m.encode(n, buf.data());
      raw(off, buf.data());
    }
    void finish() {
      if (!m.writeRun.empty()) m.writeAt(start, m.writeRun.data(), m.writeRun.size());
      m.writeRun.clear();
    }
  };

  // ---- writing

  void markDirty(CdxNode& n) {
    if (n.dirty) return;
    n.dirty = true;
    dirtyPages.push_back(n.off);
  }

  bool dirtyAnything() const {
    if (headerDirty || !rawPages.empty() || !dirtyPages.empty()) return true;
    for (const Tree& t : trees)
      if (t.rootDirty) return true;
    return false;
  }

  void flush() {
    if (readOnly || !dirtyAnything()) return;
    // Pages go out in file order, neighbours in one write.
    std::sort(dirtyPages.begin(), dirtyPages.end());
    dirtyPages.erase(std::unique(dirtyPages.begin(), dirtyPages.end()), dirtyPages.end());
    PageWriter out(*this);
    auto raw = rawPages.begin();
    for (std::uint32_t off : dirtyPages) {
      for (; raw != rawPages.end() && raw->first < off; ++raw)
        out.raw(raw->first, raw->second.data());
      CdxNode* n = nodes.find(off);
      if (!n || !n->dirty) continue;  // freed since
      out.put(off, *n);
      n->dirty = false;
    }
    for (; raw != rawPages.end(); ++raw) out.raw(raw->first, raw->second.data());
    out.finish();
    dirtyPages.clear();
    rawPages.clear();
    for (std::size_t i = 1; i < trees.size(); ++i) {
      if (!trees[i].rootDirty) continue;
      unsigned char b[4];
      put32(b, trees[i].root);
      writeAt(trees[i].header, b, 4);
      trees[i].rootDirty = false;
    }
    counter++;
    unsigned char h[12];
    put32(h, trees[0].root);
    put32(h + 4, freeHead);
    put32be(h + 8, counter);
    writeAt(0, h, sizeof h);
    trees[0].rootDirty = false;
    headerDirty = false;
  }

  // Takes the CDX lock (the caller counted it in `depth`) and re-validates the cache.
  void acquire(oslock::Kind kind, int& depth) {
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

  // Keeps memory bounded: once written, leaves can be read again; the interior pages that
  // every descent needs stay. Cursors keep page offsets, so they stay valid.
  void trimCache() {
    if (nodes.size() <= cacheLimit) return;
    flush();
    nodes.eraseIf([](const CdxNode& n) { return n.leaf; });
  }
};

// ---- CdxFile -------------------------------------------------------------------------------

CdxFile::CdxFile(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

CdxFile::~CdxFile() {
  if (!impl_) return;
  try {
    impl_->flush();
  } catch (...) {
    // A destructor cannot report; callers that care call flush() first.
  }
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

std::unique_ptr<CdxFile> CdxFile::open(const std::filesystem::path& file, bool readOnly) {
  auto impl = std::make_unique<Impl>();
  impl->path = file;
  impl->readOnly = readOnly;
  impl->fd = ::open(file.c_str(), (readOnly ? O_RDONLY : O_RDWR) | O_CLOEXEC);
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

void CdxFile::setBeforeWrite(std::function<void(std::uint64_t, std::uint64_t)> hook) {
  impl_->beforeWrite = std::move(hook);
}

void CdxFile::setCacheLimit(std::size_t pages) {
  impl_->cacheLimit = pages;
}

void CdxFile::flush() {
  impl_->flush();
}

void CdxFile::sync() {
  impl_->flush();
  if (!impl_->readOnly && ::fsync(impl_->fd) != 0) impl_->fail(EG_WRITE, "Write error", errno);
}

void CdxFile::discardCache() {
  impl_->loadAll();
}

// ---- Cursor --------------------------------------------------------------------------------

bool CdxFile::Cursor::load() {
  Impl& m = *file_->impl_;
  CdxNode* leaf = m.node(m.treeOf(tag_), path_.back().first);
  const int i = path_.back().second;
  const auto kl = static_cast<std::size_t>(m.trees[m.treeOf(tag_)].keyLen);
  key_.assign(leaf->keys.data() + i * kl, kl);
  recno_ = leaf->recs[i];
  valid_ = true;
  generation_ = m.trees[m.treeOf(tag_)].generation;
  return true;
}

// Moves the path to a real entry: forward past the end of a leaf, or backward before its
// start, through the parents.
bool CdxFile::Cursor::settle(bool forward) {
  Impl& m = *file_->impl_;
  const int tree = m.treeOf(tag_);
  for (int guard = 0; !path_.empty(); ++guard) {
    if (guard > 1 << 20) m.corrupt("endless walk");
    CdxNode* x = m.node(tree, path_.back().first);
    int& i = path_.back().second;
    if (i >= 0 && i < x->n) {
      if (x->leaf) return true;
      if (path_.size() > kMaxDepth) m.corrupt("tree too deep");
      CdxNode* child = m.node(tree, x->kids[i]);
      path_.emplace_back(child->off, forward ? 0 : child->n - 1);
      continue;
    }
    path_.pop_back();
    if (path_.empty()) break;
    path_.back().second += forward ? 1 : -1;
  }
  valid_ = false;
  return false;
}

bool CdxFile::Cursor::first() {
  Impl& m = *file_->impl_;
  m.trimCache();
  path_.assign(1, {m.rootOf(m.treeOf(tag_)), 0});
  return settle(true) ? load() : false;
}

bool CdxFile::Cursor::last() {
  Impl& m = *file_->impl_;
  m.trimCache();
  CdxNode* root = m.rootNode(m.treeOf(tag_));
  path_.assign(1, {root->off, root->n - 1});
  return settle(false) ? load() : false;
}

bool CdxFile::Cursor::seek(std::string_view key, std::uint32_t recno) {
  Impl& m = *file_->impl_;
  m.trimCache();
  const int tree = m.treeOf(tag_);
  const int kl = m.trees[tree].keyLen;
  const int klen = std::min(static_cast<int>(key.size()), kl);
  Impl::Step at = m.firstAtLeast(tree, key.data(), klen, recno, &path_);
  if (!at.node) {
    valid_ = false;
    return false;
  }
  return settle(true) ? load() : false;
}

bool CdxFile::Cursor::step(bool forward) {
  Impl& m = *file_->impl_;
  if (!valid_) return false;
  m.trimCache();
  const int tree = m.treeOf(tag_);
  if (generation_ != m.trees[tree].generation) {
    // The tree changed since: find the entry again (or where it was).
    const std::string key = key_;
    const std::uint32_t rec = recno_;
    if (!refresh()) return forward ? false : last();
    if (forward && (key_ != key || recno_ != rec)) return true;
  }
  path_.back().second += forward ? 1 : -1;
  if (!settle(forward)) return false;
  // Keys must keep their order; a broken tree that loops would break it.
  const CdxNode* leaf = m.node(tree, path_.back().first);
  const int i = path_.back().second;
  const int c = std::memcmp(leaf->keys.data() + static_cast<std::size_t>(i) * key_.size(),
                            key_.data(), key_.size());
  const std::uint32_t rec = leaf->recs[i];
  const bool ordered =
      forward ? (c > 0 || (c == 0 && rec > recno_)) : (c < 0 || (c == 0 && rec < recno_));
  if (!ordered) m.corrupt("keys out of order");
  return load();
}

// Finds the current entry again when the tree changed since the cursor was placed.
bool CdxFile::Cursor::refresh() {
  Impl& m = *file_->impl_;
  if (!valid_) return false;
  m.trimCache();
  if (generation_ == m.trees[m.treeOf(tag_)].generation) return true;
  const std::string key = key_;
  const std::uint32_t rec = recno_;
  return seek(key, rec);
}

std::uint64_t CdxFile::Cursor::position() {
  Impl& m = *file_->impl_;
  if (!refresh()) return 0;
  const int tree = m.treeOf(tag_);
  std::unordered_set<std::uint32_t> seen;
  std::uint64_t pos = 0;
  for (std::size_t level = 0; level + 1 < path_.size(); ++level) {
    CdxNode* x = m.node(tree, path_[level].first);
    const std::vector<std::uint32_t> kids = x->kids;
    for (int j = 0; j < path_[level].second; ++j)
      pos += m.subtreeCount(tree, kids[static_cast<std::size_t>(j)], static_cast<int>(level) + 1,
                            seen);
  }
  return pos + static_cast<std::uint64_t>(path_.back().second) + 1;
}

bool CdxFile::Cursor::goPosition(std::uint64_t position) {
  Impl& m = *file_->impl_;
  m.trimCache();
  const int tree = m.treeOf(tag_);
  valid_ = false;
  path_.clear();
  if (position == 0) return false;
  std::unordered_set<std::uint32_t> seen;
  std::uint64_t left = position;
  CdxNode* x = m.rootNode(tree);
  for (int depth = 0;; ++depth) {
    if (depth > kMaxDepth) m.corrupt("tree too deep");
    if (x->leaf) {
      if (left > static_cast<std::uint64_t>(x->n)) return false;
      path_.emplace_back(x->off, static_cast<int>(left) - 1);
      return load();
    }
    const std::vector<std::uint32_t> kids = x->kids;
    std::size_t j = 0;
    for (; j < kids.size(); ++j) {
      const std::uint64_t c = m.subtreeCount(tree, kids[j], depth + 1, seen);
      if (left <= c) break;
      left -= c;
    }
    if (j == kids.size()) return false;
    path_.emplace_back(x->off, static_cast<int>(j));
    seen.clear();
    x = m.node(tree, kids[j]);
  }
}

bool CdxFile::Cursor::next() {
  return step(true);
}
bool CdxFile::Cursor::prev() {
  return step(false);
}

}  // namespace xbase
