#pragma once
// The state behind an open CdxFile, shared by the files that implement it: cdx.cpp (the file,
// its headers, the cache and the locks), cdx_page.cpp (one page in and out of its bytes),
// cdx_tree.cpp (changes of a tag's B-tree) and cdx_cursor.cpp (walks in key order).
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "xbase/cdx.h"
#include "xbase/fileio.h"
#include "xbase/oslock.h"

namespace xbase {
namespace cdxi {

constexpr std::uint32_t kPage = 512;
constexpr std::uint32_t kNone = 0xFFFFFFFF;
constexpr std::uint64_t kLockOffset = 0x7FFFFFFE;
constexpr int kLeafRoom = 488;      // bytes for entries and key bytes in a leaf
constexpr int kInteriorRoom = 500;  // bytes for entries in an interior node
constexpr int kMaxDepth = 48;
constexpr std::uint16_t kAttrRoot = 1, kAttrLeaf = 2;

inline std::uint16_t u16(const unsigned char* p) {
  return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}
inline std::uint32_t u32(const unsigned char* p) {
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
inline std::uint32_t u32be(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
}
inline void put16(unsigned char* p, std::uint32_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
}
inline void put32(unsigned char* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}
inline void put32be(unsigned char* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (24 - 8 * i));
}

inline int bitLength(unsigned v) {
  int b = 0;
  while (v) ++b, v >>= 1;
  return b;
}

inline std::uint32_t maskOf(int bits) {
  return bits >= 32 ? 0xFFFFFFFFu : (std::uint32_t{1} << bits) - 1;
}

using Page = std::array<unsigned char, kPage>;

// Bit widths of a leaf we write: dup and trail counts get the bit length of the key length,
// the record number the rest of 3 bytes, one byte more while a record number exceeds it.
struct Packing {
  int bpe, recBits, dupBits, trlBits;
};
inline Packing packingFor(int keyLen, std::uint32_t maxRec) {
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

}  // namespace cdxi
using namespace cdxi;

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
  bool maxExact = true;             // leaf: maxRec is the highest of them (none removed since)
  bool oversize = false;            // leaf: as we encode it, more than a page holds
  // The page as it is on disk (read under the index lock in shared use, or written): the
  // before-image a journal needs, without reading it again, and what shows after another
  // station's change whether the decoded form still holds. Once written it is also the page as
  // encode() last made it; `clean` counts its leading entries still as the node holds them and
  // `cleanTail` (leaves) its last entries stored as the node's last ones would be (same entries,
  // same predecessor). Every change of entries lowers both, so that a flush encodes only the
  // entries between.
  std::unique_ptr<std::array<unsigned char, 512>> disk;
  int clean = 0, cleanTail = 0;
  std::vector<std::uint16_t> encPos;  // leaf: where each entry's key bytes start in disk
  std::uint64_t epoch = 0;            // of the page table when last known to match the file
  bool unwritten = false;  // encoded for a flush not yet written: disk is not what it holds
};

// Decoded pages by page number (offset / 512). Pages of a file are dense, so a plain vector
// spares every descent the hashing and the extra memory hops of a hash map.
// When another station changed the file, every page becomes a suspect (suspectAll): find() no
// longer returns it, and it serves again only once its bytes as on disk are found unchanged.
class PageTable {
 public:
  CdxNode* find(std::uint32_t off) const {
    CdxNode* n = any(off);
    return n && n->epoch == epoch_ ? n : nullptr;
  }
  CdxNode* suspect(std::uint32_t off) const {
    CdxNode* n = any(off);
    return n && n->epoch != epoch_ ? n : nullptr;
  }
  void confirm(CdxNode& n) const { n.epoch = epoch_; }
  void suspectAll() { ++epoch_; }
  bool count(std::uint32_t off) const { return find(off) != nullptr; }
  CdxNode* put(std::uint32_t off, std::unique_ptr<CdxNode> n) {
    const std::size_t i = off / kPage;
    if (i >= slots_.size()) slots_.resize(i + 1);
    if (!slots_[i]) ++size_;
    n->epoch = epoch_;
    slots_[i] = std::move(n);
    return slots_[i].get();
  }
  void erase(std::uint32_t off) {
    const std::size_t i = off / kPage;
    if (i < slots_.size() && slots_[i]) slots_[i].reset(), --size_;
  }
  // Suspects included.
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
  CdxNode* any(std::uint32_t off) const {
    const std::size_t i = off / kPage;
    return i < slots_.size() ? slots_[i].get() : nullptr;
  }
  std::vector<std::unique_ptr<CdxNode>> slots_;
  std::size_t size_ = 0;
  std::uint64_t epoch_ = 0;
};

struct Tree {
  std::uint32_t header = 0;
  std::uint32_t root = kNone;
  int keyLen = 10;
  char pad = ' ';
  bool unique = false;
  bool rootDirty = false;
  bool rootStale = false;          // re-read from the tag header before use
  std::uint32_t diskRoot = kNone;  // the root as on disk, when known (diskRootKnown)
  bool diskRootKnown = false;
  std::uint64_t generation = 0;       // changes whenever the tree or its cached pages do
  std::uint64_t countGeneration = 0;  // generation at which count was taken
  std::uint64_t count = 0;
};
struct CdxFile::Impl {
  std::filesystem::path path;
  int fd = -1;
  mutable io::Mapping map;  // in shared use, where the file system allows (see fileio.h)
  bool cachedOnly = false;  // a walk without the lock: pages are not read (CachedOnly)
  bool readOnly = false;
  bool exclusive = false;
  int readLocks = 0, writeLocks = 0;
  std::function<void(std::uint64_t, std::uint64_t, const unsigned char*)> beforeWrite;
  std::function<void()> beforeWriting;

