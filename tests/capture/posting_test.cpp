// Posting, modifying and deleting voucher lines on a company, checked row by row.
#include "capture/posting.h"

#include <gtest/gtest.h>

#include <functional>

#include "capture/company.h"
#include "capture/totals_rebuild.h"

using namespace qor::capture;
using qortest::Company;
using xbase::Money;
using xbase::Table;

namespace {

Money units(std::int64_t u) {
  return Money::fromUnits(u);
}

VoucherDocument document(std::int64_t number = 25, int day = 14) {
  return VoucherDocument{"01", "FFRA.", number, "", day};
}

VoucherLine debit(const std::string& account, const std::string& cls, const std::string& nit,
                  const std::string& cc, Money value) {
  return VoucherLine{account, cls, nit, cc, "CONCEPTO", value, true};
}
VoucherLine credit(const std::string& account, const std::string& cls, const std::string& nit,
                   const std::string& cc, Money value) {
  VoucherLine l = debit(account, cls, nit, cc, value);
  l.GDEBI = false;
  return l;
}

// Keys of Company::totals().
std::string chart(const std::string& code, const std::string& cls) {
  return "HM0126.DBF:" + padRight(code, 25) + "|" + cls;
}
std::string leafCode(const std::string& account, const std::string& nit) {
  return lineCode(account, nit);
}
std::string centre(const std::string& code, const std::string& cls) {
  return "HS0126.DBF:" + padRight(code, 29) + "|" + padRight(cls, 4);
}
std::string crossLeaf(const std::string& owner, const std::string& account,
                      const std::string& nit) {
  return padRight(owner + padRight(account, 10), 14) + padLeft(nit, 15);
}
std::string party(const std::string& nit) {
  return "HT0126.DBF:" + padLeft(nit, 15) + "|";
}
const std::string kType01 = "HC0126.DBF:01|";

std::map<std::string, std::string> nonZero(const std::map<std::string, std::string>& all) {
  std::map<std::string, std::string> out;
  for (const auto& [k, v] : all)
    if (!v.empty()) out.emplace(k, v);
  return out;
}

class Posting : public ::testing::Test {
 protected:
  void SetUp() override {
    qortest::standardChart(c);
    w = c.open("03");
  }
  PostResult post(const VoucherLine& l, const std::optional<PostedLine>& old = std::nullopt,
                  const VoucherDocument& d = document()) {
    auto t = w->tables();
    return GRABA(w->session, t, d, l, old, totals);
  }
  Company c;
  std::unique_ptr<Company::Window> w;
  DocumentTotals totals;
};

}  // namespace

