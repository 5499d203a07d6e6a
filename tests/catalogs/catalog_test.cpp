// The catalogue pattern's decisions over the shipped tables: Accept's checks, duplicates and
// writes, the delete's question and refusals, and writes while another station holds a lock.
#include <gtest/gtest.h>

#include "catalogs/catalog.h"
#include "core/helpers.h"
#include "fixture.h"
#include "platform/xtext.h"

using namespace qor::catalogs;
using cattest::u;
using Kind = cattest::ScriptedMessages::Kind;

namespace {

class CatalogTest : public ::testing::Test, public cattest::CatalogRoot {};

Entry text(const std::string& code, const std::string& name, const std::string& dept = "") {
  Entry e;
  e.code = code;
  e.name = name;
  e.department = dept;
  return e;
}

std::string field(const xbase::Table& t, const char* name) {
  return qor::platform::RTrim(t.getString(name));
}

// Sets a row's usage counter, as the third parties' saves do.
void setCounter(xbase::Table& t, const char* counter, std::int64_t n) {
  ASSERT_TRUE(t.lockRecord());
  t.putInt(counter, n);
  t.unlockAll();
}

}  // namespace

TEST_F(CatalogTest, CityAcceptRefusesShortCodesAndEmptyEntriesAndWritesTrimmedValues) {
  auto HCIU = open(cities());
  const auto count = HCIU->recordCount();
  struct Case {
    const char* code;
    const char* name;
    const char* refusal;  // nullptr: written
  } cases[] = {
      {"     ", "X", "Digite Código"},
      {"99999", "   ", "Digite Nombre"},
      {"1234 ", "CUATRO", "Cinco digitos mínimo, sin espacio"},
      {" 1234", "BLANCO DELANTE", "Cinco digitos mínimo, sin espacio"},
      {"12 34", " CON BLANCO ", nullptr},  // inner blanks count
  };
  for (const Case& c : cases) {
    msgs.clear();
    const Outcome o = acceptEntry(cities(), *HCIU, Pub(), Mode::Create,
                                  text(c.code, qor::core::W(c.name), "CUNDINAMARCA"), 0, msgs);
    EXPECT_EQ(Pub().GRABAR, "CreCiu");
    if (c.refusal) {
      EXPECT_EQ(o, Outcome::Refused) << c.code;
      ASSERT_EQ(msgs.calls().size(), 1u) << c.code;
      EXPECT_EQ(msgs.last().text, u(c.refusal));
      EXPECT_EQ(msgs.last().title, u("Error de Datos"));
    } else {
      EXPECT_EQ(o, Outcome::Written) << c.code;
      EXPECT_TRUE(msgs.empty());
    }
  }
  EXPECT_EQ(HCIU->recordCount(), count + 1);
  ASSERT_TRUE(HCIU->seek("12 34"));
  EXPECT_EQ(HCIU->getString("QORCIUNOM").substr(0, 11), "CON BLANCO ");  // outer blanks gone
  EXPECT_EQ(field(*HCIU, "QORCIUDEP"), "CUNDINAMARCA");
  EXPECT_FALSE(HCIU->getBool("QORCIUQOR"));
}

// The activity codes' message says two characters are enough: the check agrees with it.
TEST_F(CatalogTest, ActivityCodesOfTwoCharactersAreTaken) {
  auto HACE = open(activities());
  const struct {
    const char* code;
    bool written;
  } cases[] = {{"7       ", false}, {"77      ", true}, {"778     ", true}};
  for (const auto& c : cases) {
    msgs.clear();
    const Outcome o =
        acceptEntry(activities(), *HACE, Pub(), Mode::Create, text(c.code, "ACTIVIDAD"), 0, msgs);
    EXPECT_EQ(o, c.written ? Outcome::Written : Outcome::Refused) << c.code;
    if (!c.written) {
      EXPECT_EQ(msgs.last().text, u("Dos digitos mínimo, sin espacio"));
    }
  }
}

