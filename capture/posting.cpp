#include "capture/posting.h"

#include "capture/line_check.h"
#include "core/helpers.h"
#include "platform/paths.h"
#include "platform/xtext.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <charconv>
#include <chrono>
#include <ctime>
#include <deque>
#include <mutex>
#include <set>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace qor::capture {

using xbase::Date;
using xbase::Money;
using xbase::Table;

std::string VoucherDocument::key() const {
  return padLeft(std::to_string(NUMDCTO), 10) + padRight(PREFNUM, 2);
}

std::optional<Date> lineDate(const std::string& Mes, int year, int day) {
  if (Mes == "13") return Date();
  int month = 0;
  auto [p, ec] = std::from_chars(Mes.data(), Mes.data() + Mes.size(), month);
  if (ec != std::errc() || p != Mes.data() + Mes.size()) return std::nullopt;
  return Date::fromYmd(year, month, day);
}

// ---------------------------------------------------------------------------------------------
// Lookups on the shared tables.

Money horegi(std::uint32_t recno) {
  return Money::fromUnits(recno <= 9999 ? recno : 0);
}

namespace {

// Posting seeks on a table the window also browses: its order, filter and position come back
// as they were.
class KeepPosition {
 public:
  explicit KeepPosition(Table& t)
      : t_(t), order_(t.order()), filter_(t.filter()), recno_(t.recno()) {
    if (filter_) t_.clearFilter();
    if (t_.order() != 1) t_.setOrder(1);
  }
  ~KeepPosition() {
    if (t_.order() != order_) t_.setOrder(order_);
    if (filter_) t_.setFilter(filter_);
    // Where the table already is, its record holds the row as posting last read or wrote it.
    if (t_.recno() != recno_ || t_.eof()) t_.go(recno_);
  }
  KeepPosition(const KeepPosition&) = delete;
  KeepPosition& operator=(const KeepPosition&) = delete;

 private:
  Table& t_;
  int order_;
  xbase::Filter filter_;
  std::uint32_t recno_;
};

using core::findRow;
using core::rowFlag;

}  // namespace

PostingTables CaptureTables::tables() {
  return {*HMOV, *HCOM, *HCPD, *HTER, *HMAE, *HCTO, HTEM.get(), known.get()};
}

OpenedCapture openCaptureTables(const core::TPUBLICA& Pub, const std::string& HCOM,
                                bool workTable) {
  OpenedCapture out;
  CaptureTables c;
  struct Want {
    std::unique_ptr<Table>* slot;
    const std::string* path;
    xbase::OpenMode mode;
  } wants[] = {{&c.HMAE, &Pub.HMAE, xbase::OpenMode::Shared},
               {&c.HCTO, &Pub.HCTO, xbase::OpenMode::Shared},
               {&c.HTER, &Pub.HTER, xbase::OpenMode::Shared},
               {&c.HCPD, &Pub.HCPD, xbase::OpenMode::Shared},
               {&c.HMOV, &Pub.HMOV, xbase::OpenMode::Shared},
               {&c.HCOM, &HCOM, xbase::OpenMode::Shared},
               {&c.HTEM, &Pub.HTEM, xbase::OpenMode::Exclusive}};
  for (const Want& w : wants) {
    if (w.slot == &c.HTEM && !workTable) continue;
    xbase::OpenOptions o;
    o.mode = w.mode;
    Table::OpenResult r = Table::open(platform::resolve(*w.path, ".DBF"), o);
    if (r.status != xbase::OpenStatus::Ok) {
      out.failedPath = *w.path;
      return out;
    }
    *w.slot = std::move(r.table);
    if (w.slot != &c.HTEM) (*w.slot)->setOrder(1);
  }
  out.tables = std::move(c);
  return out;
}

