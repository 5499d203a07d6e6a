#include "capture/posting.h"

#include "capture/line_check.h"
#include "capture/posting_fields.h"
#include "capture/posting_recheck.h"
#include "capture/posting_state.h"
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

}  // namespace

PostingTables CaptureTables::tables() {
  return {*HMOV, *HCOM, *HCPD, *HTER, *HMAE, *HCTO, HTEM.get(), known.get(), state.get()};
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

using detail::Change;
using detail::ChangeList;
using detail::F;
using detail::kStamp;
using detail::Period;
using detail::Plan;
using detail::Recheck;
using detail::TableFields;

// ---------------------------------------------------------------------------------------------
// The records one line changes, worked out before anything is locked or written.

namespace {

// The per-row step: the line's debit and credit go to the period columns of a chart or
// cost-centre row (both tables name them HMDEBI and HMCRED); the write set holds its lock.
void GRABADECR(Change& row, const std::string& Mes, Money debit, Money credit) {
  row.add(row.fields->period(Period::HMDEBI, Mes), debit);
  row.add(row.fields->period(Period::HMCRED, Mes), credit);
}

void addTotals(ChangeList& changes, PostingTables& t, PostingState& st, const LineRows& rows,
               const std::string& Mes, Money debit, Money credit, bool createMissing) {
  for (const TotalsRow& r : rows.totals) {
    const bool chart = r.table == TotalsTable::Chart;
    Table& table = chart ? t.HMAE : t.HCTO;
    TableFields& fields = chart ? st.HMAE : st.HCTO;
    Change* c = nullptr;
    if (r.recno != 0) {
      c = &changes.existing(table, fields, r.recno);
    } else if (createMissing) {
      c = &changes.created(table, fields, r.code + r.cls);
      for (auto& [f, v] : newRowFields(r)) c->text(fields.named(f), v);
    } else {
      continue;  // a row the reversal does not find holds nothing of the line
    }
    GRABADECR(*c, Mes, debit, credit);
  }
}

bool fits(const Table& t, int field, Money m) {
  const xbase::FieldDef& f = t.structure()[static_cast<size_t>(field)];
  return m.fitsField(f.length, f.decimals);
}

}  // namespace

namespace {

// Cut to the field; putString pads it.
void putCut(Table& t, int field, std::string_view value) {
  t.putString(field, value.substr(
                         0, static_cast<size_t>(t.structure()[static_cast<size_t>(field)].length)));
}

}  // namespace

LineFacts factsOf(const PostedLine& l, const std::string& voucherType) {
  return LineFacts{l.HOCODIGO, l.HOCLASES, l.HOCTO, voucherType, l.HODEBIT, l.HOCREDI};
}

void putText(Table& t, const std::string& name, std::string_view value) {
  putCut(t, detail::fieldOrThrow(t, name), value);
}

namespace {

PostedLine readPosted(const Table& HO, TableFields& f) {
  PostedLine l;
  l.lineId = HO.recno();
  l.HOCODIGO = HO.fieldView(f[F::HOCODIGO]);
  l.HOCLASES = HO.fieldView(f[F::HOCLASES]);
  l.HOCTO = HO.fieldView(f[F::HOCTO]);
  l.HOC3 = HO.fieldView(f[F::HOC3]);
  l.HOC31 = HO.fieldView(f[F::HOC31]);
  l.HOC4 = HO.fieldView(f[F::HOC4]);
  l.HODEBIT = HO.getMoney(f[F::HODEBIT]);
  l.HOCREDI = HO.getMoney(f[F::HOCREDI]);
  l.HOFECHA = HO.getDate("HOFECHA");
  return l;
}

}  // namespace

PostedLine readPosted(const Table& HO) {
  TableFields f;
  f.bind(HO);
  return readPosted(HO, f);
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
bool lockAll(xbase::WriteSet& ws, PostingTables& t, const ChangeList& changes, bool all,
             std::array<detail::LockRun, 6>& runs) {
  const std::array<Table*, 6> tables = tablesOf(t);
  std::array<detail::LockRun*, 6> order{};
  std::size_t n = 0;
  for (std::size_t i = 0; i < tables.size(); ++i) {
    Table* table = tables[i];
    detail::LockRun& run = runs[i];
    run.recnos.clear();
    bool appends = false;
    for (const Change& c : changes) {
      if (c.table != table) continue;
      if (c.recno != 0)
        run.recnos.push_back(c.recno);
      else
        appends = true;
    }
    if (all || appends || !run.recnos.empty()) ws.include(*table);
    if (appends) ws.reserveAppend(*table);
    if (run.recnos.empty()) continue;
    if (run.table != table || run.serial != table->serial()) {
      run.table = table;
      run.serial = table->serial();
      run.order = xbase::lockOrder(*table);
    }
    order[n++] = &run;
  }
  // At most six: put in place one by one.
  for (std::size_t i = 1; i < n; ++i)
    for (std::size_t j = i; j > 0 && order[j]->order < order[j - 1]->order; --j)
      std::swap(order[j], order[j - 1]);
  const auto deadline = std::chrono::steady_clock::now() + kRowWait;
  for (std::size_t i = 0; i < n; ++i) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (!ws.lock(*order[i]->table, order[i]->recnos, std::max(left, std::chrono::milliseconds(1))))
      return false;
  }
  return true;
}

bool hasKeyedAppends(const ChangeList& changes) {
  return std::any_of(changes.begin(), changes.end(),
                     [](const Change& c) { return c.recno == 0 && c.keyed; });
}

// The bytes of a row that the line writes there (what it adds to, puts, stamps).
void writtenSpans(const ChangeList& changes, const Table& table, std::uint32_t recno,
                  std::vector<std::pair<std::size_t, std::size_t>>& spans) {
  const Change* c = recno != 0 ? changes.find(table, recno) : nullptr;
  if (!c || c->remove) return;
  TableFields& fields = *c->fields;
  auto span = [&](int f) { spans.emplace_back(fields.offset(f), fields.length(f)); };
  for (const Change::Text& text : c->texts) span(text.field);
  for (const auto& fv : c->dates) span(fv.first);
  for (const auto& fv : c->amounts) span(fv.first);
  for (const auto& fv : c->deltas) span(fv.first);
  if (c->stamp)
    for (F f : kStamp) span(fields[f]);
}

// A numeric field of a row under its lock, as read there from the file.
Money stored(Change& c, int field) {
  Table& t = *c.table;
  if (std::optional<std::string_view> row = t.heldRow(c.recno)) {
    if (t.structure()[static_cast<std::size_t>(field)].type == 'N') {
      const std::size_t off = c.fields->offset(field), len = c.fields->length(field);
      if (off + len <= row->size())
        if (std::optional<Money> m = Money::parse(row->substr(off, len))) return *m;
    }
  }
  if (t.recno() != c.recno || t.eof()) t.go(c.recno);
  return t.getMoney(field);
}

// Reads the locked rows and works out every value to be written; false when one would not fit.
bool workOutValues(ChangeList& changes) {
  for (Change& c : changes) {
    c.values.clear();
    c.values.reserve(c.deltas.size() + c.amounts.size());
    for (const auto& [f, d] : c.deltas) {
      Money v = (c.recno != 0 ? stored(c, f) : Money()) + d;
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

int fieldOf(const Change::Text& t) {
  return t.field;
}
template <class T>
int fieldOf(const std::pair<int, T>& fv) {
  return fv.first;
}

// The tables of the write set whose index keys the line leaves as they are (rows changed in
// place, in fields no key reads), worked out before the locks: the write set leaves their
// indexes alone. `all`: every table is in the write set, changed or not.
struct KeptKeys {
  std::array<Table*, 6> tables{};
  std::size_t count = 0;
};
KeptKeys unchangedKeys(PostingTables& t, const ChangeList& changes, bool all) {
  KeptKeys kept;
  for (Table* table : tablesOf(t)) {
    bool member = all;
    for (const Change& c : changes) member = member || c.table == table;
    if (!member) continue;
    bool keeps = true;
    for (const Change& c : changes) {
      if (c.table != table) continue;
      TableFields& fields = *c.fields;
      auto touches = [&](const auto& list) {
        return std::any_of(list.begin(), list.end(),
                           [&](const auto& fv) { return fields.inKeys(fieldOf(fv)); });
      };
      keeps = keeps && c.recno != 0 && !c.remove && !touches(c.texts) && !touches(c.dates) &&
              !touches(c.deltas) && !touches(c.amounts) &&
              !(c.stamp && std::any_of(std::begin(kStamp), std::end(kStamp),
                                       [&](F f) { return fields.inKeys(fields[f]); }));
    }
    if (member && keeps) kept.tables[kept.count++] = table;
  }
  return kept;
}

void write(xbase::WriteSet& ws, Change& c, const core::RecordStamp& stamp) {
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
  for (const Change::Text& text : c.texts) putCut(t, text.field, c.textOf(text));
  for (const auto& [f, v] : c.dates) t.putDate(f, v);
  for (const auto& [f, v] : c.values) t.putMoney(f, v);
  if (c.stamp) core::SELLAREG(t, stamp);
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
  Recheck* view = nullptr;                      // the lookups of the plan and the checks
  PostingState* state = nullptr;                // the fields, and the buffers of the line
  std::function<void(bool again, Plan&)> plan;  // again: under the locks
  std::function<void(const Plan&, ChangeList&)> changes;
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
  PostingState& st = *steps.state;
  Plan& plan = st.plan;
  steps.plan(false, plan);
  ChangeList& changes = st.changes;
  changes.clear();
  steps.changes(plan, changes);
  // Planned again under the locks: whether it comes out the same.
  auto unchanged = [&] {
    steps.plan(true, st.again);
    return st.again == plan;
  };
  // Only a line that passes its checks is confirmed under the locks; a refusal comes from the
  // rows as they are then.
  bool ready = !(steps.check && steps.check());
  for (const Change& c : changes)
    if (c.recno != 0) steps.view->saw(*c.table, c.recno);
  steps.view->stopKeeping();
  if (beforeLocks) beforeLocks();
  // The check under the locks after begin() reads every table of the posting: all of them are
  // in the write set then, so that their locks are taken in its one order with the others.
  const bool keyedAppends = hasKeyedAppends(changes);
  const KeptKeys kept = unchangedKeys(t, changes, keyedAppends);
  xbase::WriteSet ws(journalOf(t));
  clock.lap(&PostingPhases::plan);
  const bool locked = lockAll(ws, t, changes, keyedAppends, st.locks);
  clock.lap(&PostingPhases::lock);
  if (!locked) return Outcome::Locked;
  ready = ready &&
          steps.view->confirm([&](const Table& table, std::uint32_t recno, Recheck::Spans& spans) {
            writtenSpans(changes, table, recno, spans);
          });
  if (!ready && !unchanged()) {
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
  if (!workOutValues(changes)) return Outcome::Overflow;
  for (std::size_t i = 0; i < kept.count; ++i) ws.keepKeys(*kept.tables[i]);
  clock.lap(&PostingPhases::recheck);
  ws.begin();
  clock.lap(&PostingPhases::begin);
  // Under the append locks no station can add the rows this line is about to create. Rows
  // confirmed under their locks still read the same, so only what was missing can differ.
  if (keyedAppends && !(ready ? steps.view->stillMissing() : unchanged())) {
    ws.rollback();
    again = true;
    return Outcome::Locked;
  }
  const core::RecordStamp stamp = core::recordStamp(Pub);
  for (Change& c : changes) {
    write(ws, c, stamp);
    if (c.table == &t.HMOV && c.recno == 0) {
      appendedMovement = t.HMOV.recno();
      t.HMOV.putMoney(st.HMOV[F::HOREGI], horegi(appendedMovement));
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
  std::optional<PostingState> local;
  PostingState& st = t.state ? *t.state : local.emplace();
  st.bind(t);
  {
    TableFields& M = st.HMOV;
    auto width = [&M](F f) {
      const int i = M.has(f);
      return i < 0 ? std::size_t{0} : M.length(i);
    };
    const MovementWidths widths{width(F::HOC1), width(F::HOC2), width(F::HOC3), width(F::HOC31),
                                width(F::HOC4)};
    if (std::optional<std::string> f = lineValuesFault(doc, line, widths)) return badLine(*f);
  }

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
  Recheck view(t, st.HMAE, st.HCTO, st.HTER, st.HCPD, st.HCOM, st.lookups);

  Steps steps;
  steps.view = &view;
  steps.state = &st;
  steps.plan = [&](bool again, Plan& p) {
    view.pass(again);
    rowsOfLine(facts, view, p.next);
    if (old) {
      if (!p.prev) p.prev.emplace();
      rowsOfLine(factsOf(*old, vtype), view, *p.prev);
    } else {
      p.prev.reset();
    }
    p.header = view.header(key);
  };
  steps.changes = [&](const Plan& p, ChangeList& ch) {
    TableFields& M = st.HMOV;
    Change& mv = old ? ch.existing(t.HMOV, M, old->lineId) : ch.created(t.HMOV, M, "movement");
    mv.keyed = false;
    mv.text(M[F::HOCODIGO], facts.code);
    mv.text(M[F::HOCLASES], facts.lineClass);
    mv.text(M[F::HOCTO], line.COSTOS);
    if (type01) {
      mv.text(M[F::HOC1], doc.COMPCTR.substr(0, 1));
      mv.text(M[F::HOC2], doc.COMPCTR.size() > 1 ? doc.COMPCTR.substr(1, 4) : "");
      mv.text(M[F::HOC3], key.substr(0, 10));
      mv.text(M[F::HOC31], key.substr(10, 2));
      mv.text(M[F::HOC32], "");
      mv.text(M[F::HOC33], "");
      mv.text(M[F::HORTEP], "");
      mv.text(M[F::HOCOMPR], "01" + Pub.Mes);
      mv.amounts.emplace_back(M[F::HORTE], Money());
    }
    mv.text(M[F::HOC4], line.DETALLE);
    mv.dates.emplace_back(M[F::HOFECHA], *date);
    mv.amounts.emplace_back(M[F::HODEBIT], debit);
    mv.amounts.emplace_back(M[F::HOCREDI], credit);
    if (old) mv.amounts.emplace_back(M[F::HOREGI], horegi(old->lineId));
    mv.stamp = true;

    TableFields& H = st.HCOM;
    Change& hd = p.header ? ch.existing(t.HCOM, H, *p.header) : ch.created(t.HCOM, H, key);
    if (!p.header) hd.text(H[F::HCDCTO], key);
    hd.text(H[F::HNIT], facts.nit());
    hd.dates.emplace_back(H[F::HFEC], *date);
    hd.stamp = true;

    if (p.next.voucherType) {
      TableFields& C = st.HCPD;
      Change& vt = ch.existing(t.HCPD, C, *p.next.voucherType);
      vt.add(C.period(Period::HCDEBI, Pub.Mes), debit);
      vt.add(C.period(Period::HCCRED, Pub.Mes), credit);
      if (!old) {
        vt.text(C[F::HCDCOULT], key);
        vt.dates.emplace_back(C[F::HCDCOFEC], *date);
        vt.add(C.period(Period::HCREGI, Pub.Mes), Money::fromUnits(1));
      } else {
        vt.add(C.period(Period::HCDEBI, Pub.Mes), -old->HODEBIT);
        vt.add(C.period(Period::HCCRED, Pub.Mes), -old->HOCREDI);
      }
    }
    if (p.next.thirdParty)
      ch.existing(t.HTER, st.HTER, p.next.thirdParty->recno)
          .add(st.HTER.period(Period::HTNUM, Pub.Mes), Money::fromUnits(1));
    if (p.prev && p.prev->thirdParty)
      ch.existing(t.HTER, st.HTER, p.prev->thirdParty->recno)
          .add(st.HTER.period(Period::HTNUM, Pub.Mes), -Money::fromUnits(1));
    // Reversing the stored line and posting the new one; verify() has found the stored
    // amounts equal to the copy's.
    if (p.prev) addTotals(ch, t, st, *p.prev, Pub.Mes, -old->HODEBIT, -old->HOCREDI, false);
    addTotals(ch, t, st, p.next, Pub.Mes, debit, credit, true);
  };
  steps.verify = [&] {
    if (!old) return true;
    if (!t.HMOV.go(old->lineId)) return false;
    t.HMOV.refresh();
    return !t.HMOV.isDeleted() && sameLine(readPosted(t.HMOV, st.HMOV), *old);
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
  result.line = readPosted(t.HMOV, st.HMOV);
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
  std::optional<PostingState> local;
  PostingState& st = t.state ? *t.state : local.emplace();
  st.bind(t);
  Recheck view(t, st.HMAE, st.HCTO, st.HTER, st.HCPD, st.HCOM, st.lookups);
  Steps steps;
  steps.view = &view;
  steps.state = &st;
  steps.plan = [&](bool again, Plan& p) {
    view.pass(again);
    p.next = {};
    if (!p.prev) p.prev.emplace();
    rowsOfLine(factsOf(line, vtype), view, *p.prev);
    p.header.reset();
  };
  steps.changes = [&](const Plan& p, ChangeList& ch) {
    ch.existing(t.HMOV, st.HMOV, line.lineId).remove = true;
    if (p.prev->thirdParty)
      ch.existing(t.HTER, st.HTER, p.prev->thirdParty->recno)
          .add(st.HTER.period(Period::HTNUM, Pub.Mes), -Money::fromUnits(1));
    if (p.prev->voucherType)
      ch.existing(t.HCPD, st.HCPD, *p.prev->voucherType)
          .add(st.HCPD.period(Period::HCREGI, Pub.Mes), -Money::fromUnits(1));
  };
  steps.verify = [&] {
    if (!t.HMOV.go(line.lineId)) return false;
    t.HMOV.refresh();
    return !t.HMOV.isDeleted() && sameLine(readPosted(t.HMOV, st.HMOV), line);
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