TEST_F(CatalogTest, DuplicateAtAcceptAndOnLeavingTheCodeField) {
  auto HCIU = open(cities());
  HCIU->goBottom();
  const auto count = HCIU->recordCount();
  EXPECT_EQ(acceptEntry(cities(), *HCIU, Pub(), Mode::Create, text("05001", "OTRA"), 0, msgs),
            Outcome::Refused);
  EXPECT_EQ(msgs.last().text, u("CODIGO DIGITADO YA EXISTE"));
  EXPECT_EQ(msgs.last().title, qor::platform::fromCp1252(Pub().MINFOR));
  EXPECT_EQ(HCIU->keyPosition(), 1u);  // the table went to its first row
  EXPECT_EQ(HCIU->recordCount(), count);

  EXPECT_FALSE(checkCode(cities(), *HCIU, Pub(), text("05001", ""), msgs));
  EXPECT_EQ(msgs.last().text, u("Código Existente"));
  EXPECT_TRUE(checkCode(cities(), *HCIU, Pub(), text("00000", ""), msgs));

  // Groups and payment concepts name the row that has the code.
  auto HGRU = open(groups());
  EXPECT_FALSE(checkCode(groups(), *HGRU, Pub(), text("CLI", ""), msgs));
  EXPECT_EQ(msgs.last().text,
            u("Código digitado ya existe \r\n<-------CLI=CLIENTES------->\r\nIntente otra opción"));
  EXPECT_EQ(msgs.last().title, u("Error de Datos"));
}

TEST_F(CatalogTest, AnotherStationsAppendIsSeenBeforeAppendingTheSameCode) {
  auto mine = open(groups());  // opened before the other station writes
  {
    auto other = open(groups());
    ASSERT_EQ(acceptEntry(groups(), *other, Pub(), Mode::Create, text("NUE", "NUEVO"), 0, msgs),
              Outcome::Written);
  }
  // The box shows with the table free again for the other stations.
  bool free = false;
  msgs.onShow([&](const cattest::ScriptedMessages::Call&) {
    cattest::Station probe(Pub().HGRU, 0);
    free = probe.locked();
  });
  EXPECT_EQ(acceptEntry(groups(), *mine, Pub(), Mode::Create, text("NUE", "OTRO"), 0, msgs),
            Outcome::Refused);
  EXPECT_EQ(msgs.last().text, u("CODIGO DIGITADO YA EXISTE"));
  EXPECT_TRUE(free);
  msgs.onShow({});
  int rows = 0;
  for (mine->goTop(); !mine->eof(); mine->skip()) rows += field(*mine, "QORGRUCOD") == "NUE";
  EXPECT_EQ(rows, 1);
}

TEST_F(CatalogTest, GroupWritesAreStampedAndReservedGroupsCannotBeModified) {
  auto HGRU = open(groups());
  ASSERT_TRUE(HGRU->seek("CLI"));
  const auto cli = HGRU->recno();
  EXPECT_EQ(acceptEntry(groups(), *HGRU, Pub(), Mode::Modify, text("CLI", "CAMBIADO"), cli, msgs),
            Outcome::Refused);
  EXPECT_EQ(msgs.last().text, u("Códigos exclusivos de QORDENAn, no se pueden Modificar"));
  EXPECT_EQ(msgs.last().title, QString());
  EXPECT_EQ(Pub().GRABAR, "ModGru");
  HGRU->go(cli);
  EXPECT_EQ(field(*HGRU, "QORGRUNOM"), "CLIENTES");

  Pub().CodUsu = "017";
  ASSERT_EQ(acceptEntry(groups(), *HGRU, Pub(), Mode::Create, text("XYZ", "PRUEBA"), 0, msgs),
            Outcome::Written);
  ASSERT_TRUE(HGRU->seek("XYZ"));
  const auto xyz = HGRU->recno();
  EXPECT_EQ(HGRU->getString("HUSUCOD"), "01");
  EXPECT_EQ(HGRU->getDate("HUSUFEC"), xbase::Date::today());
  ASSERT_EQ(
      acceptEntry(groups(), *HGRU, Pub(), Mode::Modify, text("XYZ", " OTRO NOMBRE"), xyz, msgs),
      Outcome::Written);
  HGRU->go(xyz);
  EXPECT_EQ(field(*HGRU, "QORGRUNOM"), "OTRO NOMBRE");
}