namespace {

// The lookups of one line, asked twice: before the locks and again under them. Each row an
// earlier line found is read by its record number and checked to still have its code (and
// class); a row no longer there, or not found before, is sought again, since another station
// may have added or changed it meanwhile. What the last pass reads is what the next line starts
// from. The pass before the locks keeps what it read (the rows with their bytes, the lookups
// that found nothing), so that under the locks confirm() can show that nothing changed instead
// of asking everything again.
class Recheck : public CatalogueView {
 public:
  Recheck(PostingTables& t)
      : t_(t), seek_(t.HMAE, t.HCTO, t.HTER, t.HCPD), known_(t.known ? *t.known : local_) {
    seen_.reserve(32);
    bytes_.reserve(16384);
  }
  // `locked`: the pass under the locks; the pass before them keeps what it reads.
  void pass(bool locked) {
    keeping_ = !locked;
    if (keeping_) {
      seen_.clear();
      bytes_.clear();
      missing_.clear();
    }
  }
  // Keeps a row the pass before the locks read outside the lookups (a row whose values are
  // worked out), as it reads now.
  void saw(Table& t, std::uint32_t r) {
    if (!keeping_) return;
    for (const Seen& s : seen_)
      if (s.table == &t && s.recno == r) return;
    if (t.recno() != r || t.eof()) t.go(r);
    const std::string_view rec = t.recordBytes();
    seen_.push_back({&t, r, bytes_.size(), rec.size()});
    bytes_.append(rec);
  }
  void stopKeeping() { keeping_ = false; }
  // Under the locks: every row the pass before them read is locked and reads as it did then,
  // but for the bytes `written` names (the fields the line itself writes there, which the
  // lookups and checks never read), and every lookup that found nothing still finds nothing.
  // The plan and the checks worked out from those rows then stand as they are.
  using Spans = std::vector<std::pair<std::size_t, std::size_t>>;  // offset, length
  bool confirm(const std::function<void(const Table&, std::uint32_t, Spans&)>& written) {
    Spans skip;
    for (const Seen& s : seen_) {
      if (!s.table->isLocked(s.recno)) return false;
      std::optional<std::string_view> row = s.table->heldRow(s.recno);
      if (!row) {
        if (!s.table->go(s.recno)) return false;
        row = s.table->recordBytes();
      }
      skip.clear();
      written(*s.table, s.recno, skip);
      if (!sameBut(*row, std::string_view(bytes_).substr(s.at, s.length), skip)) return false;
    }
    return stillMissing();
  }
  // Every lookup of the pass before the locks that found nothing still finds nothing. With the
  // rows it found confirmed and locked, this is all that can change the plan.
  bool stillMissing() {
    for (const Missing& m : missing_)
      if (seekAgain(m)) return false;
    return true;
  }

  std::optional<ChartRow> chartRow(const std::string& code, std::string_view cls) override {
    Table& HM = t_.HMAE;
    return lookup<ChartRow>(
        'M', code, cls, HM, "HMCODIGO", "HMCLASES",
        [&](std::uint32_t r) {
          return ChartRow{r,
                          HM.getString("HMCLASES"),
                          HM.getString("HMCUENTA"),
                          rowFlag(HM, "HMC"),
                          rowFlag(HM, "HMN"),
                          rowFlag(HM, "HMX")};
        },
        [&] { return seek_.chartRow(code, cls); });
  }
  std::optional<std::uint32_t> centreRow(const std::string& code, const std::string& cls) override {
    return lookup<std::uint32_t>(
        'S', code, cls, t_.HCTO, "HSCODIGO", "HSCLASES", [](std::uint32_t r) { return r; },
        [&] { return seek_.centreRow(code, cls); });
  }
  std::optional<ThirdPartyRow> thirdParty(const std::string& nit) override {
    return lookup<ThirdPartyRow>(
        'T', nit, "", t_.HTER, "HTCODIGO", "",
        [&](std::uint32_t r) {
          return ThirdPartyRow{r, t_.HTER.getString("HTNOMBRE")};
        },
        [&] { return seek_.thirdParty(nit); });
  }
  std::optional<std::uint32_t> voucherType(const std::string& code) override {
    const std::string c = padRight(code, 2);
    return lookup<std::uint32_t>(
        'C', c, "", t_.HCPD, "HCCODIGO", "", [](std::uint32_t r) { return r; },
        [&] { return seek_.voucherType(code); });
  }
  // The document header of the line, by its key.
  std::optional<std::uint32_t> header(const std::string& key) {
    return lookup<std::uint32_t>(
        'H', key, "", t_.HCOM, "HCDCTO", "", [](std::uint32_t r) { return r; },
        [&] { return findRow(t_.HCOM, "HCDCTO", key, "", ""); });
  }

 private:
  using Row = KnownRows::Row;

  static bool sameBut(std::string_view a, std::string_view b, Spans& skip) {
    if (a.size() != b.size()) return false;
    std::sort(skip.begin(), skip.end());
    std::size_t at = 0;
    for (auto [off, len] : skip) {
      if (off > at && a.substr(at, off - at) != b.substr(at, off - at)) return false;
      at = std::max(at, off + len);
    }
    return at >= a.size() || a.substr(at) == b.substr(at);
  }

  struct Seen {
    Table* table;
    std::uint32_t recno;
    std::size_t at, length;  // its bytes in bytes_
  };
  struct Missing {
    char table;
    std::string code, cls;
  };

  static std::uint32_t recnoOf(std::uint32_t r) { return r; }
  static std::uint32_t recnoOf(const ChartRow& r) { return r.recno; }
  static std::uint32_t recnoOf(const ThirdPartyRow& r) { return r.recno; }
  template <class T, class Read, class Seek>
  std::optional<T> lookup(char table, const std::string& code, std::string_view cls, Table& t,
                          std::string_view codeField, std::string_view classField, Read read,
                          Seek seek) {
    key_.assign(1, table).append(code).append(1, '\x01').append(cls);
    auto& rows = known_.rows;
    auto it = rows.find(key_);
    const std::uint32_t r = it != rows.end() ? it->second.recno : 0;
    std::optional<T> row;
    if (r && still(t, r, codeField, code, classField, cls))
      row = read(r);
    else
      row = seek();
    if (row) {
      if (it == rows.end()) it = rows.emplace(key_, Row{}).first;
      it->second.recno = recnoOf(*row);
      saw(t, recnoOf(*row));
    } else {
      if (it != rows.end()) it->second.recno = 0;
      if (keeping_) missing_.push_back({table, code, std::string(cls)});
    }
    return row;
  }

