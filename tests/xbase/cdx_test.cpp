#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "child.h"
#include "support/support.h"
#include "unmapped.h"
#include "xbase/cdx.h"
#include "xbase/expr.h"
#include "xbase/fileio.h"

using qortest::TempDir;
using xbase::CdxFile;

namespace {

using Entry = std::pair<std::string, std::uint32_t>;
using Model = std::set<Entry>;

unsigned u8at(const std::string& f, std::size_t off) {
  return static_cast<unsigned char>(f[off]);
}
unsigned u16at(const std::string& f, std::size_t off) {
  return u8at(f, off) | u8at(f, off + 1) << 8;
}
std::uint32_t u32at(const std::string& f, std::size_t off) {
  return u16at(f, off) | static_cast<std::uint32_t>(u16at(f, off + 2)) << 16;
}

CdxFile::Tag tagDef(const std::string& name, const std::string& expr, int len,
                    const std::string& forExpr = "", bool unique = false, bool desc = false) {
  CdxFile::Tag t;
  t.name = name;
  t.keyExpr = expr;
  t.forExpr = forExpr;
  t.keyLength = len;
  t.unique = unique;
  t.descending = desc;
  return t;
}

std::vector<Entry> walk(CdxFile& f, int tag, bool backwards = false) {
  std::vector<Entry> out;
  CdxFile::Cursor c = f.cursor(tag);
  for (bool ok = backwards ? c.last() : c.first(); ok; ok = backwards ? c.prev() : c.next())
    out.emplace_back(std::string(c.key()), c.recno());
  if (backwards) std::reverse(out.begin(), out.end());
  return out;
}

std::string rtrim(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// Decodes the 8-byte key of numeric and date tags back into its number.
double decodeNumber(const std::string& k) {
  std::uint64_t bits = 0;
  for (unsigned char c : k) bits = bits << 8 | c;
  bits = (bits >> 63) ? bits & ~(std::uint64_t{1} << 63) : ~bits;
  double v;
  std::memcpy(&v, &bits, 8);
  return v;
}

// The tag's keys as the independent Perl reader lists them: "key recno" per line.
std::vector<std::string> readerDump(const std::filesystem::path& file, const std::string& tag,
                                    const char* type) {
  const std::string cmd =
      "index_dump -type " + std::string(type) + " '" + file.string() + "' " + tag + " 2>/dev/null";
  auto r = qortest::run({"/bin/sh", "-c", cmd});
  std::vector<std::string> lines;
  std::istringstream in(r.output);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> expectedDump(const Model& m, char type) {
  std::vector<std::string> lines;
  for (const auto& [k, r] : m) {
    if (type == 'C') {
      lines.push_back(rtrim(k) + " " + std::to_string(r));
    } else {
      std::ostringstream s;
      s.precision(15);
      s << decodeNumber(k) << " " << r;
      lines.push_back(s.str());
    }
  }
  return lines;
}

std::vector<std::string> readerTags(const std::filesystem::path& file) {
  auto r =
      qortest::run({"perl", "-MXBase::Index", "-e",
                    "$i=XBase::Index->new($ARGV[0],type=>\"C\");print join(\",\",$i->tags),\"\\n\"",
                    file.string()});
  std::vector<std::string> tags;
  std::string line = r.output.substr(0, r.output.find('\n'));
  std::istringstream in(line);
  for (std::string t; std::getline(in, t, ',');) tags.push_back(t);
  return tags;
}

bool haveReader() {
  return qortest::haveProgram("index_dump");
}

// Random keys with long shared prefixes and trailing blanks, so that compression matters.
std::string randomText(std::mt19937& rng, int len) {
  static const char alphabet[] = "AAB01 Z\xD1\xE9";
  std::uniform_int_distribution<int> n(0, len), pick(0, sizeof alphabet - 2);
  std::string s(static_cast<std::size_t>(n(rng)), ' ');
  for (char& c : s) c = alphabet[pick(rng)];
  s.resize(static_cast<std::size_t>(len), ' ');
  return s;
}

// Expects the cursor walks, counts and seeks of a tag to agree with the model.
void expectMatches(CdxFile& f, int tag, const Model& m, std::mt19937& rng) {
  const std::vector<Entry> want(m.begin(), m.end());
  ASSERT_EQ(walk(f, tag), want);
  ASSERT_EQ(walk(f, tag, true), want);
  EXPECT_EQ(f.keyCount(tag), m.size());
  if (want.empty()) return;
  std::uniform_int_distribution<std::size_t> pick(0, want.size() - 1);
  CdxFile::Cursor c = f.cursor(tag);
  for (int i = 0; i < 200; ++i) {
    const std::size_t at = pick(rng);
    const Entry& e = want[at];
    ASSERT_TRUE(c.seek(e.first, e.second));
    EXPECT_EQ(c.key(), e.first);
    EXPECT_EQ(c.recno(), e.second);
    // Walking on from a seek crosses pages in both directions.
    for (std::size_t k = at + 1; k < std::min(want.size(), at + 80); ++k) {
      ASSERT_TRUE(c.next());
      ASSERT_EQ(Entry(std::string(c.key()), c.recno()), want[k]);
    }
    ASSERT_TRUE(c.seek(e.first, e.second));
    for (std::size_t k = at; k-- > (at > 80 ? at - 80 : 0);) {
      ASSERT_TRUE(c.prev());
      ASSERT_EQ(Entry(std::string(c.key()), c.recno()), want[k]);
    }
    ASSERT_TRUE(c.seek(e.first, e.second));
    EXPECT_EQ(c.position(), at + 1);
    ASSERT_TRUE(c.goPosition(at + 1));
    EXPECT_EQ(c.key(), e.first);
    EXPECT_EQ(c.recno(), e.second);
    // A prefix seek lands on the first key that begins with the prefix.
    const std::string prefix = e.first.substr(0, 1 + i % e.first.size());
    auto lb = std::find_if(want.begin(), want.end(), [&](const Entry& x) {
      return x.first.substr(0, prefix.size()) >= prefix;
    });
    ASSERT_TRUE(c.seek(prefix));
    EXPECT_EQ(c.key(), lb->first);
    EXPECT_EQ(c.recno(), lb->second);
  }
  EXPECT_FALSE(
      c.seek(std::string(static_cast<std::size_t>(f.tags()[tag].keyLength), '\xFF'), 0xFFFFFFFF));
  EXPECT_FALSE(c.valid());
}

struct TagCase {
  const char* name;
  char type;
  int len;
  const char* forExpr;
  bool descending;
  std::uint32_t maxRec;
};

}  // namespace

TEST(CdxFormat, ExampleHeaderAndTagListBytes) {
  TempDir dir;
  const auto path = dir / "T.CDX";
  {
    auto f = CdxFile::create(path);
    EXPECT_EQ(f->addTag(tagDef("NAME", "NAME", 10), 'C'), 0);
    EXPECT_EQ(f->addTag(tagDef("abcdef", "NAME", 10), 'C'), 1);
    f->flush();
  }
  const std::string b = qortest::readFile(path);
  // File header: tag of tags with its root at 0x400.
  EXPECT_EQ(u32at(b, 0), 0x400u);
  EXPECT_EQ(u16at(b, 12), 10u);
  EXPECT_EQ(u8at(b, 14), 0xE0u);
  EXPECT_EQ(u8at(b, 15), 0x01u);
  EXPECT_EQ(u16at(b, 504), 1u);
  EXPECT_EQ(u16at(b, 506), 1u);
  EXPECT_EQ(u16at(b, 508), 0u);
  EXPECT_EQ(u16at(b, 510), 1u);
  // Tag NAME on field NAME at 0x600.
  EXPECT_EQ(u32at(b, 0x600), 0xA00u);
  EXPECT_EQ(u16at(b, 0x600 + 12), 10u);
  EXPECT_EQ(u8at(b, 0x600 + 14), 0x60u);
  EXPECT_EQ(u16at(b, 0x600 + 504), 5u);
  EXPECT_EQ(u16at(b, 0x600 + 506), 1u);
  EXPECT_EQ(u16at(b, 0x600 + 508), 0u);
  EXPECT_EQ(u16at(b, 0x600 + 510), 5u);
  EXPECT_EQ(b.substr(0x800, 6), std::string("NAME\0\0", 6));
  // The tag list leaf: ABCDEF (header 0xC00) first, entry bytes 00 0C 40.
  const std::size_t leaf = 0x400;
  EXPECT_EQ(u16at(b, leaf), 3u);
  EXPECT_EQ(u16at(b, leaf + 2), 2u);
  EXPECT_EQ(u32at(b, leaf + 4), 0xFFFFFFFFu);
  EXPECT_EQ(u32at(b, leaf + 14), 0xFFFFu);
  EXPECT_EQ(b.substr(leaf + 18, 6), std::string("\x0F\x0F\x10\x04\x04\x03", 6));
  EXPECT_EQ(b.substr(leaf + 24, 3), std::string("\x00\x0C\x40", 3));
  EXPECT_EQ(b.substr(leaf + 27, 3), std::string("\x00\x06\x60", 3));
  EXPECT_EQ(b.substr(leaf + 502, 10), "NAMEABCDEF");
  EXPECT_EQ(u16at(b, leaf + 12), 488u - 16u);

  auto f = CdxFile::open(path, true);
  ASSERT_EQ(f->tags().size(), 2u);
  EXPECT_EQ(f->tags()[0].name, "NAME");
  EXPECT_EQ(f->tags()[1].name, "ABCDEF");
  EXPECT_EQ(f->tags()[1].headerOffset, 0xC00u);
  EXPECT_EQ(f->findTag("abcdef"), 1);
  try {
    f->insert(0, "X", 1);
    ADD_FAILURE() << "read-only file changed";
  } catch (const xbase::Error& e) {
    EXPECT_EQ(e.info().genCode, xbase::EG_READONLY);
  }
  EXPECT_THROW(CdxFile::create(path), xbase::Error) << "an existing file is never overwritten";
  // A numeric or logical expression on a 10-byte tag: the keys cannot be its keys.
  for (char type : {'N', 'D', 'L'}) {
    try {
      f->setKeyType(0, type);
      ADD_FAILURE() << type;
    } catch (const xbase::Error& e) {
      EXPECT_EQ(e.info().genCode, xbase::EG_SYNTAX);
    }
  }
  if (haveReader()) {
    EXPECT_EQ(readerTags(path), (std::vector<std::string>{"ABCDEF", "NAME"}));
  }
}

// Thousands of random inserts and removes in character, numeric, date, FOR and descending
// tags, some with record numbers in the millions, checked against a model, after reopening,
// and by the independent reader.
TEST(CdxTree, RandomChangesMatchModelAndReader) {
  const TagCase cases[] = {
      {"CHR", 'C', 12, "", false, 3000},    {"NUM", 'N', 8, "", false, 5000000},
      {"DAT", 'D', 8, "", false, 70000},    {"FORT", 'C', 10, "HOVALOR > 0", false, 9000},
      {"DESC", 'C', 6, "", true, 16000000}, {"LONG", 'C', 120, "", false, 300000},
  };
  TempDir dir;
  const auto path = dir / "R.CDX";
  std::mt19937 rng(7);
  std::vector<Model> models(std::size(cases));
  {
    auto f = CdxFile::create(path);
    for (const auto& c : cases)
      f->addTag(tagDef(c.name, "X", c.len, c.forExpr, false, c.descending), c.type);
    for (int round = 0; round < 9000; ++round) {
      // Pages written again and again: each write encodes only from the first changed entry.
      if (round % 7 == 0 || (round > 6000 && round % 3 == 0)) f->flush();
      for (std::size_t t = 0; t < std::size(cases); ++t) {
        const TagCase& c = cases[t];
        Model& m = models[t];
        std::uniform_int_distribution<std::uint32_t> rec(1, c.maxRec);
        const bool removing = !m.empty() && (round % 3 == 2 || (round > 6000 && round % 2));
        if (removing) {
          auto it = m.begin();
          std::advance(it, std::uniform_int_distribution<std::size_t>(0, m.size() - 1)(rng));
          ASSERT_TRUE(f->remove(static_cast<int>(t), it->first, it->second));
          ASSERT_FALSE(f->remove(static_cast<int>(t), it->first, it->second));
          m.erase(it);
          continue;
        }
        std::string key;
        if (c.type == 'N')
          key = xbase::encodeNumberKey(std::uniform_int_distribution<int>(-500, 500)(rng) / 4.0);
        else if (c.type == 'D')
          key = xbase::encodeNumberKey(2451545 + std::uniform_int_distribution<int>(0, 400)(rng));
        else
          key = randomText(rng, c.len);
        const Entry e{key, rec(rng)};
        f->insert(static_cast<int>(t), e.first, e.second);
        m.insert(e);
      }
    }
    for (std::size_t t = 0; t < std::size(cases); ++t) {
      SCOPED_TRACE(cases[t].name);
      expectMatches(*f, static_cast<int>(t), models[t], rng);
    }
  }
  auto f = CdxFile::open(path, true);
  ASSERT_EQ(f->tags().size(), std::size(cases));
  for (std::size_t t = 0; t < std::size(cases); ++t) {
    const TagCase& c = cases[t];
    SCOPED_TRACE(c.name);
    f->setKeyType(static_cast<int>(t), c.type);
    EXPECT_EQ(f->tags()[t].name, c.name);
    EXPECT_EQ(f->tags()[t].forExpr, c.forExpr);
    EXPECT_EQ(f->tags()[t].descending, c.descending);
    EXPECT_EQ(f->tags()[t].keyLength, c.len);
    expectMatches(*f, static_cast<int>(t), models[t], rng);
    if (haveReader()) {
      EXPECT_EQ(readerDump(path, c.name, c.type == 'C' ? "char" : "num"),
                expectedDump(models[t], c.type));
    }
  }
}

// A page rewritten after each change is encoded from its last encoding; a page first written
// after all of them, in one go. The two files must hold the same bytes (but for the update
// counter, which moves with each flush).
TEST(CdxTree, PagesFlushedAfterEachChangeEqualPagesFlushedOnce) {
  TempDir dir;
  const TagCase cases[] = {
      {"CHR", 'C', 12, "", false, 3000},
      {"DAT", 'D', 8, "", false, 70000},
      {"BIG", 'C', 10, "", false, 16000000},  // record numbers past 3 bytes per entry
      {"MIX", 'C', 10, "", false, 70000},     // pages that change their packing both ways
  };
  auto change = [&](const std::filesystem::path& path, bool flushEach) {
    auto f = CdxFile::create(path);
    for (const auto& c : cases) f->addTag(tagDef(c.name, "X", c.len), c.type);
    f->flush();
    std::mt19937 rng(11);
    std::vector<Model> models(std::size(cases));
    for (int round = 0; round < 4000; ++round)
      for (std::size_t t = 0; t < std::size(cases); ++t) {
        const TagCase& c = cases[t];
        Model& m = models[t];
        if (!m.empty() && round % 4 == 3) {
          auto it = m.begin();
          std::advance(it, std::uniform_int_distribution<std::size_t>(0, m.size() - 1)(rng));
          f->remove(static_cast<int>(t), it->first, it->second);
          m.erase(it);
        } else {
          const std::string key =
              c.type == 'D' ? xbase::encodeNumberKey(
                                  2451545 + std::uniform_int_distribution<int>(0, 300)(rng))
                            : randomText(rng, c.len);
          const Entry e{key, std::uniform_int_distribution<std::uint32_t>(1, c.maxRec)(rng)};
          f->insert(static_cast<int>(t), e.first, e.second);
          m.insert(e);
        }
        if (flushEach) f->flush();
      }
    f->flush();
  };
  change(dir / "EACH.CDX", true);
  change(dir / "ONCE.CDX", false);
  std::string each = qortest::readFile(dir / "EACH.CDX"),
              once = qortest::readFile(dir / "ONCE.CDX");
  ASSERT_EQ(each.size(), once.size());
  ASSERT_GT(each.size(), 100u * 512);
  each.replace(8, 4, 4, '\0');
  once.replace(8, 4, 4, '\0');
  for (std::size_t page = 0; page < each.size(); page += 512)
    ASSERT_EQ(each.substr(page, 512), once.substr(page, 512)) << "page at " << page;
}

TEST(CdxTree, BuildPacksLeavesAndReplacesContents) {
  TempDir dir;
  const auto path = dir / "B.CDX";
  std::vector<Entry> keys;
  Model m;
  for (std::uint32_t i = 1; i <= 20000; ++i) {
    char k[16];
    std::snprintf(k, sizeof k, "K%07u", (i * 7919u) % 100000u);
    keys.emplace_back(k, i);
    m.emplace(std::string(k) + "  ", i);
  }
  auto f = CdxFile::create(path);
  const int t = f->addTag(tagDef("K", "K", 10), 'C');
  f->build(t, {{"OLD", 1}, {"OLDER", 2}});
  f->build(t, keys);
  std::mt19937 rng(1);
  expectMatches(*f, t, m, rng);
  f->flush();
  const std::string b = qortest::readFile(path);
  // Every leaf but the last of the chain is full: the next entry would not have fitted.
  int leaves = 0, loose = 0;
  for (std::size_t off = 0x600; off + 512 <= b.size(); off += 512) {
    if (u16at(b, off) < 2 || u16at(b, off) > 3 || u16at(b, off + 2) == 0) continue;
    ++leaves;
    if (u16at(b, off + 12) >= 3 + 10) ++loose;
  }
  EXPECT_GT(leaves, 100);
  EXPECT_LE(loose, 1);
  if (haveReader()) {
    EXPECT_EQ(readerDump(path, "K", "char"), expectedDump(m, 'C'));
  }
  // The pages of the replaced tree were freed and are reused by the next build.
  const auto size = b.size();
  f->build(t, keys);
  f->flush();
  EXPECT_EQ(qortest::readFile(path).size(), size);
}

TEST(CdxTree, SequentialInsertsFillPagesAndRemovalsFreeThem) {
  TempDir dir;
  const auto path = dir / "S.CDX";
  auto f = CdxFile::create(path);
  f->setCacheLimit(40);  // pages leave the cache and are read back all along
  const int t = f->addTag(tagDef("N", "N", 8), 'N');
  Model m;
  for (std::uint32_t i = 1; i <= 30000; ++i) {
    f->insert(t, xbase::encodeNumberKey(i), i);
    m.emplace(xbase::encodeNumberKey(i), i);
  }
  f->flush();
  const auto grown = qortest::readFile(path).size();
  // 8-byte numbers of consecutive integers compress to about 2 bytes plus a 3-byte entry.
  EXPECT_LT(grown, 30000u * 6u / 488u * 512u * 12u / 10u + 8192u);
  std::mt19937 rng(3);
  expectMatches(*f, t, m, rng);
  for (std::uint32_t i = 1; i <= 30000; ++i)
    ASSERT_TRUE(f->remove(t, xbase::encodeNumberKey(i), i));
  EXPECT_EQ(f->keyCount(t), 0u);
  EXPECT_FALSE(f->cursor(t).first());
  for (std::uint32_t i = 1; i <= 30000; ++i) f->insert(t, xbase::encodeNumberKey(i), i);
  f->flush();
  EXPECT_LE(qortest::readFile(path).size(), grown) << "freed pages are reused";
  expectMatches(*f, t, m, rng);
  if (haveReader()) {
    EXPECT_EQ(readerDump(path, "N", "num"), expectedDump(m, 'N'));
  }
  // Random removals down to a thirtieth: thin pages are joined, so few stay in use.
  std::vector<Entry> all(m.begin(), m.end());
  std::shuffle(all.begin(), all.end(), rng);
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (i % 30 == 0) continue;
    ASSERT_TRUE(f->remove(t, all[i].first, all[i].second));
    m.erase(all[i]);
  }
  f->flush();
  expectMatches(*f, t, m, rng);
  const std::string b = qortest::readFile(path);
  std::size_t freePages = 0;
  for (std::uint32_t p = u32at(b, 4); p != 0 && p != 0xFFFFFFFF && freePages < b.size() / 512;
       p = u32at(b, p))
    ++freePages;
  const std::size_t used = b.size() / 512 - 5 - freePages;  // headers and tag list aside
  EXPECT_LT(used, 1000u * 6u / 488u * 4u + 4u) << used;
}

TEST(CdxTree, UniqueTagKeepsLowestRecordNumber) {
  TempDir dir;
  auto f = CdxFile::create(dir / "U.CDX");
  const int t = f->addTag(tagDef("U", "U", 4, "", true), 'C');
  f->insert(t, "AB", 5);
  f->insert(t, "AB", 3);
  f->insert(t, "AB", 7);
  f->insert(t, "AC", 1);
  EXPECT_EQ(walk(*f, t), (std::vector<Entry>{{"AB  ", 3}, {"AC  ", 1}}));
  EXPECT_TRUE(f->tags()[t].unique);
  f->build(t, {{"B", 9}, {"A", 4}, {"B", 2}, {"A", 8}});
  EXPECT_EQ(walk(*f, t), (std::vector<Entry>{{"A   ", 4}, {"B   ", 2}}));
}

TEST(CdxTree, CursorSurvivesChangesAndPrefixSeeks) {
  TempDir dir;
  auto f = CdxFile::create(dir / "C.CDX");
  const int t = f->addTag(tagDef("C", "C", 6), 'C');
  for (std::uint32_t i = 0; i < 2000; ++i) f->insert(t, "A" + std::to_string(1000 + i), i + 1);
  CdxFile::Cursor c = f->cursor(t);
  ASSERT_TRUE(c.seek("A15"));
  EXPECT_EQ(c.key(), "A1500 ");
  ASSERT_TRUE(c.seek("A1500 ", 502));  // past the only A1500, which has record 501
  EXPECT_EQ(c.key(), "A1501 ");
  // Removing the current entry and inserting around it: the walk goes on in order.
  f->remove(t, "A1501", 502);
  for (std::uint32_t i = 0; i < 500; ++i) f->insert(t, "B" + std::to_string(i), 5000 + i);
  ASSERT_TRUE(c.next());
  EXPECT_EQ(c.key(), "A1502 ");
  ASSERT_TRUE(c.prev());
  EXPECT_EQ(c.key(), "A1500 ");
  EXPECT_FALSE(c.seek("C"));
  EXPECT_TRUE(c.seek(""));
  EXPECT_EQ(c.key(), "A1000 ");
}

// Pages packed by another engine: other bit widths and entry sizes, two levels.
TEST(CdxForeign, ReadsOtherPackingsAndUpdatesThem) {
  struct Packing {
    int bpe, recBits, dupBits, trlBits;
  } packings[] = {{3, 16, 4, 4}, {4, 18, 7, 7}, {5, 24, 8, 8}, {6, 32, 8, 8}, {4, 28, 2, 2}};
  for (const Packing& p : packings) {
    SCOPED_TRACE(p.bpe * 1000 + p.recBits);
    const int kl = 8;
    auto leafPage = [](const std::vector<Entry>& entries, int kl, const Packing& p,
                       std::uint16_t attr, std::uint32_t left, std::uint32_t right) {
      std::string page(512, '\0');
      auto put = [&](std::size_t off, std::uint64_t v, int n) {
        for (int i = 0; i < n; ++i) page[off + i] = static_cast<char>(v >> (8 * i));
      };
      put(0, attr, 2);
      put(2, entries.size(), 2);
      put(4, left, 4);
      put(8, right, 4);
      std::size_t pos = 512, used = 0;
      for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::string& k = entries[i].first;
        // Counts are capped by their masks, as a writer with narrow fields must.
        auto trailOf = [&](const std::string& x) {
          int t = 0;
          while (t < kl && t < (1 << p.trlBits) - 1 && x[kl - 1 - t] == ' ') ++t;
          return t;
        };
        const int trl = trailOf(k);
        int dup = 0;
        if (i > 0) {
          const std::string& prev = entries[i - 1].first;
          const int limit = std::min(kl - std::max(trl, trailOf(prev)), (1 << p.dupBits) - 1);
          while (dup < limit && k[dup] == prev[dup]) ++dup;
        }
        const int fresh = kl - dup - trl;
        pos -= fresh;
        page.replace(pos, fresh, k.substr(dup, fresh));
        put(24 + i * p.bpe,
            entries[i].second | std::uint64_t(dup) << p.recBits |
                std::uint64_t(trl) << (p.recBits + p.dupBits),
            p.bpe);
        used += p.bpe + fresh;
      }
      put(12, 488 - used, 2);
      put(14, p.recBits == 32 ? 0xFFFFFFFFu : (1u << p.recBits) - 1, 4);
      put(18, (1u << p.dupBits) - 1, 1);
      put(19, (1u << p.trlBits) - 1, 1);
      page[20] = static_cast<char>(p.recBits);
      page[21] = static_cast<char>(p.dupBits);
      page[22] = static_cast<char>(p.trlBits);
      page[23] = static_cast<char>(p.bpe);
      return page;
    };
    auto header = [&](std::uint32_t root, int keyLen, unsigned char opts, const std::string& expr) {
      std::string h(1024, '\0');
      for (int i = 0; i < 4; ++i) h[i] = static_cast<char>(root >> (8 * i));
      h[8] = 0x12;  // an update counter of another engine
      h[12] = static_cast<char>(keyLen);
      h[14] = static_cast<char>(opts);
      h[15] = 1;
      auto put16 = [&](std::size_t off, std::size_t v) {
        h[off] = static_cast<char>(v), h[off + 1] = static_cast<char>(v >> 8);
      };
      put16(504, expr.size() + 1);
      put16(506, 1);
      put16(510, expr.size() + 1);
      h.replace(512, expr.size(), expr);
      return h;
    };
    std::vector<Entry> left, right;
    Model m;
    const std::uint32_t bigRec = p.recBits >= 24 ? 9000000 : (1u << p.recBits) - 1;
    for (std::uint32_t i = 0; i < 30; ++i) {
      Entry e{"KEY" + std::to_string(100 + i) + "  ", i == 3 ? bigRec : i + 1};
      e.first.resize(8, ' ');
      (i < 15 ? left : right).push_back(e);
      m.insert(e);
    }
    // Layout: header 0, tag list 0x400, tag header 0x600, root 0xA00, leaves 0xC00, 0xE00.
    std::string file = header(0x400, 10, 0xE0, "");
    std::string name = "T1";
    name.resize(10, ' ');
    file += leafPage({{name, 0x600}}, 10, {3, 16, 4, 4}, 3, 0xFFFFFFFF, 0xFFFFFFFF);
    file.resize(0x600);
    file += header(0xA00, kl, 0x60, "T1");
    std::string root(512, '\0');
    root[0] = 1;
    root[2] = 2;
    for (int i = 4; i < 12; ++i) root[i] = '\xFF';
    auto putEntry = [&](int i, const Entry& e, std::uint32_t child) {
      const std::size_t off = 12 + i * (kl + 8);
      std::string k = e.first;
      if (p.bpe != 3)  // interior keys padded with NULs, as some writers do
        for (std::size_t j = k.size(); j-- > 0 && k[j] == ' ';) k[j] = '\0';
      root.replace(off, kl, k);
      for (int b = 0; b < 4; ++b) {
        root[off + kl + b] = static_cast<char>(e.second >> (24 - 8 * b));
        root[off + kl + 4 + b] = static_cast<char>(child >> (24 - 8 * b));
      }
    };
    putEntry(0, left.back(), 0xC00);
    putEntry(1, right.back(), 0xE00);
    file += root;
    file += leafPage(left, kl, p, 2, 0xFFFFFFFF, 0xE00);
    file += leafPage(right, kl, p, 2, 0xC00, 0xFFFFFFFF);
    TempDir dir;
    const auto path = dir / "F.CDX";
    qortest::writeFile(path, file);

    auto f = CdxFile::open(path, false);
    ASSERT_EQ(f->tags().size(), 1u);
    EXPECT_EQ(f->tags()[0].name, "T1");
    EXPECT_EQ(f->tags()[0].keyExpr, "T1");
    std::mt19937 rng(5);
    expectMatches(*f, 0, m, rng);
    for (std::uint32_t i = 0; i < 400; ++i) {
      Entry e{"KEY" + std::to_string(i) + "      ", 40 + i};
      e.first.resize(8);
      f->insert(0, e.first, e.second);
      m.insert(e);
    }
    f->flush();
    expectMatches(*f, 0, m, rng);
    if (haveReader()) {
      EXPECT_EQ(readerDump(path, "T1", "char"), expectedDump(m, 'C'));
    }
  }
}

