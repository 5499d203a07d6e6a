// The rebuild of the totals from the movements, against what posting kept.
#include "capture/totals_rebuild.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <random>

#include "capture/company.h"
#include "capture/posting.h"

using namespace qor::capture;
using qortest::Company;
using xbase::Money;
using xbase::Table;

namespace {

struct Account {
  const char* code;
  const char* cls;
};
constexpr Account kAccounts[] = {
    {"110510", "SU"}, {"11050501", "AA"}, {"1105050201", "AB"}, {"111005", "SU"}, {"220505", "SU"}};
// Third party 777 and the blank or unknown centres make lines that posting refuses whole.
constexpr const char* kNits[] = {"800100", "900200", "777"};
constexpr const char* kCentres[] = {"01", "0102", "0111", "02", "  ", "03", "09"};

VoucherLine randomLine(std::mt19937& rng) {
  VoucherLine l;
  const Account& a = kAccounts[rng() % std::size(kAccounts)];
  l.CODIGO = a.code;
  l.accountClass = a.cls;
  l.TERCERO = kNits[rng() % std::size(kNits)];  // 777 is no third party
  l.COSTOS = kCentres[rng() % std::size(kCentres)];
  l.DETALLE = "LINEA";
  l.VALOR = Money::fromCents(static_cast<std::int64_t>(rng() % 3 == 0 ? 0 : rng() % 100000));
  l.GDEBI = rng() % 2 == 0;
  return l;
}

void rebuild(Company& c) {
  RebuildResult r = rebuildTotals(c.rebuildPaths());
  ASSERT_TRUE(r.done) << r.failedPath << " " << r.overflow;
}

}  // namespace

TEST(Rebuild, GivesExactlyTheTotalsPostingKeptAfterRandomAddsChangesAndDeletions) {
  for (unsigned seed : {1u, 2u, 3u}) {
    SCOPED_TRACE(seed);
    std::mt19937 rng(seed);
    Company c;
    qortest::standardChart(c);
    for (const std::string Mes : {"01", "02", "13"}) {
      auto w = c.open(Mes);
      auto t = w->tables();
      DocumentTotals totals;
      std::vector<PostedLine> lines;
      for (int i = 0; i < 60; ++i) {
        VoucherDocument doc{"01", "FFRA.", 1 + static_cast<int>(rng() % 4), "",
                            1 + static_cast<int>(rng() % 28)};
        int op = static_cast<int>(rng() % 10);
        if (lines.empty() || op < 5) {
          PostResult r = GRABA(w->session, t, doc, randomLine(rng), std::nullopt, totals);
          if (r.status == PostStatus::BadLine) continue;  // nothing of it is anywhere
          ASSERT_EQ(r.status, PostStatus::Posted) << r.message;
          lines.push_back(r.line);
        } else {
          size_t k = rng() % lines.size();
          if (op < 8 || !(lines[k].HODEBIT + lines[k].HOCREDI).isZero()) {
            PostResult r = GRABA(w->session, t, doc, randomLine(rng), lines[k], totals);
            if (r.status == PostStatus::BadLine) continue;
            ASSERT_EQ(r.status, PostStatus::Posted) << r.message;
            lines[k] = r.line;
          } else {
            PostResult r =
                BORRAR(w->session, t, doc, lines[k], [](const std::string&) { return true; });
            ASSERT_EQ(r.status, PostStatus::Posted) << r.message;
            lines.erase(lines.begin() + static_cast<long>(k));
          }
        }
      }
    }
    auto kept = c.totals();
    auto movements = c.files();
    rebuild(c);
    EXPECT_EQ(c.totals(), kept);
    auto after = c.files();
    for (const auto& [name, bytes] : movements) {
      if (name.rfind("HO", 0) == 0) {
        EXPECT_EQ(after[name], bytes) << name << " is only read";
      }
    }
  }
}