  // A lookup that found nothing, asked again.
  bool seekAgain(const Missing& m) {
    switch (m.table) {
      case 'M':
        return seek_.chartRow(m.code, m.cls).has_value();
      case 'S':
        return seek_.centreRow(m.code, m.cls).has_value();
      case 'T':
        return seek_.thirdParty(m.code).has_value();
      case 'C':
        return seek_.voucherType(m.code).has_value();
      default:
        return findRow(t_.HCOM, "HCDCTO", m.code, "", "").has_value();
    }
  }

  // The row is still there with that code (and class): among rows of one key a row added
  // since comes after it, so it is still the first.
  static bool still(Table& t, std::uint32_t r, std::string_view codeField, const std::string& code,
                    std::string_view classField, std::string_view cls) {
    if (!t.go(r) || t.isDeleted()) return false;
    return t.fieldEquals(codeField, code) && (cls.empty() || t.fieldEquals(classField, cls));
  }

  PostingTables& t_;
  TableCatalogue seek_;
  KnownRows local_;  // when the tables keep none across lines
  KnownRows& known_;
  bool keeping_ = false;
  std::vector<Seen> seen_;
  std::string bytes_;  // the rows of seen_, one after another
  std::vector<Missing> missing_;
  std::string key_;  // kept to spare allocations
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// The records one line changes, worked out before anything is locked or written.

namespace {

struct Change {
  Table* table = nullptr;
  std::uint32_t recno = 0;  // 0: a row to append
  bool remove = false;      // mark deleted
  bool stamp = false;       // SELLAREG after writing
  std::vector<std::pair<std::string, std::string>> texts;
  std::vector<std::pair<std::string, Date>> dates;
  std::vector<std::pair<std::string, Money>> amounts;  // written as given
  std::vector<std::pair<std::string, Money>> deltas;   // added to the stored value
  std::vector<std::pair<std::string, Money>> values;   // worked out under the locks
  std::string identity;  // code + class of a row to append, so one line never appends it twice
  bool keyed = true;     // a row found by its code: another station may create it meanwhile

  void add(const std::string& field, Money m) {
    for (auto& [f, v] : deltas)
      if (f == field) {
        v += m;
        return;
      }
    if (deltas.empty()) deltas.reserve(4);  // a debit and a credit, a counter
    deltas.emplace_back(field, m);
  }
  void text(const std::string& field, std::string value) {
    for (auto& [f, v] : texts)
      if (f == field) {
        v = std::move(value);
        return;
      }
    if (texts.empty()) texts.reserve(8);
    texts.emplace_back(field, std::move(value));
  }
};

class ChangeList {
 public:
  Change& existing(Table& t, std::uint32_t recno) {
    for (Change& c : list_)
      if (c.table == &t && c.recno == recno) return c;
    Change c;
    c.table = &t;
    c.recno = recno;
    list_.push_back(std::move(c));
    return list_.back();
  }
  Change& created(Table& t, const std::string& identity) {
    for (Change& c : list_)
      if (c.table == &t && c.recno == 0 && c.identity == identity) return c;
    Change c;
    c.table = &t;
    c.identity = identity;
    list_.push_back(std::move(c));
    return list_.back();
  }
  std::deque<Change>& all() { return list_; }