// Damaged files: every open, walk, seek and update either works or throws xbase::Error.
TEST(CdxForeign, BrokenFilesGiveErrorsNeverCrashes) {
  TempDir dir;
  const auto good = dir / "G.CDX";
  {
    auto f = CdxFile::create(good);
    const int a = f->addTag(tagDef("A", "A", 6), 'C');
    const int n = f->addTag(tagDef("N", "N", 8), 'N');
    for (std::uint32_t i = 0; i < 600; ++i) {
      f->insert(a, std::to_string(i * 37 % 1000), i + 1);
      f->insert(n, xbase::encodeNumberKey(i), i + 1);
    }
  }
  const std::string bytes = qortest::readFile(good);
  std::mt19937 rng(11);
  int errors = 0;
  for (int iter = 0; iter < 1500; ++iter) {
    std::string b = bytes;
    std::uniform_int_distribution<std::size_t> at(0, b.size() - 1);
    const int kind = iter % 10;
    if (kind == 0) {
      b.resize(at(rng));
    } else {
      const int flips = 1 + iter % 6;
      for (int k = 0; k < flips; ++k) {
        std::size_t off = at(rng);
        if (kind < 5) off = off / 512 * 512 + std::uniform_int_distribution<int>(0, 27)(rng);
        b[off] = static_cast<char>(kind % 2 ? rng() : b[off] ^ (1 << (rng() % 8)));
      }
    }
    const auto path = dir / ("M" + std::to_string(iter % 4) + ".CDX");
    std::filesystem::remove(path);
    qortest::writeFile(path, b);
    try {
      auto f = CdxFile::open(path, false);
      for (int t = 0; t < static_cast<int>(f->tags().size()); ++t) {
        f->setKeyType(t, t == 1 ? 'N' : 'C');
        std::size_t walked = 0;
        CdxFile::Cursor c = f->cursor(t);
        for (bool ok = c.first(); ok && walked < 100000; ok = c.next()) ++walked;
        for (bool ok = c.last(); ok && walked < 200000; ok = c.prev()) ++walked;
        EXPECT_LT(walked, 200000u);
        f->keyCount(t);
        c.seek("5");
        f->insert(t, "777", 9999);
        f->remove(t, "777", 9999);
        f->remove(t, "1", 1);
      }
      f->flush();
    } catch (const xbase::Error& e) {
      ++errors;
    }
  }
  EXPECT_GT(errors, 100);
}