TEST(Rebuild, RepairsWrongTotalsAndRunsTwiceToTheSameResult) {
  Company c;
  qortest::standardChart(c);
  ASSERT_EQ(c.post("05", qortest::debit40()).status, PostStatus::Posted);
  auto kept = c.totals();
  {
    auto HMAE = qortest::openExclusive(c.HMAE);
    HMAE->goTop();  // class 1
    HMAE->putMoney("HMDEBI05", Money::fromUnits(999));
    HMAE->putMoney("HMCRED11", Money::fromUnits(5));
    HMAE->commit();
    auto HTER = qortest::openExclusive(c.HTER);
    HTER->goTop();
    HTER->putMoney("HTNUM02", Money::fromUnits(3));
    HTER->commit();
  }
  ASSERT_NE(c.totals(), kept);
  rebuild(c);
  EXPECT_EQ(c.totals(), kept);
  rebuild(c);
  EXPECT_EQ(c.totals(), kept);
}

TEST(Rebuild, PutsBackTheRowsPostingCreatedWhenTheyAreGone) {
  Company c;
  qortest::standardChart(c);
  std::uint32_t chartRows = 0, centreRows = 0;
  {
    auto HMAE = Table::openOrThrow(c.HMAE);
    auto HCTO = Table::openOrThrow(c.HCTO);
    chartRows = HMAE->recordCount();
    centreRows = HCTO->recordCount();
  }
  // The same lines again and again, between lines that reach other new rows.
  for (const std::string Mes : {"02", "07"})
    for (int i = 0; i < 6; ++i)
      for (const char* nit : {"800100", "900200"})
        ASSERT_EQ(c.post(Mes, VoucherLine{i % 2 ? "1105050201" : "110510", i % 2 ? "AB" : "SU", nit,
                                          i % 3 ? "0102" : "01", "X", Money::fromCents(100 + i),
                                          i % 2 == 0})
                      .status,
                  PostStatus::Posted);
  auto kept = c.totals();
  {
    xbase::OpenOptions o;
    o.mode = xbase::OpenMode::Exclusive;
    for (auto [file, keep] : {std::pair{c.HMAE, chartRows}, std::pair{c.HCTO, centreRows}}) {
      auto t = Table::openOrThrow(file, o);
      ASSERT_GT(t->recordCount(), keep);
      for (std::uint32_t r = keep + 1; r <= t->recordCount(); ++r) {
        t->go(r);
        t->deleteRecord();
      }
      t->pack();
      t->commit();
    }
  }
  ASSERT_NE(c.totals(), kept);
  rebuild(c);
  EXPECT_EQ(c.totals(), kept);
}

TEST(Rebuild, ATableThatCannotBeOpenedChangesNothing) {
  Company c;
  qortest::standardChart(c);
  ASSERT_EQ(
      c.post("02", VoucherLine{"110510", "SU", "800100", "01", "X", Money::fromUnits(40), true})
          .status,
      PostStatus::Posted);
  {
    auto HMAE = qortest::openExclusive(c.HMAE);
    HMAE->goTop();
    HMAE->putMoney("HMDEBI05", Money::fromUnits(999));
    HMAE->commit();
  }
  for (size_t held : {size_t(8), size_t(12)}) {
    auto files = c.files();
    auto holder = Table::openOrThrow(c.HMOV[held]);  // shared: the exclusive open fails
    SessionRebuild r = rebuildTotals(c.session);
    EXPECT_FALSE(r.result.done);
    EXPECT_EQ(r.result.failedPath, c.HMOV[held]);
    EXPECT_EQ(r.message, "Archivo bloqueado por otro USUARIO");
    holder.reset();
    EXPECT_EQ(c.files(), files);
  }
  std::filesystem::remove(c.HMOV[3]);
  EXPECT_EQ(rebuildTotals(c.rebuildPaths()).failedPath, c.HMOV[3]);
}

