#include "capture/totals_rebuild.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <unordered_map>
#include <unordered_set>

#include "capture/posting.h"
#include "core/company_files.h"
#include "core/line_rows.h"
#include "platform/paths.h"
#include "xbase/error.h"
#include "xbase/table.h"

namespace qor::capture {

using xbase::Money;
using xbase::Table;

std::string voucherTypeOfMovement(const std::string& HOCOMPR) {
  std::string t = padRight(HOCOMPR, 2).substr(0, 2);
  return t == "  " ? "00" : t;
}

namespace {

constexpr int kPeriods = 13;

std::string mes(int p) {
  return (p < 9 ? "0" : "") + std::to_string(p + 1);
}

char flagOf(const Table& t, std::string_view field) {
  std::string v = t.getString(field);
  return v.empty() ? ' ' : v[0];
}

// Totals of one table: per record number, debit and credit (or a counter) per period.
struct Totals {
  std::vector<std::array<Money, kPeriods>> a, b;
  void resize(std::uint32_t n) {
    a.resize(n + 1);
    b.resize(n + 1);
  }
};

std::unique_ptr<Table> openExclusive(const std::filesystem::path& p, bool readOnly) {
  xbase::OpenOptions o;
  o.mode = xbase::OpenMode::Exclusive;
  o.readOnly = readOnly;
  Table::OpenResult r = Table::open(p, o);
  if (r.status != xbase::OpenStatus::Ok) return nullptr;
  return std::move(r.table);
}

// Visits every visible row in record order.
template <typename F>
void eachRow(Table& t, F f) {
  t.setOrder(0);
  for (t.goTop(); !t.eof(); t.skip()) f();
}

// The movement records read straight from the table's file in large runs, each field by its
// offset: the rebuild reads every line of the year, and copying fields out line by line was
// most of its time. The table stays open (exclusively) so nobody writes it meanwhile.
class MovementRecords {
 public:
  explicit MovementRecords(const Table& t)
      : count_(t.recordCount()), length_(static_cast<std::size_t>(t.recordLength())) {
    std::size_t at = 1;  // after the deleted flag
    for (const xbase::FieldDef& f : t.structure()) {
      offsets_.emplace(f.name, Field{at, static_cast<std::size_t>(f.length)});
      at += static_cast<std::size_t>(f.length);
    }
    path_ = t.path().string();
    file_.reset(std::fopen(path_.c_str(), "rb"));
    unsigned char head[12];
    if (!file_ || std::fread(head, 1, sizeof head, file_.get()) != sizeof head) fail();
    const long headerLength = head[8] | (head[9] << 8);
    if (std::fseek(file_.get(), headerLength, SEEK_SET) != 0) fail();
    buffer_.resize(length_ * kRun);
  }

  struct Field {
    std::size_t offset = 0, length = 0;
  };
  Field field(const std::string& name) const { return offsets_.at(name); }

  // The next record (nullptr after the last) and its number.
  const char* next(std::uint32_t& recno) {
    if (read_ == count_) return nullptr;
    if (at_ == inBuffer_) {
      const std::size_t want = std::min<std::size_t>(kRun, count_ - read_);
      if (std::fread(buffer_.data(), length_, want, file_.get()) != want) fail();
      inBuffer_ = want;
      at_ = 0;
    }
    recno = ++read_;
    return buffer_.data() + length_ * at_++;
  }

 private:
  [[noreturn]] void fail() const {
    throw xbase::Error({"DBFCDX", xbase::EG_READ, 0, errno, "Read error", "READ", path_});
  }

