#include "reports/trial_balance_output.h"

#include "reports/report_output.h"

#include <QTime>

#include "output/trepdos.h"
#include "output/txls.h"
#include "platform/codepage.h"
#include "platform/xtext.h"
#include "ui/printer_report.h"

namespace qor::reports {

using platform::fromCp1252;

namespace {

constexpr Amount kAmounts[] = {Amount::Opening, Amount::Debit, Amount::Credit, Amount::Closing};

std::string timeText() {
  return QTime::currentTime().toString(QStringLiteral("hh:mm:ss")).toStdString();
}

// "Fecha Reporte: " + date + " " + time + " " + filter + 20 blanks + "   Pagina: ", to which
// each page adds its number.
std::string dateLine(const core::TPUBLICA& Pub, const BalanceChoice& choice) {
  return "Fecha Reporte: " + Pub.HEHA + " " + timeText() + " " + balanceFilterText(choice) +
         std::string(20, ' ') + "   Pagina: ";
}

}  // namespace

std::string balanceFilterText(const BalanceChoice& choice) {
  return "Filtro: De " + choice.lower + " Al " + choice.upper;
}

std::unique_ptr<ui::PrinterReport> balanceReport(core::TPUBLICA& Pub, const TrialBalance& tb,
                                                 const BalanceChoice& choice) {
  reportDate(Pub);
  const std::string date = dateLine(Pub, choice);
  std::vector<ui::RptText> titles = {
      [date](int nPage) { return fromCp1252(date + platform::Str(nPage, 3)); }};
  auto report = bookReport(Pub, kBalanceTitle, titles, ui::RptAlign::Left, 10);
  auto cursor = cursorOver(tb.repor);
  const int level = choice.level;
  report->addColumn({{QStringLiteral("CTA")},
                     {[cursor, level] { return fromCp1252(accountCell(cursor->row(), level)); }},
                     ui::RptAlign::Left});
  report->addColumn({{QStringLiteral("NOMBRE DE LA CUENTA")},
                     {[cursor] { return fromCp1252(cursor->row().HMCUENTA); }},
                     ui::RptAlign::Left});
  const QStringList amountTitles[] = {{QStringLiteral(" SALDO ANTERIOR "), QString(9, ' ')},
                                      {QStringLiteral(" D E B I TO    ")},
                                      {QStringLiteral(" C R D I T O   ")},
                                      {QStringLiteral(" NUEVO SALDO   "), QString(11, ' ')}};
  for (size_t a = 0; a < std::size(kAmounts); ++a) {
    const Amount which = kAmounts[a];
    report->addColumn({amountTitles[a],
                       {[cursor, which] { return fromCp1252(amountCell(cursor->row(), which)); }},
                       ui::RptAlign::Right});
  }
  runOver(*report, cursor);
  return report;
}

void IMPWINBA1(ReportContext& ctx, const TrialBalance& tb, const BalanceChoice& choice) {
  core::TPUBLICA& Pub = ctx.session.Pub;
  if (Pub.Rsal == 4) {
    IMPXLSBA1(ctx, tb, choice);
    return;
  }
  printOrWrite(ctx, *balanceReport(Pub, tb, choice));
}

bool IMPXLSBA1(ReportContext& ctx, const TrialBalance& tb, const BalanceChoice& choice) {
  core::TPUBLICA& Pub = ctx.session.Pub;
  reportDate(Pub);
  const auto file = outputFile(Pub, ".xls");
  auto xls = newSpreadsheet(ctx, file);
  if (!xls) return false;
  spreadsheetTitles(
      *xls, Pub,
      {static_cast<double>(std::max(10, codeWidth(choice.level))), 35, 12, 12, 12, 12, 12, 12},
      kBalanceTitle, "Fecha Reporte: " + Pub.HEHA + " " + balanceFilterText(choice));
  splitBalanceHeadings(*xls);

  auto amounts = [&](int row, const SplitRow* s) {
    const Money values[] = {s ? s->SalDeb : Money(), s ? s->SalCre : Money(),
                            s ? s->MovDeb : Money(), s ? s->MovCre : Money(),
                            s ? s->NueDeb : Money(), s ? s->NueCre : Money()};
    for (int c = 3; c <= 8; ++c) xls->Say(row, c, values[c - 3], false, false, 0, 0);
  };
  int row = 8;
  for (const PrintRow& r : tb.repor) {
    using Kind = PrintRow::Kind;
    if (r.kind == Kind::Separator) continue;
    ++row;
    const bool account = r.kind == Kind::Account;
    xls->Say(row, 1, platform::RTrim(account ? accountCell(r, choice.level) : r.HMCODIGO));
    xls->Say(row, 2, platform::RTrim(r.HMCUENTA));
    if (account)
      amounts(row, &tb.reporte[static_cast<size_t>(r.split)]);
    else
      amounts(row, r.kind == Kind::Totals ? &tb.splitTotals : nullptr);
  }
  return endSpreadsheet(ctx, *xls, file);
}

bool IMPDOSBA1(ReportContext& ctx, const TrialBalance& tb, const BalanceChoice& choice) {
  core::TPUBLICA& Pub = ctx.session.Pub;
  Pub.TdosTopMar = 1;
  reportDate(Pub);
  const std::string date = dateLine(Pub, choice);
  int* Pagina = &Pub.Pagina;
  auto rep = bookTextReport(ctx, kBalanceTitle,
                            {[date, Pagina] { return date + platform::Str(*Pagina, 4); }});

  auto cursor = cursorOver(tb.repor);
  const int level = choice.level;
  const int codeW = std::max(3, codeWidth(level));
  rep->RptDosAddCol(
      {fixedBlock("CTA")}, {[cursor, level, codeW] {
        return output::RepValue(platform::PadR(accountCell(cursor->row(), level), codeW));
      }},
      codeW);
  rep->RptDosAddCol(
      {fixedBlock("NOMBRE DE LA CUENTA")},
      {[cursor] { return output::RepValue(platform::PadR(cursor->row().HMCUENTA, 28)); }}, 28);
  const char* titles[] = {" SALDO ANTERIOR ", " D E B I TO    ", " C R D I T O   ",
                          " NUEVO SALDO   "};
  for (size_t a = 0; a < std::size(kAmounts); ++a) {
    const Amount which = kAmounts[a];
    rep->RptDosAddCol(
        {fixedBlock(titles[a])}, {[cursor, which] {
          return output::RepValue(platform::PadL(amountCell(cursor->row(), which), 16));
        }},
        16, {}, false, "RIGHT");
  }
  return runOver(*rep, cursor, Pub);
}

}  // namespace qor::reports
