// The chart of accounts over a company made by company creation: activation from the shipped
// template, auxiliaries, the movement measure against lines posted by GRABA, delete, the
// clean-up of third party rows, and other stations.
#include <sys/wait.h>
#include <unistd.h>

#include "catalogs/chart_fixture.h"
#include "catalogs/fixture.h"
#include "support/support.h"

using namespace charttest;
using namespace qor::catalogs;
using Rows = std::vector<std::string>;

namespace {

class Chart : public ::testing::Test {
 protected:
  ChartCompany k;
};

}  // namespace

TEST_F(Chart, ActivationAddsEachMissingLevelOnceAndShowsTheSubAccount) {
  const auto made = k.activate("110505", true);
  ASSERT_TRUE(made);
  EXPECT_EQ(k.rows(), (Rows{"1|CL|N S", "11|GR|N S", "1105|CU|N S", "110505|SU|S S"}));
  k.HMAE->go(*made);
  EXPECT_EQ(qor::core::trimRight(k.HMAE->getString("HMCODIGO")), "110505");
  EXPECT_EQ(k.HMAE->getString("HMCUENTA").substr(0, 12), "CAJA GENERAL");
  EXPECT_EQ(k.HMAE->getString("HUSUCOD"), k.Pub().CodUsu.substr(0, 2));

  EXPECT_FALSE(k.activate("110505", false));  // all there: nothing made
  ASSERT_TRUE(k.activate("110510", false));
  EXPECT_EQ(k.rows().back(), "110510|SU|N S");
  EXPECT_EQ(k.rows().size(), 5u);
  EXPECT_TRUE(k.msgs.empty());
}

TEST_F(Chart, ALevelMissingFromTheTemplateIsSkippedNotTakenFromALongerCode) {
  {
    auto t = Table::openOrThrow(qor::platform::resolve(k.Pub().HPUC, ".DBF"));
    t->setOrder(1);
    ASSERT_TRUE(t->seek(qor::core::chartKey("11")));
    ASSERT_TRUE(t->lockRecord());
    t->deleteRecord();
    t->commit();
  }
  k.HPUC->refresh();
  EXPECT_FALSE(seekTemplateLevel(*k.HPUC, "110505", 2));
  ASSERT_TRUE(k.activate("110505", false));
  EXPECT_EQ(k.rows(), (Rows{"1|CL|N S", "1105|CU|N S", "110505|SU|N S"}));
}

TEST_F(Chart, TwoStationsActivatingTogetherMakeEachRowOnce) {
  int go[2];
  ASSERT_EQ(::pipe(go), 0);
  std::vector<pid_t> kids;
  for (int i = 0; i < 3; ++i) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::close(go[1]);
      int rc = 1;
      try {
        auto HMAE = Table::openOrThrow(k.c.HMAE);
        HMAE->setOrder(1);
        auto HPUC = Table::openOrThrow(qor::platform::resolve(k.Pub().HPUC, ".DBF"));
        HPUC->setOrder(1);
        ScriptedMessages msgs;
        char c;
        if (::read(go[0], &c, 1) == 0) {
          PASOCTA(*HMAE, *HPUC, k.Pub(), "110505", false, msgs);
          rc = msgs.empty() ? 0 : 2;
        }
      } catch (...) {
      }
      ::_exit(rc);
    }
    kids.push_back(pid);
  }
  ::close(go[0]);
  ::close(go[1]);  // every station starts at once
  for (pid_t pid : kids) {
    int st = 0;
    ::waitpid(pid, &st, 0);
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
  }
  EXPECT_EQ(k.rows(), (Rows{"1|CL|N S", "11|GR|N S", "1105|CU|N S", "110505|SU|N S"}));
}

