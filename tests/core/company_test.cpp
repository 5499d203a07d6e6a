#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <set>

#include "core/company.h"
#include "core/company_files.h"
#include "core/password.h"
#include "core_fixture.h"
#include "platform/paths.h"
#include "platform/xtext.h"

using namespace qor::core;
using xbase::Table;
namespace fs = std::filesystem;

namespace {

NewCompany company(const char* code, int year, int period) {
  NewCompany c;
  c.QORECODI = code;
  c.QORENITC = 860001234;
  c.QOREDIGI = "5";
  c.QOREEMPR = "COMERCIAL ANDINA LTDA";
  c.QOREDIRE = "CALLE 10 # 5-20";
  c.password = "emp123";
  c.QORESINO = "SI";
  c.QOREACTI = "4711";
  c.QOREREGI = "C. R\xE9gimen Com\xFAn";
  c.year = year;
  c.QORPERIO = period;
  return c;
}

std::set<std::string> filesIn(const fs::path& dir) {
  std::set<std::string> names;
  if (!fs::exists(dir)) return names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

std::unique_ptr<Table> open(const std::string& programPath) {
  return Table::openOrThrow(qor::platform::resolve(programPath, ".DBF"));
}

int companyRows(const TPUBLICA& Pub, const char* code) {
  auto HEMP = open(Pub.HEMP);
  int n = 0;
  for (HEMP->goTop(); !HEMP->eof(); HEMP->skip())
    if (HEMP->getString("QORECODI") == code) ++n;
  return n;
}

}  // namespace

TEST(CompanyChecks, CodeYearPeriodAndName) {
  qortest::InstalledRoot root;
  TPUBLICA& Pub = root.session.Pub;
  ASSERT_TRUE(CREARCHI(Pub, root.session.Bas, company("01", 2007, 1)).ok);
  auto HEMP = open(Pub.HEMP);
  HEMP->setOrder(2);  // the browse ordered by name
  HEMP->goTop();
  const std::uint32_t before = HEMP->recno();

  const std::string vacio = "El campo Codigo no puede estar vacio\r\no menos de dos (2) digitos";
  struct CodeCase {
    const char* code;
    bool ok;
    std::string message;
  } codes[] = {{"1", false, vacio},
               {"  ", false, vacio},
               {"1 ", false, vacio},
               {"01", false, "EL CODIGO DE LA EMPRESA YA EXISTE"},
               {"0a", false, "El Codigo de la Empresa solo admite\r\nletras (A-Z) y digitos (0-9)"},
               {"..", false, "El Codigo de la Empresa solo admite\r\nletras (A-Z) y digitos (0-9)"},
               {"A/", false, "El Codigo de la Empresa solo admite\r\nletras (A-Z) y digitos (0-9)"},
               {"05", true, ""},
               {"Z9", true, ""}};
  for (const auto& c : codes) {
    const Check r = PASCOD(c.code, *HEMP);
    EXPECT_EQ(r.ok, c.ok) << c.code;
    EXPECT_EQ(r.message, c.message) << c.code;
  }
  EXPECT_EQ(HEMP->order(), 2);
  EXPECT_EQ(HEMP->recno(), before);

  for (int year : {1993, 2094, 0}) {
    EXPECT_FALSE(PASANO(year).ok) << year;
    EXPECT_EQ(PASANO(year).message, "Los a\xF1os permitidos por QORDENA son\r\nde 1994 al 2093. ");
  }
  for (int year : {1994, 2093}) EXPECT_TRUE(PASANO(year).ok) << year;
  for (int p : {0, 13}) {
    EXPECT_FALSE(PASPER(p).ok) << p;
    EXPECT_EQ(PASPER(p).message, "Los periodos permitidos por QORDENA \r\nson del 01 al 12. ");
  }
  for (int p : {1, 12}) EXPECT_TRUE(PASPER(p).ok) << p;
  EXPECT_FALSE(PASEMP(" ABC  ").ok);
  EXPECT_EQ(PASEMP("").message,
            "El nombre de la Empresa no puede estar en blanco o\r\nno poseer menos de cuatro "
            "digitos su nombre.");
  EXPECT_TRUE(PASEMP(" ABCD ").ok);
}

TEST(CompanyCreation, Company05Year2007Period4) {
  qortest::InstalledRoot root;
  TPUBLICA& Pub = root.session.Pub;
  std::vector<std::tuple<int, int, std::string>> steps;
  const CreationResult r = CREARCHI(
      Pub, root.session.Bas, company("05", 2007, 4),
      [&](int step, int total, const std::string& text) { steps.emplace_back(step, total, text); });
  ASSERT_TRUE(r.ok) << qor::platform::cp1252ToUtf8(r.message);
  EXPECT_EQ(r.message, "Fin del Proceso, Empresa Creada con EXITO");

  // The meter: 19 steps of 21, in order, with the system's texts.
  ASSERT_EQ(steps.size(), 19u);
  for (int i = 0; i < 19; ++i) {
    EXPECT_EQ(std::get<0>(steps[i]), i + 1);
    EXPECT_EQ(std::get<1>(steps[i]), 21);
  }
  EXPECT_EQ(std::get<2>(steps[0]), "Registrando en Disco Duro");
  EXPECT_EQ(std::get<2>(steps[9]), "Generando Archivo Indice  Cat\xE1logo de Cuentas");
  EXPECT_EQ(std::get<2>(steps[17]), "Regenerando Archivos Indices Cat\xE1logo de Empresas");
  EXPECT_EQ(std::get<2>(steps[18]), "Fin del Proceso, Empresa Creada con EXITO");

  // Exactly these files: 58 tables and 31 index files.
  std::set<std::string> expected;
  auto both = [&](const std::string& base, bool cdx) {
    expected.insert(base + ".DBF");
    if (cdx) expected.insert(base + ".CDX");
  };
  for (int p = 1; p <= 13; ++p) {
    both("HA0507" + twoDigits(p), false);
    both("HB0507" + twoDigits(p), false);
    both("HO0507" + twoDigits(p), true);
  }
  for (int g = 1; g <= 10; ++g) both("HC0507" + twoDigits(g), true);
  for (const char* t :
       {"HC0507", "HD0507", "HH0507", "HI0507", "HM0507", "HS0507", "HT0507", "HV0507"})
    both(t, true);
  both("HE0507", false);
  const fs::path folder = qor::platform::resolve("\\QORDENAn\\QOR05");
  const auto files = filesIn(folder);
  EXPECT_EQ(files, expected);
  EXPECT_EQ(std::count_if(files.begin(), files.end(), [](auto& f) { return f.ends_with(".DBF"); }),
            58);
  EXPECT_EQ(std::count_if(files.begin(), files.end(), [](auto& f) { return f.ends_with(".CDX"); }),
            31);

  // Tags in their order (the order number is the position).
  const std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>> tags =
      {
          {"HC0507", {{"HCCOD", "HCCODIGO"}}},
          {"HC050701", {{"HC01", "HCDCTO"}}},
          {"HC050706", {{"HC06", "HCDCTO"}}},
          {"HD0507", {{"HDCOD", "HDCODIG"}, {"HDNOM", "HDNOMBR"}}},
          {"HH0507", {{"HGCOD", "HGHCOD1"}}},
          {"HI0507",
           {{"HICOM", "HOCOMPR"}, {"HICOD", "HOCODIGO"}, {"HIC31", "HOC31"}, {"HIOC3", "HOC3"}}},
          {"HM0507", {{"HMCOD", "HMCODIGO"}, {"HMCLASES", "HMCLASES"}, {"HMB", "HMB"}}},
          {"HO050713",
           {{"HOCOM", "HOCOMPR"},
            {"HOC31", "HOC31"},
            {"HOOC3", "HOC3"},
            {"HOCOD", "HOCODIGO"},
            {"HOOFI", "LEFT(HOCODIGO,4)+HOCOMPR"}}},
          {"HS0507", {{"HSCOD", "HSCODIGO"}}},
          {"HT0507", {{"HTCOD", "HTCODIGO"}, {"HTNOM", "HTNOMBRE"}, {"HTSIG", "HTSIGLAC"}}},
          {"HV0507", {{"HVMES", "HMES"}}},
      };
  for (const auto& [file, list] : tags) {
    auto t = Table::openOrThrow(folder / (file + ".DBF"));
    const auto info = t->tags();
    ASSERT_EQ(info.size(), list.size()) << file;
    for (std::size_t i = 0; i < list.size(); ++i) {
      EXPECT_EQ(info[i].def.name, list[i].first) << file;
      EXPECT_EQ(info[i].def.keyExpr, list[i].second) << file;
    }
  }
  auto hc07 = Table::openOrThrow(folder / "HC050707.DBF");
  ASSERT_EQ(hc07->tags().size(), 8u);
  EXPECT_EQ(hc07->tags().front().def.name, "DC08");
  EXPECT_EQ(hc07->tags().back().def.keyExpr, "HCDC15");
  auto hc10 = Table::openOrThrow(folder / "HC050710.DBF");
  ASSERT_EQ(hc10->tags().size(), 10u);
  EXPECT_EQ(hc10->tags().back().def.name, "DC45");

  // 50 voucher types in code order; 11 to 50 "N" without a name.
  auto HCPD = Table::openOrThrow(folder / "HC0507.DBF");
  HCPD->setOrder(1);
  int n = 0;
  for (HCPD->goTop(); !HCPD->eof(); HCPD->skip()) {
    ++n;
    EXPECT_EQ(HCPD->getString("HCCODIGO"), twoDigits(n));
    EXPECT_EQ(HCPD->getString("HCMODULO"), twoDigits(n));
    if (n > 10) {
      EXPECT_EQ(HCPD->getString("HCCONTRO"), "N    ");
      EXPECT_EQ(qor::platform::AllTrim(HCPD->getString("HCNOMBRE")), "");
    }
    EXPECT_TRUE(HCPD->getMoney("HCDEBI01").isZero());
    EXPECT_FALSE(HCPD->getBool("HCCONSEC"));
    EXPECT_EQ(qor::platform::AllTrim(HCPD->getString("HUSUCOD")), "");
  }
  EXPECT_EQ(n, 50);
  HCPD->seek("01");
  EXPECT_EQ(qor::platform::AllTrim(HCPD->getString("HCNOMBRE")), "FACTURAS DE VENTAS");
  EXPECT_EQ(HCPD->getString("HCCONTRO"), "FFRA ");
  HCPD->seek("02");
  EXPECT_EQ(HCPD->getString("HCCONTRO"), "IR.C.");

  // The same rows as another program reads them.
  const auto py = qortest::run({"/usr/bin/python3", "-c", R"PY(
import sys
from dbfread import DBF
folder = sys.argv[1]
for r in DBF(folder + "/HC0507.DBF"):
    print(r["HCCODIGO"], r["HCCONTRO"].strip(), r["HCNOMBRE"].strip() or "-")
lock = list(DBF(folder + "/HE0507.DBF"))
print(len(lock), "".join("T" if lock[0]["%sMES%02d" % (f, m)] else "F"
                         for f in ("HC", "HI", "HN", "HP", "HA") for m in range(1, 13)))
)PY",
                                folder.string()});
  ASSERT_EQ(py.status, 0) << py.output;
  std::string want;
  const char* names[] = {"FFRA FACTURAS DE VENTAS",
                         "IR.C. RECIBOS DE CAJA",
                         "CCONS CONSIGNACIONES BANCARIAS",
                         "E COMPROBANTES DE EGRESO",
                         "N NOTAS BANCARIAS",
                         "XCxP. CUENTAS POR PAGAR",
                         "XA.I. AJUSTES POR INFLACION",
                         "FCRDE NOTAS COMERCIALES FACTURAS DE VENTAS",
                         "XCRDE NOTAS COMERCIALES FACTURAS DE COMPRA",
                         "ADEPR DEPRECIACION ACTIVOS FIJOS"};
  for (int i = 1; i <= 50; ++i)
    want += twoDigits(i) + " " + (i <= 10 ? names[i - 1] : "N -") + "\n";
  std::string months;
  for (int f = 0; f < 5; ++f) months += "TTTFFFFFFFFF";
  want += "1 " + months + "\n";
  EXPECT_EQ(py.output, want);