TEST_F(CatalogTest, DeleteAsksFirstThenRefusesUsedAndReservedRows) {
  auto HCIU = open(cities());
  ASSERT_EQ(acceptEntry(cities(), *HCIU, Pub(), Mode::Create, text("00099", "NUEVA"), 0, msgs),
            Outcome::Written);
  ASSERT_TRUE(HCIU->seek("00099"));
  setCounter(*HCIU, "QORCIUREG", 2);

  msgs.clear();
  msgs.answer(true);
  bool free = false;  // the refusal shows with the row free again for the other stations
  msgs.onShow([&, recno = HCIU->recno()](const cattest::ScriptedMessages::Call& call) {
    if (call.kind == Kind::YesNo) return;
    cattest::Station probe(Pub().HCIU, recno);
    free = probe.locked();
  });
  EXPECT_EQ(remove(cities(), *HCIU, Pub(), msgs), Deletion::Kept);
  msgs.onShow({});
  EXPECT_TRUE(free);
  ASSERT_EQ(msgs.calls().size(), 2u);
  EXPECT_EQ(msgs.calls()[0].kind, Kind::YesNo);
  EXPECT_EQ(msgs.calls()[0].text, u("Esta seguro que desea Borrar"));
  EXPECT_EQ(msgs.calls()[0].title, u("Seleccione"));
  EXPECT_FALSE(msgs.calls()[0].defaultYes);
  EXPECT_EQ(msgs.last().text, u("Código con Movimiento\r\nRegistros 2"));
  EXPECT_EQ(msgs.last().title, u("Error de Datos"));

  msgs.clear();
  msgs.answer(false);
  setCounter(*HCIU, "QORCIUREG", 0);
  EXPECT_EQ(remove(cities(), *HCIU, Pub(), msgs), Deletion::Cancelled);
  EXPECT_EQ(msgs.last().text, u("Acción Cancelada"));
  EXPECT_EQ(msgs.last().title, u("Información"));

  msgs.answer(true);
  EXPECT_EQ(remove(cities(), *HCIU, Pub(), msgs), Deletion::Deleted);
  EXPECT_EQ(HCIU->keyPosition(), 1u);
  EXPECT_FALSE(HCIU->seek("00099"));

  // A shipped city with no use is still refused.
  ASSERT_TRUE(HCIU->seek("05001"));
  msgs.answer(true);
  EXPECT_EQ(remove(cities(), *HCIU, Pub(), msgs), Deletion::Kept);
  EXPECT_EQ(msgs.last().text, u("Códigos exclusivos de QORMAVELT, no se pueden Borrar"));
  EXPECT_EQ(msgs.last().title, QString());
  EXPECT_TRUE(HCIU->seek("05001"));

  auto HGRU = open(groups());
  ASSERT_TRUE(HGRU->seek("BCO"));
  msgs.answer(true);
  EXPECT_EQ(remove(groups(), *HGRU, Pub(), msgs), Deletion::Kept);
  EXPECT_EQ(msgs.last().text, u("Códigos exclusivos de QORDENA, no se pueden Borrar"));
  auto HACE = open(activities());
  HACE->goTop();
  setCounter(*HACE, "QORACTREG", 1);
  msgs.answer(true);
  EXPECT_EQ(remove(activities(), *HACE, Pub(), msgs), Deletion::Kept);
  EXPECT_EQ(msgs.last().text, u("Código con Movimiento"));
}

TEST_F(CatalogTest, PaymentConceptStoresTypeAccountAndNitOfTheWorkingCompany) {
  auto HPAG = open(paymentConcepts());
  EXPECT_NE(HPAG->path().string().find("HD01"), std::string::npos);
  Entry e = text("P1  ", "ANTICIPOS");
  e.account = "1330      ";
  e.nit = 800123456;
  e.type = 2;
  EXPECT_EQ(acceptEntry(paymentConcepts(), *HPAG, Pub(), Mode::Create, e, 0, msgs),
            Outcome::Refused);
  EXPECT_EQ(msgs.last().text, u("Cuatro dígitos mínimo, sin espacio"));
  e.code = "P001";
  ASSERT_EQ(acceptEntry(paymentConcepts(), *HPAG, Pub(), Mode::Create, e, 0, msgs),
            Outcome::Written);
  ASSERT_TRUE(HPAG->seek("P001"));
  EXPECT_EQ(HPAG->getString("HDTERCE"), "      800123456");
  EXPECT_EQ(HPAG->getInt("HDTIPCO"), 2);
  EXPECT_EQ(field(*HPAG, "HDCUENT"), "1330");
  Entry loaded;
  loadEntry(paymentConcepts(), *HPAG, loaded);
  EXPECT_EQ(loaded.nit, 800123456);
  EXPECT_EQ(loaded.type, 2);
  EXPECT_EQ(loaded.code, "P001");

  // A longer code written by another program survives a modify through the 4-character entry.
  ASSERT_TRUE(HPAG->lockRecord());
  HPAG->putString("HDCODIG", "P0012345");
  HPAG->unlockAll();
  loadEntry(paymentConcepts(), *HPAG, loaded);
  loaded.name = "RENOMBRADO";
  ASSERT_EQ(acceptEntry(paymentConcepts(), *HPAG, Pub(), Mode::Modify, loaded, HPAG->recno(), msgs),
            Outcome::Written);
  ASSERT_TRUE(HPAG->seek("P0012345"));
  EXPECT_EQ(field(*HPAG, "HDNOMBR"), "RENOMBRADO");
}

