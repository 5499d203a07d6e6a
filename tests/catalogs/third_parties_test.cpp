// The catalogue of third parties without a display: the composed name, Accept with its checks
// and side effects (counters of cities and groups, the name copied into the chart), the delete
// rule, and other stations holding rows.
#include <gtest/gtest.h>

#include "catalogs/third_parties.h"
#include "core/helpers.h"
#include "core/line_rows.h"
#include "core/nit.h"
#include "fixture.h"
#include "platform/xtext.h"

using namespace qor::catalogs;
using namespace cattest;
using qor::core::W;

namespace {

class ThirdPartyTest : public ::testing::Test, public CatalogRoot {
 protected:
  ThirdPartyTest() {
    auto opened = openThirdPartyTables(Pub(), msgs);
    if (!opened) ADD_FAILURE() << "tables";
    t = std::move(*opened);
  }
  qor::core::TINICIA& Bas() { return session.Bas; }

  // The buffers of a company third party in Medellín, group CLI.
  void fill(std::int64_t nit, const char* name, const char* city = "05001",
            const char* group = "CLI") {
    qor::core::HTERINI(Bas());
    Bas().GTcodi = nit;
    Bas().GTnomb = qor::platform::PadR(name, 40);
    Bas().GTsigl = qor::platform::PadR("SIGLA", 40);
    Bas().GTciud = city;
    Bas().GTgrup = group;
  }
  Saved create(std::int64_t nit, const char* name, const char* city = "05001",
               const char* group = "CLI") {
    fill(nit, name, city, group);
    return GRATER(session, t, Mode::Create, 0, msgs);
  }
  // MODTER's loading of the row of `nit`, ready for Accept.
  std::uint32_t load(std::int64_t nit) {
    t.HTER->setOrder(1);
    EXPECT_TRUE(t.HTER->seek(*qor::core::nitText(nit)));
    qor::core::HTERINI(Bas());
    loadThirdParty(session, t);
    return t.HTER->recno();
  }
  std::int64_t counter(xbase::Table& table, const char* field, const char* code) {
    table.refresh();
    table.setOrder(1);
    EXPECT_TRUE(table.seek(code)) << code;
    return table.getInt(field);
  }
  std::int64_t cityCount(const char* code) { return counter(*t.HCIU, "QORCIUREG", code); }
  std::int64_t groupCount(const char* code) { return counter(*t.HGRU, "QORGRUREG", code); }
  // A third party's leaf row in the chart under `account`.
  std::uint32_t chartRow(const char* account, std::int64_t nit, const char* name) {
    xbase::Table& HMAE = *t.HMAE;
    EXPECT_TRUE(HMAE.append());
    HMAE.putString("HMCODIGO", qor::core::lineCode(account, std::to_string(nit)));
    HMAE.putString("HMCUENTA", name);
    HMAE.putString("HMCLASES", "TS");
    HMAE.commit();
    HMAE.unlockAll();
    return HMAE.recno();
  }
  std::string chartName(std::uint32_t recno) {
    t.HMAE->refresh();
    t.HMAE->go(recno);
    return qor::platform::RTrim(t.HMAE->getString("HMCUENTA"));
  }
  std::string field(std::int64_t nit, const char* f) {
    t.HTER->refresh();
    t.HTER->setOrder(1);
    EXPECT_TRUE(t.HTER->seek(*qor::core::nitText(nit)));
    return t.HTER->getString(f);
  }

  ThirdPartyTables t;
};

}  // namespace