TEST_F(Chart, AuxiliariesAreMadeUnderTheClickedRowWithTwoDigits) {
  ASSERT_TRUE(k.activate("110505", true));
  struct Case {
    const char* part;
    const char* name;
    const char* text;
  };
  const Case refused[] = {
      {"00", "X",
       "El Campo Auxiliar no puede ser menor de dos dígitos,\r\no ser campo de ceros 00."},
      {"5 ", "X",
       "El Campo Auxiliar no puede ser menor de dos dígitos,\r\no ser campo de ceros 00."},
      {"A1", "X",
       "El Campo Auxiliar no puede ser menor de dos dígitos,\r\no ser campo de ceros 00."},
      {" 5", "X", "El Campo Auxiliar esta vacio o cero,"},
      {"  ", "X", "El Campo Auxiliar esta vacio o cero,"},
      {"01", " ", "El Campo nombre esta vacio,"},
  };
  for (const Case& c : refused) {
    int focus = 0;
    EXPECT_EQ(GRAAUX(*k.HMAE, k.Pub(), "110505", c.part, c.name, false, focus, k.msgs),
              Outcome::Refused);
    EXPECT_EQ(k.msgs.last().text, u(c.text)) << c.part;
  }
  EXPECT_EQ(k.rows().size(), 4u);

  EXPECT_EQ(k.aux("110505", "01", true), Outcome::Written);
  EXPECT_EQ(k.aux("110505", "01"), Outcome::Refused);
  EXPECT_EQ(k.msgs.last().text, u("El Código ya Existe."));
  EXPECT_EQ(k.aux("11050501", "02"), Outcome::Written);
  EXPECT_EQ(k.aux("1105050102", "03"), Outcome::Refused);  // no twelfth character
  const Rows rows = k.rows();
  EXPECT_EQ(Rows(rows.begin() + 4, rows.end()), (Rows{"11050501|AA|NSS", "1105050102|AB|NNS"}));
}

TEST_F(Chart, DeleteWaitsUntilEveryTotalUnderTheCodeIsZero) {
  ASSERT_TRUE(k.activate("110505", true));
  ASSERT_EQ(k.aux("110505", "01"), Outcome::Written);
  const auto line = k.post("11050501", "AA", "800100", units(250));
  ASSERT_EQ(line.status, qor::capture::PostStatus::Posted) << line.message;

  k.HMAE->refresh();
  ASSERT_TRUE(k.go("1105"));
  EXPECT_EQ(SUMAR(*k.HMAE, "1105", k.Bas()), units(250 * 4));  // 1105, 110505, 11050501, the party
  EXPECT_EQ(k.Bas().SUMDB, units(250 * 4));
  k.msgs.answer(true);
  EXPECT_EQ(BORPLA(*k.HMAE, k.Pub(), k.Bas(), k.msgs), Deletion::Kept);
  EXPECT_EQ(k.msgs.last().text, u("NO PUEDE BORRAR CUENTA CON SALDOS"));
  EXPECT_EQ(k.msgs.pendingAnswers(), 1u);  // refused before the question

  // Reversed: the line's value taken back out of every total.
  auto back = k.post("11050501", "AA", "800100", Money(), line.line);
  ASSERT_EQ(back.status, qor::capture::PostStatus::Posted) << back.message;
  k.HMAE->refresh();
  ASSERT_TRUE(k.go("1105"));
  EXPECT_TRUE(SUMAR(*k.HMAE, "1105", k.Bas()).isZero());
  EXPECT_EQ(BORPLA(*k.HMAE, k.Pub(), k.Bas(), k.msgs), Deletion::Deleted);
  EXPECT_EQ(k.rows(), (Rows{"1|CL|N S", "11|GR|N S"}));
}

TEST_F(Chart, NegativeTotalsDoNotCancelEachOther) {
  ASSERT_TRUE(k.activate("110505", false));
  ASSERT_TRUE(k.activate("110510", false));
  {
    auto t = Table::openOrThrow(k.c.HMAE);
    t->setOrder(1);
    ASSERT_TRUE(t->seek(qor::core::chartKey("110505")));
    ASSERT_TRUE(t->lockRecord());
    t->putMoney("HMSALDOS", units(-100));
    ASSERT_TRUE(t->seek(qor::core::chartKey("110510")));
    ASSERT_TRUE(t->lockRecord());
    t->putMoney("HMSALDOS", units(100));
    t->commit();
  }
  k.HMAE->refresh();
  EXPECT_EQ(SUMAR(*k.HMAE, "1105", k.Bas()), units(200));
  ASSERT_TRUE(k.go("110505"));
  EXPECT_EQ(BORPLA(*k.HMAE, k.Pub(), k.Bas(), k.msgs), Deletion::Kept);
}