 private:
  std::deque<Change> list_;  // a deque: references handed out stay valid as rows are added
};

struct Plan {
  LineRows next;                 // rows of the new line (add, modify)
  std::optional<LineRows> prev;  // rows of the stored line (modify, delete)
  std::optional<std::uint32_t> header;
  bool operator==(const Plan&) const = default;
};

// The per-row step: the line's debit and credit go to the period columns of a chart or
// cost-centre row (both tables name them HMDEBI and HMCRED); the write set holds its lock.
void GRABADECR(Change& row, const std::string& Mes, Money debit, Money credit) {
  row.add(periodField("HMDEBI", Mes), debit);
  row.add(periodField("HMCRED", Mes), credit);
}

void addTotals(ChangeList& changes, PostingTables& t, const LineRows& rows, const std::string& Mes,
               Money debit, Money credit, bool createMissing) {
  for (const TotalsRow& r : rows.totals) {
    Table& table = r.table == TotalsTable::Chart ? t.HMAE : t.HCTO;
    Change* c = nullptr;
    if (r.recno != 0) {
      c = &changes.existing(table, r.recno);
    } else if (createMissing) {
      c = &changes.created(table, r.code + r.cls);
      for (auto& [f, v] : newRowFields(r)) c->text(f, v);
    } else {
      continue;  // a row the reversal does not find holds nothing of the line
    }
    GRABADECR(*c, Mes, debit, credit);
  }
}

bool fits(const Table& t, const std::string& name, Money m) {
  int i = t.fieldIndex(name);
  if (i < 0) return false;
  const xbase::FieldDef& f = t.structure()[static_cast<size_t>(i)];
  return m.fitsField(f.length, f.decimals);
}

}  // namespace

LineFacts factsOf(const PostedLine& l, const std::string& voucherType) {
  return LineFacts{l.HOCODIGO, l.HOCLASES, l.HOCTO, voucherType, l.HODEBIT, l.HOCREDI};
}

void putText(Table& t, const std::string& name, std::string_view value) {
  int i = t.fieldIndex(name);
  if (i < 0)
    throw xbase::Error(
        {"DBFCDX", xbase::EG_NOVAR, 0, 0, "Unknown field " + name, "PUT", t.path().string()});
  // Cut to the field; putString pads it.
  t.putString(name,
              value.substr(0, static_cast<size_t>(t.structure()[static_cast<size_t>(i)].length)));
}

PostedLine readPosted(const Table& HO) {
  PostedLine l;
  l.lineId = HO.recno();
  l.HOCODIGO = HO.getString("HOCODIGO");
  l.HOCLASES = HO.getString("HOCLASES");
  l.HOCTO = HO.getString("HOCTO");
  l.HOC3 = HO.getString("HOC3");
  l.HOC31 = HO.getString("HOC31");
  l.HOC4 = HO.getString("HOC4");
  l.HODEBIT = HO.getMoney("HODEBIT");
  l.HOCREDI = HO.getMoney("HOCREDI");
  l.HOFECHA = HO.getDate("HOFECHA");
  return l;
}

namespace {

// The stored row is the window's copy, field for field (texts compared blank padded).
bool sameLine(const PostedLine& stored, const PostedLine& copy) {
  auto eq = [](const std::string& a, const std::string& b) { return trimRight(a) == trimRight(b); };
  return eq(stored.HOCODIGO, copy.HOCODIGO) && eq(stored.HOCLASES, copy.HOCLASES) &&
         eq(stored.HOCTO, copy.HOCTO) && eq(stored.HOC3, copy.HOC3) &&
         eq(stored.HOC31, copy.HOC31) && eq(stored.HOC4, copy.HOC4) &&
         stored.HODEBIT == copy.HODEBIT && stored.HOCREDI == copy.HOCREDI &&
         stored.HOFECHA == copy.HOFECHA;
}

const std::vector<std::string> kWorkFields = {
    "HOCODIGO", "HOCLASES", "HOCTO", "HOC1",   "HOC2",    "HOC3",    "HOC31",  "HOC32",
    "HOC33",    "HORTE",    "HOC4",  "HORTEP", "HOCOMPR", "HODEBIT", "HOCREDI"};

void copyToWork(Table& HMOV, Table& HTEM) {
  for (const std::string& f : kWorkFields) {
    if (HMOV.structure()[static_cast<size_t>(HMOV.fieldIndex(f))].type == 'N')
      HTEM.putMoney(f, HMOV.getMoney(f));
    else
      HTEM.putString(f, HMOV.getString(f));
  }
  HTEM.putDate("HOFECHA", HMOV.getDate("HOFECHA"));
  HTEM.putMoney("HOREGI", horegi(HMOV.recno()));
}

enum class Outcome { Done, Locked, Changed, Overflow, BadLine };

std::function<void()> beforeLocks;

std::atomic<bool> countingPhases{false};
std::mutex phasesMutex;
PostingPhases phases;

// Adds the time since the last lap to a phase, and counts the attempt, when counting is on.
class PhaseClock {
 public:
  using Clock = std::chrono::steady_clock;
  PhaseClock() : on_(countingPhases), last_(on_ ? Clock::now() : Clock::time_point{}) {}
  ~PhaseClock() {
    if (!on_) return;
    std::lock_guard<std::mutex> g(phasesMutex);
    for (std::size_t i = 0; i < kPhases; ++i) phases.*kFields[i] += sums_[i];
    ++phases.attempts;
  }
  PhaseClock(const PhaseClock&) = delete;
  PhaseClock& operator=(const PhaseClock&) = delete;
  void lap(double PostingPhases::*phase) {
    if (!on_) return;
    const Clock::time_point now = Clock::now();
    for (std::size_t i = 0; i < kPhases; ++i)
      if (kFields[i] == phase) sums_[i] += std::chrono::duration<double>(now - last_).count();
    last_ = now;
  }