  // One month-lock record: January to March locked in all five applications.
  auto HCII = Table::openOrThrow(folder / "HE0507.DBF");
  ASSERT_EQ(HCII->recordCount(), 1u);
  HCII->goTop();
  for (const char* family : {"HCMES", "HIMES", "HNMES", "HPMES", "HAMES"})
    for (int m = 1; m <= 12; ++m)
      EXPECT_EQ(HCII->getBool(family + twoDigits(m)), m < 4) << family << m;
  EXPECT_EQ(HCII->getString("HUSUCOD"), "00");
  EXPECT_EQ(HCII->getDate("HUSUFEC"), xbase::Date::today());

  // Every other table is empty.
  for (const auto& f : files) {
    if (f.ends_with(".DBF") && f != "HC0507.DBF" && f != "HE0507.DBF") {
      EXPECT_EQ(Table::openOrThrow(folder / f)->recordCount(), 0u) << f;
    }
  }

  // The company row, written last.
  auto HEMP = open(Pub.HEMP);
  HEMP->setOrder(1);
  ASSERT_TRUE(HEMP->seek("05"));
  EXPECT_EQ(HEMP->getString("QORENITC"), " 860001234");
  EXPECT_EQ(qor::platform::AllTrim(HEMP->getString("QOREEMPR")), "COMERCIAL ANDINA LTDA");
  EXPECT_EQ(qor::platform::AllTrim(HEMP->getString("QOREANOS")), "2007");
  EXPECT_EQ(HEMP->getInt("QORPERIO"), 4);
  EXPECT_EQ(HEMP->getDate("QOREFECH"), *xbase::Date::fromYmd(2007, 4, 1));
  EXPECT_EQ(HEMP->getString("QORESINO"), "SI");
  EXPECT_EQ(HEMP->getString("QORECLAV"), std::string(6, ' '));  // never readable
  EXPECT_EQ(checkCompanyPassword(*HEMP, "emp123").check, PasswordCheck::Ok);
  EXPECT_EQ(HEMP->getString("HUSUCOD"), "00");
  EXPECT_EQ(qor::platform::AllTrim(HEMP->getString("QOREREGI")), "C. R\xE9gimen Com\xFAn");