TEST(Rebuild, RecountsTheThirdPartiesOfEachCityAndGroup) {
  Company c;
  qortest::standardChart(c);
  c.party("300300", "OTRO SIN CIUDAD");
  std::string city, group;
  {
    auto cities = qortest::openExclusive(c.HCIU);
    cities->setOrder(0);
    cities->goTop();
    city = cities->getString("QORCIUCOD");
    cities->putInt("QORCIUREG", 9);  // a stale count
    auto groups = qortest::openExclusive(c.HGRU);
    groups->setOrder(0);
    groups->goTop();
    group = groups->getString("QORGRUCOD");
    auto parties = qortest::openExclusive(c.HTER);
    parties->setOrder(0);
    parties->goTop();  // 800100: a known city and group
    parties->putString("HTCIUDAD", city);
    parties->putString("HTGRUPOS", group);
    parties->skip();  // 900200: no city, an unknown group
    parties->putString("HTGRUPOS", "999");
    parties->skip();  // 300300: the same missing codes, reported once
    parties->putString("HTGRUPOS", "999");
    parties->commit();
  }
  RebuildResult r = rebuildTotals(c.rebuildPaths());
  ASSERT_TRUE(r.done);
  EXPECT_EQ(r.messages, (std::vector<std::string>{kMsgCityError, kMsgGroupError}));
  auto count = [](const std::filesystem::path& p, const char* code, const char* reg) {
    std::map<std::string, std::int64_t> out;
    auto t = Table::openOrThrow(p);
    t->setOrder(0);
    for (t->goTop(); !t->eof(); t->skip())
      if (t->getInt(reg) != 0) out[t->getString(code)] = t->getInt(reg);
    return out;
  };
  EXPECT_EQ(count(c.HCIU, "QORCIUCOD", "QORCIUREG"),
            (std::map<std::string, std::int64_t>{{city, 1}}));
  EXPECT_EQ(count(c.HGRU, "QORGRUCOD", "QORGRUREG"),
            (std::map<std::string, std::int64_t>{{group, 1}}));
}

TEST(Rebuild, AKillInsideTheWritesLeavesTheOldTotalsWhole) {
  Company c;
  qortest::standardChart(c);
  ASSERT_EQ(c.post("05", qortest::debit40()).status, PostStatus::Posted);
  const auto posted = c.totals();
  {
    auto HMAE = qortest::openExclusive(c.HMAE);
    for (HMAE->goTop(); !HMAE->eof(); HMAE->skip()) HMAE->putMoney("HMDEBI05", Money::fromUnits(7));
    auto HTER = qortest::openExclusive(c.HTER);
    HTER->goTop();
    HTER->putMoney("HTNUM02", Money::fromUnits(3));
    HTER->commit(true);
  }
  const auto stale = c.totals();
  ASSERT_NE(stale, posted);
  // Dies after the chart, the cost centres and the voucher types are written.
  for (int tables : {1, 3}) {
    SCOPED_TRACE(tables);
    pid_t child = fork();
    if (child == 0) {
      int seen = 0;
      rebuildTotals(c.rebuildPaths(), [&](const std::filesystem::path&) {
        if (++seen == tables) _exit(0);
      });
      _exit(1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(c.totals(), stale);
  }
  rebuild(c);
  EXPECT_EQ(c.totals(), posted);
}

TEST(Rebuild, ATotalThatWouldNotFitChangesNothing) {
  Company c;
  qortest::standardChart(c);
  const Money most = Money::fromCents(99999999999999);
  ASSERT_EQ(c.post("06", VoucherLine{"110510", "SU", "800100", "01", "X", most, true}).status,
            PostStatus::Posted);
  {
    auto w = c.open("06");
    // A second such line in the movements, written past posting: no total can hold both.
    ASSERT_TRUE(w->HMOV->go(1));
    auto copy = readPosted(*w->HMOV);
    xbase::WriteSet ws(c.folder());
    ws.begin();
    ASSERT_TRUE(ws.append(*w->HMOV));
    putText(*w->HMOV, "HOCODIGO", copy.HOCODIGO);
    putText(*w->HMOV, "HOCLASES", copy.HOCLASES);
    w->HMOV->putMoney("HODEBIT", copy.HODEBIT);
    ws.commit();
  }
  auto files = c.files();
  RebuildResult r = rebuildTotals(c.rebuildPaths());
  EXPECT_FALSE(r.done);
  EXPECT_FALSE(r.overflow.empty());
  EXPECT_EQ(c.files(), files);
}
