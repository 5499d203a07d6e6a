#include "output/trepdos.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QStringList>

#include "hex.h"
#include "output/text_preview.h"
#include "support/support.h"

using namespace qor::output;

namespace {

std::string padC(const std::string& t, size_t w) {
  const size_t room = w - t.size();
  return std::string(room / 2, ' ') + t + std::string(room - room / 2, ' ');
}

// A report over a list of codes and amounts, as the listings hand their rows over.
struct Listing {
  std::vector<std::pair<std::string, xbase::Money>> rows;
  size_t at = 0;
  int Pagina = 0;

  void columns(TRepDos& r) {
    r.RptDosAddCol({[] { return std::string("COD"); }},
                   {[this] { return RepValue(rows[at].first); }}, 3, {}, false);
    r.RptDosAddCol(
        {[] { return std::string("VALOR"); }}, {[this] { return RepValue(rows[at].second); }}, 8,
        [] { return std::string("9,999.99"); }, false, "RIGHT");
    r.bWhile = [this] { return at < rows.size(); };
    r.bSkip = [this] { ++at; };
  }
};

std::vector<std::pair<std::string, xbase::Money>> rows(int n) {
  std::vector<std::pair<std::string, xbase::Money>> out;
  for (int i = 1; i <= n; ++i) {
    out.push_back({std::string(2, '0') + std::to_string(i), xbase::Money::fromCents(123450 * i)});
  }
  return out;
}

// The page the listing writes in normal pitch: header, dash line, titles, dash line, rows.
std::string page(const std::vector<std::string>& dataLines) {
  const std::string dash = "--- -------- ", titles = "COD    VALOR ";
  std::string p = "\r\n\x12" + padC("EMPRESA", 80);
  for (const auto& l : {dash, titles, dash}) p += "\r\n\x12" + padC(l, 80);
  for (const auto& l : dataLines) p += "\r\n\x12" + padC(l, 80);
  return p + "\x0C";
}

}  // namespace

TEST(TRepDos, PagesOfHeaderTitlesAndRowsBreakOnlyBeforeAnotherRow) {
  struct Case {
    int rows;
    std::vector<std::vector<std::string>> pages;
  };
  // Seven lines to a page: the header block takes rows 1 to 4, rows 5 to 7 hold data.
  const std::vector<Case> cases = {
      {0, {{}}},
      {3, {{"001 1,234.50 ", "002 2,469.00 ", "003 3,703.50 "}}},
      {4, {{"001 1,234.50 ", "002 2,469.00 ", "003 3,703.50 "}, {"004 4,938.00 "}}},
  };
  for (const auto& c : cases) {
    qortest::TempDir dir;
    Listing l{rows(c.rows)};
    TextReportContext ctx{0, 7, &l.Pagina, nullptr, {}, "."};
    TRepDos r(ctx, {[] { return std::string("EMPRESA"); }}, {}, false, false,
              (dir / "R.TXT").string());
    l.columns(r);
    ASSERT_TRUE(r.Activate());
    std::string expected;
    for (const auto& p : c.pages) expected += page(p);
    EXPECT_EQ(qortest::readFile(dir / "R.TXT"), expected) << c.rows << " rows";
    EXPECT_EQ(l.Pagina, static_cast<int>(c.pages.size()));
  }
}

TEST(TRepDos, HeadersAndTitlesAreCutOrPaddedAndNumbersFormattedBeforeTheCut) {
  qortest::TempDir dir;
  std::vector<std::pair<std::string, xbase::Money>> data = {
      {"ABCDEFG", xbase::Money::fromUnits(12345)}};
  Listing l{data};
  TRepDos r({}, {[] { return std::string(90, 'H'); }, [] { return std::string("der"); }}, {}, false,
            false, (dir / "R.TXT").string(), {}, {}, "RIGHT");
  r.RptDosAddCol({[] { return std::string("CODIGOS"); }},
                 {[&l] { return RepValue(l.rows[l.at].first); }}, 5);
  r.RptDosAddCol(
      {[] { return std::string("V"); }}, {[&l] { return RepValue(l.rows[l.at].second); }}, 6,
      [] { return std::string("999,999"); }, true, "CENTER");
  r.bWhile = [&l] { return l.at < l.rows.size(); };
  r.bSkip = [&l] { ++l.at; };
  ASSERT_TRUE(r.Activate());
  const std::string out = qortest::readFile(dir / "R.TXT");
  EXPECT_NE(out.find("\r\n\x12" + std::string(80, 'H') + "\r\n"), std::string::npos);
  EXPECT_NE(out.find("\x12" + std::string(77, ' ') + "der\r\n"), std::string::npos);
  EXPECT_NE(out.find(padC("CODIG   V    ", 80)), std::string::npos);
  EXPECT_NE(out.find(padC("ABCDE  12,34 ", 80)), std::string::npos);  // " 12,345" cut to 6
}