  // No member of the session changed.
  EXPECT_TRUE(Pub.CodEmp.empty());
  EXPECT_TRUE(Pub.HMAE.empty());

  // Start in period 1: nothing locked; in period 12: January to November.
  for (auto [code, period] : {std::pair{"06", 1}, std::pair{"07", 12}}) {
    ASSERT_TRUE(CREARCHI(Pub, root.session.Bas, company(code, 2008, period)).ok);
    auto he = open(companyTable(companyFolder(Pub, code), "HE", code, "08"));
    he->goTop();
    for (int m = 1; m <= 12; ++m) EXPECT_EQ(he->getBool("HAMES" + twoDigits(m)), m < period);
  }
}

TEST(CompanyCreation, NeverOverwritesAndLeavesNothingOnRefusal) {
  qortest::InstalledRoot root;
  TPUBLICA& Pub = root.session.Pub;
  const fs::path folder = qor::platform::resolve("\\QORDENAn\\QOR05");
  fs::create_directory(folder);
  { std::ofstream(folder / "hv0507.dbf") << "someone else's"; }  // any case counts
  const CreationResult r = CREARCHI(Pub, root.session.Bas, company("05", 2007, 4));
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.message.find("hv0507.dbf"), std::string::npos) << r.message;
  EXPECT_EQ(filesIn(folder), std::set<std::string>{"hv0507.dbf"});
  EXPECT_EQ(qortest::readFile(folder / "hv0507.dbf"), "someone else's");
  EXPECT_EQ(companyRows(Pub, "05"), 0);

  // A code that cannot be a folder name never reaches a path.
  const auto before = filesIn(qor::platform::resolve("\\QORDENAn"));
  for (const char* code : {"..", "a1", "/", "0\\"}) {
    const CreationResult bad = CREARCHI(Pub, root.session.Bas, company(code, 2007, 1));
    EXPECT_FALSE(bad.ok) << code;
  }
  EXPECT_FALSE(CREARCHI(Pub, root.session.Bas, company("09", 2094, 1)).ok);
  EXPECT_FALSE(CREARCHI(Pub, root.session.Bas, company("09", 2007, 13)).ok);
  EXPECT_EQ(filesIn(qor::platform::resolve("\\QORDENAn")), before);

  // A companies table that cannot be read is reported like any other failure.
  { std::ofstream(qor::platform::resolve(Pub.HEMP, ".DBF"), std::ios::trunc) << "broken"; }
  CreationResult broken;
  EXPECT_NO_THROW(broken = CREARCHI(Pub, root.session.Bas, company("09", 2007, 1)));
  EXPECT_FALSE(broken.ok);
  EXPECT_NE(broken.message.find("NO SE PUDO CREAR LA EMPRESA"), std::string::npos)
      << broken.message;
  EXPECT_EQ(filesIn(qor::platform::resolve("\\QORDENAn")), before);
}