TEST_F(ThirdPartyTest, NameIsComposedFromTheNamesOfAPersonOrTheCompanyName) {
  struct Case {
    const char* type;
    const char *ape1, *ape2, *nom1, *nom2, *company;
    const char* name;
  } cases[] = {
      {"13. Cédula de Ciudadania", "UNO", "", "DOS", "TRES", "EMPRESA", "UNO  DOS TRES"},
      {"13. Cédula de Ciudadania", "", "", "", "", "  EMPRESA SA ", "EMPRESA SA"},
      {"41. Pasaporte", " PEREZ", "", "", "", "", "PEREZ"},
      // Surnames typed while another type was chosen stay out of a company's name.
      {"31. Nit", "UNO", "", "DOS", "", "EMPRESA SA", "EMPRESA SA"},
      {"31. Nit", "", "", "", "", "", ""},
  };
  for (const Case& c : cases) {
    qor::core::HTERINI(Bas());
    Bas().GTtipo = W(c.type);
    Bas().GTape1 = qor::platform::PadR(c.ape1, 15);
    Bas().GTape2 = qor::platform::PadR(c.ape2, 15);
    Bas().GTnom1 = qor::platform::PadR(c.nom1, 15);
    Bas().GTnom2 = qor::platform::PadR(c.nom2, 15);
    Bas().GTnomb = qor::platform::PadR(c.company, 40);
    EXPECT_EQ(composeName(Bas()), c.name) << c.type << " " << c.ape1;
  }
}

TEST_F(ThirdPartyTest, CreateStoresTheRowWithItsCheckDigitAndRaisesTheCounters) {
  const auto city = cityCount("05001"), group = groupCount("CLI");
  fill(123456789, "ACME LTDA");
  Bas().GTtipo = W("13. Cédula de Ciudadania");
  Bas().GTregi = W("S. Régimen Simplificad");
  Bas().GTape1 = qor::platform::PadR("UNO", 15);
  Bas().GTnom1 = qor::platform::PadR("DOS", 15);
  ASSERT_EQ(GRATER(session, t, Mode::Create, 0, msgs).outcome, Outcome::Written);
  EXPECT_EQ(Pub().GRABAR, "CreTer");
  EXPECT_EQ(field(123456789, "HTCODIGO"), "      123456789");
  EXPECT_EQ(field(123456789, "HTDIGITO"), "6");
  EXPECT_EQ(qor::platform::RTrim(field(123456789, "HTNOMBRE")), "UNO  DOS");
  EXPECT_EQ(field(123456789, "HTCLASES"), "13");
  EXPECT_EQ(field(123456789, "HTREGIME"), "S");
  EXPECT_EQ(field(123456789, "HTNUM13"), "    0");
  EXPECT_EQ(field(123456789, "HUSUCOD"), "00");
  EXPECT_EQ(cityCount("05001"), city + 1);
  EXPECT_EQ(groupCount("CLI"), group + 1);
  EXPECT_EQ(Bas().GTcodi, 0);  // the buffers are reset after the write
  EXPECT_TRUE(msgs.empty());

  // A duplicate is refused at Accept, and the table goes to its first row.
  const auto before = t.HTER->recordCount();
  ASSERT_EQ(create(123456789, "OTRO").outcome, Outcome::Refused);
  EXPECT_EQ(msgs.last().text, u("EL TERCERO DIGITADO YA EXISTE"));
  EXPECT_EQ(msgs.last().title, qor::platform::fromCp1252(Pub().MINFOR));
  EXPECT_EQ(t.HTER->recordCount(), before);
  EXPECT_EQ(cityCount("05001"), city + 1);
}

TEST_F(ThirdPartyTest, AcceptRefusesInTheOrderOfItsChecks) {
  struct Case {
    std::int64_t nit;
    const char *name, *city, *group;
    const char* text;
    int focus;
  } cases[] = {
      {0, "A", "05001", "CLI", "EL CAMPO TERCERO ESTA VACIO", 113},
      {-4, "A", "05001", "CLI", "EL CAMPO TERCERO ESTA VACIO", 113},
      {1000000000000000, "A", "05001", "CLI", "EL CAMPO TERCERO ESTA VACIO", 113},
      {5, "", "", "", "EL CAMPO NOMBRE ESTA VACIO", 115},
      {5, "A", "     ", "", "EL CAMPO CIUDAD ESTA VACIO", 124},
      {5, "A", "05001", "   ", "EL CAMPO GRUPO ESTA VACIO", 125},
  };
  const auto rows = t.HTER->recordCount();
  for (const Case& c : cases) {
    const Saved r = create(c.nit, c.name, c.city, c.group);
    EXPECT_EQ(r.outcome, Outcome::Refused) << c.text;
    EXPECT_EQ(r.focus, c.focus) << c.text;
    EXPECT_EQ(msgs.last().text, u(c.text));
  }
  EXPECT_EQ(t.HTER->recordCount(), rows);
}