// Two processes share one file: each sees the other's inserts after its next lock.
TEST(CdxShared, ProcessesSeeEachOthersChanges) {
  TempDir dir;
  const auto path = dir / "P.CDX";
  {
    auto f = CdxFile::create(path);
    f->addTag(tagDef("K", "K", 8), 'C');
  }
  constexpr int kEach = 1500;
  auto writer = [&](char prefix) {
    auto f = CdxFile::open(path, false);
    for (int i = 0; i < kEach; ++i) {
      f->lockWrite();
      f->insert(0, prefix + std::to_string(100000 + i), static_cast<std::uint32_t>(i + 1));
      f->unlockWrite();
    }
  };
  auto f = CdxFile::open(path, false);
  f->lockRead();
  EXPECT_EQ(f->keyCount(0), 0u);
  f->unlockRead();
  std::vector<pid_t> kids;
  for (char prefix : {'A', 'B'}) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      try {
        writer(prefix);
      } catch (...) {
        _exit(2);
      }
      _exit(0);
    }
    kids.push_back(pid);
  }
  // Meanwhile this process reads and writes too, under its locks.
  std::uint64_t seen = 0;
  for (int i = 0; i < 300; ++i) {
    f->lockWrite();
    f->insert(0, "C" + std::to_string(100000 + i), static_cast<std::uint32_t>(i + 1));
    f->unlockWrite();
    f->lockRead();
    const std::uint64_t now = f->keyCount(0);
    EXPECT_GE(now, seen);
    seen = now;
    f->unlockRead();
  }
  for (pid_t pid : kids) {
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  f->lockRead();
  EXPECT_EQ(f->keyCount(0), 2u * kEach + 300u);
  CdxFile::Cursor c = f->cursor(0);
  ASSERT_TRUE(c.seek("B101499"));
  EXPECT_EQ(c.recno(), 1500u);
  std::vector<Entry> all = walk(*f, 0);
  f->unlockRead();
  EXPECT_TRUE(std::is_sorted(all.begin(), all.end()));
  EXPECT_EQ(all.size(), 2u * kEach + 300u);
  if (haveReader()) {
    EXPECT_EQ(readerDump(path, "K", "char").size(), 2u * kEach + 300u);
  }
}

