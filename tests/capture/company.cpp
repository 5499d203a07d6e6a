#include "capture/company.h"

#include <gtest/gtest.h>

#include "core/company.h"
#include "core/company_files.h"
#include "platform/codepage.h"
#include "platform/paths.h"
#include "platform/xtext.h"

using xbase::Money;
using xbase::Table;

namespace qortest {

namespace {

std::string mm(int p) {
  return (p < 10 ? "0" : "") + std::to_string(p);
}

std::unique_ptr<Table> exclusive(const std::filesystem::path& p) {
  xbase::OpenOptions o;
  o.mode = xbase::OpenMode::Exclusive;
  return Table::openOrThrow(p, o);
}

// Pub:MesNom of a period, as the period choice leaves it.
std::string monthName(const std::string& Mes) {
  int m = std::stoi(Mes);
  return m == 13 ? std::string("Cierre") : qor::platform::MonthName(m);
}

}  // namespace

Company::Company() {
  qor::core::NewCompany n;
  n.QORECODI = "01";
  n.QORENITC = 860001234;
  n.QOREDIGI = "5";
  n.QOREEMPR = "COMERCIAL ANDINA LTDA";
  n.password = "emp123";
  n.QOREACTI = "4711";
  n.year = 2026;
  n.QORPERIO = 1;
  session = root_.session;
  qor::core::CreationResult r = qor::core::CREARCHI(session.Pub, session.Bas, n);
  if (!r.ok) ADD_FAILURE() << qor::platform::cp1252ToUtf8(r.message);
  session.Pub.CodEmp = "01";
  session.Pub.AnoNom = "2026";
  session.Pub.MesNom = monthName("01");
  if (!qor::core::buildPeriodPaths(session.Pub)) ADD_FAILURE() << "period paths";
  qor::capture::RebuildPaths p = qor::capture::rebuildPaths(session.Pub);
  HMAE = p.HMAE;
  HCTO = p.HCTO;
  HTER = p.HTER;
  HCPD = p.HCPD;
  HMOV = p.HMOV;
  HCIU = *p.HCIU;
  HGRU = *p.HGRU;
  HCOM = qor::platform::resolve(session.Pub.HCP1, ".DBF");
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

std::unique_ptr<Company::Window> Company::open(const std::string& Mes, bool withWorkTable) {
  auto w = std::make_unique<Window>();
  w->session = session;
  w->session.Pub.MesNom = monthName(Mes);
  if (!qor::core::buildPeriodPaths(w->session.Pub)) ADD_FAILURE() << "period " << Mes;
  qor::capture::OpenedCapture o =
      qor::capture::openCaptureTables(w->session.Pub, w->session.Pub.HCP1, withWorkTable);
  if (!o.tables) throw std::runtime_error("cannot open " + o.failedPath);
  static_cast<qor::capture::CaptureTables&>(*w) = std::move(*o.tables);
  return w;
}

qor::capture::PostResult Company::post(const std::string& Mes,
                                       const qor::capture::VoucherLine& line) {
  auto w = open(Mes);
  auto t = w->tables();
  qor::capture::DocumentTotals totals;
  return qor::capture::GRABA(w->session, t, qor::capture::VoucherDocument{"01", "FFRA.", 1, "", 3},
                             line, std::nullopt, totals);
}

qor::capture::RebuildPaths Company::rebuildPaths() const {
  return qor::capture::rebuildPaths(session.Pub);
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
  for (const auto& e : std::filesystem::directory_iterator(folder())) {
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
  // Centre 01 takes lines of its own beside its sub-centres, so that their cross rows meet.
  c.centre("01", "CA  ");
  c.centre("0102", "CB  ");
  c.centre("0111", "CB  ");
  c.centre("02", "CA  ");
  c.centre("03", "CA  ", 'S');
  c.centre("0301", "CB  ");
  c.party("800100", "ACME LTDA");
  c.party("900200", "PROVEEDORA SAS");
}

void postLine(Company& c, const std::string& Mes, const qor::capture::VoucherLine& line) {
  ASSERT_EQ(c.post(Mes, line).status, qor::capture::PostStatus::Posted) << line.CODIGO;
}

qor::capture::VoucherLine debit40() {
  return {"110510", "SU", "800100", "0102", "X", xbase::Money::fromUnits(40), true};
}

std::unique_ptr<xbase::Table> openExclusive(const std::filesystem::path& path) {
  xbase::OpenOptions o;
  o.mode = xbase::OpenMode::Exclusive;
  return xbase::Table::openOrThrow(path, o);
}

}  // namespace qortest
