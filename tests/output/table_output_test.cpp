// The back-ends over a real table: the text report prints it through the preview, the
// spreadsheet writer lists it.
#include <gtest/gtest.h>

#include <QLabel>

#include "output/text_preview.h"
#include "output/trepdos.h"
#include "output/txls.h"
#include "support/support.h"
#include "xbase/table.h"

using namespace qor::output;

namespace {

std::unique_ptr<xbase::Table> cities(const std::filesystem::path& file, int rows) {
  xbase::Table::create(file, {{"CODIGO", 'C', 4, 0},
                              {"NOMBRE", 'C', 20, 0},
                              {
                                  "VALOR",
                                  'N',
                                  12,
                                  2,
                              },
                              {"FECHA", 'D', 8, 0},
                              {"ACTIVO", 'L', 1, 0}});
  auto t = xbase::Table::openOrThrow(file, {xbase::OpenMode::Exclusive});
  for (int i = 1; i <= rows; ++i) {
    t->append();
    t->putString("CODIGO", std::to_string(1000 + i));
    t->putString("NOMBRE", i == 1 ? "BOGOT\xC1 D.C." : "CIUDAD " + std::to_string(i));
    t->putMoney("VALOR", xbase::Money::fromCents(i * 150));
    t->putDate("FECHA", *xbase::Date::fromYmd(2026, 1, i));
    t->putBool("ACTIVO", i % 2 == 1);
  }
  t->flush();
  t->goTop();
  return t;
}

}  // namespace

TEST(OverATable, TheTextReportPrintsEveryRowThroughThePreview) {
  qortest::TempDir dir;
  auto t = cities(dir / "CIUDAD.DBF", 12);
  TextPreviewHost host;
  host.port = (dir / "LPT.OUT").string();
  int Pagina = 0;
  TRepDos r({0, 10, &Pagina, &host, {}, dir.path()},
            {[&] { return "CIUDADES Pagina: " + std::to_string(Pagina); }}, {}, true, true);
  r.RptDosAddCol({[] { return std::string("CODIGO"); }},
                 {[&] { return RepValue(t->getString("CODIGO")); }}, 6);
  r.RptDosAddCol({[] { return std::string("NOMBRE"); }},
                 {[&] { return RepValue(t->getString("NOMBRE")); }}, 20);
  r.RptDosAddCol(
      {[] { return std::string("VALOR"); }}, {[&] { return RepValue(t->getMoney("VALOR")); }}, 10,
      [] { return std::string("999,999.99"); }, false, "RIGHT");
  r.overTable(*t);
  ASSERT_TRUE(r.Activate());
  EXPECT_TRUE(t->eof());

  // Ten lines to a page: the header block takes rows 1 to 4, data rows 5 to 10, so twelve
  // rows fill two pages exactly and no third page follows.
  auto* w = host.oWnd();
  ASSERT_TRUE(w);
  ASSERT_EQ(w->APAGS().size(), 2u);
  EXPECT_TRUE(w->shownText().contains(QString::fromUtf8("1001 BOGOTÁ D.C.          ")));
  EXPECT_TRUE(w->shownText().contains("CIUDADES Pagina: 1"));
  w->BOTTOMPAGE();
  EXPECT_TRUE(w->shownText().contains("CIUDADES Pagina: 2"));
  EXPECT_TRUE(w->shownText().contains("1012 CIUDAD 12                 18.00"));
  ASSERT_TRUE(w->PRINTPRV(PrintChoice::Current, {}, {}));
  const std::string printed = qortest::readFile(dir / "LPT.OUT");
  EXPECT_NE(printed.find("\x0F"), std::string::npos);
  EXPECT_EQ(std::count(printed.begin(), printed.end(), '\x0C'), 1);
  ASSERT_TRUE(w->PRINTPRV(PrintChoice::All, {}, {}));
  const std::string all = qortest::readFile(dir / "LPT.OUT");
  EXPECT_NE(all.find("BOGOT\xB5 D.C."), std::string::npos) << "CP850 once, not twice";
  EXPECT_EQ(std::count(all.begin(), all.end(), '\x0C'), 2);
}

TEST(OverATable, TheSpreadsheetListsEveryFieldWithItsType) {
  qortest::TempDir dir;
  auto t = cities(dir / "CIUDAD.DBF", 2);
  const std::string file = dir / "CIUDAD.xls";
  {
    auto x = TXls::New(file);
    EXPECT_EQ(x->WBrowse(*t, "CIUDADES"), 4);
    ASSERT_TRUE(x->End());
  }
  const char* script = R"(
import sys, xlrd
b = xlrd.open_workbook(sys.argv[1], formatting_info=True, encoding_override='cp1252')
s = b.sheet_by_index(0)
for r in range(s.nrows):
    print([(c.ctype, c.value, b.font_list[b.xf_list[c.xf_index].font_index].bold) for c in s.row(r)])
print([s.colinfo_map[i].width for i in range(5)])
)";
  auto r = qortest::run({"/usr/bin/python3", "-c", script, file});
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(
      r.output,
      "[(1, 'CIUDADES', 1), (0, '', 0), (0, '', 0), (0, '', 0), (0, '', 0)]\n"
      "[(1, 'CODIGO', 1), (1, 'NOMBRE', 1), (1, 'VALOR', 1), (1, 'FECHA', 1), (1, 'ACTIVO', 1)]\n"
      "[(1, '1001', 0), (1, 'BOGOTÁ D.C.         ', 0), (2, 1.5, 0), (1, '01/01/2026', 0), (4, 1, "
      "0)]\n"
      "[(1, '1002', 0), (1, 'CIUDAD 2            ', 0), (2, 3.0, 0), (1, '02/01/2026', 0), (4, 0, "
      "0)]\n"
      "[1413, 6328, 3871, 2642, 492]\n");
}
