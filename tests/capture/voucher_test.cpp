// The voucher window's document handling without a display: work tables, recall, numbering,
// navigation, the balance, the day check and the opening balances.
#include "capture/voucher.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>

#include "capture/company.h"
#include "capture/totals_rebuild.h"
#include "core/text.h"
#include "platform/paths.h"

using namespace qor::capture;
using qortest::Company;
using xbase::Money;
using xbase::Table;

namespace {

Money units(std::int64_t u) {
  return Money::fromUnits(u);
}

VoucherLine line(const std::string& account, const std::string& cls, const std::string& nit,
                 const std::string& cc, std::int64_t value, bool debit) {
  return VoucherLine{account, cls, nit, cc, "CONCEPTO", units(value), debit};
}

// A voucher window of one period over the company: its tables, a work table and the logic.
struct Station {
  std::unique_ptr<Company::Window> w;
  std::unique_ptr<Voucher> v;
  std::string alias;
  Station(Company& c, const std::string& Mes, Mode mode = Mode::Vouchers) {
    w = c.open(Mes, false);
    std::optional<WorkTable> work = takeWorkTable(w->session.Pub);
    if (!work) throw std::runtime_error("no work table");
    alias = work->alias;
    w->HTEM = std::move(work->table);
    v = std::make_unique<Voucher>(w->session, *w, mode);
    if (!v->chooseType("01")) throw std::runtime_error("type 01");
  }
};

class VoucherLogic : public ::testing::Test {
 protected:
  void SetUp() override { qortest::standardChart(c); }
  Company c;
};

}  // namespace

TEST_F(VoucherLogic, WorkTablesAreTakenInOrderAndTheNinthWindowIsRefused) {
  auto w = c.open("03", false);
  std::vector<WorkTable> held;
  for (int i = 0; i < 8; ++i) {
    std::optional<WorkTable> t = takeWorkTable(w->session.Pub);
    ASSERT_TRUE(t) << i;
    EXPECT_EQ(t->alias, "HTEM0" + std::to_string(i));
    held.push_back(std::move(*t));
  }
  EXPECT_FALSE(takeWorkTable(w->session.Pub));
  EXPECT_NE(noWorkTableText(w->session.Pub).find("\\QORDENAn\\TEMPORAL"), std::string::npos);
  // Another station sees them held too, and takes the one given back.
  held.erase(held.begin() + 6);
  int child = 0;
  pid_t pid = fork();
  if (pid == 0) {
    std::optional<WorkTable> t = takeWorkTable(w->session.Pub);
    _exit(t && t->alias == "HTEM06" ? 0 : 1);
  }
  waitpid(pid, &child, 0);
  EXPECT_EQ(WEXITSTATUS(child), 0);
}

TEST_F(VoucherLogic, HeaderTablesByType) {
  const qor::core::TPUBLICA& Pub = c.session.Pub;
  EXPECT_EQ(headerTableOf(Pub, "01"), Pub.HCP1);
  EXPECT_EQ(headerTableOf(Pub, "00"), Pub.HCP1);
  EXPECT_EQ(headerTableOf(Pub, "06"), Pub.HCP6);
  EXPECT_EQ(headerTableOf(Pub, "08"), Pub.HCP7);
  EXPECT_EQ(headerTableOf(Pub, "25"), Pub.HCP8);
  EXPECT_EQ(headerTableOf(Pub, "45"), Pub.HCP0);
  EXPECT_EQ(headerTableOf(Pub, "07"), "");
  EXPECT_EQ(headerTableOf(Pub, "46"), "");
  EXPECT_EQ(headerKeyField("03"), "HCDCTO");
  EXPECT_EQ(headerKeyField("12"), "HCDC12");
}

TEST_F(VoucherLogic, DayCheck) {
  struct Case {
    int day;
    const char* Mes;
    int year;
    DayCheck want;
  } cases[] = {{29, "02", 2012, DayCheck::Ok},      {29, "02", 2020, DayCheck::Ok},
               {29, "02", 2010, DayCheck::Error28}, {29, "02", 1900, DayCheck::Error28},
               {29, "02", 2000, DayCheck::Ok},      {31, "04", 2026, DayCheck::Error},
               {30, "04", 2026, DayCheck::Ok},      {31, "12", 2026, DayCheck::Ok},
               {0, "01", 2026, DayCheck::Error},    {29, "13", 2024, DayCheck::Error28},
               {28, "13", 2024, DayCheck::Ok}};
  for (const Case& k : cases) EXPECT_EQ(CFECHAS(k.day, k.Mes, k.year), k.want) << k.day << k.Mes;
}

