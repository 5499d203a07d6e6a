#include "output/txls.h"

#include <gtest/gtest.h>

#include <QStringList>

#include "hex.h"
#include "support/support.h"

using qor::output::TXls;
using qor::output::XlsFont;
using qor::output::XlsValue;
using qortest::readFile;

namespace {

// Header of a file with no pictures and the four default fonts, and the closing records.
constexpr size_t kHead = 76;
constexpr size_t kTail = 22;

std::string written(const std::string& file) {
  std::string all = readFile(file);
  return all.substr(kHead, all.size() - kHead - kTail);
}

}  // namespace

TEST(TXls, EmptyFileIsTheNinetyEightBytesOfTheHeaderAndTrailer) {
  qortest::TempDir dir;
  auto x = TXls::New(dir / "E.xls");
  ASSERT_TRUE(x);
  EXPECT_TRUE(x->End());
  EXPECT_EQ(x->hFile, 0);
  const std::string font = "31 00 0A 00 C8 00 {A} 00 05 41 72 69 61 6C";
  auto f = [&](const char* a) { return std::string(font).replace(font.find("{A}"), 3, a); };
  const std::string expected = "09 00 04 00 05 00 10 00 0D 00 02 00 00 00 0C 00 02 00 01 00 " +
                               f("00") + " " + f("01") + " " + f("03") + " " + f("04") +
                               " 1B 00 02 00 00 00 1A 00 02 00 00 00 12 00 02 00 00 00 0A 00 00 00";
  const std::string bytes = readFile(dir / "E.xls");
  EXPECT_EQ(bytes.size(), 98u);
  EXPECT_EQ(hex(bytes), expected);
}

TEST(TXls, CellRecordsByteForByte) {
  struct Case {
    const char* what;
    std::function<void(TXls&)> write;
    const char* bytes;
  };
  const std::string long300(300, 'x');
  const std::vector<Case> cases = {
      {"65535 is an INTEGER", [](TXls& x) { x.Say(1, 1, 65535.0); },
       "02 00 09 00 00 00 00 00 00 00 01 FF FF"},
      {"65536 is a NUMBER", [](TXls& x) { x.Say(1, 1, std::int64_t{65536}); },
       "03 00 0F 00 00 00 00 00 00 00 01 00 00 00 00 00 00 F0 40"},
      {"-1 is a NUMBER", [](TXls& x) { x.Say(1, 1, -1.0); },
       "03 00 0F 00 00 00 00 00 00 00 01 00 00 00 00 00 00 F0 BF"},
      {"1.5 is a NUMBER", [](TXls& x) { x.Say(1, 1, xbase::Money::fromCents(150)); },
       "03 00 0F 00 00 00 00 00 00 00 01 00 00 00 00 00 00 F8 3F"},
      {"a date is a 10-byte LABEL",
       [](TXls& x) { x.Say(2, 3, *xbase::Date::fromYmd(2026, 12, 27)); },
       "04 00 12 00 01 00 02 00 00 00 01 0A 32 37 2F 31 32 2F 32 30 32 36"},
      {"a blank date is its blank text", [](TXls& x) { x.Say(1, 1, xbase::Date()); },
       "04 00 12 00 00 00 00 00 00 00 01 0A 20 20 2F 20 20 2F 20 20 20 20"},
      {"an empty text", [](TXls& x) { x.Say(1, 1, std::string()); },
       "04 00 08 00 00 00 00 00 00 00 01 00"},
      {"a logical, bordered and shaded in font 1",
       [](TXls& x) { x.Say(1, 2, true, true, true, 0, 3, 1); },
       "05 00 09 00 00 00 01 00 00 40 FB 01 00"},
      {"nothing for a blank value", [](TXls& x) { x.Say(1, 1, std::monostate()); }, ""},
      {"Width(3, 12)", [](TXls& x) { x.Width(3, 12); }, "24 00 04 00 02 02 B8 0C"},
      {"Width without a width", [](TXls& x) { x.Width(3, std::nullopt); }, ""},
      {"WidthTo(1, 4, 10)", [](TXls& x) { x.WidthTo(1, 4, 10); }, "24 00 04 00 00 03 B8 0A"},
      {"Height(2, 15)", [](TXls& x) { x.Height(2, 15); },
       "08 00 10 00 01 00 00 00 00 00 2C 01 00 00 00 00 00 00 00 00"},
      {"Notes", [](TXls& x) { x.Notes(1, 1, "ab"); }, "1C 00 08 00 00 00 00 00 02 00 61 62"},
  };
  for (const auto& c : cases) {
    qortest::TempDir dir;
    auto x = TXls::New(dir / "C.xls");
    c.write(*x);
    EXPECT_TRUE(x->End()) << c.what;
    EXPECT_EQ(hex(written(dir / "C.xls")), c.bytes) << c.what;
  }

  qortest::TempDir dir;
  auto x = TXls::New(dir / "L.xls");
  x->Say(1, 1, long300);
  x->End();
  const std::string rec = written(dir / "L.xls");
  ASSERT_EQ(rec.size(), 4u + 8u + 255u);
  EXPECT_EQ(hex(rec.substr(0, 4)), "04 00 07 01");
  EXPECT_EQ(static_cast<unsigned char>(rec[11]), 255);
}

TEST(TXls, PicturesComeBeforeTheFontsAsFormatRecords) {
  qortest::TempDir dir;
  auto x = TXls::New(dir / "P.xls", {"#,##0.00"}, true);
  x->Say(1, 1, 2.5, std::nullopt, false, 1);  // border from lCell, format 1
  x->End();
  const std::string all = readFile(dir / "P.xls");
  EXPECT_EQ(hex(all.substr(20, 37)),
            "40 00 02 00 00 00 1F 00 02 00 01 00 1E 00 08 00 07 47 65 6E 65 72 61 6C "
            "1E 00 09 00 08 23 2C 23 23 30 2E 30 30");
  EXPECT_NE(hex(all).find("03 00 0F 00 00 00 00 00 00 01 79"), std::string::npos);
}