TEST(CompanyCreation, ACodeTakenMeanwhileUndoesEverything) {
  qortest::InstalledRoot root;
  TPUBLICA& Pub = root.session.Pub;
  // Another station registers the same code while the tables are being made.
  auto other = [&](int step, int, const std::string&) {
    if (step != 17) return;
    auto HEMP = open(Pub.HEMP);
    ASSERT_TRUE(HEMP->append());
    HEMP->putString("QORECODI", "05");
    HEMP->putString("QOREEMPR", "LA OTRA");
    HEMP->unlockAll();
  };
  const CreationResult r = CREARCHI(Pub, root.session.Bas, company("05", 2007, 4), other);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.message.rfind("EL CODIGO DE LA EMPRESA YA EXISTE", 0), 0u) << r.message;
  EXPECT_FALSE(fs::exists(qor::platform::resolve("\\QORDENAn\\QOR05")));
  EXPECT_EQ(companyRows(Pub, "05"), 1);
}

TEST(CompanyCreation, CompaniesTableLockedElsewhereUndoesEverything) {
  qortest::InstalledRoot root;
  TPUBLICA& Pub = root.session.Pub;
  int ready[2], done[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(done), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    auto HEMP = open(Pub.HEMP);
    const char ok = HEMP->lockFile() ? 'y' : 'n';
    (void)!::write(ready[1], &ok, 1);
    char c;
    (void)!::read(done[0], &c, 1);
    ::_exit(0);
  }
  char ok = 0;
  ASSERT_EQ(::read(ready[0], &ok, 1), 1);
  ASSERT_EQ(ok, 'y');
  const CreationResult r = CREARCHI(Pub, root.session.Bas, company("05", 2007, 4));
  (void)!::write(done[1], "x", 1);
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.message.find("Archivo bloqueado por otro USUARIO"), std::string::npos);
  EXPECT_FALSE(fs::exists(qor::platform::resolve("\\QORDENAn\\QOR05")));
  EXPECT_EQ(companyRows(Pub, "05"), 0);
}

TEST(CompanyCreation, TwoStationsCreatingTheSameCodeGiveOneCompany) {
  qortest::InstalledRoot root;
  TPUBLICA& Pub = root.session.Pub;
  int go[2];
  ASSERT_EQ(::pipe(go), 0);
  pid_t kids[2];
  for (pid_t& kid : kids) {
    kid = ::fork();
    if (kid == 0) {
      char c;
      (void)!::read(go[0], &c, 1);
      const bool ok = CREARCHI(Pub, root.session.Bas, company("06", 2007, 1)).ok;
      ::_exit(ok ? 0 : 1);
    }
  }
  (void)!::write(go[1], "xx", 2);
  int successes = 0;
  for (pid_t kid : kids) {
    int status = 0;
    ::waitpid(kid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 0) ++successes;
  }
  EXPECT_EQ(successes, 1);
  EXPECT_EQ(companyRows(Pub, "06"), 1);
  EXPECT_EQ(filesIn(qor::platform::resolve("\\QORDENAn\\QOR06")).size(), 58u + 31u);
}