TEST_F(Chart, CleanUpRemovesOnlyThirdPartyRowsWithoutMovementHiddenOnesToo) {
  ASSERT_TRUE(k.activate("110505", false));
  const auto a = k.post("110505", "SU", "800100", units(10));
  const auto b = k.post("110505", "SU", "900200", units(20));
  ASSERT_EQ(a.status, qor::capture::PostStatus::Posted) << a.message;
  ASSERT_EQ(k.post("110505", "SU", "900200", Money(), b.line).status,
            qor::capture::PostStatus::Posted);
  // The emptied row hidden by its account's "Mostrar Tercero".
  k.HMAE->refresh();
  ASSERT_TRUE(k.go("110505"));
  ChartEdit e = takeEdit(*k.HMAE, k.Pub(), k.Bas());
  EXPECT_EQ(saveModify(*k.HMAE, k.Pub(), k.Bas(), e, e.name, false, true, k.msgs),
            Outcome::Written);
  e = takeEdit(*k.HMAE, k.Pub(), k.Bas());
  EXPECT_EQ(saveModify(*k.HMAE, k.Pub(), k.Bas(), e, e.name, false, false, k.msgs),
            Outcome::Written);
  const std::string kept = qor::core::lineCode("110505", "800100");
  const std::string emptied = qor::core::lineCode("110505", "900200");
  const Rows hidden = k.rows();
  EXPECT_EQ(Rows(hidden.begin() + 4, hidden.end()), (Rows{kept + "|TS|  N", emptied + "|TS|  N"}));

  EXPECT_EQ(BASURA(*k.HMAE, k.Pub(), k.msgs), 1);
  EXPECT_EQ(
      k.msgs.calls().front().text,
      u("Limpia todos los terceros que no tengan\r\nmovimiento en el Catálogo de Cuentas   "));
  EXPECT_EQ(k.msgs.calls().front().title, u("Depuración"));
  const Rows rows = k.rows();
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[4], kept + "|TS|  N");
}

TEST_F(Chart, ModifyGuardsControlRowsAndPropagatesTheCostCentreMark) {
  ASSERT_TRUE(k.activate("110505", false));
  ASSERT_TRUE(k.activate("110510", false));
  for (const char* code : {"1", "11"}) {
    ASSERT_TRUE(k.go(code));
    EXPECT_FALSE(startModify(*k.HMAE, k.Pub(), k.Bas(), k.msgs));
    EXPECT_EQ(k.msgs.last().text, u("EL CODIGO ES DE TIPO CONTROL, NO SE PUEDE MODIFICAR."));
  }
  ASSERT_TRUE(k.go("1105"));
  auto e = startModify(*k.HMAE, k.Pub(), k.Bas(), k.msgs);
  ASSERT_TRUE(e && centreBoxEnabled(*e));
  EXPECT_EQ(saveModify(*k.HMAE, k.Pub(), k.Bas(), *e, "CAJA NUEVA", true, false, k.msgs),
            Outcome::Written);
  auto t = Table::openOrThrow(k.c.HMAE);
  t->setOrder(1);
  for (const char* code : {"1105", "110505", "110510"}) {
    ASSERT_TRUE(t->seek(qor::core::chartKey(code)));
    EXPECT_EQ(t->getString("HMC"), "S") << code;
  }
  ASSERT_TRUE(t->seek(qor::core::chartKey("1105")));
  EXPECT_EQ(qor::core::trimRight(t->getString("HMCUENTA")), "CAJA NUEVA");

  const auto moved = k.post("110505", "SU", "800100", units(1), {}, "01");
  ASSERT_EQ(moved.status, qor::capture::PostStatus::Posted) << moved.message;
  k.HMAE->refresh();
  ASSERT_TRUE(k.go("1105"));
  k.msgs.clear();
  e = startModify(*k.HMAE, k.Pub(), k.Bas(), k.msgs);
  ASSERT_TRUE(e);
  EXPECT_FALSE(centreBoxEnabled(*e));
  EXPECT_EQ(k.msgs.last().text, u("CENTRO DE COSTOS NO SE PUEDE MODIFICAR, POSEE MOVIMIENTO"));
}