  std::uint32_t freeHead = kNone;
  std::uint32_t counter = 0;
  bool headerDirty = false;
  unsigned char diskHeader[12]{};  // bytes 0-11 as on disk (read or written under the lock)
  std::uint64_t fileSize = 0;      // including pages allocated but not yet written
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

  void readAt(std::uint64_t off, void* buf, std::size_t len) const;

  void writable() const {
    if (readOnly) fail(EG_READONLY, "Index opened read-only");
  }

  void writeAt(std::uint64_t off, const void* buf, std::size_t len);
  // The hooks before a write; `known`: the bytes there now, when at hand.
  void announce(std::uint64_t off, std::size_t len, const unsigned char* known = nullptr);
  void rawWrite(std::uint64_t off, const void* buf, std::size_t len);
  // The writes of one flush, announced together before any of them is made. A page holds its
  // bytes in a buffer of its own, which becomes the node's `disk` once written (the node's old
  // one comes back for the next flush): encoded once, copied only into the file.
  struct Gathered {
    std::uint64_t off = 0;
    std::uint32_t len = 0;
    std::unique_ptr<Page> page;       // a whole page, else `small`
    unsigned char small[12]{};        // the header's first bytes or a tag's root
    unsigned char smallBefore[12]{};  // what is there now, for `small`
    bool smallKnown = false;
    const unsigned char* pageBefore = nullptr;  // the page there now, when known (while announcing)
    const unsigned char* data() const { return len == kPage ? page->data() : small; }
    const unsigned char* before() const {
      return len == kPage ? pageBefore : smallKnown ? smallBefore : nullptr;
    }
  };
  std::vector<Gathered> gathered;
  std::size_t gatheredUsed = 0;
  Gathered& gatherNext(std::uint64_t off, std::uint32_t len) {
    if (gatheredUsed == gathered.size()) gathered.emplace_back();
    Gathered& g = gathered[gatheredUsed++];
    g.off = off;
    g.len = len;
    g.pageBefore = nullptr;
    if (len == kPage && !g.page) g.page = std::make_unique<Page>();
    return g;
  }
  void gatherSmall(std::uint64_t off, const unsigned char* bytes, std::uint32_t len,
                   const unsigned char* before) {
    Gathered& g = gatherNext(off, len);
    std::memcpy(g.small, bytes, len);
    g.smallKnown = before != nullptr;
    if (before) std::memcpy(g.smallBefore, before, len);
  }
  bool announced = false;  // the gathered writes are announced, not yet written
  void announceGathered();
  // A page inside the file whose bytes there (`was`) are known: before-images of the ranges
  // that change only.
  void announceChanges(std::uint64_t off, const unsigned char* now, const unsigned char* was);
  void writeGathered();
  void dropPrepared();

  // The size alone (see io::fileSize): every change of another station brings this look.
  void statSize() { diskSize = fileSize = io::fileSize(fd, path); }

  bool validPage(std::uint32_t off) const {
    return off != kNone && off % kPage == 0 && off >= 2 * kPage && off + kPage <= fileSize;
  }

  // ---- headers

  void loadAll();

  // Re-reads the volatile part of the file header; another process changed the file when
  // the update counter, the free list or the tag list root moved. Then every cached page is a
  // suspect, kept only where its bytes on disk did not change (checked when next needed);
  // the tag list is read again only when its page changed (tags are added in exclusive use,
  // so normally only the tags' roots need a fresh look, each when next used).
  void revalidate();