TEST(TRepDos, FolioPagesOnePerRowAndNoPageAfterTheLast) {
  qortest::TempDir dir;
  int Pagina = 0, row = 0;
  TRepDos r({1, 5, &Pagina, nullptr, {}, "."},
            {[&] { return "EMPRESA Pag: " + std::to_string(Pagina); }}, {}, false, true,
            (dir / "F.TXT").string());
  r.bWhile = [&] { return row < 3; };
  r.bSkip = [&] { ++row; };
  ASSERT_TRUE(r.Activate());
  const std::string out = qortest::readFile(dir / "F.TXT");
  EXPECT_EQ(std::count(out.begin(), out.end(), '\x0C'), 3);
  EXPECT_EQ(Pagina, 3);
  // The top margin puts one more line before every page.
  EXPECT_EQ(out.substr(0, 5), "\r\n\r\n\x0F");
  EXPECT_NE(out.find(padC("EMPRESA Pag: 3", 137)), std::string::npos);
  EXPECT_EQ(out.substr(out.size() - 2), "\x12\x0C");
}

TEST(TRepDos, PreviewShowsThePagesReprintsToThePortAndLeavesNoTemporaryFile) {
  qortest::TempDir dir;
  QStringList alerts;
  TextPreviewHost host;
  host.alert = [&](const QString& t) { alerts << t; };
  host.port = (dir / "LPT.OUT").string();
  Listing l{rows(4)};
  TextReportContext ctx{0, 7, &l.Pagina, &host, host.alert, dir.path()};
  TRepDos r(ctx, {[] { return std::string("EMPRESA"); }}, {}, true, false, "LPT1", {},
            QString::fromUtf8("Reporte para Impresoras de Matriz de Punto"));
  l.columns(r);
  ASSERT_TRUE(r.Activate());
  EXPECT_TRUE(alerts.isEmpty()) << alerts.join('\n').toStdString();
  EXPECT_FALSE(std::filesystem::exists(dir / r.cFileTxt));

  auto* w = host.oWnd();
  ASSERT_TRUE(w);
  EXPECT_TRUE(w->isVisible());
  EXPECT_EQ(w->windowTitle(), "Reporte para Impresoras de Matriz de Punto");
  EXPECT_EQ(w->APAGS(), (std::vector<PageEntry>{{1, 1, 8}, {2, 9, 13}}));
  auto* label = w->findChild<QLabel*>("oPage");
  EXPECT_EQ(label->text(), QString::fromUtf8("Página...1/2"));
  EXPECT_TRUE(w->shownText().contains("001 1,234.50"));
  EXPECT_FALSE(w->shownText().contains(QChar(0x12)));
  w->PREVPAGE();
  EXPECT_EQ(w->sNPag(), 1);
  w->BOTTOMPAGE();
  w->NEXTPAGE();
  EXPECT_EQ(w->sNPag(), 2);
  EXPECT_EQ(label->text(), QString::fromUtf8("Página...2/2"));
  EXPECT_TRUE(w->shownText().contains("004 4,938.00"));
  EXPECT_TRUE(w->shownText().contains(QChar(0x0C)));

  ASSERT_TRUE(w->PRINTPRV(PrintChoice::Current, {}, {}));
  auto rtrim = [](std::string s) { return s.erase(s.find_last_not_of(' ') + 1); };
  // Page 2 starts right after the form feed of page 1; the reprint puts it on row 1 again.
  std::string expected;
  for (const auto& l :
       {std::string("EMPRESA"), std::string("--- -------- "), std::string("COD    VALOR "),
        std::string("--- -------- "), std::string("004 4,938.00 ")}) {
    expected += "\r\n\x12" + rtrim(padC(l, 80));
  }
  EXPECT_EQ(hex(qortest::readFile(dir / "LPT.OUT")), hex(expected + "\x0C"));

  ASSERT_TRUE(w->PRINTPRV(PrintChoice::Range, "1", "7"));
  const std::string all = qortest::readFile(dir / "LPT.OUT");
  EXPECT_EQ(std::count(all.begin(), all.end(), '\x0C'), 2);

  host.port = (dir / "no-folder" / "LPT.OUT").string();
  EXPECT_FALSE(w->PRINTPRV(PrintChoice::All, {}, {}));
  ASSERT_EQ(alerts.size(), 1);
  EXPECT_TRUE(alerts[0].startsWith("NO SE PUDO IMPRIMIR")) << alerts[0].toStdString();

  // A second report replaces the open preview: one preview at a time.
  Listing l2{rows(1)};
  TRepDos r2(ctx, {}, {}, true, false);
  l2.columns(r2);
  ASSERT_TRUE(r2.Activate());
  ASSERT_TRUE(host.oWnd());
  EXPECT_EQ(host.oWnd()->APAGS().size(), 1u);
  host.oWnd()->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(host.oWnd(), nullptr);
}

TEST(TRepDos, APrintThatCannotStartSaysSo) {
  qortest::TempDir dir;
  QStringList alerts;
  TextPreviewHost host;
  TextReportContext ctx{
      0, 55, nullptr, &host, [&](const QString& t) { alerts << t; }, dir / "missing"};
  TRepDos preview(ctx, {}, {}, true, true);
  EXPECT_FALSE(preview.Activate());
  TRepDos direct(ctx, {}, {}, false, true, (dir / "missing" / "X.TXT").string());
  EXPECT_FALSE(direct.Activate());
  EXPECT_EQ(alerts.size(), 2);
  EXPECT_EQ(host.oWnd(), nullptr);
}