TEST_F(CatalogTest, ExchangeRateChecksDuplicateTextAndCounter) {
  auto HTRM = open(exchangeRates());
  Entry e;
  EXPECT_EQ(acceptEntry(exchangeRates(), *HTRM, Pub(), Mode::Create, e, 0, msgs), Outcome::Refused);
  EXPECT_EQ(msgs.last().text, u("Digite Fecha Tasa Representativa"));
  e.day = *xbase::Date::fromYmd(2007, 3, 5);
  EXPECT_EQ(acceptEntry(exchangeRates(), *HTRM, Pub(), Mode::Create, e, 0, msgs), Outcome::Refused);
  EXPECT_EQ(msgs.last().text, u("Digite Valor Tasa Representativa"));
  e.rate = xbase::Money::fromCents(218045);
  ASSERT_EQ(acceptEntry(exchangeRates(), *HTRM, Pub(), Mode::Create, e, 0, msgs), Outcome::Written);
  EXPECT_EQ(Pub().GRABAR, "CreTrm");

  EXPECT_EQ(acceptEntry(exchangeRates(), *HTRM, Pub(), Mode::Create, e, 0, msgs), Outcome::Refused);
  EXPECT_EQ(msgs.last().text, u("Tasa Representativa Día Existente"));
  EXPECT_FALSE(checkCode(exchangeRates(), *HTRM, Pub(), e, msgs));
  EXPECT_EQ(msgs.last().text,
            u("Tasa Representativa Día Existente\r\n<-------Mar.05/2007= 2,180.45------->\r\n"
              "Intente otra opción"));
  EXPECT_EQ(exchangeRates().columns[0].value(*HTRM), "Marzo 05 del 2007");
  EXPECT_EQ(exchangeRates().columns[1].value(*HTRM), "  2,180.45");

  ASSERT_TRUE(HTRM->seek(e.day));
  setCounter(*HTRM, "QORTRMREG", 12);
  EXPECT_TRUE(exchangeRates().fixedOnModify(*HTRM));
  msgs.answer(true);
  EXPECT_EQ(remove(exchangeRates(), *HTRM, Pub(), msgs), Deletion::Kept);
  EXPECT_EQ(msgs.last().text, u("Tasa Representativa día con Movimiento\r\nRegistros 12"));
}

TEST_F(CatalogTest, RowOrTableHeldByAnotherStationIsNotWrittenAndTheUserIsTold) {
  auto HGRU = open(groups());
  ASSERT_EQ(acceptEntry(groups(), *HGRU, Pub(), Mode::Create, text("LOK", "ANTES"), 0, msgs),
            Outcome::Written);
  ASSERT_TRUE(HGRU->seek("LOK"));
  const auto recno = HGRU->recno();
  const QString busy = cattest::busyText();
  {
    cattest::Station other(Pub().HGRU, recno);
    ASSERT_TRUE(other.locked());
    msgs.clear();
    EXPECT_EQ(
        acceptEntry(groups(), *HGRU, Pub(), Mode::Modify, text("LOK", "DESPUES"), recno, msgs),
        Outcome::Busy);
    EXPECT_EQ(msgs.last().text, busy);
    msgs.answer(true);
    HGRU->go(recno);
    EXPECT_EQ(remove(groups(), *HGRU, Pub(), msgs), Deletion::Kept);
    EXPECT_EQ(msgs.last().text, busy);
    // A create needs the whole table, which that row's lock keeps from us.
    EXPECT_EQ(acceptEntry(groups(), *HGRU, Pub(), Mode::Create, text("NVA", "NUEVA"), 0, msgs),
              Outcome::Busy);
    EXPECT_EQ(msgs.last().text, busy);
  }
  HGRU->refresh();
  EXPECT_FALSE(HGRU->seek("NVA"));
  ASSERT_TRUE(HGRU->seek("LOK"));
  EXPECT_EQ(field(*HGRU, "QORGRUNOM"), "ANTES");
}