TEST_F(Chart, AChartHeldByAnotherStationIsSaidAndNothingIsWritten) {
  ASSERT_TRUE(k.activate("110505", true));
  const Rows before = k.rows();
  cattest::Station other(k.Pub().HMAE, 1);
  ASSERT_TRUE(other.locked());
  EXPECT_EQ(k.aux("110505", "01"), Outcome::Busy);
  EXPECT_EQ(k.msgs.last().text, cattest::busyText());
  EXPECT_FALSE(k.activate("110510", false));
  EXPECT_EQ(k.msgs.last().text, cattest::busyText());
  ASSERT_TRUE(k.go("110505"));
  k.msgs.answer(true);
  EXPECT_EQ(BORPLA(*k.HMAE, k.Pub(), k.Bas(), k.msgs), Deletion::Kept);
  EXPECT_EQ(k.msgs.last().text, cattest::busyText());
  EXPECT_FALSE(BASURA(*k.HMAE, k.Pub(), k.msgs));
  EXPECT_EQ(k.rows(), before);
}

TEST_F(Chart, OtherToolsReadTheRowsAndFindEveryKey) {
  ASSERT_TRUE(k.activate("110505", true));
  ASSERT_EQ(k.aux("110505", "01", true), Outcome::Written);
  ASSERT_EQ(k.aux("11050501", "07"), Outcome::Written);
  k.HMAE.reset();
  const std::string script =
      "import sys, dbfread\n"
      "for r in dbfread.DBF(sys.argv[1], encoding='cp1252'):\n"
      "    print('%s|%s|%s|%s' % (r['HMCODIGO'], r['HMCLASES'], r['HMB'], r['HMDEBI01']))\n";
  auto r = qortest::run({"/usr/bin/python3", "-c", script, k.c.HMAE.string()});
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(r.output,
            "1|CL|S|0.0\n11|GR|S|0.0\n1105|CU|S|0.0\n110505|SU|S|0.0\n11050501|AA|S|0.0\n"
            "1105050107|AB|S|0.0\n");
  std::filesystem::path cdx = k.c.HMAE;
  cdx.replace_extension(".CDX");
  auto keys =
      qortest::run({"perl", "-MXBase::Index", "-e",
                    "my $i = XBase::Index->new($ARGV[0], type => 'C', tag => 'HMCOD') "
                    "or die XBase::Index->errstr; $i->prepare_select; "
                    "while (my @k = $i->fetch) { $k[0] =~ s/ +$//; print \"$k[0]|$k[1]\\n\" }",
                    cdx.string()});
  ASSERT_EQ(keys.status, 0) << keys.output;
  EXPECT_EQ(keys.output, "1|1\n11|2\n1105|3\n110505|4\n11050501|5\n1105050107|6\n");
}