TEST(CdxShared, LockHeldElsewhereTimesOut) {
  TempDir dir;
  const auto path = dir / "L.CDX";
  CdxFile::create(path)->addTag(tagDef("K", "K", 4), 'C');
  int ready[2], done[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(done), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    auto f = CdxFile::open(path, false);
    f->lockWrite();
    char c = 1;
    (void)!write(ready[1], &c, 1);
    (void)!read(done[0], &c, 1);
    f->unlockWrite();
    _exit(0);
  }
  char c;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  auto f = CdxFile::open(path, false);
  try {
    f->lockRead();
    ADD_FAILURE() << "lock taken while another process holds it";
  } catch (const xbase::Error& e) {
    EXPECT_EQ(e.info().genCode, xbase::EG_LOCK);
    EXPECT_TRUE(e.info().canRetry);
  }
  (void)!write(done[1], &c, 1);
  int status = 0;
  waitpid(pid, &status, 0);
  f->lockRead();  // free again, and the failed attempt left no count behind
  f->unlockRead();
  f->setExclusive(true);
  f->lockWrite();  // exclusive use: no lock at all
  f->insert(0, "A", 1);
  f->unlockWrite();
  EXPECT_EQ(f->keyCount(0), 1u);
}

// A station keeps the pages in memory that another station left as they were: each page it
// needs after the other's change is checked against the file, and a leaf, a branch or a free
// page that changed is read again. Its seeks, scans and its own changes (into pages the other
// freed) then match the file, on a local disk (pages compared through the mapping) and in a
// network folder (nothing mapped).
TEST(CdxShared, PagesAnotherStationChangedAreReadAgainAndTheRestKept) {
  for (const bool network : {false, true}) {
    SCOPED_TRACE(network ? "network folder" : "local disk");
    xbasetest::Unmapped unmapped(network);
    TempDir dir;
    const auto path = dir / "K.CDX";
    auto key = [](int v) {
      char b[16];
      std::snprintf(b, sizeof b, "%08d", v);
      return std::string(b);
    };
    Model model;
    {
      auto f = CdxFile::create(path);
      f->addTag(tagDef("K", "K", 8), 'C');
      f->addTag(tagDef("S", "S", 8), 'C');  // a root leaf, until another station splits it
      for (int i = 0; i < 4000; ++i) {
        f->insert(0, key(i * 1000), static_cast<std::uint32_t>(i + 1));
        model.emplace(key(i * 1000), i + 1);
      }
    }
    // Inserts (from, count, step) and removals of a run, here or in another process.
    struct Change {
      bool insert;
      int from, count, step;
    };
    auto apply = [&](CdxFile* f, const std::vector<Change>& changes) {
      for (const Change& c : changes)
        for (int i = 0; i < c.count; ++i) {
          const std::string k = key(c.from + i * c.step);
          const auto rec = static_cast<std::uint32_t>(10000 + c.from / 1000 + i);
          if (c.insert) {
            if (f) f->insert(0, k, rec);
            model.emplace(k, rec);
          } else {
            auto it = model.lower_bound({k, 0});
            ASSERT_TRUE(it != model.end() && it->first == k) << k;
            if (f) {
              EXPECT_TRUE(f->remove(0, k, it->second)) << k;
            }
            model.erase(it);
          }
        }
    };
    auto f = CdxFile::open(path, false);
    f->setExclusive(false);
    if (network) {
      EXPECT_FALSE(f->headerMapped());
    }
    auto check = [&] {
      f->lockRead();
      EXPECT_EQ(walk(*f, 0), std::vector<Entry>(model.begin(), model.end()));
      EXPECT_EQ(walk(*f, 0, true), std::vector<Entry>(model.begin(), model.end()));
      EXPECT_EQ(f->keyCount(0), model.size());
      CdxFile::Cursor c = f->cursor(0);
      for (int v : {0, 100000, 1500000, 1500150, 2000000, 2499000, 3000500, 3999000, 4000299}) {
        auto it = model.lower_bound({key(v), 0});
        const bool there = it != model.end() && it->first == key(v);
        EXPECT_EQ(c.seek(key(v)) && c.key() == key(v), there) << v;
        if (there) {
          EXPECT_EQ(c.recno(), it->second) << v;
        }
      }
      f->unlockRead();
    };
    check();  // every page in memory
    f->lockRead();
    EXPECT_EQ(f->keyCount(1), 0u);
    f->unlockRead();
    const std::vector<std::vector<Change>> elsewhere = {
        // one leaf; a run that splits a leaf several times (its branch changes); a run of
        // whole leaves removed (their pages go to the free list)
        {{true, 3000500, 1, 1}, {true, 1500001, 300, 1}, {false, 2000000, 500, 1000}},
        // the pages this station took from the free list, emptied again
        {{false, 700001, 200, 1}, {false, 100000, 1, 1}, {true, 2000001, 1, 1}},
    };
    const std::vector<std::vector<Change>> here = {
        {{true, 4000000, 300, 1}, {true, 700001, 200, 1}},
        {{false, 1500001, 300, 1}, {true, 2500500, 50, 1}},
    };
    for (std::size_t round = 0; round < elsewhere.size(); ++round) {
      SCOPED_TRACE(round);
      EXPECT_EQ(xbasetest::inChild([&] {
                  auto o = CdxFile::open(path, false);
                  o->setExclusive(false);
                  o->lockWrite();
                  apply(o.get(), elsewhere[round]);
                  for (int i = 0; round == 0 && i < 300; ++i)
                    o->insert(1, key(i), static_cast<std::uint32_t>(i + 1));
                  o->unlockWrite();
                  return 0;
                }),
                0);
      apply(nullptr, elsewhere[round]);
      check();
      f->lockRead();
      EXPECT_EQ(walk(*f, 1).size(), 300u);
      EXPECT_EQ(f->keyCount(1), 300u);
      f->unlockRead();
      f->lockWrite();
      apply(f.get(), here[round]);
      f->unlockWrite();
      check();
    }
    f.reset();
    auto fresh = CdxFile::open(path, true);
    EXPECT_EQ(walk(*fresh, 0), std::vector<Entry>(model.begin(), model.end()));
    if (haveReader()) {
      EXPECT_EQ(readerDump(path, "K", "char").size(), model.size());
    }
  }
}

