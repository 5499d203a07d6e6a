#include "reports/trial_balance.h"

#include <cerrno>
#include <system_error>

#include "core/chart.h"
#include "core/fields.h"
#include "core/helpers.h"
#include "core/text.h"
#include "platform/xtext.h"
#include "reports/scratch.h"

namespace qor::reports {

namespace fs = std::filesystem;
using xbase::Table;

namespace {

constexpr std::string_view kAmountPicture = "99999999999999.99";
constexpr std::string_view kCellPicture = "99999,999,999.99";

std::string fit(std::string_view text, int width) {
  return platform::PadR(text, width);
}

void put(Table& t, std::string_view field, std::string_view text) {
  const int i = t.fieldIndex(field);
  t.putString(field, fit(text, t.structure()[static_cast<size_t>(i)].length));
}

// Step 7.4: a blank line between the current row C and the next row N.
bool separatorBetween(std::string_view C, std::string_view N) {
  auto in = [](std::string_view c, std::initializer_list<std::string_view> set) {
    for (auto s : set)
      if (c == s) return true;
    return false;
  };
  if (N == "CL") return in(C, {"GR", "CU", "SU"});
  if (N == "GR") return in(C, {"CU", "SU", "AA"}) || core::isThirdPartyKind(C);
  if (N == "CU") return in(C, {"GR", "SU", "AA"}) || core::isThirdPartyKind(C);
  if (N == "SU") return C == "AA";
  return false;
}

}  // namespace

std::optional<char> classGroup(std::string_view HMCODIGO) {
  if (HMCODIGO.empty()) return std::nullopt;
  switch (HMCODIGO[0]) {
    case '1':
    case '5':
    case '6':
    case '7':
    case '8':
      return '1';
    case '2':
    case '4':
    case '9':
      return '2';
    case '3':
      return '3';
    default:
      return std::nullopt;
  }
}

// Level n of the dialog prints the chart levels 1 to n + 1 ("Grupos" shows classes and
// groups); level 6 adds the third party rows.
bool levelHas(int level, std::string_view HMCLASES) {
  if (level < 1 || level > 6) return false;
  if (level == 6 && core::isThirdPartyKind(HMCLASES)) return true;
  const int chartLevel = core::levelOfClass(HMCLASES);
  return chartLevel >= 1 && chartLevel <= std::min(level + 1, 6);
}

int codeWidth(int level) {
  level = std::clamp(level, 1, 6);
  return level == 6 ? core::kLineCodeWidth : core::levelLength(level + 1);
}

bool hasActivity(const Table& row, std::string_view Mes) {
  int period = 0;
  for (int p = 1; p <= 13; ++p)
    if (Mes == core::twoDigits(p)) period = p;
  if (period == 0) return false;
  Money sum = row.getMoney("HMSALDOS").abs();
  for (int p = 1; p <= period; ++p) {
    sum += row.getMoney("HMDEBI" + core::twoDigits(p));
    sum += row.getMoney("HMCRED" + core::twoDigits(p));
  }
  return !sum.isZero();
}

std::string storedAmount(Money m) {
  // A figure beyond the field is stored as it is: the field's width check then stops the
  // write instead of leaving asterisks in the file.
  return m.toField(17, 2).value_or(m.toString());
}

std::string storedText(const PrintRow& row, Amount which) {
  switch (row.kind) {
    case PrintRow::Kind::Separator:
      return std::string(17, ' ');
    case PrintRow::Kind::Rule:
      return std::string(kRule17);
    case PrintRow::Kind::DoubleRule:
      return std::string(kDoubleRule17);
    default:
      break;
  }
  switch (which) {
    case Amount::Opening:
      return storedAmount(row.HMSALDOS);
    case Amount::Debit:
      return storedAmount(row.HMMOVDEB);
    case Amount::Credit:
      return storedAmount(row.HMMOVCRE);
    case Amount::Closing:
      return storedAmount(row.HMNUEVOS);
  }
  return {};
}

std::string amountCell(const PrintRow& row, Amount which) {
  std::string stored = storedText(row, which);
  if (!stored.empty() && stored[0] == '-') return stored;
  if (row.kind == PrintRow::Kind::Separator) return " ";
  return platform::Transform(platform::ValMoney(stored), kCellPicture);
}

std::string accountCell(const PrintRow& row, int level) {
  if (row.HMCODIGO.starts_with("ZZZ")) return {};
  return row.HMCODIGO.substr(1, static_cast<size_t>(codeWidth(level)));
}

xbase::Structure reporteStructure() {
  // The decimals declared on the credit sides have no effect on character fields.
  using core::fields::C;
  return {C("HMCODIGO", 26), C("HMCUENTA", 35), C("HMCLASES", 2),
          C("HMSALDEB", 17), C("HMSALCRE", 17), C("HMMOVDEB", 17),
          C("HMMOVCRE", 17), C("HMNUEDEB", 17), C("HMNUECRE", 17)};
}

xbase::Structure reporStructure() {
  using core::fields::C;
  return {C("HMCODIGO", 26), C("HMCUENTA", 35), C("HMCLASES", 2), C("HMSALDOS", 17),
          C("HMMOVDEB", 17), C("HMMOVCRE", 17), C("HMNUEVOS", 17)};
}

ScratchResult createScratch(const fs::path& folder, const core::TPUBLICA& Pub) {
  ScratchSet set = makeScratch(
      folder, {{"BALANCE", Pub.QORb01, {{"HBCOD", "HMCODIGO", "", false, false}}},
               {"REPORTE", reporteStructure(), {{"HRCOD", "HMCODIGO", "", false, false}}},
               {"REPOR", reporStructure(), {}}});
  if (set.tables.empty()) return {std::nullopt, set.heldName};
  return {
      ScratchTables{std::move(set.tables[0]), std::move(set.tables[1]), std::move(set.tables[2])},
      {}};
}

std::uint32_t LLAMABAL01(Table& HBAL, const fs::path& chart, const core::TPUBLICA& Pub) {
  const std::string Mes = Pub.Mes;
  return HBAL.appendFrom(chart, [Mes](const Table& row) { return hasActivity(row, Mes); });
}

TrialBalance PROCBAL01(ScratchTables& t, const fs::path& chart, core::TPUBLICA& Pub,
                       core::TINICIA& Bas, const BalanceChoice& choice) {
  Pub.HBAL = "BALANCE.DBF";
  Table& HBAL = *t.HBAL;
  Table& HREE = *t.HREE;
  Table& HREP = *t.HREP;
  LLAMABAL01(HBAL, chart, Pub);

  // Both bounds compare the first ten characters of the code, blanks included.
  const std::string lower = fit(choice.lower, 10);
  const std::string upper = fit(choice.upper, 10);
  HBAL.setOrder(0);
  HBAL.setFilter([lower, upper](const Table& r) {
    const std::string code = r.getString("HMCODIGO").substr(0, 10);
    return code >= lower && code <= upper;
  });

  for (HBAL.goTop(); !HBAL.eof(); HBAL.skip()) {
    const std::string code = HBAL.getString("HMCODIGO");
    const std::string cls = HBAL.getString("HMCLASES");
    const std::optional<char> group = classGroup(code);
    // The chart holds classes 1 to 9 only; a row outside them belongs to no class group.
    if (!group || !levelHas(choice.level, cls)) continue;
    core::SALDOBAL(Bas, Pub, HBAL);
    HREE.append();
    put(HREE, "HMCODIGO", std::string(1, *group) + code);
    put(HREE, "HMCUENTA", HBAL.getString("HMCUENTA"));
    put(HREE, "HMCLASES", cls);
    put(HREE, "HMSALDEB", storedAmount(Bas.SalDeb));
    put(HREE, "HMSALCRE", storedAmount(Bas.SalCre));
    put(HREE, "HMMOVDEB", storedAmount(Bas.MovDeb));
    put(HREE, "HMMOVCRE", storedAmount(Bas.MovCre));
    put(HREE, "HMNUEDEB", storedAmount(Bas.NueDeb));
    put(HREE, "HMNUECRE", storedAmount(Bas.NueCre));
  }
  HREE.flush();

  TrialBalance tb;
  HREE.setOrder("HRCOD");
  for (HREE.goTop(); !HREE.eof(); HREE.skip()) {
    auto amount = [&](const char* f) { return platform::ValMoney(HREE.getString(f)); };
    tb.reporte.push_back({HREE.getString("HMCODIGO"), HREE.getString("HMCUENTA"),
                          platform::RTrim(HREE.getString("HMCLASES")), amount("HMSALDEB"),
                          amount("HMSALCRE"), amount("HMMOVDEB"), amount("HMMOVCRE"),
                          amount("HMNUEDEB"), amount("HMNUECRE")});
  }

  using Kind = PrintRow::Kind;
  PrintRow totals{Kind::Totals, "ZZZ2", std::string(kTotalsName), "", {}, {}, {}, {}, -1};
  SplitRow& split = tb.splitTotals;
  split.HMCODIGO = "ZZZ2";
  split.HMCUENTA = std::string(kTotalsName);
  // Codes of the printed rows above the current one that may still contain it: a row is
  // added to the totals only when none of them is its ancestor, so each amount counts once.
  std::vector<std::string> open;
  for (size_t i = 0; i < tb.reporte.size(); ++i) {
    const SplitRow& C = tb.reporte[i];
    PrintRow row{Kind::Account, C.HMCODIGO,          C.HMCUENTA,
                 C.HMCLASES,    C.SalDeb - C.SalCre, C.MovDeb,
                 C.MovCre,      C.NueDeb - C.NueCre, static_cast<int>(i)};
    const std::string code = platform::RTrim(C.HMCODIGO.substr(1));
    while (!open.empty() && !(code.size() > open.back().size() && core::isUnder(code, open.back())))
      open.pop_back();
    if (open.empty()) {
      totals.HMSALDOS += row.HMSALDOS;
      totals.HMMOVDEB += row.HMMOVDEB;
      totals.HMMOVCRE += row.HMMOVCRE;
      totals.HMNUEVOS += row.HMNUEVOS;
      split.SalDeb += C.SalDeb;
      split.SalCre += C.SalCre;
      split.MovDeb += C.MovDeb;
      split.MovCre += C.MovCre;
      split.NueDeb += C.NueDeb;
      split.NueCre += C.NueCre;
    }
    open.push_back(code);
    tb.repor.push_back(row);

    const PrintRow separator{Kind::Separator, "ZZZ", "", "", {}, {}, {}, {}, -1};
    if (C.HMCLASES == "CL") tb.repor.push_back(separator);
    const std::string next = i + 1 < tb.reporte.size() ? tb.reporte[i + 1].HMCLASES : "";
    if (separatorBetween(C.HMCLASES, next)) tb.repor.push_back(separator);
  }
  tb.repor.push_back({Kind::Rule, "ZZZ1", "", "", {}, {}, {}, {}, -1});
  tb.repor.push_back(totals);
  tb.repor.push_back({Kind::DoubleRule, "ZZZ3", "", "", {}, {}, {}, {}, -1});

  for (const PrintRow& r : tb.repor) {
    HREP.append();
    put(HREP, "HMCODIGO", r.HMCODIGO);
    put(HREP, "HMCUENTA", r.HMCUENTA);
    put(HREP, "HMCLASES", r.HMCLASES);
    if (r.kind == Kind::Separator) continue;
    put(HREP, "HMSALDOS", storedText(r, Amount::Opening));
    put(HREP, "HMMOVDEB", storedText(r, Amount::Debit));
    put(HREP, "HMMOVCRE", storedText(r, Amount::Credit));
    put(HREP, "HMNUEVOS", storedText(r, Amount::Closing));
  }
  HBAL.commit();
  HREE.commit();
  HREP.commit();
  HREP.goTop();
  return tb;
}

}  // namespace qor::reports