TEST_F(Chart, OpenCodesMakeTheCompanysOwnAccountsUnderTheTemplate) {
  ASSERT_TRUE(k.activate("130505", false));
  EXPECT_FALSE(PASCU(*k.HMAE, k.Pub(), "13", "5 ", AccountMust::NotExist, k.msgs));
  EXPECT_EQ(k.msgs.last().kind, ScriptedMessages::Kind::Alert);
  EXPECT_EQ(k.msgs.last().text, u("Codigo no puede ser menor de dos (2) digitos."));
  EXPECT_FALSE(PASCU(*k.HMAE, k.Pub(), "13", "05", AccountMust::NotExist, k.msgs));
  EXPECT_TRUE(k.msgs.last().text.startsWith(u("La Cuenta 1305=")));
  EXPECT_TRUE(k.msgs.last().text.endsWith(u(", ya EXISTE.")));
  EXPECT_FALSE(PASCU(*k.HMAE, k.Pub(), "13", "99", AccountMust::Exist, k.msgs));
  EXPECT_EQ(k.msgs.last().text, u("La Cuenta 1399=,NO existe.\r\nen el Catalogo de Cuentas"));
  EXPECT_TRUE(PASCU(*k.HMAE, k.Pub(), "13", "99", AccountMust::NotExist, k.msgs));
  EXPECT_FALSE(PASNO(k.Pub(), " X", k.msgs));
  EXPECT_EQ(k.msgs.last().text, u("El NOMBRE esta en Blanco"));

  // A new account beside the open template account 1323, then a sub-account of 1215 beside
  // the open template sub-account 121595: the missing ancestors come from the template.
  const auto account = writeOpenCode(*k.HMAE, *k.HPUC, k.Pub(), OpenCode::Account, "1399", "1323",
                                     "MI CUENTA", false, k.msgs);
  ASSERT_TRUE(account);
  const auto sub = writeOpenCode(*k.HMAE, *k.HPUC, k.Pub(), OpenCode::SubAccount, "121577",
                                 "121595", "MI SUBCUENTA", true, k.msgs);
  ASSERT_TRUE(sub);
  EXPECT_EQ(k.rows(), (Rows{"1|CL|N S", "13|GR|N S", "1305|CU|N S", "130505|SU|N S", "1399|CU|N S",
                            "12|GR|N S", "1215|CU|N S", "121577|SU|S S"}));
  k.HMAE->go(*sub);
  EXPECT_EQ(qor::core::trimRight(k.HMAE->getString("HMCUENTA")), "MI SUBCUENTA");
  EXPECT_FALSE(PASSU(*k.HMAE, k.Pub(), "1215", "77", k.msgs));
  EXPECT_TRUE(k.msgs.last().text.startsWith(u("La Cuenta 121577=MI SUBCUENTA, ya EXISTE.")));
}

TEST_F(Chart, ShowThirdPartiesReachesOnlyTheRowsDirectlyUnderTheAccount) {
  ASSERT_TRUE(k.activate("110505", true));
  ASSERT_EQ(k.aux("110505", "01"), Outcome::Written);
  ASSERT_TRUE(k.activate("110510", false));
  ASSERT_EQ(k.post("11050501", "AA", "800100", units(1)).status, qor::capture::PostStatus::Posted);
  ASSERT_EQ(k.post("110510", "SU", "800100", units(1)).status, qor::capture::PostStatus::Posted);
  k.HMAE->refresh();
  // 110505 has the auxiliary level: its box stays fixed and nothing follows it.
  ASSERT_TRUE(k.go("110505"));
  ChartEdit e = takeEdit(*k.HMAE, k.Pub(), k.Bas());
  EXPECT_FALSE(thirdPartyBoxEnabled(e));
  ASSERT_EQ(saveModify(*k.HMAE, k.Pub(), k.Bas(), e, e.name, false, false, k.msgs),
            Outcome::Written);
  // Ticked on the auxiliary; ticked, then unticked on the other sub-account.
  const std::pair<const char*, bool> steps[] = {
      {"11050501", true}, {"110510", true}, {"110510", false}};
  for (const auto& [code, box] : steps) {
    ASSERT_TRUE(k.go(code));
    e = takeEdit(*k.HMAE, k.Pub(), k.Bas());
    ASSERT_TRUE(thirdPartyBoxEnabled(e));
    ASSERT_EQ(saveModify(*k.HMAE, k.Pub(), k.Bas(), e, e.name, false, box, k.msgs),
              Outcome::Written);
  }
  const Rows rows = k.rows();
  EXPECT_EQ(rows[6], qor::core::lineCode("11050501", "800100") + "|TA|  S");
  EXPECT_EQ(rows[7], qor::core::lineCode("110510", "800100") + "|TS|  N");
  EXPECT_EQ(rows[4], "11050501|AA|NNS");
}