 private:
  static constexpr std::size_t kPhases = 6;
  static constexpr double PostingPhases::*kFields[kPhases] = {
      &PostingPhases::plan,  &PostingPhases::lock,  &PostingPhases::recheck,
      &PostingPhases::begin, &PostingPhases::write, &PostingPhases::commit};
  bool on_;
  Clock::time_point last_;
  double sums_[kPhases] = {};
};

// Rows that every line reaches (the class rows, the voucher type) pass from station to
// station: a line waits for them this long in all, then gives up as if they were refused.
constexpr auto kRowWait = std::chrono::milliseconds(500);

// The tables of a posting. (The write set lets their locks go in the reverse order of taking.)
std::array<Table*, 6> tablesOf(PostingTables& t) {
  return {&t.HMOV, &t.HMAE, &t.HCTO, &t.HCPD, &t.HCOM, &t.HTER};
}

// Takes the record lock of every row to be changed, waiting briefly, in the one order of every
// station (tables in lockOrder(), then record numbers), and announces the tables that get rows
// appended: their append lock is then held from begin() to commit(), so no other station can
// create the same row in between. The rows of a table are locked and read together: one lock
// and one read per run of consecutive records. `all`: every table joins the write set, changed
// or not.
bool lockAll(xbase::WriteSet& ws, PostingTables& t, const std::deque<Change>& changes, bool all) {
  struct Rows {
    std::string order;  // lockOrder()
    Table* table;
    std::vector<std::uint32_t> recnos;
  };
  std::vector<Rows> records;
  records.reserve(6);
  for (Table* table : tablesOf(t)) {
    std::vector<std::uint32_t> recnos;
    bool appends = false;
    for (const Change& c : changes) {
      if (c.table != table) continue;
      if (c.recno != 0)
        recnos.push_back(c.recno);
      else
        appends = true;
    }
    if (all || appends || !recnos.empty()) ws.include(*table);
    if (appends) ws.reserveAppend(*table);
    if (!recnos.empty()) records.push_back({xbase::lockOrder(*table), table, std::move(recnos)});
  }
  std::sort(records.begin(), records.end(),
            [](const Rows& a, const Rows& b) { return a.order < b.order; });
  const auto deadline = std::chrono::steady_clock::now() + kRowWait;
  for (const Rows& rows : records) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (!ws.lock(*rows.table, rows.recnos, std::max(left, std::chrono::milliseconds(1))))
      return false;
  }
  return true;
}

bool hasKeyedAppends(const std::deque<Change>& changes) {
  return std::any_of(changes.begin(), changes.end(),
                     [](const Change& c) { return c.recno == 0 && c.keyed; });
}

// Where a field lies in the table's records.
std::pair<std::size_t, std::size_t> fieldSpan(const Table& t, std::string_view field) {
  const int i = t.fieldIndex(field);
  if (i < 0) return {0, 0};
  std::size_t at = 1;  // the deleted flag
  const xbase::Structure& fields = t.structure();
  for (int k = 0; k < i; ++k)
    at += static_cast<std::size_t>(fields[static_cast<std::size_t>(k)].length);
  return {at, static_cast<std::size_t>(fields[static_cast<std::size_t>(i)].length)};
}

// The bytes of a row that the line writes there (what it adds to, puts, stamps).
void writtenSpans(const std::deque<Change>& changes, const Table& table, std::uint32_t recno,
                  std::vector<std::pair<std::size_t, std::size_t>>& spans) {
  for (const Change& c : changes) {
    if (c.table != &table || c.recno != recno || c.remove) continue;
    for (const auto& fv : c.texts) spans.push_back(fieldSpan(table, fv.first));
    for (const auto& fv : c.dates) spans.push_back(fieldSpan(table, fv.first));
    for (const auto& fv : c.amounts) spans.push_back(fieldSpan(table, fv.first));
    for (const auto& fv : c.deltas) spans.push_back(fieldSpan(table, fv.first));
    if (c.stamp)
      for (const char* f : core::kStampFields) spans.push_back(fieldSpan(table, f));
  }
}

// A numeric field of a row under its lock, as read there from the file.
Money stored(Table& t, std::uint32_t recno, const std::string& field) {
  if (std::optional<std::string_view> row = t.heldRow(recno)) {
    const int i = t.fieldIndex(field);
    if (i >= 0 && t.structure()[static_cast<std::size_t>(i)].type == 'N') {
      const auto [off, len] = fieldSpan(t, field);
      if (off + len <= row->size())
        if (std::optional<Money> m = Money::parse(row->substr(off, len))) return *m;
    }
  }
  if (t.recno() != recno || t.eof()) t.go(recno);
  return t.getMoney(field);
}

// Reads the locked rows and works out every value to be written; false when one would not fit.
bool workOutValues(std::deque<Change>& changes) {
  for (Change& c : changes) {
    c.values.clear();
    c.values.reserve(c.deltas.size() + c.amounts.size());
    for (const auto& [f, d] : c.deltas) {
      Money v = (c.recno != 0 ? stored(*c.table, c.recno, f) : Money()) + d;
      if (!fits(*c.table, f, v)) return false;
      c.values.emplace_back(f, v);
    }
    for (const auto& [f, v] : c.amounts) {
      if (!fits(*c.table, f, v)) return false;
      c.values.emplace_back(f, v);
    }
  }
  return true;
}

// The tables of the write set whose index keys the line leaves as they are (rows changed in
// place, in fields no key reads), worked out before the locks: the write set leaves their
// indexes alone. `all`: every table is in the write set, changed or not.
std::vector<Table*> unchangedKeys(PostingTables& t, const std::deque<Change>& changes, bool all) {
  std::vector<Table*> kept;
  for (Table* table : tablesOf(t)) {
    bool member = all;
    for (const Change& c : changes) member = member || c.table == table;
    if (!member) continue;
    bool keeps = true;
    for (const Change& c : changes) {
      if (c.table != table) continue;
      auto touches = [&](const auto& list) {
        return std::any_of(list.begin(), list.end(),
                           [&](const auto& fv) { return table->keysMention(fv.first); });
      };
      keeps = keeps && c.recno != 0 && !c.remove && !touches(c.texts) && !touches(c.dates) &&
              !touches(c.deltas) && !touches(c.amounts) &&
              !(c.stamp && std::any_of(std::begin(core::kStampFields), std::end(core::kStampFields),
                                       [&](const char* f) { return table->keysMention(f); }));
    }
    if (member && keeps) kept.push_back(table);
  }
  return kept;
}

void write(xbase::WriteSet& ws, Change& c, const core::TPUBLICA& Pub) {
  Table& t = *c.table;
  if (c.recno != 0) {
    t.go(c.recno);
  } else if (!ws.append(t)) {
    throw xbase::Error(
        {"DBFCDX", xbase::EG_APPENDLOCK, 0, 0, "Append lock", "APPEND", t.path().string()});
  }
  if (c.remove) {
    t.deleteRecord();
    return;
  }
  for (const auto& [f, v] : c.texts) putText(t, f, v);
  for (const auto& [f, v] : c.dates) t.putDate(f, v);
  for (const auto& [f, v] : c.values) t.putMoney(f, v);
  if (c.stamp) core::SELLAREG(t, Pub);
}

// Write-set journals live beside the company's tables, where every station that opens them
// finds what a killed one left.
std::filesystem::path journalOf(PostingTables& t) {
  return t.HMOV.path().parent_path();
}

// Keeps the order, filter and position of every shared table across one posting.
struct KeepAll {
  explicit KeepAll(PostingTables& t)
      : a(t.HMOV), b(t.HCOM), c(t.HCPD), d(t.HTER), e(t.HMAE), f(t.HCTO) {}
  KeepPosition a, b, c, d, e, f;
};

struct Steps {
  Recheck* view = nullptr;               // the lookups of the plan and the checks
  std::function<Plan(bool again)> plan;  // again: under the locks
  std::function<ChangeList(const Plan&)> changes;
  std::function<bool()> verify;  // under the locks: the stored line is still the window's copy
  // Under the locks: what is wrong with the line against the tables, if anything.
  std::function<std::optional<std::string>()> check;
};

// Plan, check and work out the values from the rows as they read now, lock, and under the locks
// confirm that every row read reads the same (else plan again, check and work out the values
// under the locks: a row another station created or removed in between shows as a different
// plan and is tried afresh), then write everything or nothing.
Outcome attempt(PostingTables& t, const core::TPUBLICA& Pub, const Steps& steps,
                std::uint32_t& appendedMovement, bool& again, std::string& fault) {
  again = false;
  PhaseClock clock;
  Plan plan = steps.plan(false);
  ChangeList changes = steps.changes(plan);
  // Only a line that passes its checks is confirmed under the locks; a refusal comes from the
  // rows as they are then.
  bool ready = !(steps.check && steps.check());
  for (const Change& c : changes.all())
    if (c.recno != 0) steps.view->saw(*c.table, c.recno);
  steps.view->stopKeeping();
  if (beforeLocks) beforeLocks();
  // The check under the locks after begin() reads every table of the posting: all of them are
  // in the write set then, so that their locks are taken in its one order with the others.
  const bool keyedAppends = hasKeyedAppends(changes.all());
  const std::vector<Table*> kept = unchangedKeys(t, changes.all(), keyedAppends);
  xbase::WriteSet ws(journalOf(t));
  clock.lap(&PostingPhases::plan);
  const bool locked = lockAll(ws, t, changes.all(), keyedAppends);
  clock.lap(&PostingPhases::lock);
  if (!locked) return Outcome::Locked;
  ready = ready &&
          steps.view->confirm([&](const Table& table, std::uint32_t recno, Recheck::Spans& spans) {
            writtenSpans(changes.all(), table, recno, spans);
          });
  if (!ready && !(steps.plan(true) == plan)) {
    again = true;
    return Outcome::Locked;
  }
  if (!steps.verify()) return Outcome::Changed;
  if (!ready) {
    if (std::optional<std::string> f = steps.check ? steps.check() : std::nullopt) {
      fault = *f;
      return Outcome::BadLine;
    }
  }
  // From the rows as locked: the totals another station changed meanwhile are added to.
  if (!workOutValues(changes.all())) return Outcome::Overflow;
  for (Table* k : kept) ws.keepKeys(*k);
  clock.lap(&PostingPhases::recheck);
  ws.begin();
  clock.lap(&PostingPhases::begin);
  // Under the append locks no station can add the rows this line is about to create. Rows
  // confirmed under their locks still read the same, so only what was missing can differ.
  if (keyedAppends && !(ready ? steps.view->stillMissing() : steps.plan(true) == plan)) {
    ws.rollback();
    again = true;
    return Outcome::Locked;
  }
  for (Change& c : changes.all()) {
    write(ws, c, Pub);
    if (c.table == &t.HMOV && c.recno == 0) {
      appendedMovement = t.HMOV.recno();
      t.HMOV.putMoney("HOREGI", horegi(appendedMovement));
    }
  }
  clock.lap(&PostingPhases::write);
  ws.commit();
  clock.lap(&PostingPhases::commit);
  return Outcome::Done;
}

Outcome run(PostingTables& t, const core::TPUBLICA& Pub, const Steps& steps,
            std::uint32_t& appendedMovement, std::string& fault) {
  for (int i = 0; i < 3; ++i) {
    bool again = false;
    try {
      Outcome o = attempt(t, Pub, steps, appendedMovement, again, fault);
      if (!again) return o;
    } catch (const xbase::Error& e) {
      // A brief lock (header, index) that another station kept too long: the write set has
      // rolled back whatever it began, so the line is simply not saved yet.
      if (e.info().genCode == xbase::EG_LOCK) return Outcome::Locked;
      throw;
    }
  }
  return Outcome::Locked;
}

int workingYear(const core::TPUBLICA& Pub) {
  const std::string y = platform::AllTrim(Pub.AnoNom);
  int year = 0;
  std::from_chars(y.data(), y.data() + y.size(), year);
  return year;
}

PostResult badLine(const std::string& fault) {
  return {PostStatus::BadLine, kMsgBadLine + fault, {}};
}

PostResult failure(Outcome o, const char* lockedText, const std::string& fault) {
  switch (o) {
    case Outcome::BadLine:
      return badLine(fault);
    case Outcome::Locked:
      return {PostStatus::Locked, lockedText, {}};
    case Outcome::Changed:
      return {PostStatus::Changed, kMsgChanged, {}};
    case Outcome::Overflow:
      return {PostStatus::Overflow, kMsgOverflow, {}};
    case Outcome::Done:
      break;
  }
  return {};
}

}  // namespace

// ---------------------------------------------------------------------------------------------

void setBeforeLocksHook(std::function<void()> hook) {
  beforeLocks = std::move(hook);
}

void countPhases(bool on) {
  countingPhases = on;
}

PostingPhases postingPhases() {
  std::lock_guard<std::mutex> g(phasesMutex);
  return phases;
}

void copyLineToWork(Table& HMOV, Table& HTEM) {
  copyToWork(HMOV, HTEM);
}

PostResult GRABA(core::Session& session, PostingTables& t, const VoucherDocument& doc,
                 const VoucherLine& line, const std::optional<PostedLine>& old,
                 DocumentTotals& totals) {
  const core::TPUBLICA& Pub = session.Pub;
  std::optional<Date> date = lineDate(Pub.Mes, workingYear(Pub), doc.DIADCTO);
  if (!date) return {PostStatus::Invalid, kMsgInvalidDate, {}};
  if (std::optional<std::string> f = lineValuesFault(doc, line, t.HMOV)) return badLine(*f);

  const std::string vtype = padRight(doc.COMPNUM, 2);
  const bool type01 = vtype == "01";
  const Money debit = line.GDEBI ? line.VALOR : Money();
  const Money credit = line.GDEBI ? Money() : line.VALOR;
  const LineFacts facts{lineCode(line.CODIGO, line.TERCERO),
                        lineClassOf(line.accountClass),
                        line.COSTOS,
                        vtype,
                        debit,
                        credit};
  // The header key is the movement's HOC3 + HOC31, which only type 01 writes.
  const std::string key = type01 ? doc.key() : std::string(12, ' ');

  KeepAll keep(t);
  Recheck view(t);

  Steps steps;
  steps.view = &view;
  steps.plan = [&](bool again) {
    view.pass(again);
    Plan p;
    p.next = rowsOfLine(facts, view);
    if (old) p.prev = rowsOfLine(factsOf(*old, vtype), view);
    p.header = view.header(key);
    return p;
  };
  steps.changes = [&](const Plan& p) {
    ChangeList ch;
    Change& mv = old ? ch.existing(t.HMOV, old->lineId) : ch.created(t.HMOV, "movement");
    mv.keyed = false;
    mv.text("HOCODIGO", facts.code);
    mv.text("HOCLASES", facts.lineClass);
    mv.text("HOCTO", line.COSTOS);
    if (type01) {
      mv.text("HOC1", doc.COMPCTR.substr(0, 1));
      mv.text("HOC2", doc.COMPCTR.size() > 1 ? doc.COMPCTR.substr(1, 4) : "");
      mv.text("HOC3", key.substr(0, 10));
      mv.text("HOC31", key.substr(10, 2));
      mv.text("HOC32", "");
      mv.text("HOC33", "");
      mv.text("HORTEP", "");
      mv.text("HOCOMPR", "01" + Pub.Mes);
      mv.amounts.emplace_back("HORTE", Money());
    }
    mv.text("HOC4", line.DETALLE);
    mv.dates.emplace_back("HOFECHA", *date);
    mv.amounts.emplace_back("HODEBIT", debit);
    mv.amounts.emplace_back("HOCREDI", credit);
    if (old) mv.amounts.emplace_back("HOREGI", horegi(old->lineId));
    mv.stamp = true;

    Change& hd = p.header ? ch.existing(t.HCOM, *p.header) : ch.created(t.HCOM, key);
    if (!p.header) hd.text("HCDCTO", key);
    hd.text("HNIT", facts.nit());
    hd.dates.emplace_back("HFEC", *date);
    hd.stamp = true;

    if (p.next.voucherType) {
      Change& vt = ch.existing(t.HCPD, *p.next.voucherType);
      vt.add(periodField("HCDEBI", Pub.Mes), debit);
      vt.add(periodField("HCCRED", Pub.Mes), credit);
      if (!old) {
        vt.text("HCDCOULT", key);
        vt.dates.emplace_back("HCDCOFEC", *date);
        vt.add(periodField("HCREGI", Pub.Mes), Money::fromUnits(1));
      } else {
        vt.add(periodField("HCDEBI", Pub.Mes), -old->HODEBIT);
        vt.add(periodField("HCCRED", Pub.Mes), -old->HOCREDI);
      }
    }
    if (p.next.thirdParty)
      ch.existing(t.HTER, p.next.thirdParty->recno)
          .add(periodField("HTNUM", Pub.Mes), Money::fromUnits(1));
    if (p.prev && p.prev->thirdParty)
      ch.existing(t.HTER, p.prev->thirdParty->recno)
          .add(periodField("HTNUM", Pub.Mes), -Money::fromUnits(1));
    // Reversing the stored line and posting the new one; verify() has found the stored
    // amounts equal to the copy's.
    if (p.prev) addTotals(ch, t, *p.prev, Pub.Mes, -old->HODEBIT, -old->HOCREDI, false);
    addTotals(ch, t, p.next, Pub.Mes, debit, credit, true);
    return ch;
  };
  steps.verify = [&] {
    if (!old) return true;
    if (!t.HMOV.go(old->lineId)) return false;
    t.HMOV.refresh();
    return !t.HMOV.isDeleted() && sameLine(readPosted(t.HMOV), *old);
  };
  steps.check = [&] { return lineTablesFault(line, view, t.HCTO); };

  std::uint32_t appended = 0;
  std::string fault;
  Outcome o = run(t, Pub, steps, appended, fault);
  if (o != Outcome::Done) return failure(o, kMsgLocked, fault);

  PostResult result;
  const std::uint32_t id = old ? old->lineId : appended;
  // The row as just written; a move would read it again.
  if (t.HMOV.recno() != id || t.HMOV.eof()) t.HMOV.go(id);
  result.line = readPosted(t.HMOV);
  if (t.HTEM) {
    if (old && old->workRow != 0) {
      t.HTEM->go(old->workRow);
    } else {
      t.HTEM->append();
    }
    copyToWork(t.HMOV, *t.HTEM);
    t.HTEM->flush();
    result.line.workRow = t.HTEM->recno();
  }
  if (old) {
    totals.CUADRE = totals.CUADRE - old->HODEBIT + old->HOCREDI;
    totals.SUMADEB -= old->HODEBIT;
    totals.SUMACRE -= old->HOCREDI;
  }
  totals.CUADRE += debit - credit;
  totals.SUMADEB += debit;
  totals.SUMACRE += credit;
  return result;
}

PostResult BORRAR(core::Session& session, PostingTables& t, const VoucherDocument& doc,
                  const PostedLine& line, const std::function<bool(const std::string&)>& confirm) {
  const core::TPUBLICA& Pub = session.Pub;
  if (!(line.HODEBIT + line.HOCREDI).isZero()) return {PostStatus::Refused, kMsgDeleteValues, {}};
  if (std::optional<std::string> f = voucherTypeFault(doc)) return badLine(*f);
  if (!confirm(kMsgDeleteAsk)) return {PostStatus::Refused, {}, {}};

  const std::string vtype = padRight(doc.COMPNUM, 2);
  KeepAll keep(t);
  Recheck view(t);
  Steps steps;
  steps.view = &view;
  steps.plan = [&](bool again) {
    view.pass(again);
    Plan p;
    p.prev = rowsOfLine(factsOf(line, vtype), view);
    return p;
  };
  steps.changes = [&](const Plan& p) {
    ChangeList ch;
    ch.existing(t.HMOV, line.lineId).remove = true;
    if (p.prev->thirdParty)
      ch.existing(t.HTER, p.prev->thirdParty->recno)
          .add(periodField("HTNUM", Pub.Mes), -Money::fromUnits(1));
    if (p.prev->voucherType)
      ch.existing(t.HCPD, *p.prev->voucherType)
          .add(periodField("HCREGI", Pub.Mes), -Money::fromUnits(1));
    return ch;
  };
  steps.verify = [&] {
    if (!t.HMOV.go(line.lineId)) return false;
    t.HMOV.refresh();
    return !t.HMOV.isDeleted() && sameLine(readPosted(t.HMOV), line);
  };
  std::uint32_t unused = 0;
  std::string fault;
  Outcome o = run(t, Pub, steps, unused, fault);
  if (o != Outcome::Done) return failure(o, kMsgDeleteLocked, fault);
  if (t.HTEM && line.workRow != 0 && t.HTEM->go(line.workRow)) {
    t.HTEM->deleteRecord();
    t.HTEM->flush();
  }
  return {PostStatus::Posted, {}, line};
}

}  // namespace qor::capture
