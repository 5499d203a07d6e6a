// One CDX page in and out of its 512 bytes, and how full a leaf is as it will be written.
//
// Node header, 12 bytes (little-endian): attributes (u16: 0 interior, 1 root, 2 leaf, 3 root
// leaf), number of keys (u16), left sibling, right sibling (u32 page offsets, 0xFFFFFFFF none).
//
// Interior page, from byte 12: entries of [key, key length bytes] [record number, u32 BE]
// [child page offset, u32 BE], at most 500 / (key length + 8) of them; each entry holds the
// highest (key, record number) pair of its child's subtree. (NUL padding of character keys by
// other writers is read as blanks.)
//
// Leaf page:
//   12  free space (u16) = 488 - the bytes used by entries and key bytes
//   14  record-number mask (u32); 18 duplicate-count mask (u8); 19 trailing-count mask (u8)
//   20  record-number bits; 21 duplicate-count bits; 22 trailing-count bits; 23 bytes per entry
//   24  the entries: each a little-endian integer of (bytes per entry) bytes holding, from bit
//       0, the record number, then the duplicate count, then the trailing count
//   The key bytes of each entry are stored backwards from the end of the page: the first key's
//   end at byte 511, each next key's just before the previous one's.
// Written packing: b = bit length of the key length; duplicate and trailing counts b bits each;
// 3 bytes per entry with 24 - 2b record bits, one byte (8 record bits) more while a record
// number of the page exceeds the record mask; record bits never above 32 (tiny keys give the
// spare bits to the counts). Read: any packing with record bits 1-32, counts up to 16 bits,
// all of them within 8 x bytes per entry.
// Compression: trailing count = the pad bytes at the end of the key (blank for C keys, NUL for
// N, D and L); duplicate count = leading bytes shared with the previous key of the same page
// (0 for the first). Written, the duplicate count never runs into either key's trailing pad
// (at most key length - max(its trailing count, the previous key's)); read, any duplicate count
// up to key length - trailing count is accepted, as other engines write it. Each entry stores
// key length - duplicate - trailing bytes. A page of another engine is measured as this engine
// will write it, and split before it is written when it would not fit.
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

void CdxFile::Impl::decode(int tree, std::uint32_t off, const unsigned char* raw,
                           CdxNode& n) const {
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
  n.oversize = !fits(n);
}

