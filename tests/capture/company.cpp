#include "capture/company.h"

#include <gtest/gtest.h>

using xbase::FieldDef;
using xbase::Money;
using xbase::Structure;
using xbase::Table;

namespace qortest {

namespace {

void add(Structure& s, const std::string& name, char type, int len, int dec = 0) {
  s.push_back(FieldDef{name, type, len, dec});
}
std::string mm(int p) {
  return (p < 10 ? "0" : "") + std::to_string(p);
}
void periods(Structure& s, const std::string& a, const std::string& b, int len = 15, int dec = 2) {
  for (int p = 1; p <= 13; ++p) {
    add(s, a + mm(p), 'N', len, dec);
    if (!b.empty()) add(s, b + mm(p), 'N', len, dec);
  }
}
void audit(Structure& s) {
  add(s, "HUSUCOD", 'C', 2);
  add(s, "HUSUFEC", 'D', 8);
  add(s, "HUSUTIM", 'C', 8);
}

Structure HM() {
  Structure s;
  add(s, "HMCODIGO", 'C', 25);
  add(s, "HMCUENTA", 'C', 35);
  add(s, "HMCLASES", 'C', 2);
  for (const char* f : {"HMN", "HMX", "HMB", "HMD", "HMI", "HMC"}) add(s, f, 'C', 1);
  add(s, "HMSALDOS", 'N', 15, 2);
  periods(s, "HMDEBI", "HMCRED");
  add(s, "HMAJUST1", 'C', 15);
  add(s, "HMAJUST2", 'C', 15);
  audit(s);
  return s;
}

Structure HS() {
  Structure s;
  add(s, "HSCODIGO", 'C', 29);
  add(s, "HSCUENTA", 'C', 35);
  add(s, "HSCLASES", 'C', 4);
  for (const char* f : {"HSN", "HSX", "HSB"}) add(s, f, 'C', 1);
  add(s, "HMSALDOS", 'N', 15, 2);
  periods(s, "HMDEBI", "HMCRED");
  add(s, "HMAJUST1", 'C', 15);
  add(s, "HMAJUST2", 'C', 15);
  audit(s);
  return s;
}

Structure HT() {
  Structure s;
  add(s, "HTCODIGO", 'C', 15);
  add(s, "HTDIGITO", 'C', 1);
  for (const char* f : {"HTNOMBR1", "HTNOMBR2", "HTNOMBR3", "HTNOMBR4"}) add(s, f, 'C', 15);
  add(s, "HTNOMBRE", 'C', 40);
  add(s, "HTSIGLAC", 'C', 40);
  add(s, "HTCLASES", 'C', 2);
  add(s, "HTTELEFO", 'C', 20);
  add(s, "HTFAXTEL", 'C', 12);
  add(s, "HTCORREO", 'C', 50);
  add(s, "HTDIRECC", 'C', 50);
  add(s, "HTCIUDAD", 'C', 5);
  add(s, "HTGRUPOS", 'C', 3);
  add(s, "HTIDENTI", 'C', 15);
  add(s, "HTREGIME", 'C', 1);
  add(s, "HTAUTORE", 'L', 1);
  add(s, "HTFECHA", 'D', 8);
  add(s, "HTDOCU", 'C', 15);
  for (const char* f : {"HTCONTA", "HTINVEN", "HTNOMIN", "HTACTIV", "HTPROPI"}) add(s, f, 'N', 5);
  periods(s, "HTNUM", "", 5, 0);
  add(s, "HTSDOIN", 'C', 1);
  add(s, "HTCTRSDO", 'C', 1);
  audit(s);
  return s;
}

Structure HO(bool withAudit) {
  Structure s;
  add(s, "HOCODIGO", 'C', 25);
  add(s, "HOCLASES", 'C', 2);
  add(s, "HOCTO", 'C', 6);
  add(s, "HOC1", 'C', 1);
  add(s, "HOC2", 'C', 4);
  add(s, "HOC3", 'C', 10);
  add(s, "HOC31", 'C', 2);
  add(s, "HOC32", 'C', 10);
  add(s, "HOC33", 'C', 2);
  add(s, "HORTE", 'N', 15, 2);
  add(s, "HODEBIT", 'N', 15, 2);
  add(s, "HOCREDI", 'N', 15, 2);
  add(s, "HOC4", 'C', 50);
  add(s, "HORTEP", 'C', 5);
  add(s, "HOFECHA", 'D', 8);
  add(s, "HOCOMPR", 'C', 4);
  add(s, "HOGRAVA", 'C', 1);
  add(s, "HOSEGCTO", 'C', 1);
  add(s, "HOREGI", 'N', 7, 2);
  add(s, "HOFECH2", 'D', 8);
  if (withAudit) audit(s);
  return s;
}

Structure HC() {
  Structure s;
  add(s, "HCCODIGO", 'C', 2);
  add(s, "HCMODULO", 'C', 2);
  add(s, "HCCONTRO", 'C', 5);
  add(s, "HCNOMBRE", 'C', 40);
  add(s, "HCCONCEP", 'C', 195);
  add(s, "HCCONSEC", 'L', 1);
  add(s, "HCVERIFI", 'L', 1);
  add(s, "HCPREFIJ", 'L', 1);
  add(s, "HCNUMCON", 'C', 12);
  add(s, "HCDCOULT", 'C', 12);
  add(s, "HCDCOFEC", 'D', 8);
  periods(s, "HCDEBI", "HCCRED");
  periods(s, "HCREGI", "", 8, 2);
  audit(s);
  return s;
}

Structure HC01() {
  Structure s;
  add(s, "HCDCTO", 'C', 12);
  add(s, "HNIT", 'C', 15);
  add(s, "HFEC", 'D', 8);
  add(s, "HCONRO", 'C', 1);
  for (const char* f :
       {"HCSUBTOT", "HCDESCTO", "HCVALIVA", "HCRETFTE", "HCRETIVA", "HCRETICA", "HCTOTALE",
        "HCABONOS", "HCNOTACR", "HCNOTADB", "HASUBTOT", "HADESCTO", "HAVALIVA", "HARETFTE",
        "HARETIVA", "HARETICA", "HATOTALE", "HAABONOS", "HANOTACR", "HANOTADB"})
    add(s, f, 'N', 15, 2);
  audit(s);
  return s;
}

xbase::TagDef tag(const std::string& name, const std::string& key) {
  xbase::TagDef t;
  t.name = name;
  t.keyExpr = key;
  return t;
}

std::unique_ptr<Table> exclusive(const std::filesystem::path& p) {
  xbase::OpenOptions o;
  o.mode = xbase::OpenMode::Exclusive;
  return Table::openOrThrow(p, o);
}

}  // namespace

Company::Company() {
  const auto f = dir_.path();
  HMAE = f / "HM0126.DBF";
  HCTO = f / "HS0126.DBF";
  HTER = f / "HT0126.DBF";
  HCPD = f / "HC0126.DBF";
  HCOM = f / "HC012601.DBF";
  HTEM = f / "HTEMPMOV.DBF";
  Table::create(HMAE, HM(),
                {tag("HMCOD", "HMCODIGO"), tag("HMCLASES", "HMCLASES"), tag("HMB", "HMB")});
  Table::create(HCTO, HS(), {tag("HSCOD", "HSCODIGO")});
  Table::create(HTER, HT(),
                {tag("HTCOD", "HTCODIGO"), tag("HTNOM", "HTNOMBRE"), tag("HTSIG", "HTSIGLAC")});
  Table::create(HCPD, HC(), {tag("HCCOD", "HCCODIGO")});
  Table::create(HCOM, HC01(), {tag("HC01", "HCDCTO")});
  Table::create(HTEM, HO(false));
  for (int p = 1; p <= 13; ++p) {
    HMOV[static_cast<size_t>(p - 1)] = f / ("HO0126" + mm(p) + ".DBF");
    Table::create(HMOV[static_cast<size_t>(p - 1)], HO(true),
                  {tag("HOCOM", "HOCOMPR"), tag("HOC31", "HOC31"), tag("HOOC3", "HOC3"),
                   tag("HOCOD", "HOCODIGO"), tag("HOOFI", "LEFT(HOCODIGO,4)+HOCOMPR")});
  }
  auto t = exclusive(HCPD);
  t->append();
  t->putString("HCCODIGO", "01");
  t->putString("HCMODULO", "01");
  t->putString("HCCONTRO", "FFRA.");
  t->putString("HCNOMBRE", "COMPROBANTE DE DIARIO");
  t->commit();
}

void Company::account(const std::string& code, const std::string& cls, char HMC, char HMN,
                      char HMX) {
  auto t = exclusive(HMAE);
  t->append();
  qor::capture::putText(*t, "HMCODIGO", code);
  qor::capture::putText(*t, "HMCUENTA", "CUENTA " + code);
  t->putString("HMCLASES", cls);
  t->putString("HMC", std::string(1, HMC));
  t->putString("HMN", std::string(1, HMN));
  t->putString("HMX", std::string(1, HMX));
  t->putString("HMB", "S");
  t->commit();
}

void Company::centre(const std::string& code, const std::string& cls, char HSN) {
  auto t = exclusive(HCTO);
  t->append();
  qor::capture::putText(*t, "HSCODIGO", code);
  qor::capture::putText(*t, "HSCUENTA", "CENTRO " + code);
  qor::capture::putText(*t, "HSCLASES", cls);
  t->putString("HSN", std::string(1, HSN));
  t->putString("HSX", "N");
  t->commit();
}

void Company::party(const std::string& nit, const std::string& name) {
  auto t = exclusive(HTER);
  t->append();
  t->putString("HTCODIGO", qor::capture::padLeft(nit, 15));
  qor::capture::putText(*t, "HTNOMBRE", name);
  t->commit();
}

qor::capture::PostingTables Company::Window::tables() {
  return {*HMOV, *HCOM, *HCPD, *HTER, *HMAE, *HCTO, HTEM.get()};
}

std::unique_ptr<Company::Window> Company::open(const std::string& Mes, bool withWorkTable) {
  auto w = std::make_unique<Window>();
  w->HMOV = Table::openOrThrow(HMOV[static_cast<size_t>(std::stoi(Mes) - 1)]);
  w->HCOM = Table::openOrThrow(HCOM);
  w->HCPD = Table::openOrThrow(HCPD);
  w->HTER = Table::openOrThrow(HTER);
  w->HMAE = Table::openOrThrow(HMAE);
  w->HCTO = Table::openOrThrow(HCTO);
  for (Table* t : {w->HCOM.get(), w->HCPD.get(), w->HTER.get(), w->HMAE.get(), w->HCTO.get()})
    t->setOrder(1);
  if (withWorkTable) w->HTEM = exclusive(HTEM);
  w->ctx.Mes = Mes;
  w->ctx.AnoNom = 2026;
  w->ctx.CodUsu = "001";
  return w;
}

qor::capture::RebuildPaths Company::rebuildPaths() const {
  qor::capture::RebuildPaths p;
  p.HMAE = HMAE;
  p.HCTO = HCTO;
  p.HCPD = HCPD;
  p.HTER = HTER;
  p.HMOV = HMOV;
  return p;
}

std::map<std::string, std::string> Company::totals() const {
  std::map<std::string, std::string> out;
  struct Src {
    std::filesystem::path path;
    const char* code;
    const char* cls;
    std::vector<std::string> families;
  } srcs[] = {
      {HMAE, "HMCODIGO", "HMCLASES", {"HMDEBI", "HMCRED"}},
      {HCTO, "HSCODIGO", "HSCLASES", {"HMDEBI", "HMCRED"}},
      {HCPD, "HCCODIGO", nullptr, {"HCDEBI", "HCCRED", "HCREGI"}},
      {HTER, "HTCODIGO", nullptr, {"HTNUM"}},
  };
  for (const Src& s : srcs) {
    xbase::OpenOptions o;
    o.readOnly = true;
    auto t = Table::openOrThrow(s.path, o);
    t->setOrder(0);
    for (t->goTop(); !t->eof(); t->skip()) {
      std::string key = s.path.filename().string() + ":" + t->getString(s.code) + "|" +
                        (s.cls ? t->getString(s.cls) : "");
      std::string v;
      for (const std::string& fam : s.families)
        for (int p = 1; p <= 13; ++p) {
          Money m = t->getMoney(fam + mm(p));
          if (!m.isZero()) v += fam + mm(p) + "=" + m.toString() + " ";
        }
      EXPECT_TRUE(out.emplace(key, v).second) << "two rows with one code and class: " << key;
    }
  }
  return out;
}

std::map<std::string, std::string> Company::files() const {
  std::map<std::string, std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(dir_.path())) {
    std::string ext = e.path().extension().string();
    if (ext == ".DBF" || ext == ".CDX") out[e.path().filename().string()] = readFile(e.path());
  }
  return out;
}

void standardChart(Company& c) {
  c.account("1", "CL");
  c.account("11", "GR");
  c.account("1105", "CU", 'S');
  c.account("110505", "SU", 'S', 'S');
  c.account("11050501", "AA", 'S', 'N', 'N');
  c.account("11050502", "AA", 'S', 'N', 'S');
  c.account("1105050201", "AB", 'S');
  c.account("110510", "SU", 'S');
  c.account("1110", "CU", 'N');
  c.account("111005", "SU");
  c.account("2", "CL");
  c.account("22", "GR");
  c.account("2205", "CU");
  c.account("220505", "SU");
  c.centre("01", "CA  ", 'S');
  c.centre("0102", "CB  ");
  c.centre("0111", "CB  ");
  c.centre("02", "CA  ");
  c.party("800100", "ACME LTDA");
  c.party("900200", "PROVEEDORA SAS");
}

}  // namespace qortest