TEST_F(VoucherLogic, ABalancedDocumentIsRecalledModifiedAndItsTotalsEqualTheRebuild) {
  Station s(c, "03");
  Voucher& v = *s.v;
  EXPECT_EQ(v.type->suggested(), 1);
  Voucher::Reserved r = v.reserveNext();
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.key, padLeft("1", 10) + "  ");
  v.createEmpty(r.key);
  v.DIADCTO = 9;
  ASSERT_EQ(v.post(line("110510", "SU", "800100", "0102", 300, true), std::nullopt).status,
            PostStatus::Posted);
  ASSERT_EQ(v.post(line("11050501", "AA", "900200", "01", 200, true), std::nullopt).status,
            PostStatus::Posted);
  PostResult credit = v.post(line("220505", "SU", "800100", "", 450, false), std::nullopt);
  ASSERT_EQ(credit.status, PostStatus::Posted);
  EXPECT_FALSE(v.balanced());
  EXPECT_EQ(v.unbalancedText(), "Documento Descuadrado en $         50.00");
  PostResult zero = v.post(line("111005", "SU", "900200", "", 0, true), std::nullopt);
  ASSERT_EQ(zero.status, PostStatus::Posted);
  // The last credit is modified to balance, the zero line deleted.
  ASSERT_EQ(v.post(line("220505", "SU", "800100", "", 500, false), credit.line).status,
            PostStatus::Posted);
  EXPECT_TRUE(v.balanced());
  ASSERT_EQ(v.remove(zero.line, [](const std::string&) { return true; }).status,
            PostStatus::Posted);
  EXPECT_EQ(v.lines().size(), 3u);

  // A second window recalls it as posted: period, day, lines and totals.
  Station other(c, "03");
  ASSERT_TRUE(other.v->recall(r.key));
  EXPECT_EQ(other.v->DMES, "03");
  EXPECT_EQ(other.v->DIADCTO, 9);
  EXPECT_EQ(other.v->MESDCTO, "Marzo");
  EXPECT_EQ(other.v->ANODCTO, "2026");
  EXPECT_EQ(other.v->lines().size(), 3u);
  EXPECT_EQ(other.v->totals, (DocumentTotals{Money(), units(500), units(500)}));
  EXPECT_EQ(other.w->HTEM->keyCount(), 3u);
  EXPECT_EQ(other.v->lines().rbegin()->second.HOCREDI, units(500));

  // The totals kept by posting are those the rebuild makes from the movements.
  s.w.reset();
  other.w.reset();
  const auto posted = c.totals();
  ASSERT_TRUE(rebuildTotals(c.rebuildPaths()).done);
  EXPECT_EQ(c.totals(), posted);
}

TEST_F(VoucherLogic, RecallFiltersByTypeAndAHeaderWithoutDateIsOfTheClosingPeriod) {
  {
    Station s(c, "13");
    Voucher::Reserved r = s.v->reserveNext();
    s.v->createEmpty(r.key);
    ASSERT_EQ(s.v->post(line("110510", "SU", "800100", "01", 10, true), std::nullopt).status,
              PostStatus::Posted);
  }
  Station s(c, "05");
  ASSERT_TRUE(s.v->recall(padLeft("1", 10) + "  "));
  EXPECT_EQ(s.v->DMES, "13");
  EXPECT_EQ(s.v->ANODCTO, "2026");
  EXPECT_EQ(s.v->lines().size(), 1u);
  std::string why;
  EXPECT_FALSE(s.v->editable(&why));
  EXPECT_EQ(why,
            "El documento numero 1 NO se puede editar\r\n \r\npertenece a Cierre de 2026\r\n \r\n"
            "Mes Activo : Mayo de 2026");
  EXPECT_EQ(s.v->post(line("110510", "SU", "800100", "01", 10, true), std::nullopt).status,
            PostStatus::Refused);
}

