#include "reports/trial_balance_output.h"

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

// Walks the printed rows for a report that reads "the current row".
struct RowCursor {
  const std::vector<PrintRow>& rows;
  size_t i = 0;
  const PrintRow& row() const { return rows[i]; }
  bool more() const { return i < rows.size(); }
  void skip() { ++i; }
};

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
  std::vector<ui::RptText> headers = {ui::fixedText(fromCp1252(companyText(Pub))),
                                      ui::fixedText(fromCp1252(taxText(Pub))),
                                      ui::fixedText(fromCp1252(periodText(Pub))),
                                      ui::fixedText(QString::fromLatin1(kBalanceTitle))};
  std::vector<ui::RptText> titles = {
      [date](int nPage) { return fromCp1252(date + platform::Str(nPage, 3)); }};
  ui::RptFont font;
  font.family = QStringLiteral("COURIER NEW");
  font.size = 10;
  auto report = std::make_unique<ui::PrinterReport>(
      titles, ui::RptAlign::Left, headers, ui::RptAlign::Center, std::vector<ui::RptFont>{font},
      QString::fromLatin1(kBalanceTitle));
  auto cursor = std::make_shared<RowCursor>(RowCursor{tb.repor});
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
  report->setTitleLines(ui::RptLine::Single, ui::RptLine::Single);
  report->setRightMargin(0.5);
  report->setTopMargin(0.45);
  report->setBottomMargin(0.75);
  report->Activate([cursor] { return cursor->more(); }, [cursor] { cursor->skip(); });
  return report;
}

void IMPWINBA1(ReportContext& ctx, const TrialBalance& tb, const BalanceChoice& choice) {
  core::TPUBLICA& Pub = ctx.session.Pub;
  if (Pub.Rsal == 4) {
    IMPXLSBA1(ctx, tb, choice);
    return;
  }
  std::unique_ptr<ui::PrinterReport> report = balanceReport(Pub, tb, choice);
  showOrWriteReport(ctx, *report);
}

bool IMPXLSBA1(ReportContext& ctx, const TrialBalance& tb, const BalanceChoice& choice) {
  core::TPUBLICA& Pub = ctx.session.Pub;
  reportDate(Pub);
  const auto file = outputFile(Pub, ".xls");
  const QString title = fromCp1252(Pub.MINFOR);
  auto xls = output::TXls::New(file.string(), {}, false, output::TXls::defaultFonts(),
                               [&](const QString& text) { ctx.msgs.alert(text, title); });
  if (!xls) {
    reportFileWritten(Pub, ctx.msgs, false, file);
    return false;
  }
  const double widths[] = {
      static_cast<double>(std::max(10, codeWidth(choice.level))), 35, 12, 12, 12, 12, 12, 12};
  for (int c = 1; c <= 8; ++c) xls->Width(c, widths[c - 1] * 1.2);
  auto bold = [&](int row, int col, const std::string& text) {
    xls->Say(row, col, text, false, false, 0, 1, 1);
  };
  bold(1, 2, companyText(Pub));
  bold(2, 2, taxText(Pub));
  bold(3, 2, kBalanceTitle);
  bold(4, 2, periodText(Pub));
  bold(5, 2, "Fecha Reporte: " + Pub.HEHA + " " + balanceFilterText(choice));
  const char* headings[] = {"CODIGO  ",   "NOMBRE DE LA CUENTA ", "SDO ANTERIOR", "SDO ANTERIOR",
                            "MOVIMIENTO", "MOVIMIENTO",           "NUEVO SALDO",  "NUEVO SALDO"};
  for (int c = 1; c <= 8; ++c) bold(7, c, headings[c - 1]);
  for (int c = 3; c <= 8; ++c) bold(8, c, c % 2 == 1 ? "DEBITO " : "CREDITO");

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
  const bool written = xls->End();
  reportFileWritten(Pub, ctx.msgs, written, file, written ? QString() : xls->failureText());
  return written;
}

bool IMPDOSBA1(ReportContext& ctx, const TrialBalance& tb, const BalanceChoice& choice) {
  core::TPUBLICA& Pub = ctx.session.Pub;
  Pub.TdosTopMar = 1;
  reportDate(Pub);
  const std::string date = dateLine(Pub, choice);
  const output::TextReportContext tctx = textReportContext(ctx);
  const std::string company = companyText(Pub), tax = taxText(Pub), period = periodText(Pub);
  int* Pagina = &Pub.Pagina;
  output::TRepDos rep(tctx,
                      {[company] { return company; }, [tax] { return tax; },
                       [] { return std::string(kBalanceTitle); }, [period] { return period; },
                       [date, Pagina] { return date + platform::Str(*Pagina, 4); }},
                      {}, ctx.textPreview != nullptr, true, "LPT1", {}, fromCp1252(Pub.MimpDo));

  auto cursor = std::make_shared<RowCursor>(RowCursor{tb.repor});
  const int level = choice.level;
  const int codeW = std::max(3, codeWidth(level));
  auto text = [](std::string s) { return [s] { return s; }; };
  rep.RptDosAddCol(
      {text("CTA")}, {[cursor, level, codeW] {
        return output::RepValue(platform::PadR(accountCell(cursor->row(), level), codeW));
      }},
      codeW);
  rep.RptDosAddCol(
      {text("NOMBRE DE LA CUENTA")},
      {[cursor] { return output::RepValue(platform::PadR(cursor->row().HMCUENTA, 28)); }}, 28);
  const char* titles[] = {" SALDO ANTERIOR ", " D E B I TO    ", " C R D I T O   ",
                          " NUEVO SALDO   "};
  for (size_t a = 0; a < std::size(kAmounts); ++a) {
    const Amount which = kAmounts[a];
    rep.RptDosAddCol(
        {text(titles[a])}, {[cursor, which] {
          return output::RepValue(platform::PadL(amountCell(cursor->row(), which), 16));
        }},
        16, {}, false, "RIGHT");
  }
  rep.bWhile = [cursor] { return cursor->more(); };
  rep.bSkip = [cursor] { cursor->skip(); };
  const bool ok = rep.Activate();
  Pub.TdosTopMar = 0;
  return ok;
}

}  // namespace qor::reports
