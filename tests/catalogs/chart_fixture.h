#pragma once
// A company made by company creation, its chart and the shipped chart template open shared as
// the chart window opens them, and lines posted into it by GRABA.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "capture/company.h"
#include "catalogs/chart.h"
#include "core/chart.h"
#include "platform/paths.h"
#include "ui/messages.h"
#include "xbase/table.h"

namespace charttest {

using qor::ui::ScriptedMessages;
using xbase::Money;
using xbase::Table;

inline QString u(const char* utf8) {
  return QString::fromUtf8(utf8);
}

inline Money units(int n) {
  return Money::fromCents(std::int64_t(n) * 100);
}

struct ChartCompany {
  ChartCompany() {
    // What the tests post to: posting takes only third parties and centres that exist.
    c.party("800100", "ACME LTDA");
    c.party("900200", "PROVEEDORA SAS");
    c.centre("01", "CA  ");
    HMAE = Table::openOrThrow(c.HMAE);
    HMAE->setOrder(1);
    qor::catalogs::setChartFilter(*HMAE);
    HPUC = Table::openOrThrow(qor::platform::resolve(Pub().HPUC, ".DBF"),
                              {xbase::OpenMode::Shared, true, true});
    HPUC->setOrder(1);
  }
  qor::core::TPUBLICA& Pub() { return c.session.Pub; }
  qor::core::TINICIA& Bas() { return c.session.Bas; }

  std::optional<std::uint32_t> activate(const std::string& code, bool auxiliar) {
    return qor::catalogs::PASOCTA(*HMAE, *HPUC, Pub(), code, auxiliar, msgs);
  }
  qor::catalogs::Outcome aux(const std::string& parent, const std::string& part,
                             bool subAux = false) {
    int focus = 0;
    return qor::catalogs::GRAAUX(*HMAE, Pub(), parent, part, "NUEVO " + parent + part, subAux,
                                 focus, msgs);
  }
  // The chart's rows in record order (deleted ones left out): code|class|HMN|HMX|HMB.
  std::vector<std::string> rows() {
    std::vector<std::string> out;
    auto t = Table::openOrThrow(c.HMAE);
    for (t->goTop(); !t->eof(); t->skip())
      out.push_back(qor::core::trimRight(t->getString("HMCODIGO")) + "|" +
                    t->getString("HMCLASES") + "|" + t->getString("HMN") + t->getString("HMX") +
                    t->getString("HMB"));
    return out;
  }
  bool go(const std::string& code) {
    HMAE->clearFilter();
    const bool found = HMAE->seek(qor::core::chartKey(code));
    qor::catalogs::setChartFilter(*HMAE);
    if (found) HMAE->go(HMAE->recno());
    return found;
  }
  qor::capture::PostResult post(const std::string& account, const std::string& cls,
                                const std::string& nit, Money value,
                                const std::optional<qor::capture::PostedLine>& old = {},
                                const std::string& centre = "") {
    auto w = c.open("02");
    auto t = w->tables();
    qor::capture::DocumentTotals totals;
    return qor::capture::GRABA(w->session, t,
                               qor::capture::VoucherDocument{"01", "FFRA.", 1, "", 3},
                               {account, cls, nit, centre, "PRUEBA", value, true}, old, totals);
  }

  qortest::Company c;
  std::unique_ptr<Table> HMAE, HPUC;
  ScriptedMessages msgs;
};

}  // namespace charttest
