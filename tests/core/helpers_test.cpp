#include <gtest/gtest.h>

#include <QObject>
#include <QVariant>
#include <regex>

#include "core/helpers.h"
#include "core/text.h"
#include "support/support.h"

using namespace qor::core;
using xbase::Date;
using xbase::Money;
using xbase::Table;

namespace {

Money units(std::int64_t u) {
  return Money::fromUnits(u);
}

// A one-row chart of accounts with the given opening balance and per-period movements.
struct ChartRow {
  qortest::TempDir dir;
  std::unique_ptr<Table> table;
  ChartRow(Money saldo, std::initializer_list<std::tuple<int, Money, Money>> moves) {
    TINICIA Bas;
    Bas.Bases();
    Table::create(dir / "HM0107.DBF", Bas.HM, {{"HMCOD", "HMCODIGO", "", false, false}});
    table = Table::openOrThrow(dir / "HM0107.DBF", {xbase::OpenMode::Exclusive});
    table->append();
    table->putString("HMCODIGO", "110505");
    table->putMoney("HMSALDOS", saldo);
    for (const auto& [p, d, c] : moves) {
      table->putMoney("HMDEBI" + twoDigits(p), d);
      table->putMoney("HMCRED" + twoDigits(p), c);
    }
    table->flush();
  }
};

}  // namespace

TEST(FECHALET, ShortAndLongDateTexts) {
  struct Case {
    std::optional<Date> date;
    const char* heha;
    const char* heha1;
  } cases[] = {
      {Date::fromYmd(2007, 3, 5), "Mar.05/2007", "Marzo 05 del 2007"},
      {Date::fromYmd(2008, 1, 1), "Ene.01/2008", "Enero 01 del 2008"},
      {Date::fromYmd(2010, 12, 31), "Dic.31/2010", "Diciembre 31 del 2010"},
      {Date::fromYmd(2011, 9, 9), "Sep.09/2011", "Septiembre 09 del 2011"},
      {Date(), "", ""},
  };
  for (const auto& c : cases) {
    TPUBLICA Pub;
    Pub.HEHA = Pub.HEHA1 = "previous";
    Pub.FHEHA = *c.date;
    FECHALET(Pub);
    EXPECT_EQ(Pub.HEHA, c.heha);
    EXPECT_EQ(Pub.HEHA1, c.heha1);
  }
}

TEST(FormBuffers, ResetsLeaveNumbersAndBlanks) {
  TINICIA Bas;
  Bas.GTcodi = 900123;
  Bas.STgrup = "CLIENTES";
  Bas.Senes = units(5);
  Bas.Sened = units(6);
  HTERINI(Bas);
  EXPECT_EQ(Bas.GTcodi, 0);
  EXPECT_EQ(Bas.GTtipo, "31. Nit");
  EXPECT_EQ(Bas.GTregi, "C. R\xE9gimen Com\xFAn");
  EXPECT_EQ(Bas.GTdigi, " ");
  EXPECT_EQ(Bas.GTnomb, std::string(40, ' '));
  EXPECT_EQ(Bas.GTmail, std::string(50, ' '));
  EXPECT_EQ(Bas.GTgrup, std::string(3, ' '));
  EXPECT_EQ(Bas.STgrup, std::string(30, ' '));
  EXPECT_EQ(Bas.Sene, " ");
  EXPECT_EQ(Bas.Scie, " ");
  EXPECT_FALSE(Bas.Senes.has_value());
  EXPECT_EQ(Bas.Sened, units(6));  // only the openings belong to the third party's reset

  Bas.SUMDB = units(9);
  HMAEINI(Bas);
  EXPECT_TRUE(Bas.SUMDB.isZero());
  for (int p = 1; p <= 13; ++p)
    for (char l : {'s', 'd', 'c', 'f'}) EXPECT_FALSE(Bas.S(p, l).has_value());
}

TEST(SALDOANU, CarriesEachClosingIntoTheNextPeriod) {
  ChartRow row(units(100), {{1, units(50), units(30)}});
  TINICIA Bas;
  SALDOANU(Bas, *row.table);
  EXPECT_EQ(Bas.Senes, units(100));
  EXPECT_EQ(Bas.Senef, units(120));
  for (int p = 2; p <= 13; ++p) {
    EXPECT_EQ(Bas.S(p, 's'), units(120)) << p;
    EXPECT_EQ(Bas.S(p, 'f'), units(120)) << p;
  }

  // Signed: a credit balance carries forward negative, cents kept exactly.
  ChartRow credit(Money::fromCents(-1),
                  {{12, Money(), Money::fromCents(250)}, {13, Money::fromCents(100), Money()}});
  SALDOANU(Bas, *credit.table);
  EXPECT_EQ(Bas.Sdicf, Money::fromCents(-251));
  EXPECT_EQ(Bas.Scies, Money::fromCents(-251));
  EXPECT_EQ(Bas.Scief, Money::fromCents(-151));

  std::vector<std::pair<QObject*, Money>> shown;
  QObject label, other;
  Bas.OSenef = &label;
  Bas.OScies = &other;
  VERSDO(Bas, *row.table, [&](QObject* l, Money v) { shown.emplace_back(l, v); });
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0], std::make_pair(static_cast<QObject*>(&label), units(120)));
  EXPECT_EQ(shown[1], std::make_pair(static_cast<QObject*>(&other), units(120)));
}