TEST_F(ThirdPartyTest, ExistingNitIsRefusedAtTheFieldElseItsDigitIsComputed) {
  ASSERT_EQ(create(800197268, " ACME LTDA ").outcome, Outcome::Written);
  Bas().GTcodi = 800197268;
  EXPECT_FALSE(EXISTETER(session, *t.HTER, msgs));
  EXPECT_EQ(msgs.last().text, u("Código digitado ya existe \r\n<-------800197268=ACME LTDA------->"
                                "\r\nIntente otra opción"));
  EXPECT_EQ(msgs.last().title, u("Error de Datos"));
  for (auto [nit, digit] : {std::pair{899999068LL, "1"}, {15LL, "0"}, {0LL, "0"}}) {
    Bas().GTcodi = nit;
    EXPECT_TRUE(EXISTETER(session, *t.HTER, msgs)) << nit;
    EXPECT_EQ(Bas().GTdigi, digit) << nit;
  }
}

TEST_F(ThirdPartyTest, ModifyMovesTheCountersAndCopiesTheNameIntoEveryChartRow) {
  ASSERT_EQ(create(900200, "ACME LTDA").outcome, Outcome::Written);
  const std::uint32_t a = chartRow("110505", 900200, "ACME LTDA");
  const std::uint32_t b = chartRow("220505", 900200, "ACME LTDA");
  const std::uint32_t other = chartRow("110505", 9002001, "OTRO");
  const auto medellin = cityCount("05001"), bogota = cityCount("11001");

  // Saving without a change leaves the counters as they were.
  std::uint32_t recno = load(900200);
  EXPECT_EQ(Bas().ATciud, "05001");
  EXPECT_EQ(qor::platform::RTrim(Bas().STciud), qor::platform::RTrim(W("MEDELLÍN")));
  ASSERT_EQ(GRATER(session, t, Mode::Modify, recno, msgs).outcome, Outcome::Written);
  EXPECT_EQ(cityCount("05001"), medellin);

  // A filter on the chart hides none of the rows the name goes to.
  t.HMAE->setFilter([](const xbase::Table& r) { return r.getString("HMCLASES") != "TS"; });
  recno = load(900200);
  Bas().GTciud = "11001";
  Bas().GTnomb = qor::platform::PadR("ACME", 40);  // shortened to its first word
  const Saved saved = GRATER(session, t, Mode::Modify, recno, msgs);
  ASSERT_EQ(saved.outcome, Outcome::Written);
  EXPECT_EQ(Pub().GRABAR, "ModTer");
  EXPECT_EQ(saved.chartRenamed, 2);
  EXPECT_EQ(cityCount("05001"), medellin - 1);
  EXPECT_EQ(cityCount("11001"), bogota + 1);
  EXPECT_EQ(chartName(a), "ACME");
  EXPECT_EQ(chartName(b), "ACME");
  EXPECT_EQ(chartName(other), "OTRO");
  EXPECT_EQ(field(900200, "HTCODIGO"), "         900200");
  EXPECT_TRUE(msgs.empty());
}