// A row deleted while its modify dialog was open (here or on another station) is not written
// back, and the user is told so instead of the dialog closing as if it had saved.
TEST_F(CatalogTest, ModifyOfARowDeletedMeanwhileSaysSoAndWritesNothing) {
  auto HGRU = open(groups());
  ASSERT_EQ(acceptEntry(groups(), *HGRU, Pub(), Mode::Create, text("BOR", "EFIMERO"), 0, msgs),
            Outcome::Written);
  ASSERT_TRUE(HGRU->seek("BOR"));
  const auto recno = HGRU->recno();
  msgs.answer(true);
  ASSERT_EQ(remove(groups(), *HGRU, Pub(), msgs), Deletion::Deleted);
  msgs.clear();
  EXPECT_EQ(acceptEntry(groups(), *HGRU, Pub(), Mode::Modify, text("BOR", "CAMBIADO"), recno, msgs),
            Outcome::Refused);
  ASSERT_EQ(msgs.calls().size(), 1u);
  EXPECT_EQ(msgs.last().text, u("El registro fue borrado por otra estación."));
  EXPECT_EQ(msgs.last().title, qor::platform::fromCp1252(Pub().MINFOR));
  ASSERT_TRUE(HGRU->go(recno));
  EXPECT_TRUE(HGRU->isDeleted());
  EXPECT_EQ(field(*HGRU, "QORGRUNOM"), "EFIMERO");
}

TEST_F(CatalogTest, WrittenAndDeletedRowsAsAnotherProgramReadsThem) {
  auto HGRU = open(groups());
  Pub().CodUsu = "042";
  ASSERT_EQ(acceptEntry(groups(), *HGRU, Pub(), Mode::Create,
                        text(qor::core::W("ÑAN"), qor::core::W("CAÑA DULCE")), 0, msgs),
            Outcome::Written);
  auto HCIU = open(cities());
  ASSERT_EQ(acceptEntry(cities(), *HCIU, Pub(), Mode::Create, text("00099", "EFIMERA"), 0, msgs),
            Outcome::Written);
  ASSERT_TRUE(HCIU->seek("00099"));
  msgs.answer(true);
  ASSERT_EQ(remove(cities(), *HCIU, Pub(), msgs), Deletion::Deleted);
  HGRU.reset();
  HCIU.reset();

  const auto py = qortest::run({"/usr/bin/python3", "-c", R"PY(
import sys
from dbfread import DBF
for r in DBF(sys.argv[1], encoding="cp1252"):
    if r["QORGRUCOD"] == "ÑAN":
        print(r["QORGRUNOM"].strip(), r["QORGRUREG"], r["HUSUCOD"])
print(sum(1 for r in DBF(sys.argv[2]) if r["QORCIUCOD"] == "00099"))
)PY",
                                qor::platform::resolve(Pub().HGRU, ".DBF").string(),
                                qor::platform::resolve(Pub().HCIU, ".DBF").string()});
  ASSERT_EQ(py.status, 0) << py.output;
  EXPECT_EQ(py.output, "CAÑA DULCE 0 04\n0\n");
}

TEST_F(CatalogTest, StationsCreatingTheSameCodeTogetherAddItOnce) {
  constexpr int kStations = 4;
  const std::vector<int> statuses =
      qortest::raceStations(kStations, [&](int i, const std::function<bool()>& start) {
        auto HGRU = open(groups());
        cattest::ScriptedMessages quiet;
        if (!start()) return 9;
        return int(acceptEntry(groups(), *HGRU, Pub(), Mode::Create,
                               text("RAC", "CARRERA " + std::to_string(i)), 0, quiet));
      });
  int written = 0;
  for (int st : statuses) {
    ASSERT_NE(st, -1);
    EXPECT_NE(st, 9);
    written += st == int(Outcome::Written);
  }
  EXPECT_EQ(written, 1);
  auto HGRU = open(groups());
  int rows = 0;
  for (HGRU->goTop(); !HGRU->eof(); HGRU->skip()) rows += field(*HGRU, "QORGRUCOD") == "RAC";
  EXPECT_EQ(rows, 1);
}
