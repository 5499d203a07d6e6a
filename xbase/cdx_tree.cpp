#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <unordered_set>

#include "xbase/cdx_impl.h"

namespace xbase {

std::uint32_t CdxFile::Impl::allocPage() {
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

Page CdxFile::Impl::pushFree(std::uint32_t off) {
  Page raw{};
  put32(raw.data(), freeHead == 0 ? kNone : freeHead);
  freeHead = off;
  headerDirty = true;
  return raw;
}

CdxNode* CdxFile::Impl::newNode(int tree, bool leaf) {
  const std::uint32_t off = allocPage();
  auto n = std::make_unique<CdxNode>();
  n->off = off;
  n->tree = tree;
  n->leaf = leaf;
  n->attr = leaf ? kAttrLeaf : 0;
  markDirty(*n);
  return nodes.put(off, std::move(n));
}

void CdxFile::Impl::insertAt(CdxNode& n, int i, const char* key, std::uint32_t rec,
                             std::uint32_t kid) {
  const auto kl = static_cast<std::size_t>(trees[n.tree].keyLen);
  if (n.leaf && i < n.n) n.dataBytes -= cost(n, i);
  n.clean = std::min(n.clean, i);
  n.cleanTail = std::max(0, std::min(n.cleanTail, n.n - i - 1));  // entry i gets a new predecessor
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

void CdxFile::Impl::eraseAt(CdxNode& n, int i) {
  const auto kl = static_cast<std::size_t>(trees[n.tree].keyLen);
  if (n.leaf) {
    n.dataBytes -= cost(n, i);
    if (i + 1 < n.n) n.dataBytes -= cost(n, i + 1);
    if (n.recs[static_cast<std::size_t>(i)] == n.maxRec) n.maxExact = false;
  }
  n.clean = std::min(n.clean, i);
  n.cleanTail = std::max(0, std::min(n.cleanTail, n.n - i - 2));  // so does entry i + 1
  n.keys.erase(i * kl, kl);
  n.recs.erase(n.recs.begin() + i);
  if (!n.leaf) n.kids.erase(n.kids.begin() + i);
  n.n--;
  markDirty(n);
  if (n.leaf && i < n.n) n.dataBytes += cost(n, i);
}

CdxNode* CdxFile::Impl::splitOff(CdxNode& x, int from) {
  const int tree = x.tree;
  const auto kl = static_cast<std::size_t>(trees[tree].keyLen);
  CdxNode* y = newNode(tree, x.leaf);
  y->keys.assign(x.keys, from * kl, std::string::npos);
  y->recs.assign(x.recs.begin() + from, x.recs.end());
  if (!x.leaf) y->kids.assign(x.kids.begin() + from, x.kids.end());
  y->n = x.n - from;
  x.clean = std::min(x.clean, from);
  x.cleanTail = 0;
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

CdxNode* CdxFile::Impl::sibling(int tree, std::uint32_t off) {
  if (off == kNone || !validPage(off)) return nullptr;
  if (CdxNode* cached = nodes.find(off)) return cached->tree == tree ? cached : nullptr;
  try {
    return node(tree, off);
  } catch (const Error&) {
    return nullptr;  // a foreign file's stale sibling link is not worth failing an update
  }
}

std::vector<CdxNode*> CdxFile::Impl::split(CdxNode& x, bool appending) {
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
        // By the bytes each entry takes, its entry bytes included: equal keys store no key
        // bytes at all, yet each one still takes room.
        const int bpe = packingFor(trees[c.tree].keyLen, c.maxRec).bpe;
        const int half = leafBytes(c) / 2;
        int acc = 0;
        s = 0;
        while (s < c.n - 1 && acc + bpe + cost(c, s) <= half) acc += bpe + cost(c, s), ++s;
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

void CdxFile::Impl::mergeInto(CdxNode& x, CdxNode& y) {
  x.clean = std::min(x.clean, x.n);
  x.cleanTail = 0;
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

void CdxFile::Impl::setRoot(int tree, CdxNode* r) {
  r->attr = static_cast<std::uint16_t>(r->attr | kAttrRoot);
  r->left = r->right = kNone;
  markDirty(*r);
  trees[tree].root = r->off;
  trees[tree].rootDirty = true;
  if (tree == 0) headerDirty = true;
}

void CdxFile::Impl::insert(int tree, std::string_view rawKey, std::uint32_t rec) {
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
  splitUp(tree, path, x, i == x->n - 1, key);
}

// Splits x, then each parent that overflows in turn, up to a new root; path is the descent to
// x. `filler` is any key of the key length (a placeholder for the new parent entries).
void CdxFile::Impl::splitUp(int tree, std::vector<Step>& path, CdxNode* x, bool appending,
                            const std::string& filler) {
  const int kl = trees[tree].keyLen;
  const std::string& key = filler;
  while (!fits(*x)) {
    if (x->leaf && !path.empty() && !(appending && x->right == kNone) &&
        shiftToNeighbour(path.back(), *x))
      return;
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

// Moves entries of the overfull leaf x into the neighbour leaves under the same parent while
// they have room, so that random inserts fill pages instead of halving them; true when x fits
// then. The parent's entries are kept current either way.
bool CdxFile::Impl::shiftToNeighbour(const Step& up, CdxNode& x) {
  CdxNode& p = *up.node;
  if (up.index + 1 < p.n) {
    CdxNode& r = *node(x.tree, p.kids[static_cast<std::size_t>(up.index + 1)]);
    if (r.leaf && x.right == r.off) {
      // Evened out rather than just relieved: the next inserts into either page then find
      // room without another shift (each shift writes both pages and their parent).
      shiftRight(x, r);
      copyMax(p, up.index, x);
      if (fits(x)) return true;
    }
  }
  if (up.index > 0) {
    CdxNode& l = *node(x.tree, p.kids[static_cast<std::size_t>(up.index - 1)]);
    if (l.leaf && l.right == x.off) {
      shiftLeft(x, l);
      copyMax(p, up.index - 1, l);
      if (fits(x)) return true;
    }
  }
  return false;
}

// Moves the last entries of leaf x to the front of leaf r, its right sibling, while x does not
// fit or holds more bytes than r; a move that leaves r too full is taken back. The pages end as
// moving one entry at a time (erase, insert) leaves them, sizes and encoding marks included,
// but their entries are shifted once: the sizes are followed without moving anything.
void CdxFile::Impl::shiftRight(CdxNode& x, CdxNode& r) {
  const Tree& t = trees[x.tree];
  const auto ukl = static_cast<std::size_t>(t.keyLen);
  ShiftSizes xs(x, t.keyLen), rs(r, t.keyLen);
  bool any = false;
  int moved = 0;
  while (xs.n > 1 && (!xs.fits() || xs.bytes() > rs.bytes())) {
    any = true;
    const int j = xs.n - 1;  // the entry moved: x's last, r's first
    const char* e = x.keys.data() + static_cast<std::size_t>(j) * ukl;
    const std::uint32_t rec = x.recs[static_cast<std::size_t>(j)];
    const ShiftSizes xWas = xs, rWas = rs;
    xs.data -= cost(x, j);
    if (rec == x.maxRec) xs.exact = false;
    xs.clean = std::min(xs.clean, j);
    xs.tail = 0;
    --xs.n;
    const char* rFirst = moved == 0 ? r.keys.data() : e + ukl;
    if (rs.n > 0) rs.data -= alone(t, rFirst);
    rs.clean = 0;
    rs.tail = std::max(0, std::min(rs.tail, rs.n - 1));
    ++rs.n;
    rs.data += alone(t, e);
    if (rs.n > 1) rs.data += moved == 0 ? freshBytes(rFirst, e, t.keyLen, t.pad) : cost(x, j + 1);
    rs.maxRec = std::max(rs.maxRec, rec);
    ++moved;
    if (!rs.fits()) {  // taken back
      xs.n = xWas.n;
      xs.data = xWas.data;
      rs.exact = rs.exact && rec != rs.maxRec;
      rs.tail = std::max(0, std::min(rs.tail, rs.n - 2));
      rs.n = rWas.n;
      rs.data = rWas.data;
      --moved;
      break;
    }
  }
  if (!any) return;
  if (moved > 0) {
    const auto from = static_cast<std::size_t>(x.n - moved);
    r.keys.insert(0, x.keys, from * ukl, static_cast<std::size_t>(moved) * ukl);
    r.recs.insert(r.recs.begin(), x.recs.begin() + static_cast<std::ptrdiff_t>(from), x.recs.end());
    x.keys.resize(from * ukl);
    x.recs.resize(from);
  }
  xs.store(x);
  rs.store(r);
  markDirty(x);
  markDirty(r);
}

// The same towards l, the left sibling: x's first entries go to the end of l.
void CdxFile::Impl::shiftLeft(CdxNode& x, CdxNode& l) {
  const Tree& t = trees[x.tree];
  const auto ukl = static_cast<std::size_t>(t.keyLen);
  ShiftSizes xs(x, t.keyLen), ls(l, t.keyLen);
  bool any = false;
  int moved = 0;
  while (xs.n > 1 && (!xs.fits() || xs.bytes() > ls.bytes())) {
    any = true;
    const int j = moved;  // the entry moved: x's first, l's last
    const char* e = x.keys.data() + static_cast<std::size_t>(j) * ukl;
    const std::uint32_t rec = x.recs[static_cast<std::size_t>(j)];
    const ShiftSizes xWas = xs, lWas = ls;
    xs.data -= alone(t, e);
    if (xs.n > 1) xs.data -= cost(x, j + 1);
    if (rec == x.maxRec) xs.exact = false;
    xs.clean = 0;
    xs.tail = std::max(0, std::min(xs.tail, xs.n - 2));
    --xs.n;
    if (xs.n > 0) xs.data += alone(t, e + ukl);
    if (ls.n == 0)
      ls.data += alone(t, e);
    else if (moved == 0)  // after l's own last entry
      ls.data +=
          freshBytes(e, l.keys.data() + static_cast<std::size_t>(ls.n - 1) * ukl, t.keyLen, t.pad);
    else
      ls.data += cost(x, j);
    ls.clean = std::min(ls.clean, ls.n);
    ls.tail = 0;
    ++ls.n;
    ls.maxRec = std::max(ls.maxRec, rec);
    ++moved;
    if (!ls.fits()) {  // taken back
      ls.exact = ls.exact && rec != ls.maxRec;
      ls.n = lWas.n;
      ls.data = lWas.data;
      xs.tail = std::max(0, std::min(xs.tail, xs.n - 1));
      xs.n = xWas.n;
      xs.data = xWas.data;
      --moved;
      break;
    }
  }
  if (!any) return;
  if (moved > 0) {
    const auto m = static_cast<std::size_t>(moved);
    l.keys.append(x.keys, 0, m * ukl);
    l.recs.insert(l.recs.end(), x.recs.begin(), x.recs.begin() + static_cast<std::ptrdiff_t>(m));
    x.keys.erase(0, m * ukl);
    x.recs.erase(x.recs.begin(), x.recs.begin() + static_cast<std::ptrdiff_t>(m));
  }
  xs.store(x);
  ls.store(l);
  markDirty(x);
  markDirty(l);
}

// Leaves of other engines may share more of the previous key than our encoding does (their
// duplicate count runs into its trailing blanks), so re-measured as we write them they can be
// fuller than a page. Each such page that is about to be written is split here, before the
// flush, so that no rewrite overflows.
void CdxFile::Impl::settleOversize() {
  while (!oversizePages.empty()) {
    const std::uint32_t off = oversizePages.back();
    oversizePages.pop_back();
    CdxNode* x = nodes.find(off);
    if (!x || !x->leaf || x->n == 0) continue;
    if (fits(*x)) {
      x->oversize = false;
      continue;
    }
    const int tree = x->tree;
    const int kl = trees[tree].keyLen;
    const std::string last(x->keys, static_cast<std::size_t>(x->n - 1) * kl,
                           static_cast<std::size_t>(kl));
    const std::uint32_t rec = x->recs[x->n - 1];
    std::vector<Step> path;
    CdxNode* at = rootNode(tree);
    while (!at->leaf) {
      if (path.size() > kMaxDepth) corrupt("tree too deep");
      const int i = lowerBound(*at, kl, last.data(), kl, rec);
      if (i == at->n) corrupt("leaf outside its parent's keys");
      path.push_back({at, i});
      at = node(tree, at->kids[i]);
    }
    if (at != x) corrupt("leaf outside its parent's keys");
    x->oversize = false;
    touch(tree);  // cursors placed before find their entries again
    splitUp(tree, path, x, false, last);
  }
}

bool CdxFile::Impl::remove(int tree, std::string_view rawKey, std::uint32_t rec) {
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
  if (!fits(*x)) oversizePages.push_back(x->off);
  // Walk up: drop empty pages, refresh the highest keys, merge thin leaves.
  for (;;) {
    if (path.empty()) {
      if (!x->leaf && x->n == 0) {
        x->leaf = true;
        x->attr = kAttrRoot | kAttrLeaf;
        x->keys.clear(), x->recs.clear(), x->kids.clear();
        x->clean = x->cleanTail = 0;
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

void CdxFile::Impl::tryMerge(CdxNode& p, int i) {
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

void CdxFile::Impl::build(int tree, std::vector<std::pair<std::string, std::uint32_t>>& keys) {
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

}  // namespace xbase