TEST_F(Posting, AddReachesEveryLevelTheLeafTheCentreAndItsCrossRows) {
  PostResult r = post(debit("110510", "SU", "800100", "01", units(100)));
  ASSERT_EQ(r.status, PostStatus::Posted) << r.message;
  EXPECT_EQ(totals, (DocumentTotals{units(100), units(100), Money()}));
  EXPECT_EQ(r.line.lineId, 1u);

  const std::string d = "HMDEBI03=100.00 ";
  std::map<std::string, std::string> expected = {
      {chart("1", "CL"), d},
      {chart("11", "GR"), d},
      {chart("1105", "CU"), d},
      {chart("110510", "SU"), d},
      {chart(leafCode("110510", "800100"), "TS"), d},
      {centre("01", "CA"), d},
      {centre("011", "CACL"), d},
      {centre("0111", "CAGR"), d},  // beside sub-centre 0111, which stays untouched
      {centre("011105", "CACU"), d},
      {centre("01110510", "CASU"), d},
      {centre(crossLeaf("01", "110510", "800100"), "CATS"), d},
      {kType01, "HCDEBI03=100.00 HCREGI03=1.00 "},
      {party("800100"), "HTNUM03=1.00 "},
  };
  EXPECT_EQ(nonZero(c.totals()), expected);

  // The movement row, the header, the voucher type and the work-table copy.
  w->HMOV->go(1);
  EXPECT_EQ(w->HMOV->getString("HOCODIGO"), leafCode("110510", "800100"));
  EXPECT_EQ(w->HMOV->getString("HOCLASES"), "TS");
  EXPECT_EQ(w->HMOV->getString("HOCTO"), "01    ");
  EXPECT_EQ(w->HMOV->getString("HOC1") + w->HMOV->getString("HOC2"), "FFRA.");
  EXPECT_EQ(w->HMOV->getString("HOC3"), "        25");
  EXPECT_EQ(w->HMOV->getString("HOC31"), "  ");
  EXPECT_EQ(w->HMOV->getString("HOCOMPR"), "0103");
  EXPECT_EQ(w->HMOV->getString("HOC4"), padRight("CONCEPTO", 50));
  EXPECT_EQ(w->HMOV->getDate("HOFECHA"), *xbase::Date::fromYmd(2026, 3, 14));
  EXPECT_EQ(w->HMOV->getMoney("HOREGI"), units(1));
  EXPECT_EQ(w->HMOV->getString("HUSUCOD"), "00");
  w->HCOM->goTop();
  EXPECT_EQ(w->HCOM->getString("HCDCTO"), "        25  ");
  EXPECT_EQ(w->HCOM->getString("HNIT"), padLeft("800100", 15));
  w->HCPD->goTop();
  EXPECT_EQ(w->HCPD->getString("HCDCOULT"), "        25  ");
  EXPECT_EQ(w->HCPD->getDate("HCDCOFEC"), *xbase::Date::fromYmd(2026, 3, 14));
  ASSERT_NE(r.line.workRow, 0u);
  w->HTEM->go(r.line.workRow);
  EXPECT_EQ(w->HTEM->getString("HOCODIGO"), leafCode("110510", "800100"));
  EXPECT_EQ(w->HTEM->getMoney("HODEBIT"), units(100));
  EXPECT_EQ(w->HTEM->getMoney("HOREGI"), units(1));
  w->HMAE->setOrder(1);
  ASSERT_TRUE(w->HMAE->seek(leafCode("110510", "800100")));
  EXPECT_EQ(trimRight(w->HMAE->getString("HMCUENTA")), "ACME LTDA");

  // A second line for the same pair adds to the leaf; a credit brings CUADRE back to zero.
  ASSERT_EQ(post(debit("110510", "SU", "800100", "01", units(50))).status, PostStatus::Posted);
  ASSERT_EQ(post(credit("220505", "SU", "900200", "01", units(150))).status, PostStatus::Posted);
  EXPECT_EQ(totals, (DocumentTotals{Money(), units(150), units(150)}));
  w->HCOM->goTop();
  EXPECT_EQ(w->HCOM->getString("HNIT"), padLeft("900200", 15)) << "the last line's NIT";
  EXPECT_EQ(w->HCOM->keyCount(), 1u);
  auto all = c.totals();
  EXPECT_EQ(all[chart(leafCode("110510", "800100"), "TS")], "HMDEBI03=150.00 ");
  EXPECT_EQ(all[chart("2205", "CU")], "HMCRED03=150.00 ");
  EXPECT_EQ(all[centre("01", "CA")], "HMDEBI03=150.00 ") << "2205 takes no cost centre";
  EXPECT_EQ(all[kType01], "HCDEBI03=150.00 HCCRED03=150.00 HCREGI03=3.00 ");
}

// A row an earlier line found is tried first by the next one, and sought again when another
// station gave it another code meanwhile.
TEST_F(Posting, ARowFoundByAnEarlierLineIsCheckedBeforeUse) {
  ASSERT_EQ(post(debit("110510", "SU", "800100", "01", units(100))).status, PostStatus::Posted);
  {
    auto other = Table::openOrThrow(c.HTER);
    other->setOrder(0);
    for (other->goTop(); !other->eof(); other->skip())
      if (other->getString("HTCODIGO") == padLeft("800100", 15)) break;
    ASSERT_FALSE(other->eof());
    ASSERT_TRUE(other->lockRecord());
    other->putString("HTCODIGO", padLeft("999999", 15));
    other->unlockAll();
    ASSERT_TRUE(other->append());
    other->putString("HTCODIGO", padLeft("800100", 15));
    other->putString("HTNOMBRE", "OTRO");
    other->unlockAll();
  }
  ASSERT_EQ(post(debit("110510", "SU", "800100", "01", units(5))).status, PostStatus::Posted);
  const auto all = nonZero(c.totals());
  EXPECT_EQ(all.at(party("999999")), "HTNUM03=1.00 ");
  EXPECT_EQ(all.at(party("800100")), "HTNUM03=1.00 ");
}