TEST_F(VoucherLogic, NavigationAmongTheHeaders) {
  Station s(c, "03");
  Voucher& v = *s.v;
  EXPECT_FALSE(v.navigate(Voucher::Nav::First).key);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(v.reserveNext().ok);
  auto k = [](int n) { return padLeft(std::to_string(n), 10) + "  "; };
  v.createEmpty(k(2));
  EXPECT_EQ(*v.navigate(Voucher::Nav::First).key, k(1));
  EXPECT_EQ(*v.navigate(Voucher::Nav::Last).key, k(3));
  EXPECT_EQ(*v.navigate(Voucher::Nav::Previous).key, k(1));
  EXPECT_EQ(*v.navigate(Voucher::Nav::Next).key, k(3));
  v.createEmpty(k(1));
  EXPECT_EQ(*v.navigate(Voucher::Nav::Previous).key, k(1));
  v.createEmpty(k(3));
  Voucher::NavTarget past = v.navigate(Voucher::Nav::Next);
  EXPECT_TRUE(past.pastLast);
  EXPECT_EQ(*past.key, k(3));
  v.createEmpty(k(9));
  EXPECT_EQ(*v.navigate(Voucher::Nav::Previous).key, k(3));
  EXPECT_EQ(*v.navigate(Voucher::Nav::Next).key, k(3));
  EXPECT_EQ(v.find(2), k(2));
  EXPECT_FALSE(v.find(7));
  // A declined number is given back.
  Voucher::Reserved r = v.reserveNext();
  EXPECT_EQ(r.key, k(4));
  EXPECT_NE(r.question.find("El documento numero " + k(4) + " NO existe "), std::string::npos);
  EXPECT_NE(r.question.find(qor::core::W("El último Documento digitado es...") + padLeft("3", 10) +
                            " de Marzo 01 del 2026"),
            std::string::npos);
  v.releaseReserved(r.key);
  EXPECT_EQ(v.reserveNext().key, k(4));
}

TEST_F(VoucherLogic, TypesWithoutHeadersHaveNothingToNavigate) {
  Station s(c, "03");
  ASSERT_TRUE(s.v->chooseType("07"));
  EXPECT_FALSE(s.v->hasHeaders());
  EXPECT_FALSE(s.v->navigate(Voucher::Nav::First).key);
}

TEST_F(VoucherLogic, TwoStationsStartingNewDocumentsGetDifferentNumbers) {
  constexpr int kStations = 4, kEach = 15;
  std::vector<int> fds;
  std::vector<pid_t> pids;
  for (int id = 0; id < kStations; ++id) {
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    pid_t pid = fork();
    if (pid == 0) {
      close(p[0]);
      int status = 0;
      try {
        Station st(c, "03");
        for (int i = 0; i < kEach; ++i) {
          Voucher::Reserved r = st.v->reserveNext();
          if (!r.ok) {
            status = 2;
            break;
          }
          const std::string n = r.key.substr(0, 10) + "\n";
          if (write(p[1], n.data(), n.size()) != static_cast<ssize_t>(n.size())) status = 3;
        }
      } catch (...) {
        status = 4;
      }
      _exit(status);
    }
    close(p[1]);
    fds.push_back(p[0]);
    pids.push_back(pid);
  }
  std::set<std::string> numbers;
  int total = 0;
  for (int fd : fds) {
    std::string all;
    char buf[256];
    for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) all.append(buf, static_cast<size_t>(n));
    close(fd);
    for (size_t at = 0; at + 11 <= all.size(); at += 11, ++total)
      numbers.insert(all.substr(at, 10));
  }
  for (pid_t pid : pids) {
    int st = 0;
    waitpid(pid, &st, 0);
    EXPECT_EQ(WEXITSTATUS(st), 0);
  }
  EXPECT_EQ(total, kStations * kEach);
  EXPECT_EQ(numbers.size(), static_cast<size_t>(kStations * kEach));
  EXPECT_EQ(*numbers.rbegin(), padLeft(std::to_string(kStations * kEach), 10));
}

TEST_F(VoucherLogic, OpeningBalancesEnterInJanuaryOnly) {
  {
    Station s(c, "01", Mode::OpeningBalances);
    Voucher& v = *s.v;
    EXPECT_EQ(v.COMPNUM, "00");
    EXPECT_EQ(v.type->name, "SALDOS INICIALES");
    ASSERT_TRUE(v.recall(""));
    EXPECT_EQ(v.NUMDCTO, 1);
    EXPECT_EQ(v.ACTIVOSINO, "S");
    ASSERT_EQ(v.post(line("110510", "SU", "800100", "01", 500, true), std::nullopt).status,
              PostStatus::Posted);
    ASSERT_EQ(v.post(line("220505", "SU", "900200", "", 500, false), std::nullopt).status,
              PostStatus::Posted);
    EXPECT_TRUE(v.balanced());
  }
  // Recalled again from January, in any period; edited only in period 01.
  Station later(c, "03", Mode::OpeningBalances);
  ASSERT_TRUE(later.v->recall(""));
  EXPECT_EQ(later.v->lines().size(), 2u);
  EXPECT_EQ(later.v->totals.SUMADEB, units(500));
  EXPECT_EQ(later.v->MESDCTO, "Enero");
  std::string why;
  EXPECT_FALSE(later.v->editable(&why));
  EXPECT_NE(why.find("pertenece a Enero de 2026"), std::string::npos);
  EXPECT_NE(why.find("Mes Activo : Marzo de 2026"), std::string::npos);
  EXPECT_EQ(later.v->post(line("110510", "SU", "800100", "01", 1, true), std::nullopt).status,
            PostStatus::Refused);
  // The type-01 window shows the blank-key document and does not edit it.
  Station vouchers(c, "01");
  ASSERT_TRUE(vouchers.v->recall(std::string(12, ' ')));
  EXPECT_EQ(vouchers.v->lines().size(), 2u);
  EXPECT_FALSE(vouchers.v->editable(&why));
  EXPECT_EQ(why, kMsgOpeningOnly);
  // January movements, January totals; the year's opening balances column stays empty.
  later.w.reset();
  vouchers.w.reset();
  auto HO = Table::openOrThrow(c.HMOV[0]);
  EXPECT_EQ(HO->recordCount(), 2u);
  HO->setOrder(0);
  HO->goTop();
  EXPECT_EQ(HO->getString("HOC3"), std::string(10, ' '));
  EXPECT_EQ(HO->getString("HOCOMPR").find_first_not_of(' '), std::string::npos);
  const auto t = c.totals();
  EXPECT_EQ(t.at("HM0126.DBF:" + padRight("110510", 25) + "|SU"), "HMDEBI01=500.00 ");
}