CdxFile::Impl::Compression CdxFile::Impl::compression(const char* k, const char* prev, int prevTrl,
                                                      int kl, char pad) const {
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

int CdxFile::Impl::freshBytes(const char* k, const char* prev, int kl, char pad) const {
  const Compression c = compression(k, prev, prev ? trailing(prev, kl, pad) : 0, kl, pad);
  return kl - c.dup - c.trl;
}

void CdxFile::Impl::recount(CdxNode& n) const {
  const int kl = trees[n.tree].keyLen;
  n.dataBytes = 0;
  n.maxRec = 0;
  n.maxExact = true;
  eachCompressed(n, [&](int i, const char*, Compression c) {
    n.dataBytes += kl - c.dup - c.trl;
    n.maxRec = std::max(n.maxRec, n.recs[i]);
  });
}

void CdxFile::Impl::encode(const CdxNode& n, unsigned char* raw) const {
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
  encodeLeaf(n, raw, 0, 0, nullptr);
}

void CdxFile::Impl::encodeLeaf(const CdxNode& n, unsigned char* raw, int from, int tail,
                               const unsigned char* kept, const std::uint16_t* keptPos,
                               std::uint16_t* outPos, bool maxKnown) const {
  const Tree& t = trees[n.tree];
  const int kl = t.keyLen;
  std::uint32_t maxRec = 0;
  if (maxKnown)
    maxRec = n.maxRec;
  else
    for (int i = 0; i < n.n; ++i) maxRec = std::max(maxRec, n.recs[i]);
  const Packing p = packingFor(kl, maxRec);
  const int keptN = kept ? static_cast<int>(u16(kept + 2)) : 0;
  if (!kept || kept[20] != p.recBits || kept[21] != p.dupBits || kept[22] != p.trlBits ||
      kept[23] != p.bpe || from > keptN || tail > keptN || (outPos && !keptPos))
    from = tail = 0;
  tail = std::min(tail, std::min(n.n - from, keptN - from));
  const std::uint64_t dupMask = maskOf(p.dupBits), trlMask = maskOf(p.trlBits);
  // Key bytes that entries [i, end) of the kept page store, and the last one's trailing count.
  auto keptBytes = [&](int i, int end, int& trl) {
    int bytes = 0;
    for (; i < end; ++i) {
      std::uint64_t v = 0;
      for (int b = p.bpe - 1; b >= 0; --b) v = v << 8 | kept[24 + i * p.bpe + b];
      const int dup = static_cast<int>((v >> p.recBits) & dupMask);
      trl = static_cast<int>((v >> (p.recBits + p.dupBits)) & trlMask);
      bytes += kl - dup - trl;
    }
    return bytes;
  };
  int pos = static_cast<int>(kPage);
  int prevTrl = 0;
  int tailStart = 0, tailEnd = 0;  // the kept page's key bytes of the last `tail` entries
  if ((from > 0 || tail > 0) && keptPos) {
    tailEnd = 24 + keptN * p.bpe + static_cast<int>(u16(kept + 12));
    tailStart = keptN - tail > 0 ? keptPos[keptN - tail - 1] : static_cast<int>(kPage);
    if (from > 0) {
      keptBytes(from - 1, from, prevTrl);
      pos = keptPos[from - 1];
    }
  } else if (from > 0 || tail > 0) {
    // Where the kept keys end follows from its free space; the shorter of the first and the
    // last runs is walked to place the rest.
    int unused = 0;
    const int keyEnd = 24 + keptN * p.bpe + static_cast<int>(u16(kept + 12));
    const int middle = keptBytes(from, keptN - tail, unused);
    if (from <= tail) {
      pos -= keptBytes(0, from, prevTrl);
      tailStart = pos - middle;
      tailEnd = keyEnd;
    } else {
      tailEnd = keyEnd;
      tailStart = keyEnd + keptBytes(keptN - tail, keptN, unused);
      pos = tailStart + middle;
      if (from > 0) keptBytes(from - 1, from, prevTrl);
    }
  }
  if (from > 0) {
    // The first entries as the last encoding stored them.
    std::memcpy(raw + 24, kept + 24, static_cast<std::size_t>(from * p.bpe));
    std::memcpy(raw + pos, kept + pos, kPage - static_cast<std::size_t>(pos));
    if (outPos) std::copy(keptPos, keptPos + from, outPos);
  }
  int used = from * p.bpe + (static_cast<int>(kPage) - pos);
  const int end = n.n - tail;
  for (int i = from; i < end; ++i) {
    const char* k = n.keys.data() + static_cast<std::size_t>(i) * kl;
    const Compression c = compression(k, i ? k - kl : nullptr, prevTrl, kl, t.pad);
    prevTrl = c.trl;
    const int dup = c.dup, trl = c.trl;
    const int fresh = kl - dup - trl;
    pos -= fresh;
    used += p.bpe + fresh;
    if (used > kLeafRoom) throw std::logic_error("CDX leaf overflow");
    if (outPos) outPos[i] = static_cast<std::uint16_t>(pos);
    std::memcpy(raw + pos, k + dup, static_cast<std::size_t>(fresh));
    const std::uint64_t v = n.recs[i] | static_cast<std::uint64_t>(dup) << p.recBits |
                            static_cast<std::uint64_t>(trl) << (p.recBits + p.dupBits);
    for (int b = 0; b < p.bpe; ++b)
      raw[24 + i * p.bpe + b] = static_cast<unsigned char>(v >> (8 * b));
  }
  if (tail > 0) {
    // The last entries and their predecessor are as they were: so are their stored bytes.
    const int bytes = tailStart - tailEnd;
    pos -= bytes;
    used += tail * p.bpe + bytes;
    if (used > kLeafRoom) throw std::logic_error("CDX leaf overflow");
    std::memcpy(raw + pos, kept + tailEnd, static_cast<std::size_t>(bytes));
    std::memcpy(raw + 24 + end * p.bpe, kept + 24 + (keptN - tail) * p.bpe,
                static_cast<std::size_t>(tail * p.bpe));
    if (outPos) {
      // Eight at a time: a tail is most of a page.
      using Lanes = std::uint16_t __attribute__((vector_size(16)));
      const auto shift = static_cast<std::uint16_t>(pos - tailEnd);
      const std::uint16_t* from = keptPos + (keptN - tail);
      std::uint16_t* to = outPos + end;
      int j = 0;
      for (; j + 8 <= tail; j += 8) {
        Lanes v;
        std::memcpy(&v, from + j, sizeof v);
        v += shift;
        std::memcpy(to + j, &v, sizeof v);
      }
      for (; j < tail; ++j) to[j] = static_cast<std::uint16_t>(from[j] + shift);
    }
  }
  // Between the entries and the key bytes: zeros (every other byte is written above).
  const int entriesEnd = 24 + n.n * p.bpe;
  std::memset(raw + entriesEnd, 0, static_cast<std::size_t>(pos - entriesEnd));
  put16(raw + 12, static_cast<std::uint32_t>(kLeafRoom - used));
  put32(raw + 14, maskOf(p.recBits));
  raw[18] = static_cast<unsigned char>(maskOf(p.dupBits));
  raw[19] = static_cast<unsigned char>(maskOf(p.trlBits));
  raw[20] = static_cast<unsigned char>(p.recBits);
  raw[21] = static_cast<unsigned char>(p.dupBits);
  raw[22] = static_cast<unsigned char>(p.trlBits);
  raw[23] = static_cast<unsigned char>(p.bpe);
}

void CdxFile::Impl::encodeKept(CdxNode& n, unsigned char* raw) const {
  // The page as on disk is the node's last encoding, unless a flush prepared since was dropped
  // (then nothing of it is clean).
  const unsigned char* kept = n.disk && !n.unwritten ? n.disk->data() : nullptr;
  put16(raw, n.attr);
  put16(raw + 2, static_cast<std::uint32_t>(n.n));
  put32(raw + 4, n.left);
  put32(raw + 8, n.right);
  if (!n.leaf) {
    // Entries have one width: the clean ones stand where they stood.
    const auto width = static_cast<std::size_t>(trees[n.tree].keyLen + 8);
    const auto ukl = width - 8;
    int from = 0;
    if (kept && !(kept[0] & kAttrLeaf))
      from = std::min({n.clean, n.n, static_cast<int>(u16(kept + 2))});
    if (from > 0) std::memcpy(raw + 12, kept + 12, static_cast<std::size_t>(from) * width);
    for (int i = from; i < n.n; ++i) {
      unsigned char* e = raw + 12 + static_cast<std::size_t>(i) * width;
      std::memcpy(e, n.keys.data() + static_cast<std::size_t>(i) * ukl, ukl);
      put32be(e + ukl, n.recs[i]);
      put32be(e + ukl + 4, n.kids[i]);
    }
    const std::size_t end = 12 + static_cast<std::size_t>(n.n) * width;
    std::memset(raw + end, 0, kPage - end);
    n.clean = n.n;
    n.cleanTail = 0;
    return;
  }
  // Room for a full leaf of our packing: the vector goes to the node, and its old one comes
  // back, so that their sizes settle and none grows again.
  posScratch.reserve(kLeafRoom / 3 + 1);
  posScratch.resize(static_cast<std::size_t>(n.n));
  const bool placed = kept && n.encPos.size() == u16(kept + 2);
  if (kept)
    encodeLeaf(n, raw, n.clean, n.cleanTail, kept, placed ? n.encPos.data() : nullptr,
               posScratch.data(), n.maxExact);
  else
    encodeLeaf(n, raw, 0, 0, nullptr, nullptr, posScratch.data(), n.maxExact);
  n.encPos.swap(posScratch);
  n.clean = n.cleanTail = n.n;
}

}  // namespace xbase