  // ---- node decoding

  CdxNode* node(int tree, std::uint32_t off);

  void decode(int tree, std::uint32_t off, const unsigned char* raw, CdxNode& n) const;

  // ---- leaf size accounting

  static int trailing(const char* k, int kl, char pad) {
    int t = 0;
    if constexpr (std::endian::native == std::endian::little) {
      // Eight bytes at a time from the end: keys are mostly padding.
      const std::uint64_t pads = 0x0101010101010101ull * static_cast<unsigned char>(pad);
      while (t + 8 <= kl) {
        std::uint64_t w;
        std::memcpy(&w, k + kl - t - 8, 8);
        if (const std::uint64_t x = w ^ pads) return t + std::countl_zero(x) / 8;
        t += 8;
      }
    }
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
  Compression compression(const char* k, const char* prev, int prevTrl, int kl, char pad) const;
  int freshBytes(const char* k, const char* prev, int kl, char pad) const;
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
  void recount(CdxNode& n) const;
  int leafBytes(const CdxNode& n) const {
    return n.n * packingFor(trees[n.tree].keyLen, n.maxRec).bpe + n.dataBytes;
  }
  bool fits(const CdxNode& n) const {
    if (n.leaf) return leafBytes(n) <= kLeafRoom;
    return n.n * (trees[n.tree].keyLen + 8) <= kInteriorRoom;
  }

  // ---- encoding

  void encode(const CdxNode& n, unsigned char* raw) const;
  // The same bytes, reusing the node's last encoding (its `disk`) where its entries are clean.
  void encodeKept(CdxNode& n, unsigned char* raw) const;
  // Entries [from, n - tail); those before and after are copied from `kept`, an earlier
  // encoding with the same first `from` and last `tail` entries (used only when its packing is
  // the one the entries need now).
  // With `keptPos` (where the key bytes of each entry of `kept` start) the kept entries are
  // placed without walking them; `outPos` gets the same for the new encoding.
  void encodeLeaf(const CdxNode& n, unsigned char* raw, int from, int tail,
                  const unsigned char* kept, const std::uint16_t* keptPos = nullptr,
                  std::uint16_t* outPos = nullptr, bool maxKnown = false) const;
  mutable std::vector<std::uint16_t> posScratch;  // the next encPos of encodeKept

  // ---- page allocation

  std::uint32_t allocPage();

  void freePage(std::uint32_t off) {
    rawPages[off] = pushFree(off);
    nodes.erase(off);
  }
  // The page to write at off: zeros and the link to the free-list head, which off becomes.
  Page pushFree(std::uint32_t off);

  CdxNode* newNode(int tree, bool leaf);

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
    const int c = compareBytes(n.keys.data() + static_cast<std::size_t>(i) * kl, key, klen);
    if (c != 0) return c;
    return n.recs[i] < rec ? -1 : n.recs[i] > rec ? 1 : 0;
  }
  // memcmp's sign, in line: keys are short, and every descent compares a few per page.
  static int compareBytes(const char* a, const char* b, int len) {
    int i = 0;
    if constexpr (std::endian::native == std::endian::little) {
      for (; i + 8 <= len; i += 8) {
        std::uint64_t x, y;
        std::memcpy(&x, a + i, 8);
        std::memcpy(&y, b + i, 8);
        if (x != y) return __builtin_bswap64(x) < __builtin_bswap64(y) ? -1 : 1;
      }
    }
    for (; i < len; ++i)
      if (a[i] != b[i])
        return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]) ? -1 : 1;
    return 0;
  }
  // First entry >= (key, rec). Keys often come in rising order (record numbers, dates): one
  // look at the last entry places those.
  static int lowerBound(const CdxNode& n, int kl, const char* key, int klen, std::uint32_t rec) {
    if (n.n > 0 && compare(n, kl, n.n - 1, key, klen, rec) < 0) return n.n;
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
    n.clean = std::min(n.clean, i);
    n.cleanTail = std::max(0, std::min(n.cleanTail, n.n - i - 2));  // so does entry i + 1
    markDirty(n);
  }
  // The highest pair of a child goes into its parent entry.
  void copyMax(CdxNode& parent, int i, const CdxNode& child) {
    const auto kl = static_cast<std::size_t>(trees[child.tree].keyLen);
    setEntry(parent, i, child.keys.data() + (child.n - 1) * kl, child.recs[child.n - 1]);
  }

  void insertAt(CdxNode& n, int i, const char* key, std::uint32_t rec, std::uint32_t kid);

  void eraseAt(CdxNode& n, int i);

  // Moves entries [from, n) of x into a new right sibling.
  CdxNode* splitOff(CdxNode& x, int from);

  CdxNode* sibling(int tree, std::uint32_t off);

  // Splits an overfull node into as many right siblings as needed; returns them in order.
  std::vector<CdxNode*> split(CdxNode& x, bool appending);

  // Appends every entry of y (the right sibling of x) to x and frees y.
  void mergeInto(CdxNode& x, CdxNode& y);

  void setRoot(int tree, CdxNode* r);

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

  std::uint32_t rootOf(int tree);
  CdxNode* rootNode(int tree) { return node(tree, rootOf(tree)); }

  void touch(int tree) { trees[tree].generation = ++lastGeneration; }
  void touchAll() {
    for (Tree& t : trees) t.generation = ++lastGeneration;
  }

  // ---- insert

  void insert(int tree, std::string_view rawKey, std::uint32_t rec);
  void splitUp(int tree, std::vector<Step>& path, CdxNode* x, bool appending,
               const std::string& filler);
  bool shiftToNeighbour(const Step& up, CdxNode& x);
  // What a shift of entries between two leaves follows of each, written back once at its end.
  struct ShiftSizes {
    int kl, n, data, clean, tail;
    std::uint32_t maxRec;
    bool exact;
    ShiftSizes(const CdxNode& x, int keyLen)
        : kl(keyLen),
          n(x.n),
          data(x.dataBytes),
          clean(x.clean),
          tail(x.cleanTail),
          maxRec(x.maxRec),
          exact(x.maxExact) {}
    int bytes() const { return n * packingFor(kl, maxRec).bpe + data; }  // as leafBytes
    bool fits() const { return bytes() <= kLeafRoom; }
    void store(CdxNode& x) const {
      x.n = n, x.dataBytes = data, x.clean = clean, x.cleanTail = tail;
      x.maxRec = maxRec, x.maxExact = exact;
    }
  };
  // Key bytes k stores as the first entry of a leaf.
  int alone(const Tree& t, const char* k) const { return t.keyLen - trailing(k, t.keyLen, t.pad); }
  void shiftRight(CdxNode& x, CdxNode& r);
  void shiftLeft(CdxNode& x, CdxNode& l);
  std::vector<std::uint32_t> oversizePages;  // leaves to split before they are written
  void settleOversize();

  // ---- remove

  bool remove(int tree, std::string_view rawKey, std::uint32_t rec);

  // Joins the thin child at i with a neighbour under the same parent (the right one, or the
  // left one for the last child) when both fit in one page with room to spare, so that
  // removals do not leave long chains of thin pages. The child at i may be freed.
  void tryMerge(CdxNode& p, int i);

  // ---- lookups

  // The leaf position of the first entry >= (key, rec), descending from the root; index may
  // equal the leaf's count when the entry lies further right.
  Step firstAtLeast(int tree, const char* key, int klen, std::uint32_t rec,
                    std::vector<std::pair<std::uint32_t, int>>* path = nullptr);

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
                             std::unordered_set<std::uint32_t>& seen);

  // The pages of a tree. Pages at the leaf depth are not read: were one of a foreign file
  // an interior page after all, only the pages below it would stay unused. A page reached
  // twice shows as a repeated offset; interior pages are checked on the way, so that a loop
  // cannot run away.
  void collectPages(int tree, std::uint32_t off, int depth, int leafDepth,
                    std::unordered_set<std::uint32_t>& seen, std::vector<std::uint32_t>& out);

  // ---- bulk load

  // Sorted keys go straight into packed pages, written in runs; the old tree's pages are
  // reused in file order (then free pages, then new ones) and the rest goes to the free list. No
  // page passes through the cache, so a rebuild costs the same after years of random inserts as in
  // a new file.
  void build(int tree, std::vector<std::pair<std::string, std::uint32_t>>& keys);
  CdxNode bulkPage;  // the page being packed by build(), kept to spare allocations

  // Writes encoded pages, neighbours in one write (exclusive use or a fresh tree: no journal
  // needs their before-images).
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
    if (n.oversize) oversizePages.push_back(n.off);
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

  void flush();
  // The first half of a flush: pages encoded and every range announced, nothing written.
  void prepareFlush();

  // Takes the CDX lock (the caller counted it in `depth`) and re-validates the cache.
  void acquire(oslock::Kind kind, int& depth);

  // Keeps memory bounded: once written, leaves can be read again; the interior pages that
  // every descent needs stay. Cursors keep page offsets, so they stay valid.
  void trimCache();
};

}  // namespace xbase
