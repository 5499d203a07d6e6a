#include "book.h"

#include <gtest/gtest.h>

#include "capture/posting.h"
#include "core/line_rows.h"
#include "core/text.h"
#include "platform/xtext.h"
#include "support/support.h"

using xbase::Money;

namespace qortest {

void post(Company& c, const std::string& Mes, std::int64_t number, std::vector<Line> lines,
          const std::string& type) {
  auto w = c.open(Mes);
  auto t = w->tables();
  qor::capture::DocumentTotals totals;
  const qor::capture::VoucherDocument doc{type, "FFRA.", number, "", 10};
  for (const Line& l : lines) {
    qor::capture::VoucherLine v{l.account,  l.cls,
                                l.nit,      "",
                                "CONCEPTO", Money::fromUnits(l.units < 0 ? -l.units : l.units),
                                l.units > 0};
    auto r = qor::capture::GRABA(w->session, t, doc, v, std::nullopt, totals);
    ASSERT_EQ(r.status, qor::capture::PostStatus::Posted) << r.message;
  }
  EXPECT_TRUE(totals.CUADRE.isZero());
}

std::string leaf(const std::string& account, const std::string& nit) {
  return qor::platform::PadR(account, 10) + qor::platform::PadL(nit, 15);
}

Book::Book() {
  const char* chart[][2] = {
      {"1", "CL"},        {"11", "GR"},         {"1105", "CU"},   {"110505", "SU"},
      {"11050501", "AA"}, {"1105050101", "AB"}, {"110510", "SU"}, {"1110", "CU"},
      {"111005", "SU"},   {"1120", "CU"},       {"112005", "SU"}, {"2", "CL"},
      {"22", "GR"},       {"2205", "CU"},       {"220505", "SU"}, {"3", "CL"},
      {"31", "GR"},       {"3105", "CU"},       {"310505", "SU"}, {"4", "CL"},
      {"41", "GR"},       {"4135", "CU"},       {"413505", "SU"}, {"5", "CL"},
      {"51", "GR"},       {"5105", "CU"},       {"510506", "SU"}, {"6", "CL"},
      {"61", "GR"},
  };
  // Rows are made in an order other than code order, as charts grow.
  for (int pass = 0; pass < 2; ++pass)
    for (const auto& row : chart)
      if ((row[1][0] == 'C' && row[1][1] == 'L') == (pass == 1)) {
        const std::string code = row[0];
        c.account(code, row[1], 'N', code == "110505" ? 'S' : 'N', code == "11050501" ? 'S' : 'N');
      }
  c.party("800100", "ACME LTDA");
  c.party("900200", "PROVEEDORA SAS");

  post(c, "01", 1, {{"110510", "SU", "800100", 1000}, {"310505", "SU", "900200", -1000}});
  post(c, "03", 2, {{"1105050101", "AB", "800100", 300}, {"413505", "SU", "900200", -300}});
  post(c, "03", 3, {{"510506", "SU", "900200", 120}, {"220505", "SU", "900200", -120}});
  post(c, "03", 4, {{"111005", "SU", "800100", 50}, {"110510", "SU", "800100", -50}});
  post(c, "03", 5, {{"112005", "SU", "800100", 10}, {"112005", "SU", "800100", -10}});
  post(c, "04", 6, {{"111005", "SU", "800100", 999}, {"413505", "SU", "900200", -999}});
}

qor::core::Session Book::sessionFor(const std::string& Mes) {
  auto w = c.open(Mes, false);
  return w->session;
}

std::map<std::string, Figures> Book::expected(const std::string& Mes) const {
  const int period = std::stoi(Mes);
  std::map<std::string, Figures> out;
  for (int p = 1; p <= 13; ++p) {
    if (p > period) break;
    xbase::OpenOptions o;
    o.readOnly = true;
    auto t = xbase::Table::openOrThrow(c.HMOV[static_cast<size_t>(p - 1)], o);
    for (t->goTop(); !t->eof(); t->skip()) {
      const std::string code = t->getString("HOCODIGO");
      const std::string account = qor::platform::RTrim(code.substr(0, 10));
      const Money d = t->getMoney("HODEBIT"), cr = t->getMoney("HOCREDI");
      std::vector<std::string> keys = {qor::platform::RTrim(code)};
      for (size_t n : {1, 2, 4, 6, 8, 10})
        if (n <= account.size()) keys.push_back(account.substr(0, n));
      for (const std::string& k : keys) {
        Figures& f = out[k];
        if (p < period) {
          f.opening += d - cr;
        } else {
          f.debits += d;
          f.credits += cr;
        }
      }
    }
  }
  for (auto& [k, f] : out) f.closing = f.opening + f.debits - f.credits;
  return out;
}

}  // namespace qortest
