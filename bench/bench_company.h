#pragma once
// A data root in a fresh temporary folder with one company and a small chart, for the benches.
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "capture/posting.h"
#include "core/company.h"
#include "core/company_files.h"
#include "core/session.h"
#include "core/shipped.h"
#include "platform/paths.h"
#include "platform/settings.h"
#include "platform/xtext.h"

namespace benchcompany {

namespace fs = std::filesystem;
using namespace qor::capture;
using xbase::Table;

constexpr int kParties = 300;
inline std::string nitOf(int i) {
  return std::to_string(800000 + i);
}

// A ledger-cli journal transaction: the date of 2026, a payee and its postings. A virtual
// posting (in parentheses) need not balance, as a line's account and cost-centre postings
// do not.
struct LedgerPosting {
  std::string account;
  xbase::Money amount;
  bool isVirtual = false;
};
inline void writeLedgerTransaction(std::ostream& out, int month, int day, const std::string& payee,
                                   const std::vector<LedgerPosting>& postings) {
  char date[16];
  std::snprintf(date, sizeof date, "2026/%02d/%02d", month, day);
  out << date << " * " << payee << "\n";
  for (const LedgerPosting& p : postings)
    out << "    " << (p.isVirtual ? "(" : "") << p.account << (p.isVirtual ? ")" : "") << "  "
        << p.amount.toString() << "\n";
}

// A fresh folder under /tmp, removed afterwards.
struct TempFolder {
  fs::path dir;
  TempFolder() {
    char tmpl[] = "/tmp/qorbench-XXXXXX";
    dir = ::mkdtemp(tmpl);
  }
  ~TempFolder() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

// A data root in a fresh temporary folder with company 01 of 2026, working period March.
struct Root : TempFolder {
  qor::core::Session session;

  Root() {
    qor::platform::setSettingsFileForTesting((dir / "none.ini").string());
    ::setenv("QORDENAN_ROOT", dir.c_str(), 1);
    qor::core::InstallOptions io;
    io.dataDir = qor::core::defaultDataDir();
    io.adminPassword = "bench1";
    if (!qor::core::installDataRoot(io).ok || qor::core::startSession(session))
      throw std::runtime_error("data root");
    session.Pub.CodUsu = "000";
    qor::core::NewCompany company;
    company.QORECODI = "01";
    company.QOREEMPR = "BENCH";
    company.year = 2026;
    company.QORPERIO = 1;
    if (!qor::core::CREARCHI(session.Pub, session.Bas, company).ok)
      throw std::runtime_error("company");
    session.Pub.CodEmp = "01";
    session.Pub.AnoNom = "2026";
    session.Pub.MesNom = "Marzo";
    qor::core::buildPeriodPaths(session.Pub);
    chart();
  }
  fs::path file(const std::string& programPath) const {
    return qor::platform::resolve(programPath, ".DBF");
  }

  void chart() {
    xbase::OpenOptions ex;
    ex.mode = xbase::OpenMode::Exclusive;
    auto HMAE = Table::openOrThrow(file(session.Pub.HMAE), ex);
    struct Row {
      const char *code, *cls, *c, *n, *x;
    } rows[] = {{"1", "CL", "S", "N", "N"},        {"11", "GR", "S", "N", "N"},
                {"1105", "CU", "S", "N", "N"},     {"110505", "SU", "S", "S", "N"},
                {"11050502", "AA", "S", "N", "S"}, {"1105050201", "AB", "S", "N", "N"}};
    for (const Row& r : rows) {
      HMAE->append();
      putText(*HMAE, "HMCODIGO", r.code);
      putText(*HMAE, "HMCUENTA", std::string("CUENTA ") + r.code);
      putText(*HMAE, "HMCLASES", r.cls);
      putText(*HMAE, "HMC", r.c);
      putText(*HMAE, "HMN", r.n);
      putText(*HMAE, "HMX", r.x);
    }
    HMAE->commit();
    auto HCTO = Table::openOrThrow(file(session.Pub.HCTO), ex);
    for (auto [code, cls] : {std::pair{"01", "CA  "}, {"0102", "CB  "}}) {
      HCTO->append();
      putText(*HCTO, "HSCODIGO", code);
      putText(*HCTO, "HSCLASES", cls);
    }
    HCTO->commit();
    auto HTER = Table::openOrThrow(file(session.Pub.HTER), ex);
    for (int i = 0; i < kParties; ++i) {
      HTER->append();
      putText(*HTER, "HTCODIGO", padLeft(nitOf(i), 15));
      putText(*HTER, "HTNOMBRE", "TERCERO " + nitOf(i));
    }
    HTER->commit();
  }
};

}  // namespace benchcompany