// The next line starts from the catalogue rows as the last one read them; what another station
// changed in them meanwhile is read under the locks and decides the line.
TEST_F(Posting, ACatalogueRowChangedElsewhereSinceTheLastLineDecidesTheNext) {
  ASSERT_EQ(post(debit("110510", "SU", "800100", "01", units(100))).status, PostStatus::Posted);
  {
    auto other = Table::openOrThrow(c.HMAE);
    other->setOrder(1);
    ASSERT_TRUE(other->seek(padRight("110510", 25)));
    ASSERT_TRUE(other->lockRecord());
    other->putString("HMN", "S");  // now a sub-account with auxiliaries: no lines of its own
    other->unlockAll();
  }
  PostResult r = post(debit("110510", "SU", "800100", "01", units(5)));
  EXPECT_EQ(r.status, PostStatus::BadLine);
  EXPECT_NE(r.message.find("NO ES DE MOVIMIENTO"), std::string::npos) << r.message;
  EXPECT_EQ(nonZero(c.totals()).at(chart("110510", "SU")), "HMDEBI03=100.00 ");
}

// The line is worked out from the rows as they read before their locks; what another station
// changes in between (a total, a row's code, a row's flags, a deleted row, the stored line of a
// modify) is caught under the locks and decides the line as if it had come before.
TEST_F(Posting, ARowChangedElsewhereBetweenTheReadAndTheLockIsCaught) {
  struct Case {
    const char* name;
    std::function<void(Company&)> change;  // by another station
    PostStatus status;
    std::map<std::string, std::string> totals;  // expected, of the rows named
    const char* message = "";
  };
  auto edit = [](const std::filesystem::path& file, const std::function<bool(Table&)>& pick,
                 const std::function<void(Table&)>& put) {
    auto other = Table::openOrThrow(file);
    other->setOrder(0);
    for (other->goTop(); !other->eof(); other->skip())
      if (pick(*other)) break;
    ASSERT_FALSE(other->eof());
    ASSERT_TRUE(other->lockRecord());
    put(*other);
    other->unlockAll();
  };
  auto isParty = [](Table& t) { return t.getString("HTCODIGO") == padLeft("800100", 15); };
  auto isAccount = [](Table& t) { return t.getString("HMCODIGO") == padRight("110510", 25); };
  const std::vector<Case> cases = {
      {"a total grew",
       [&](Company& co) {
         edit(co.HMAE, isAccount, [](Table& t) { t.putMoney("HMDEBI03", units(1100)); });
       },
       PostStatus::Posted,
       {{chart("110510", "SU"), "HMDEBI03=1105.00 "}}},
      {"a row took another code and a new one has the old",
       [&](Company& co) {
         edit(co.HTER, isParty, [](Table& t) { t.putString("HTCODIGO", padLeft("999999", 15)); });
         auto other = Table::openOrThrow(co.HTER);
         ASSERT_TRUE(other->append());
         other->putString("HTCODIGO", padLeft("800100", 15));
         other->putString("HTNOMBRE", "OTRO");
         other->unlockAll();
       },
       PostStatus::Posted,
       {{party("999999"), "HTNUM03=1.00 "}, {party("800100"), "HTNUM03=1.00 "}}},
      {"the account now has auxiliaries",
       [&](Company& co) { edit(co.HMAE, isAccount, [](Table& t) { t.putString("HMN", "S"); }); },
       PostStatus::BadLine,
       {{chart("110510", "SU"), "HMDEBI03=100.00 "}},
       "NO ES DE MOVIMIENTO"},
      {"the third party was deleted",
       [&](Company& co) { edit(co.HTER, isParty, [](Table& t) { t.deleteRecord(); }); },
       PostStatus::BadLine,
       {{chart("110510", "SU"), "HMDEBI03=100.00 "}},
       "NO EXISTE"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Company co;
    qortest::standardChart(co);
    auto win = co.open("03");
    DocumentTotals sums;
    auto post1 = [&](Money value) {
      auto t = win->tables();
      return GRABA(win->session, t, document(), debit("110510", "SU", "800100", "01", value),
                   std::nullopt, sums);
    };
    ASSERT_EQ(post1(units(100)).status, PostStatus::Posted);
    int calls = 0;
    setBeforeLocksHook([&] {
      if (calls++ == 0) k.change(co);
    });
    PostResult r = post1(units(5));
    setBeforeLocksHook(nullptr);
    EXPECT_GE(calls, 1);
    EXPECT_EQ(r.status, k.status) << r.message;
    EXPECT_NE(r.message.find(k.message), std::string::npos) << r.message;
    const auto all = co.totals();
    for (const auto& [row, want] : k.totals) EXPECT_EQ(all.at(row), want) << row;
  }
}

// A modify whose stored line another station changes between the read and the lock.
TEST_F(Posting, AStoredLineChangedBetweenTheReadAndTheLockRefusesTheModify) {
  PostResult r = post(debit("110510", "SU", "800100", "01", units(100)));
  bool changed = false;
  setBeforeLocksHook([&] {
    if (changed) return;
    changed = true;
    auto other = Table::openOrThrow(c.HMOV[2]);
    ASSERT_TRUE(other->go(r.line.lineId));
    ASSERT_TRUE(other->lockRecord());
    other->putMoney("HODEBIT", units(60));
    other->unlockAll();
  });
  DocumentTotals kept = totals;
  PostResult m = post(credit("110510", "SU", "800100", "01", units(100)), r.line);
  setBeforeLocksHook(nullptr);
  EXPECT_TRUE(changed);
  EXPECT_EQ(m.status, PostStatus::Changed);
  EXPECT_EQ(totals, kept);
  EXPECT_EQ(nonZero(c.totals()).at(chart("110510", "SU")), "HMDEBI03=100.00 ");
}

TEST_F(Posting, DeepAccountsAndSubCentres) {
  ASSERT_EQ(post(debit("1105050201", "AB", "800100", "0102", units(7))).status, PostStatus::Posted);
  const std::string d = "HMDEBI03=7.00 ";
  auto all = nonZero(c.totals());
  for (const auto& [code, cls] : {std::pair{"1", "CL"},
                                  {"11", "GR"},
                                  {"1105", "CU"},
                                  {"110505", "SU"},
                                  {"11050502", "AA"},
                                  {"1105050201", "AB"}})
    EXPECT_EQ(all[chart(code, cls)], d) << code;
  EXPECT_EQ(all.count(chart("11050501", "AA")), 0u);
  EXPECT_EQ(all[chart(leafCode("1105050201", "800100"), "TB")], d);
  EXPECT_EQ(all[centre("01", "CA")], d);
  EXPECT_EQ(all[centre("0102", "CB")], d);
  EXPECT_EQ(all[centre("01021105050201", "CBAB")], d);
  EXPECT_EQ(all[centre(crossLeaf("0102", "1105050201", "800100"), "CBTB")], d);
  for (const auto& [k, v] : all) {
    if (k.rfind("HS0126.DBF:", 0) == 0 && k != centre("01", "CA")) {
      EXPECT_EQ(k.substr(11, 4), "0102") << "cross rows belong to the sub-centre only: " << k;
    }
  }
  EXPECT_EQ(all.count(centre("0111", "CB")), 0u);
}

TEST_F(Posting, PeriodThirteenHasNoDate) {
  w.reset();
  w = c.open("13");
  PostResult r = post(debit("110510", "SU", "800100", "01", units(1)));
  ASSERT_EQ(r.status, PostStatus::Posted);
  w->HMOV->go(r.line.lineId);
  EXPECT_TRUE(w->HMOV->getDate("HOFECHA").isBlank());
  EXPECT_EQ(w->HMOV->getString("HOCOMPR"), "0113");
  EXPECT_EQ(c.totals()[chart("1", "CL")], "HMDEBI13=1.00 ");
}

// A modified line ends exactly as if the new line had been posted alone.
TEST(PostingModify, EndsAsIfTheNewLineHadBeenPostedAlone) {
  const VoucherLine base = debit("110510", "SU", "800100", "01", units(100));
  struct Case {
    const char* what;
    VoucherLine to;
  } cases[] = {
      {"side", credit("110510", "SU", "800100", "01", units(100))},
      {"value", debit("110510", "SU", "800100", "01", units(250))},
      {"account", debit("11050501", "AA", "800100", "01", units(100))},
      {"cost centre", debit("110510", "SU", "800100", "0102", units(100))},
      {"third party", debit("110510", "SU", "900200", "01", units(100))},
      {"to an account without centres", debit("111005", "SU", "800100", "01", units(100))},
  };
  // One company at a time: each lays out its own data root.
  auto postAll = [](const std::vector<VoucherLine>& lines, DocumentTotals& t) {
    Company c;
    qortest::standardChart(c);
    auto w = c.open("03");
    auto tables = w->tables();
    std::optional<PostedLine> last;
    for (const VoucherLine& l : lines) {
      PostResult r = GRABA(w->session, tables, document(), l, last, t);
      EXPECT_EQ(r.status, PostStatus::Posted) << r.message;
      if (last) {
        EXPECT_EQ(r.line.lineId, last->lineId);
        EXPECT_EQ(r.line.workRow, last->workRow);
      }
      last = r.line;
    }
    EXPECT_EQ(w->HMOV->recordCount(), 1u);
    w.reset();
    return nonZero(c.totals());
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    DocumentTotals t1, t2;
    auto modified = postAll({base, k.to}, t1);
    auto alone = postAll({k.to}, t2);
    EXPECT_EQ(t1, t2);
    EXPECT_EQ(modified, alone);
  }
}

TEST_F(Posting, ModifyFromDebitToCreditMovesTheRunningTotals) {
  PostResult r = post(debit("110510", "SU", "800100", "01", units(100)));
  DocumentTotals before = totals;
  ASSERT_EQ(post(credit("110510", "SU", "800100", "01", units(100)), r.line).status,
            PostStatus::Posted);
  EXPECT_EQ(totals.CUADRE, before.CUADRE - units(200));
  EXPECT_EQ(totals.SUMADEB, before.SUMADEB - units(100));
  EXPECT_EQ(totals.SUMACRE, before.SUMACRE + units(100));
  EXPECT_EQ(c.totals()[kType01], "HCCRED03=100.00 HCREGI03=1.00 ");
}

TEST_F(Posting, ModifyRefusesWhenTheStoredLineChangedOrWasDeleted) {
  PostResult r = post(debit("110510", "SU", "800100", "01", units(100)));
  for (bool deleteIt : {false, true}) {
    SCOPED_TRACE(deleteIt ? "deleted" : "changed");
    {
      auto other = Table::openOrThrow(c.HMOV[2]);
      ASSERT_TRUE(other->go(r.line.lineId));
      ASSERT_TRUE(other->lockRecord());
      if (deleteIt)
        other->deleteRecord();
      else
        other->putMoney("HODEBIT", units(60));
      other->unlockAll();
    }
    auto files = c.files();
    DocumentTotals kept = totals;
    PostResult m = post(credit("110510", "SU", "800100", "01", units(100)), r.line);
    EXPECT_EQ(m.status, PostStatus::Changed);
    EXPECT_EQ(m.message, kMsgChanged);
    EXPECT_EQ(totals, kept);
    EXPECT_EQ(c.files(), files);
  }
}

TEST_F(Posting, TotalThatWouldNotFitRefusesTheLine) {
  const Money most = Money::fromCents(99999999999999);  // 999,999,999,999.99: N 15.2 is full
  ASSERT_EQ(post(debit("110510", "SU", "800100", "01", most)).status, PostStatus::Posted);
  auto files = c.files();
  DocumentTotals kept = totals;
  PostResult r = post(debit("110510", "SU", "800100", "01", units(1)));
  EXPECT_EQ(r.status, PostStatus::Overflow);
  EXPECT_EQ(r.message, kMsgOverflow);
  EXPECT_EQ(totals, kept);
  EXPECT_EQ(c.files(), files);
}

TEST_F(Posting, DeleteOnlyAZeroLineAndOnlyOnYes) {
  PostResult valued = post(debit("110510", "SU", "800100", "01", units(5)));
  PostResult zero = post(debit("111005", "SU", "900200", "", Money()));
  auto t = w->tables();
  auto files = c.files();
  bool asked = false;
  auto yes = [&](const std::string& q) {
    asked = true;
    EXPECT_EQ(q, kMsgDeleteAsk);
    return true;
  };
  PostResult r = BORRAR(w->session, t, document(), valued.line, yes);
  EXPECT_EQ(r.status, PostStatus::Refused);
  EXPECT_EQ(r.message, kMsgDeleteValues);
  EXPECT_FALSE(asked);
  r = BORRAR(w->session, t, document(), zero.line, [](const std::string&) { return false; });
  EXPECT_EQ(r.status, PostStatus::Refused);
  EXPECT_EQ(c.files(), files);

  ASSERT_EQ(BORRAR(w->session, t, document(), zero.line, yes).status, PostStatus::Posted);
  EXPECT_TRUE(asked);
  EXPECT_FALSE(w->HMOV->go(zero.line.lineId) && !w->HMOV->isDeleted());
  EXPECT_FALSE(w->HTEM->go(zero.line.workRow) && !w->HTEM->isDeleted());
  auto all = c.totals();
  EXPECT_EQ(all[party("900200")], "");
  EXPECT_EQ(all[party("800100")], "HTNUM03=1.00 ");
  EXPECT_EQ(all[kType01], "HCDEBI03=5.00 HCREGI03=1.00 ");
  EXPECT_EQ(w->HCOM->keyCount(), 1u) << "the header stays";
}

// Whoever calls GRABA, a line that does not agree with the tables, or a value that would not fit
// its field whole, is refused with a message that names it, and nothing is written.
TEST_F(Posting, ALineTheTablesDoNotTakeIsRefusedWholeAndWritesNothing) {
  const VoucherLine good = debit("110510", "SU", "800100", "02", units(10));
  struct Case {
    const char* what;  // the message names it
    std::function<void(VoucherLine&, VoucherDocument&)> change;
  };
  const Case cases[] = {
      {"NIT", [](VoucherLine& l, VoucherDocument&) { l.TERCERO = "   "; }},
      {"555", [](VoucherLine& l, VoucherDocument&) { l.TERCERO = "555"; }},
      {"80A100", [](VoucherLine& l, VoucherDocument&) { l.TERCERO = "80A100"; }},
      {"12345678901234567890",
       [](VoucherLine& l, VoucherDocument&) { l.TERCERO = "12345678901234567890"; }},
      {"119999", [](VoucherLine& l, VoucherDocument&) { l.CODIGO = "119999"; }},
      {"1105", [](VoucherLine& l, VoucherDocument&) { l.CODIGO = "1105"; }},
      {"110505", [](VoucherLine& l, VoucherDocument&) { l.CODIGO = "110505"; }},  // has auxiliaries
      {"AA", [](VoucherLine& l, VoucherDocument&) { l.accountClass = "AA"; }},
      {"CUENTA", [](VoucherLine& l, VoucherDocument&) { l.CODIGO = ""; }},
      {"CLASE", [](VoucherLine& l, VoucherDocument&) { l.accountClass = ""; }},
      {"TIPO", [](VoucherLine&, VoucherDocument& d) { d.COMPNUM = ""; }},
      {"CENTRO", [](VoucherLine& l, VoucherDocument&) { l.COSTOS = "    "; }},
      {"09", [](VoucherLine& l, VoucherDocument&) { l.COSTOS = "09"; }},
      {"0199", [](VoucherLine& l, VoucherDocument&) { l.COSTOS = "0199"; }},
      {"03", [](VoucherLine& l, VoucherDocument&) { l.COSTOS = "03"; }},  // has sub-centres
      {"012345", [](VoucherLine& l, VoucherDocument&) { l.COSTOS = "012345"; }},
      {"NEGATIVO", [](VoucherLine& l, VoucherDocument&) { l.VALOR = -units(10); }},
      {"1105050201999", [](VoucherLine& l, VoucherDocument&) { l.CODIGO = "1105050201999"; }},
      {"12345678901", [](VoucherLine&, VoucherDocument& d) { d.NUMDCTO = 12345678901; }},
      {"-5", [](VoucherLine&, VoucherDocument& d) { d.NUMDCTO = -5; }},
      {"ABC", [](VoucherLine&, VoucherDocument& d) { d.PREFNUM = "ABC"; }},
      {"011", [](VoucherLine&, VoucherDocument& d) { d.COMPNUM = "011"; }},
      {"02", [](VoucherLine&, VoucherDocument& d) { d.COMPNUM = "02"; }},
      {"CONCEPTO", [](VoucherLine& l, VoucherDocument&) { l.DETALLE = std::string(300, 'C'); }},
      {"CONTROL", [](VoucherLine&, VoucherDocument& d) { d.COMPCTR = "FFRA.X"; }},
  };
  auto files = c.files();
  for (const Case& k : cases) {
    VoucherLine l = good;
    VoucherDocument d = document();
    k.change(l, d);
    DocumentTotals kept = totals;
    PostResult r = post(l, std::nullopt, d);
    EXPECT_EQ(r.status, PostStatus::BadLine) << k.what;
    EXPECT_EQ(r.message.rfind(kMsgBadLine, 0), 0u) << r.message;
    EXPECT_NE(r.message.find(k.what), std::string::npos) << k.what << ": " << r.message;
    EXPECT_EQ(totals, kept) << k.what;
    EXPECT_EQ(c.files(), files) << k.what;
  }

  // The same checks guard a modification, and a deletion refuses a type it does not post.
  PostResult posted = post(good);
  ASSERT_EQ(posted.status, PostStatus::Posted) << posted.message;
  files = c.files();
  VoucherLine bad = good;
  bad.TERCERO = "";
  EXPECT_EQ(post(bad, posted.line).status, PostStatus::BadLine);
  PostResult zero = post(debit("111005", "SU", "900200", "", Money()));
  ASSERT_EQ(zero.status, PostStatus::Posted);
  files = c.files();
  auto t = w->tables();
  PostResult r = BORRAR(w->session, t, VoucherDocument{"02", "FFRA.", 25, "", 14}, zero.line,
                        [](const std::string&) { return true; });
  EXPECT_EQ(r.status, PostStatus::BadLine);
  EXPECT_NE(r.message.find("02"), std::string::npos) << r.message;
  EXPECT_EQ(c.files(), files);

  // An opening balance (type 00) is posted.
  EXPECT_EQ(post(good, std::nullopt, VoucherDocument{"00", "", 0, "", 14}).status,
            PostStatus::Posted);
}

TEST_F(Posting, LineIdsBeyondTheRoomOfHoregi) {
  w.reset();
  {
    xbase::OpenOptions o;
    o.mode = xbase::OpenMode::Exclusive;
    auto HO = Table::openOrThrow(c.HMOV[3], o);
    for (int i = 0; i < 10000; ++i) HO->append();
    HO->commit();
  }
  w = c.open("04");
  PostResult r = post(debit("110510", "SU", "800100", "01", units(3)));
  ASSERT_EQ(r.status, PostStatus::Posted);
  EXPECT_EQ(r.line.lineId, 10001u);
  w->HMOV->go(r.line.lineId);
  EXPECT_EQ(w->HMOV->getMoney("HOREGI"), Money());
  PostResult m = post(credit("110510", "SU", "800100", "01", units(3)), r.line);
  ASSERT_EQ(m.status, PostStatus::Posted);
  EXPECT_EQ(m.line.lineId, 10001u);
  EXPECT_EQ(c.totals()[chart("1", "CL")], "HMCRED04=3.00 ");
}

TEST_F(Posting, ADayOutsideTheMonthPostsNothing) {
  PostResult r = post(debit("110510", "SU", "800100", "01", units(1)), std::nullopt,
                      VoucherDocument{"01", "FFRA.", 1, "", 31});  // March has 31: fine
  ASSERT_EQ(r.status, PostStatus::Posted);
  w.reset();
  w = c.open("04");
  auto files = c.files();
  DocumentTotals kept = totals;
  r = post(debit("110510", "SU", "800100", "01", units(1)), std::nullopt,
           VoucherDocument{"01", "FFRA.", 1, "", 31});
  EXPECT_EQ(r.status, PostStatus::Invalid);
  EXPECT_EQ(totals, kept);
  EXPECT_EQ(c.files(), files);
}

TEST_F(Posting, AnIndependentReaderSeesTheLinesAndTotals) {
  ASSERT_EQ(post(debit("110510", "SU", "800100", "01", units(100))).status, PostStatus::Posted);
  ASSERT_EQ(post(credit("220505", "SU", "900200", "", Money::fromCents(10050))).status,
            PostStatus::Posted);
  w.reset();
  const std::string script =
      "import sys, dbfread\n"
      "for r in dbfread.DBF(sys.argv[1], encoding='cp1252'):\n"
      "    print('%s|%s|%s|%s|%s' % (r['HOCODIGO'], r['HOCLASES'], r['HODEBIT'], r['HOCREDI'],"
      " r['HOFECHA']))\n"
      "for r in dbfread.DBF(sys.argv[2], encoding='cp1252'):\n"
      "    if r['HMCODIGO'] in ('1', '2'): print('%s|%s|%s' % (r['HMCODIGO'], r['HMDEBI03'],"
      " r['HMCRED03']))\n";
  qortest::RunResult r =
      qortest::run({"/usr/bin/python3", "-c", script, c.HMOV[2].string(), c.HMAE.string()});
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(r.output,
            "110510             800100|TS|100.0|0.0|2026-03-14\n"
            "220505             900200|TS|0.0|100.5|2026-03-14\n"
            "1|100.0|0.0\n"
            "2|0.0|100.5\n");
}