TEST_F(ThirdPartyTest, ChartRowHeldByAnotherStationIsReportedNotSkippedInSilence) {
  ASSERT_EQ(create(900300, "ACME LTDA").outcome, Outcome::Written);
  const std::uint32_t free = chartRow("110505", 900300, "ACME LTDA");
  const std::uint32_t held = chartRow("220505", 900300, "ACME LTDA");
  Station station(Pub().HMAE, held);
  ASSERT_TRUE(station.locked());
  const std::uint32_t recno = load(900300);
  Bas().GTnomb = qor::platform::PadR("NUEVO NOMBRE", 40);
  const Saved saved = GRATER(session, t, Mode::Modify, recno, msgs);
  ASSERT_EQ(saved.outcome, Outcome::Written);
  EXPECT_EQ(saved.chartRenamed, 1);
  EXPECT_EQ(saved.chartKept, 1);
  EXPECT_EQ(chartName(free), "NUEVO NOMBRE");
  EXPECT_EQ(chartName(held), "ACME LTDA");
  ASSERT_EQ(msgs.calls().size(), 1u);
  EXPECT_TRUE(msgs.last().text.contains(u("no se actualizó en 1 cuenta(s)")))
      << msgs.last().text.toStdString();
}

TEST_F(ThirdPartyTest, RowsHeldByAnotherStationAreNotWritten) {
  ASSERT_EQ(create(900400, "ACME LTDA").outcome, Outcome::Written);
  const auto city = cityCount("05001");
  const std::uint32_t recno = load(900400);
  {
    Station station(Pub().HTER, recno);
    ASSERT_TRUE(station.locked());
    Bas().GTciud = "11001";
    EXPECT_EQ(GRATER(session, t, Mode::Modify, recno, msgs).outcome, Outcome::Busy);
    EXPECT_EQ(msgs.last().text, busyText());
  }
  EXPECT_EQ(field(900400, "HTCIUDAD"), "05001");
  EXPECT_EQ(cityCount("05001"), city);

  // A create waits for the append lock of the table, and writes nothing without it.
  const auto rows = t.HTER->recordCount();
  {
    Station station(Pub().HTER, 0);
    ASSERT_TRUE(station.locked());
    EXPECT_EQ(create(900401, "OTRO").outcome, Outcome::Busy);
  }
  t.HTER->refresh();
  EXPECT_EQ(t.HTER->recordCount(), rows);
  EXPECT_EQ(cityCount("05001"), city);
}

TEST_F(ThirdPartyTest, DeleteIsRefusedWhileTheThirdPartyHasMovement) {
  ASSERT_EQ(create(900500, "CON LINEA").outcome, Outcome::Written);
  ASSERT_EQ(create(900501, "CON SALDO").outcome, Outcome::Written);
  ASSERT_EQ(create(900502, "LIBRE", "05001", "CLI").outcome, Outcome::Written);
  load(900500);
  ASSERT_TRUE(t.HTER->lockRecord());
  t.HTER->putInt("HTNUM13", 1);  // one posted line, in the closing period only
  t.HTER->unlockAll();
  const std::uint32_t row = chartRow("110505", 900501, "CON SALDO");
  ASSERT_TRUE(t.HMAE->go(row) && t.HMAE->lockRecord());
  t.HMAE->putMoney("HMCRED07", xbase::Money::fromUnits(10));
  t.HMAE->unlockAll();

  for (std::int64_t nit : {900500, 900501}) {
    load(nit);
    msgs.answer(true);
    EXPECT_EQ(BORTER(session, t, msgs), Deletion::Kept) << nit;
    EXPECT_EQ(msgs.last().text, u("No se puede borrar; El Tercero posee movimiento"));
    EXPECT_TRUE(t.HTER->seek(*qor::core::nitText(nit)));
  }

  const auto city = cityCount("05001"), group = groupCount("CLI");
  load(900502);
  msgs.answer(false);
  EXPECT_EQ(BORTER(session, t, msgs), Deletion::Cancelled);
  EXPECT_EQ(msgs.last().text, u("Está seguro que desea Borrar"));
  EXPECT_FALSE(msgs.last().defaultYes);
  load(900502);
  msgs.clear();
  msgs.answer(true);
  EXPECT_EQ(BORTER(session, t, msgs), Deletion::Deleted);
  EXPECT_EQ(msgs.calls().size(), 1u);
  t.HTER->setOrder(1);
  EXPECT_FALSE(t.HTER->seek(*qor::core::nitText(900502)));
  EXPECT_EQ(cityCount("05001"), city - 1);
  EXPECT_EQ(groupCount("CLI"), group - 1);
}