TEST(SALDOBAL, SplitsTheWorkingPeriodIntoDebitAndCreditSides) {
  struct Case {
    const char* mes;
    Money saldo;
    std::vector<std::tuple<int, Money, Money>> moves;
    Money salDeb, salCre, movDeb, movCre, nueDeb, nueCre;
  } cases[] = {
      // Opening of "02" is -500: the credit side.
      {"02",
       units(-500),
       {{2, units(200), units(50)}},
       Money(),
       units(500),
       units(200),
       units(50),
       Money(),
       units(350)},
      // Closing of exactly zero lands on neither side.
      {"02",
       units(300),
       {{2, Money(), units(300)}},
       units(300),
       Money(),
       Money(),
       units(300),
       Money(),
       Money()},
      {"13",
       units(10),
       {{12, units(5), Money()}, {13, Money(), units(1)}},
       units(15),
       Money(),
       Money(),
       units(1),
       units(14),
       Money()},
      // Outside "01" to "13" nothing is computed.
      {"14", units(10), {}, Money(), Money(), Money(), Money(), Money(), Money()},
      {"", units(10), {}, Money(), Money(), Money(), Money(), Money(), Money()},
  };
  for (const auto& c : cases) {
    ChartRow row(c.saldo, {});
    for (const auto& [p, d, cr] : c.moves) {
      row.table->putMoney("HMDEBI" + twoDigits(p), d);
      row.table->putMoney("HMCRED" + twoDigits(p), cr);
    }
    TINICIA Bas;
    Bas.SalDeb = Bas.NueCre = units(77);  // stale values of the row before
    TPUBLICA Pub;
    Pub.Mes = c.mes;
    SALDOBAL(Bas, Pub, *row.table);
    EXPECT_EQ(Bas.SalDeb, c.salDeb) << c.mes;
    EXPECT_EQ(Bas.SalCre, c.salCre) << c.mes;
    EXPECT_EQ(Bas.MovDeb, c.movDeb) << c.mes;
    EXPECT_EQ(Bas.MovCre, c.movCre) << c.mes;
    EXPECT_EQ(Bas.NueDeb, c.nueDeb) << c.mes;
    EXPECT_EQ(Bas.NueCre, c.nueCre) << c.mes;
    EXPECT_FALSE(Bas.Senes.has_value());  // the panel values are not touched
  }
}

TEST(SEARCH, SoftSeekWithTheWholeBufferOfTheSearchField) {
  qortest::TempDir dir;
  Table::create(dir / "T.DBF", {{"CODE", 'C', 2, 0}, {"NAME", 'C', 10, 0}},
                {{"CODE", "CODE", "", false, false}});
  auto t = Table::openOrThrow(dir / "T.DBF", {xbase::OpenMode::Exclusive});
  for (const char* code : {"01", "05", "10"}) {
    t->append();
    t->putString("CODE", code);
  }
  t->flush();
  t->setOrder(1);
  const std::string buffer40 = "05" + std::string(38, ' ');
  SEARCH(*t, buffer40);
  ASSERT_FALSE(t->eof());
  EXPECT_EQ(t->getString("CODE"), "05");
  SEARCH(*t, "0");
  EXPECT_EQ(t->getString("CODE"), "01");
  SEARCH(*t, "06" + std::string(38, ' '));
  EXPECT_EQ(t->getString("CODE"), "10");
  SEARCH(*t, "99");
  EXPECT_TRUE(t->eof());
  // In the natural order there is no key to seek.
  t->setOrder(0);
  t->go(2);
  SEARCH(*t, "01");
  EXPECT_EQ(t->recno(), 2u);
}

TEST(SELLAREG, StampsTwoCharactersOfTheUserTheDateAndTheTime) {
  qortest::TempDir dir;
  Table::create(
      dir / "T.DBF",
      {{"X", 'C', 1, 0}, {"HUSUCOD", 'C', 2, 0}, {"HUSUFEC", 'D', 8, 0}, {"HUSUTIM", 'C', 8, 0}});
  auto t = Table::openOrThrow(dir / "T.DBF", {xbase::OpenMode::Exclusive});
  TPUBLICA Pub;
  for (const char* user : {"001", "002"}) {
    Pub.CodUsu = user;
    t->append();
    SELLAREG(*t, Pub);
    EXPECT_EQ(t->getString("HUSUCOD"), "00");
    EXPECT_EQ(t->getDate("HUSUFEC"), Date::today());
    EXPECT_TRUE(
        std::regex_match(t->getString("HUSUTIM"), std::regex("[0-2][0-9]:[0-5][0-9]:[0-5][0-9]")))
        << t->getString("HUSUTIM");
  }
}

TEST(REGISTROS, BindsLabels20And21AndShowsTheCounter) {
  QObject dialog;
  QObject* l20 = new QObject(&dialog);
  l20->setObjectName("20");
  QObject* l21 = new QObject(&dialog);
  l21->setObjectName("21");
  TPUBLICA Pub;
  REGISTROS(Pub, &dialog);
  EXPECT_EQ(Pub.OSruno, l20);
  EXPECT_EQ(Pub.OSrtot, l21);

  qortest::TempDir dir;
  Table::create(dir / "T.DBF", {{"X", 'C', 1, 0}});
  auto t = Table::openOrThrow(dir / "T.DBF", {xbase::OpenMode::Exclusive});
  for (int i = 0; i < 3; ++i) t->append();
  t->go(2);
  REGISTROSshow(Pub, *t);
  EXPECT_EQ(l20->property("text").toString(), "2");
  EXPECT_EQ(l21->property("text").toString(), "3");
}
