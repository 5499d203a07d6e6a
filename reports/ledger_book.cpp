#include "reports/ledger_book.h"

#include "core/chart.h"
#include "core/fields.h"
#include "core/helpers.h"
#include "core/text.h"
#include "platform/xtext.h"
#include "reports/scratch.h"

namespace qor::reports {

namespace fs = std::filesystem;
using xbase::Money;
using xbase::Table;

namespace {

int periodOf(std::string_view Mes) {
  for (int p = 1; p <= 13; ++p)
    if (Mes == core::twoDigits(p)) return p;
  return 0;
}

// A net balance as its debit and its credit side.
void split(Money net, Money& debit, Money& credit) {
  if (net > Money())
    debit = net;
  else
    credit = net.abs();
}

}  // namespace

BookScratchResult createBookScratch(const fs::path& folder, const core::TPUBLICA& Pub,
                                    xbase::Structure reporte,
                                    std::vector<xbase::TagDef> reporteTags) {
  ScratchOpen open = createScratchTables(
      folder, {{"OFICIAL", Pub.QORb01, {{"HBCOD", "HMCODIGO", "", false, false}}},
               {"REPORTE", std::move(reporte), std::move(reporteTags)}});
  if (!open.ok()) return {std::nullopt, open.heldName};
  return {BookScratch{std::move(open.tables[0]), std::move(open.tables[1])}, {}};
}

std::uint32_t LLAMACUENTAS(Table& into, const fs::path& chart, const core::TPUBLICA& Pub,
                           ClassTotals* classes) {
  const std::string Mes = Pub.Mes;
  const int period = periodOf(Mes);
  if (classes) *classes = {};
  if (period == 0) return 0;
  return into.appendFrom(chart, [Mes, period, classes](const Table& row) {
    const std::string cls = row.getString("HMCLASES");
    if (classes && core::levelOfClass(cls) == 1) {
      const core::PeriodBalance b = core::rollForward(row)[static_cast<size_t>(period - 1)];
      classes->opening += b.opening;
      classes->debits += b.debits;
      classes->credits += b.credits;
      classes->closing += b.closing;
    }
    return core::levelOfClass(cls) == kAccountLevel && hasActivity(row, Mes);
  });
}

const LedgerRow* LedgerBook::difference() const {
  return !rows.empty() && rows.back().kind == LedgerRow::Kind::Difference ? &rows.back() : nullptr;
}

std::string ledgerStored(const LedgerRow& row, int column) {
  switch (row.kind) {
    case LedgerRow::Kind::Rule:
      return std::string(kRule17);
    case LedgerRow::Kind::DoubleRule:
      return std::string(kDoubleRule17);
    default:
      break;
  }
  const Money values[] = {row.SalDeb, row.SalCre, row.MovDeb, row.MovCre, row.NueDeb, row.NueCre};
  return storedAmount(values[std::clamp(column, 0, 5)]);
}

std::string ledgerCell(const LedgerRow& row, int column) {
  return printedAmount(ledgerStored(row, column));
}

Money ledgerValue(const LedgerRow& row, int column) {
  const std::string stored = ledgerStored(row, column);
  return stored.starts_with("-") ? Money() : platform::ValMoney(stored);
}

std::string ledgerCode(const LedgerRow& row) {
  if (row.HMCODIGO.starts_with("ZZZ")) return {};
  return core::levelCode(row.HMCODIGO, core::levelLength(kAccountLevel));
}

xbase::Structure ledgerStructure() {
  // The decimals declared on the credit sides have no effect on character fields.
  using core::fields::C;
  return {C("HMCODIGO", 25), C("HMCUENTA", 35), C("HMSALDEB", 17), C("HMSALCRE", 17),
          C("HMMOVDEB", 17), C("HMMOVCRE", 17), C("HMNUEDEB", 17), C("HMNUECRE", 17)};
}

LedgerBook PROCOFI01(BookScratch& t, const fs::path& chart, core::TPUBLICA& Pub,
                     core::TINICIA& Bas) {
  Pub.HBAL = "OFICIAL.DBF";
  Table& HBAL = *t.HBAL;
  Table& HREP = *t.HREP;
  ClassTotals classes;
  LLAMACUENTAS(HBAL, chart, Pub, &classes);

  using Kind = LedgerRow::Kind;
  LedgerBook book;
  LedgerRow totals{Kind::Totals, "ZZZ2", std::string(kTotalsName), {}, {}, {}, {}, {}, {}};
  HBAL.setOrder("HBCOD");
  for (HBAL.goTop(); !HBAL.eof(); HBAL.skip()) {
    core::SALDOBAL(Bas, Pub, HBAL);
    book.rows.push_back({Kind::Account, HBAL.getString("HMCODIGO"), HBAL.getString("HMCUENTA"),
                         Bas.SalDeb, Bas.SalCre, Bas.MovDeb, Bas.MovCre, Bas.NueDeb, Bas.NueCre});
    const LedgerRow& r = book.rows.back();
    totals.SalDeb += r.SalDeb;
    totals.SalCre += r.SalCre;
    totals.MovDeb += r.MovDeb;
    totals.MovCre += r.MovCre;
    totals.NueDeb += r.NueDeb;
    totals.NueCre += r.NueCre;
  }
  book.rows.push_back({Kind::Rule, "ZZZ1", "", {}, {}, {}, {}, {}, {}});
  book.rows.push_back(totals);
  book.rows.push_back({Kind::DoubleRule, "ZZZ3", "", {}, {}, {}, {}, {}, {}});

  LedgerRow diff{Kind::Difference, "ZZZ4", std::string(kDifferenceName), {}, {}, {}, {}, {}, {}};
  const Money opening = classes.opening - (totals.SalDeb - totals.SalCre);
  const Money closing = classes.closing - (totals.NueDeb - totals.NueCre);
  diff.MovDeb = classes.debits - totals.MovDeb;
  diff.MovCre = classes.credits - totals.MovCre;
  if (!opening.isZero() || !closing.isZero() || !diff.MovDeb.isZero() || !diff.MovCre.isZero()) {
    split(opening, diff.SalDeb, diff.SalCre);
    split(closing, diff.NueDeb, diff.NueCre);
    book.rows.push_back(diff);
  }

  for (const LedgerRow& r : book.rows) {
    HREP.append();
    putText(HREP, "HMCODIGO", r.HMCODIGO);
    putText(HREP, "HMCUENTA", r.HMCUENTA);
    for (int c = 0; c < 6; ++c) putText(HREP, kLedgerAmountFields[c], ledgerStored(r, c));
  }
  HBAL.commit();
  HREP.commit();
  HREP.setOrder("HRCOD");
  HREP.goTop();
  return book;
}

}  // namespace qor::reports