TEST(TXls, RefusesWhatTheFormatCannotHoldAndSaysTheFileIsIncomplete) {
  qortest::TempDir dir;
  QStringList alerts;
  auto alert = [&](const QString& t) { alerts << t; };

  EXPECT_FALSE(TXls::New("", {}, false, TXls::defaultFonts(), alert));
  ASSERT_EQ(alerts.size(), 1);
  EXPECT_EQ(alerts[0], "Debe Asignar un numero al archivo a generar");

  auto fonts = TXls::defaultFonts();
  fonts.push_back({"Arial", 12});
  EXPECT_FALSE(TXls::New(dir / "F.xls", {}, false, fonts, alert));
  EXPECT_EQ(alerts.size(), 2);

  alerts.clear();
  auto x = TXls::New(dir / "R.xls", {}, false, TXls::defaultFonts(), alert);
  x->Say(65536, 1, 1.0);  // the last row the format numbers
  EXPECT_TRUE(x->ok());
  x->Say(65537, 1, 1.0);
  x->Say(1, 257, 1.0);
  x->Say(1, 1, 1.0, std::nullopt, false, 0, 1, 4);
  EXPECT_EQ(alerts.size(), 1) << "one alert per file, not one per cell";
  EXPECT_FALSE(x->End());
  EXPECT_TRUE(x->failureText().contains("INCOMPLETO"));
  EXPECT_EQ(readFile(dir / "R.xls").size(), 98u + 13u);
}

TEST(TXls, AFileThatCannotBeCreatedIsReportedNotSilentlyLost) {
  qortest::TempDir dir;
  auto x = TXls::New(dir / "missing" / "X.xls");
  ASSERT_TRUE(x);
  EXPECT_FALSE(x->ok());
  EXPECT_EQ(x->LastError, ENOENT);
  x->Say(1, 1, "a");
  EXPECT_FALSE(x->End());
  EXPECT_TRUE(x->failureText().contains("X.xls"));
}

TEST(TXls, AnIndependentReaderSeesTypesValuesFontsAndWidths) {
  qortest::TempDir dir;
  const std::string file = dir / "INFORME.xls";
  {
    auto x = TXls::New(file);
    x->Width(1, 12);
    x->Width(2, 35);
    x->Say(1, 2, "EMPRESA DE PRUEBA S.A.", false, false, 0, 1, 1);
    x->Say(3, 1,
           std::string("Compa\xF1\xED"
                       "a"));  // Windows-1252 bytes
    x->Say(3, 2, 65535.0);
    x->Say(3, 3, xbase::Money::fromCents(-123456789));
    x->Say(3, 4, *xbase::Date::fromYmd(2026, 1, 31));
    x->Say(3, 5, false);
    x->Say(4, 1, "cursiva", false, false, 0, 1, 2);
    x->Say(4, 2, "subrayado", false, false, 0, 1, 3);
    ASSERT_TRUE(x->End());
  }
  const char* script = R"(
import sys, xlrd
b = xlrd.open_workbook(sys.argv[1], formatting_info=True, encoding_override='cp1252')
s = b.sheet_by_index(0)
def show(r, c):
    cell = s.cell(r, c)
    f = b.font_list[b.xf_list[cell.xf_index].font_index]
    print(r, c, cell.ctype, repr(cell.value), f.name, f.height, f.bold, f.italic, f.underlined)
for r, c in [(0, 1), (2, 0), (2, 1), (2, 2), (2, 3), (2, 4), (3, 0), (3, 1)]:
    show(r, c)
print('widths', s.colinfo_map[0].width, s.colinfo_map[1].width)
)";
  auto r = qortest::run({"/usr/bin/python3", "-c", script, file});
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(r.output,
            "0 1 1 'EMPRESA DE PRUEBA S.A.' Arial 200 1 0 0\n"
            "2 0 1 'Compañía' Arial 200 0 0 0\n"
            "2 1 2 65535.0 Arial 200 0 0 0\n"
            "2 2 2 -1234567.89 Arial 200 0 0 0\n"
            "2 3 1 '31/01/2026' Arial 200 0 0 0\n"
            "2 4 4 0 Arial 200 0 0 0\n"
            "3 0 1 'cursiva' Arial 200 1 1 0\n"
            "3 1 1 'subrayado' Arial 200 0 0 1\n"
            "widths 3256 9144\n");
}

TEST(TXls, LibreOfficeReadsTheCellsWhenItIsInstalled) {
  const std::string office = qortest::haveProgram("soffice")       ? "soffice"
                             : qortest::haveProgram("libreoffice") ? "libreoffice"
                                                                   : "";
  if (office.empty()) GTEST_SKIP() << "LibreOffice is not installed";
  qortest::TempDir dir;
  {
    auto x = TXls::New(dir / "L.xls");
    x->Say(1, 1, "CODIGO", false, false, 0, 1, 1);
    x->Say(1, 2, xbase::Money::fromCents(150050));
    x->Say(2, 1, std::int64_t{7});
    ASSERT_TRUE(x->End());
  }
  auto r = qortest::run({office, "--headless", "--convert-to", "csv", "--outdir",
                         dir.path().string(), (dir / "L.xls").string()});
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(readFile(dir / "L.csv"), "CODIGO,1500.5\n7,\n");
}