TEST_F(VoucherLogic, PanelAndLineChecks) {
  Station s(c, "03");
  Voucher& v = *s.v;
  EXPECT_EQ(v.postableAccount("110510"), "SU");
  EXPECT_FALSE(v.postableAccount("110505"));  // has auxiliaries
  EXPECT_FALSE(v.postableAccount("1105"));
  EXPECT_EQ(v.postableAccount("11050501"), "AA");
  EXPECT_FALSE(v.postableAccount("11050502"));
  EXPECT_EQ(v.postableAccount("1105050201"), "AB");
  EXPECT_EQ(trimRight(v.partyName("800100").value_or("")), "ACME LTDA");
  EXPECT_FALSE(v.partyName("123"));
  EXPECT_TRUE(v.postableCentre("01"));  // takes lines beside its sub-centres
  EXPECT_TRUE(v.postableCentre("0102"));
  EXPECT_TRUE(v.postableCentre("02"));
  EXPECT_FALSE(v.postableCentre("03"));  // has sub-centres
  EXPECT_TRUE(v.postableCentre("0301"));
  EXPECT_FALSE(v.postableCentre("09"));
  EXPECT_TRUE(v.needsCentre("110510"));
  EXPECT_FALSE(v.needsCentre("111005"));

  v.createEmpty(v.reserveNext().key);
  ASSERT_EQ(v.post(line("11050501", "AA", "800100", "0102", 70, true), std::nullopt).status,
            PostStatus::Posted);
  const PostedLine& l = v.lines().begin()->second;
  Panel p = v.MOSTRAR(l.HOCODIGO, l.HOCLASES, l.HOCTO);
  EXPECT_EQ(p.codes[4], "11050501");
  EXPECT_EQ(p.codes[5], "");
  EXPECT_EQ(trimRight(p.names[3]), "CUENTA 110505");
  EXPECT_EQ(p.codes[7], "0102");
  EXPECT_EQ(trimRight(p.names[6]), "CENTRO 01");
  EXPECT_EQ(trimRight(p.party), "ACME LTDA");
  EXPECT_TRUE(p.needsCentre);
  EXPECT_EQ(p.debits, units(70));
  EXPECT_EQ(p.closing, units(70));
  Panel none = v.MOSTRAR(lineCode("111005", "900200"), "TS", "");
  EXPECT_EQ(none.codes[4], "");
  EXPECT_TRUE(none.closing.isZero());
}

TEST_F(VoucherLogic, AStaleLineIsRefusedAndTheDocumentReloaded) {
  Station a(c, "03");
  Voucher::Reserved r = a.v->reserveNext();
  a.v->createEmpty(r.key);
  PostResult first = a.v->post(line("110510", "SU", "800100", "02", 40, true), std::nullopt);
  ASSERT_EQ(first.status, PostStatus::Posted);
  Station b(c, "03");
  ASSERT_TRUE(b.v->recall(r.key));
  const PostedLine stale = b.v->lines().begin()->second;
  ASSERT_EQ(a.v->post(line("110510", "SU", "800100", "02", 60, true), first.line).status,
            PostStatus::Posted);
  PostResult refused = b.v->post(line("110510", "SU", "800100", "02", 90, true), stale);
  EXPECT_EQ(refused.status, PostStatus::Changed);
  EXPECT_EQ(refused.message, kMsgChanged);
  ASSERT_EQ(b.v->lines().size(), 1u);
  EXPECT_EQ(b.v->lines().begin()->second.HODEBIT, units(60));
  EXPECT_EQ(b.v->totals.SUMADEB, units(60));
}