TEST(CdxFormat, ManyTagsSplitTheTagList) {
  TempDir dir;
  const auto path = dir / "M.CDX";
  std::vector<std::string> names;
  {
    auto f = CdxFile::create(path);
    for (int i = 0; i < 120; ++i) {
      names.push_back("T" + std::to_string(1000 - i * 7));
      EXPECT_EQ(f->addTag(tagDef(names.back(), "K", 4), 'C'), i);
      f->insert(i, std::to_string(i), static_cast<std::uint32_t>(i + 1));
    }
  }
  auto f = CdxFile::open(path, true);
  ASSERT_EQ(f->tags().size(), names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(f->tags()[i].name, names[i]);  // creation order, not name order
    EXPECT_EQ(
        walk(*f, static_cast<int>(i)),
        (std::vector<Entry>{{std::to_string(i) + std::string(4 - std::to_string(i).size(), ' '),
                             static_cast<std::uint32_t>(i + 1)}}));
  }
  if (haveReader()) {
    std::vector<std::string> sorted = names;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(readerTags(path), sorted);
  }
}

// Keys made by compiled expressions, kept up to date through record changes, as the table
// does it: an expression tag and a FOR tag.
TEST(CdxTree, ExpressionAndForTagsFollowRecordChanges) {
  const xbase::RecordLayout layout = {
      {"HOCODIGO", 'C', 1, 10, 0}, {"HOCOMPR", 'C', 11, 6, 0}, {"HOVALOR", 'N', 17, 12, 2}};
  const auto key = xbase::Expression::compile("LEFT(HOCODIGO,4)+HOCOMPR", layout);
  const auto forKey = xbase::Expression::compile("HOCOMPR", layout);
  const auto cond = xbase::Expression::compile("HOVALOR > 0", layout);
  std::mt19937 rng(9);
  auto randomRecord = [&] {
    char buf[40];
    std::snprintf(buf, sizeof buf, " %010u%06u%12.2f", static_cast<unsigned>(rng() % 3000000),
                  static_cast<unsigned>(rng() % 900),
                  (static_cast<int>(rng() % 2001) - 1000) / 4.0);
    return std::string(buf);
  };
  TempDir dir;
  const auto path = dir / "E.CDX";
  std::vector<std::string> records(3000);
  Model byKey, byFor;
  {
    auto f = CdxFile::create(path);
    f->addTag(tagDef("HOOFI", key.text(), key.length()), key.type());
    f->addTag(tagDef("HOPOS", forKey.text(), forKey.length(), cond.text()), forKey.type());
    for (std::uint32_t r = 1; r <= records.size(); ++r) {
      records[r - 1] = randomRecord();
      f->insert(0, key.key(records[r - 1]), r);
      byKey.emplace(key.key(records[r - 1]), r);
      if (cond.test(records[r - 1])) {
        f->insert(1, forKey.key(records[r - 1]), r);
        byFor.emplace(forKey.key(records[r - 1]), r);
      }
    }
    for (int change = 0; change < 2000; ++change) {
      const std::uint32_t r = 1 + rng() % records.size();
      std::string& rec = records[r - 1];
      ASSERT_TRUE(f->remove(0, key.key(rec), r));
      byKey.erase({key.key(rec), r});
      if (cond.test(rec)) {
        ASSERT_TRUE(f->remove(1, forKey.key(rec), r));
        byFor.erase({forKey.key(rec), r});
      }
      rec = randomRecord();
      f->insert(0, key.key(rec), r);
      byKey.emplace(key.key(rec), r);
      if (cond.test(rec)) {
        f->insert(1, forKey.key(rec), r);
        byFor.emplace(forKey.key(rec), r);
      }
    }
  }
  auto f = CdxFile::open(path, true);
  EXPECT_EQ(f->tags()[0].keyExpr, "LEFT(HOCODIGO,4)+HOCOMPR");
  EXPECT_EQ(f->tags()[0].keyLength, 10);
  EXPECT_EQ(f->tags()[1].forExpr, "HOVALOR > 0");
  EXPECT_EQ(walk(*f, 0), std::vector<Entry>(byKey.begin(), byKey.end()));
  EXPECT_EQ(walk(*f, 1), std::vector<Entry>(byFor.begin(), byFor.end()));
  if (haveReader()) {
    EXPECT_EQ(readerDump(path, "HOOFI", "char"), expectedDump(byKey, 'C'));
    EXPECT_EQ(readerDump(path, "HOPOS", "char"), expectedDump(byFor, 'C'));
  }
}