  static constexpr std::size_t kRun = 8192;  // records a read
  std::string path_;
  std::uint32_t count_;
  std::size_t length_;
  std::unordered_map<std::string, Field> offsets_;
  struct Close {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };
  std::unique_ptr<std::FILE, Close> file_;
  std::vector<char> buffer_;
  std::size_t inBuffer_ = 0, at_ = 0;
  std::uint32_t read_ = 0;
};

// The rows a line reaches, once their record numbers are known.
struct Reached {
  std::vector<std::pair<bool, std::uint32_t>> totals;  // chart?, record
  std::optional<std::uint32_t> voucherType, thirdParty;
};

}  // namespace

RebuildResult rebuildTotals(const RebuildPaths& paths,
                            const std::function<void(const std::filesystem::path&)>& progress) {
  RebuildResult result;
  auto tell = [&](const std::filesystem::path& p) {
    if (progress) progress(p);
  };

  // Every table is opened before anything is read, so a held one changes nothing.
  std::unique_ptr<Table> HMAE, HCTO, HCPD, HTER, HCIU, HGRU;
  std::array<std::unique_ptr<Table>, kPeriods> HMOV;
  struct Want {
    std::unique_ptr<Table>* slot;
    const std::filesystem::path* path;
    bool readOnly;
  };
  std::vector<Want> wants = {{&HMAE, &paths.HMAE, false},
                             {&HCTO, &paths.HCTO, false},
                             {&HCPD, &paths.HCPD, false},
                             {&HTER, &paths.HTER, false}};
  if (paths.HCIU) wants.push_back({&HCIU, &*paths.HCIU, false});
  if (paths.HGRU) wants.push_back({&HGRU, &*paths.HGRU, false});
  for (int p = 0; p < kPeriods; ++p) wants.push_back({&HMOV[p], &paths.HMOV[p], true});
  for (Want& w : wants) {
    *w.slot = openExclusive(*w.path, w.readOnly);
    if (!*w.slot) {
      result.failedPath = *w.path;
      return result;
    }
  }

  // ---- the catalogues in memory
  MemoryCatalogue view;
  eachRow(*HMAE, [&] {
    view.addChart(HMAE->getString("HMCODIGO"),
                  ChartRow{HMAE->recno(), HMAE->getString("HMCLASES"), HMAE->getString("HMCUENTA"),
                           flagOf(*HMAE, "HMC"), flagOf(*HMAE, "HMN"), flagOf(*HMAE, "HMX")});
  });
  eachRow(*HCTO, [&] {
    view.addCentre(HCTO->getString("HSCODIGO"), HCTO->getString("HSCLASES"), HCTO->recno());
  });
  eachRow(*HTER, [&] {
    view.addParty(HTER->getString("HTCODIGO"),
                  ThirdPartyRow{HTER->recno(), HTER->getString("HTNOMBRE")});
  });
  eachRow(*HCPD, [&] { view.addType(HCPD->getString("HCCODIGO"), HCPD->recno()); });

  Totals chart, centres, types, typeLines, parties;
  std::uint32_t chartCount = HMAE->recordCount(), centreCount = HCTO->recordCount();
  chart.resize(chartCount);
  centres.resize(centreCount);
  types.resize(HCPD->recordCount());
  typeLines.resize(HCPD->recordCount());
  parties.resize(HTER->recordCount());
  std::vector<TotalsRow> newChart, newCentres;

  // ---- every line, counted as posting counts it. Lines with the same code, class, centre
  // and voucher type reach the same rows while the catalogue stays as it is, so the answer is
  // kept by those bytes; an appended row may change later answers, so it empties the store.
  std::unordered_map<std::string, Reached> known;
  std::string key;
  Reached fresh;
  for (int p = 0; p < kPeriods; ++p) {
    Table& HO = *HMOV[p];
    MovementRecords records(HO);
    const auto code = records.field("HOCODIGO"), cls = records.field("HOCLASES"),
               cto = records.field("HOCTO"), compr = records.field("HOCOMPR"),
               debit = records.field("HODEBIT"), credit = records.field("HOCREDI");
    auto text = [](const char* rec, MovementRecords::Field f) {
      return std::string_view(rec + f.offset, f.length);
    };
    std::uint32_t recno = 0;
    while (const char* rec = records.next(recno)) {
      if (rec[0] == '*') continue;  // deleted
      std::optional<Money> d = Money::parse(text(rec, debit)), c = Money::parse(text(rec, credit));
      if (!d || !c) {
        // The table's own reading tells which field is wrong.
        HO.go(recno);
        d = HO.getMoney("HODEBIT");
        c = HO.getMoney("HOCREDI");
      }
      std::string_view type = text(rec, compr).substr(0, std::min<std::size_t>(2, compr.length));
      if (type.size() < 2 || type == "  ") type = "00";
      key.assign(text(rec, code)).append(1, '\0').append(text(rec, cls)).append(1, '\0');
      key.append(text(rec, cto)).append(1, '\0').append(type);
      auto it = known.find(key);
      const Reached* reached = it == known.end() ? nullptr : &it->second;
      if (!reached) {
        LineRows rows =
            rowsOfLine(LineFacts{std::string(text(rec, code)), std::string(text(rec, cls)),
                                 std::string(text(rec, cto)), std::string(type), *d, *c},
                       view);
        bool appended = false;
        fresh.totals.clear();
        for (TotalsRow& r : rows.totals) {
          const bool isChart = r.table == TotalsTable::Chart;
          if (r.recno == 0) {
            // Appended in this order, in an exclusive table: these are their record numbers.
            std::uint32_t& count = isChart ? chartCount : centreCount;
            r.recno = ++count;
            (isChart ? chart : centres).resize(count);
            if (isChart) {
              view.addChart(r.code, ChartRow{r.recno, r.cls, r.name, ' ', ' ', ' '});
              newChart.push_back(r);
            } else {
              view.addCentre(r.code, r.cls, r.recno);
              newCentres.push_back(r);
            }
            appended = true;
          }
          fresh.totals.emplace_back(isChart, r.recno);
        }
        fresh.voucherType = rows.voucherType;
        fresh.thirdParty.reset();
        if (rows.thirdParty) fresh.thirdParty = rows.thirdParty->recno;
        if (appended) {
          known.clear();
          reached = &fresh;
        } else
          reached = &known.emplace(key, fresh).first->second;
      }
      for (const auto& [isChart, row] : reached->totals) {
        Totals& tot = isChart ? chart : centres;
        tot.a[row][p] += *d;
        tot.b[row][p] += *c;
      }
      if (reached->voucherType) {
        types.a[*reached->voucherType][p] += *d;
        types.b[*reached->voucherType][p] += *c;
        typeLines.a[*reached->voucherType][p] += Money::fromUnits(1);
      }
      if (reached->thirdParty) parties.a[*reached->thirdParty][p] += Money::fromUnits(1);
    }
  }

  // ---- usage of cities and groups
  struct Usage {
    Table* table;
    const char* codeField;
    const char* countField;
    const char* partyField;
    const char* message;
    std::unordered_map<std::string, std::uint32_t> rows;
    std::vector<Money> counts;
    std::unordered_set<std::string> missing;
  };
  std::vector<Usage> usages;
  if (HCIU)
    usages.push_back({HCIU.get(), "QORCIUCOD", "QORCIUREG", "HTCIUDAD", kMsgCityError, {}, {}, {}});
  if (HGRU)
    usages.push_back(
        {HGRU.get(), "QORGRUCOD", "QORGRUREG", "HTGRUPOS", kMsgGroupError, {}, {}, {}});
  for (Usage& u : usages) {
    u.counts.resize(u.table->recordCount() + 1);
    eachRow(*u.table,
            [&] { u.rows.emplace(trimRight(u.table->getString(u.codeField)), u.table->recno()); });
  }
  if (!usages.empty()) {
    eachRow(*HTER, [&] {
      for (Usage& u : usages) {
        const std::string code = trimRight(HTER->getString(u.partyField));
        auto it = u.rows.find(code);
        if (it == u.rows.end() || code.empty()) {
          // Once per missing code: a city dropped from the table would otherwise bring one box
          // for each of its third parties.
          if (u.missing.insert(code).second) result.messages.push_back(u.message);
        } else
          u.counts[it->second] += Money::fromUnits(1);
      }
    });
  }

  // ---- every value must fit before the first write
  auto fits = [](const Table& t, const std::string& name, Money m) {
    int i = t.fieldIndex(name);
    const xbase::FieldDef& f = t.structure()[static_cast<size_t>(i)];
    return m.toField(f.length, f.decimals).has_value();
  };
  auto check = [&](Table& t, const Totals& tot, const char* fa, const char* fb,
                   const std::string& what) -> bool {
    for (std::uint32_t r = 1; r < tot.a.size(); ++r)
      for (int p = 0; p < kPeriods; ++p)
        if (!fits(t, periodField(fa, mes(p)), tot.a[r][p]) ||
            (fb && !fits(t, periodField(fb, mes(p)), tot.b[r][p]))) {
          result.overflow = what + " " + std::to_string(r) + " " + mes(p);
          return false;
        }
    return true;
  };
  if (!check(*HMAE, chart, "HMDEBI", "HMCRED", "HMAE") ||
      !check(*HCTO, centres, "HMDEBI", "HMCRED", "HCTO") ||
      !check(*HCPD, types, "HCDEBI", "HCCRED", "HCPD") ||
      !check(*HCPD, typeLines, "HCREGI", nullptr, "HCPD") ||
      !check(*HTER, parties, "HTNUM", nullptr, "HTER"))
    return result;
  for (const Usage& u : usages)
    for (const Money& n : u.counts)
      if (!fits(*u.table, u.countField, n)) {
        result.overflow = u.table->path().filename().string();
        return result;
      }

  // ---- write, all of it or nothing: a run killed here leaves the journal, and the next open
  // of any of these tables puts the old totals back.
  xbase::WriteSet ws(HMAE->path().parent_path());
  for (Table* t : {HMAE.get(), HCTO.get(), HCPD.get(), HTER.get(), HCIU.get(), HGRU.get()})
    if (t) ws.include(*t);
  ws.begin();
  bool appendFailed = false;
  auto writeRow = [&](Table& t, std::uint32_t r, const Totals& tot, const char* fa,
                      const char* fb) {
    for (int p = 0; p < kPeriods; ++p) {
      t.putMoney(periodField(fa, mes(p)), r < tot.a.size() ? tot.a[r][p] : Money());
      if (fb) t.putMoney(periodField(fb, mes(p)), r < tot.b.size() ? tot.b[r][p] : Money());
    }
  };
  auto writeTable = [&](Table& t, const Totals& tot, const char* fa, const char* fb,
                        const std::vector<TotalsRow>& appended) {
    eachRow(t, [&] { writeRow(t, t.recno(), tot, fa, fb); });
    for (const TotalsRow& row : appended) {
      if (!ws.append(t)) {
        appendFailed = true;
        return;
      }
      for (auto& [f, v] : newRowFields(row)) putText(t, f, v);
      writeRow(t, t.recno(), tot, fa, fb);
    }
    t.flush();
    tell(t.path());
  };
  writeTable(*HMAE, chart, "HMDEBI", "HMCRED", newChart);
  writeTable(*HCTO, centres, "HMDEBI", "HMCRED", newCentres);
  if (appendFailed) {
    // The write set puts back what was written when it goes.
    result.failedPath = HMAE->path();
    return result;
  }
  eachRow(*HCPD, [&] {
    writeRow(*HCPD, HCPD->recno(), types, "HCDEBI", "HCCRED");
    writeRow(*HCPD, HCPD->recno(), typeLines, "HCREGI", nullptr);
  });
  HCPD->flush();
  tell(HCPD->path());
  writeTable(*HTER, parties, "HTNUM", nullptr, {});
  for (Usage& u : usages) {
    eachRow(*u.table, [&] { u.table->putMoney(u.countField, u.counts[u.table->recno()]); });
    u.table->flush();
    tell(u.table->path());
  }
  for (Table* t : {HMAE.get(), HCTO.get(), HCPD.get(), HTER.get(), HCIU.get(), HGRU.get()})
    if (t) t->commit(true);
  ws.commit();
  result.done = true;
  return result;
}

RebuildPaths rebuildPaths(const core::TPUBLICA& Pub) {
  auto file = [](const std::string& programPath) { return platform::resolve(programPath, ".DBF"); };
  RebuildPaths p;
  p.HMAE = file(Pub.HMAE);
  p.HCTO = file(Pub.HCTO);
  p.HCPD = file(Pub.HCPD);
  p.HTER = file(Pub.HTER);
  const std::string folder = core::companyFolder(Pub, Pub.CodEmp);
  for (int m = 1; m <= kPeriods; ++m)
    p.HMOV[static_cast<size_t>(m - 1)] =
        file(core::companyTable(folder, "HO", Pub.CodEmp, Pub.Ano, core::periodCode(m)));
  p.HCIU = file(Pub.HCIU);
  p.HGRU = file(Pub.HGRU);
  return p;
}

SessionRebuild rebuildTotals(core::Session& session,
                             const std::function<void(const std::filesystem::path&)>& progress) {
  SessionRebuild r;
  r.result = rebuildTotals(rebuildPaths(session.Pub), progress);
  if (!r.result.failedPath.empty()) r.message = session.Pub.MERROR;
  return r;
}

}  // namespace qor::capture