TEST_F(ThirdPartyTest, BlankOrUnknownCodesShowNoNameAndTheCountsFollowTheRow) {
  EXPECT_FALSE(cityName(*t.HCIU, "     "));
  EXPECT_FALSE(groupName(*t.HGRU, "   "));
  EXPECT_FALSE(groupName(*t.HGRU, "ZZZ"));
  ASSERT_TRUE(groupName(*t.HGRU, "CLI"));

  ASSERT_EQ(create(900600, "ACME", "05001", "ZZZ").outcome, Outcome::Written);
  load(900600);
  EXPECT_EQ(TGRUP(*t.HGRU, *t.HTER),
            std::make_pair(std::string("   "), std::string("No definido")));
  EXPECT_EQ(documentKind("C "), W("Código Interno"));
  EXPECT_EQ(documentKind("31"), "");
  ASSERT_TRUE(t.HTER->lockRecord());
  t.HTER->putInt("HTNUM02", 3);
  t.HTER->putInt("HTNUM13", 4);
  t.HTER->putString("HTCLASES", "I");
  t.HTER->putString("HTREGIME", "X");
  t.HTER->unlockAll();
  TREGIS(Bas(), *t.HTER);
  EXPECT_EQ(Bas().Slines(1), "0");
  EXPECT_EQ(Bas().Slines(2), "3");
  EXPECT_EQ(Bas().Slines(13), "4");
  EXPECT_EQ(Bas().Stot, "7");
  // Codes that match no list item load as stored, and a save keeps them.
  const std::uint32_t recno = load(900600);
  EXPECT_EQ(Bas().GTtipo, "I ");
  EXPECT_EQ(Bas().GTregi, "X");
  ASSERT_EQ(GRATER(session, t, Mode::Modify, recno, msgs).outcome, Outcome::Written);
  EXPECT_EQ(field(900600, "HTCLASES"), "I ");
  EXPECT_EQ(field(900600, "HTREGIME"), "X");
  EXPECT_EQ(documentKind("I "), "Nit");
}

TEST_F(ThirdPartyTest, TwoStationsCreatingTheSameNitsLeaveOneRowEach) {
  constexpr int kNits = 60;
  int go[2];
  ASSERT_EQ(::pipe(go), 0);
  pid_t children[2];
  for (pid_t& child : children) {
    child = ::fork();
    if (child == 0) {
      ::close(go[1]);
      char c;
      int rc = ::read(go[0], &c, 1) == 0 ? 0 : 1;  // released when the parent closes the pipe
      try {
        qor::core::Session station;
        station.Pub = Pub();
        ScriptedMessages quiet;
        auto tables = openThirdPartyTables(station.Pub, quiet);
        if (!tables) ::_exit(2);
        for (int i = 0; i < kNits; ++i) {
          qor::core::HTERINI(station.Bas);
          station.Bas.GTcodi = 700000 + i;
          station.Bas.GTnomb = "RACE";
          station.Bas.GTciud = "05001";
          station.Bas.GTgrup = "CLI";
          GRATER(station, *tables, Mode::Create, 0, quiet);
        }
      } catch (...) {
        rc = 3;
      }
      ::_exit(rc);
    }
  }
  ::close(go[0]);
  ::close(go[1]);
  for (pid_t child : children) {
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  t.HTER->refresh();
  for (int i = 0; i < kNits; ++i) {
    const std::string nit = *qor::core::nitText(700000 + i);
    int rows = 0;
    for (std::uint32_t r = 1; r <= t.HTER->recordCount(); ++r)
      if (t.HTER->go(r) && !t.HTER->isDeleted() && t.HTER->getString("HTCODIGO") == nit) ++rows;
    EXPECT_EQ(rows, 1) << nit;
  }
}
