#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "xbase/expr.h"

using xbase::Expression;

namespace {

// A movement-like record: C10 HOCODIGO, C6 HOCOMPR, N12.2 HOVALOR, D HOFECHA, L HOOK,
// C20 NOMBRE, M NOTAS.
const xbase::RecordLayout kLayout = {
    {"HOCODIGO", 'C', 1, 10, 0}, {"HOCOMPR", 'C', 11, 6, 0}, {"HOVALOR", 'N', 17, 12, 2},
    {"HOFECHA", 'D', 29, 8, 0},  {"HOOK", 'L', 37, 1, 0},    {"NOMBRE", 'C', 38, 20, 0},
    {"NOTAS", 'M', 58, 10, 0},
};

std::string record(const std::string& codigo, const std::string& compr, const std::string& valor,
                   const std::string& fecha, char ok, const std::string& nombre, char flag = ' ') {
  auto pad = [](std::string s, std::size_t n, bool right = false) {
    if (s.size() < n)
      s = right ? std::string(n - s.size(), ' ') + s : s + std::string(n - s.size(), ' ');
    return s.substr(0, n);
  };
  return std::string(1, flag) + pad(codigo, 10) + pad(compr, 6) + pad(valor, 12, true) +
         pad(fecha, 8) + std::string(1, ok) + pad(nombre, 20) + std::string(10, ' ');
}

const std::string kRec = record("1105050001", "A00017", "-250.50", "20000102", 'T',
                                "pe\xF1"
                                "a ltda");

std::string hex(const std::string& s) {
  static const char* d = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) {
    if (!out.empty()) out += ' ';
    out += d[c >> 4];
    out += d[c & 15];
  }
  return out;
}

}  // namespace

TEST(ExpressionKeys, TypesWidthsAndValues) {
  struct Case {
    const char* text;
    char type;
    int length;
    std::string key;
  } cases[] = {
      {"HOCODIGO", 'C', 10, "1105050001"},
      {"LEFT(HOCODIGO,4)+HOCOMPR", 'C', 10, "1105A00017"},
      {"left(hocodigo, 4) + hocompr", 'C', 10, "1105A00017"},
      {"STR(HOVALOR,10,2)", 'C', 10, "   -250.50"},
      {"STR(HOVALOR)", 'C', 10, "      -251"},
      {"STR(HOVALOR,6,1)", 'C', 6, "-250.5"},
      {"STR(HOVALOR,3)", 'C', 3, "***"},
      {"STRZERO(HOVALOR,7)", 'C', 7, "-000251"},
      {"DTOS(HOFECHA)", 'C', 8, "20000102"},
      {"DTOS(HOFECHA+30)", 'C', 8, "20000201"},
      {"DTOC(HOFECHA,1)", 'C', 8, "20000102"},
      {"DTOS(HOFECHA)+HOCOMPR", 'C', 14, "20000102A00017"},
      {"UPPER(NOMBRE)", 'C', 20,
       "PE\xD1"
       "A LTDA           "},
      {"SUBSTR(HOCODIGO,5,2)", 'C', 2, "05"},
      {"SUBS(HOCODIGO,9)", 'C', 2, "01"},
      {"RIGHT(HOCODIGO,3)", 'C', 3, "001"},
      {"TRIM(NOMBRE)+HOCOMPR", 'C', 26,
       "pe\xF1"
       "a ltdaA00017           "},
      {"ALLTRIM(\"  x  \")+'y'", 'C', 6, "xy    "},
      {"NOMBRE-HOCOMPR", 'C', 26,
       "pe\xF1"
       "a ltdaA00017           "},
      {"PADL(TRIM(HOCOMPR),8,'0')", 'C', 8, "00A00017"},
      {"PADR(LEFT(HOCODIGO,2),4)", 'C', 4, "11  "},
      {"IIF(HOOK,HOCOMPR,'X')", 'C', 6, "A00017"},
      {"IIF(HOVALOR<0,'D','C')+HOCOMPR", 'C', 7, "DA00017"},
      {"STR(VAL(HOCOMPR) + 1, 3)", 'C', 3, "  1"},
      {"STR(VAL(SUBSTR(HOCOMPR,2)),5)", 'C', 5, "   17"},
      {"STR(YEAR(HOFECHA),4)+STR(MONTH(HOFECHA),2)", 'C', 6, "2000 1"},
      {"FIELD->HOCOMPR", 'C', 6, "A00017"},
      {"(HOCOMPR)", 'C', 6, "A00017"},
      {"HOVALOR", 'N', 8, std::string("\x3F\x90\xAF\xFF\xFF\xFF\xFF\xFF", 8)},
      {"HOVALOR*-2/10", 'N', 8, xbase::encodeNumberKey(50.1)},
      {"HOFECHA", 'D', 8, std::string("\xC1\x42\xB4\x2D\x00\x00\x00\x00", 8)},
      {"HOOK", 'L', 1, "T"},
      {"DELETED()", 'L', 1, "F"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Expression e = Expression::compile(c.text, kLayout);
    EXPECT_EQ(e.type(), c.type);
    EXPECT_EQ(e.length(), c.length);
    EXPECT_EQ(hex(e.key(kRec)), hex(c.key));
    EXPECT_EQ(e.text(), c.text);
  }
}

TEST(ExpressionKeys, NumberAndDateEncodings) {
  struct Case {
    double v;
    const char* bytes;
  } cases[] = {
      {0.0, "80 00 00 00 00 00 00 00"},    {-0.0, "80 00 00 00 00 00 00 00"},
      {1.0, "BF F0 00 00 00 00 00 00"},    {38.5, "C0 43 40 00 00 00 00 00"},
      {-250.5, "3F 90 AF FF FF FF FF FF"},
  };
  for (const auto& c : cases) EXPECT_EQ(hex(xbase::encodeNumberKey(c.v)), c.bytes) << c.v;
  EXPECT_EQ(hex(xbase::encodeDateKey(*xbase::Date::fromYmd(2000, 1, 2))),
            "C1 42 B4 2D 00 00 00 00");
  EXPECT_EQ(hex(xbase::encodeDateKey(xbase::Date())), "80 00 00 00 00 00 00 00");
  // The encoding keeps numeric order under memcmp.
  const double ordered[] = {-1e9, -250.5, -1, -0.001, 0, 0.001, 1, 38.5, 1e9};
  for (std::size_t i = 1; i < std::size(ordered); ++i)
    EXPECT_LT(xbase::encodeNumberKey(ordered[i - 1]), xbase::encodeNumberKey(ordered[i]));
}

TEST(ExpressionKeys, BlankAndDeletedRecords) {
  const std::string blank = record("", "", "", "", ' ', "");
  EXPECT_EQ(Expression::compile("DTOS(HOFECHA)", kLayout).key(blank), "        ");
  EXPECT_EQ(hex(Expression::compile("HOFECHA", kLayout).key(blank)), "80 00 00 00 00 00 00 00");
  EXPECT_EQ(hex(Expression::compile("HOVALOR", kLayout).key(blank)), "80 00 00 00 00 00 00 00");
  EXPECT_EQ(Expression::compile("HOOK", kLayout).key(blank), "F");
  const std::string deleted = record("1", "2", "3", "20240101", 'F', "x", '*');
  EXPECT_TRUE(Expression::compile("DELETED()", kLayout).test(deleted));
  EXPECT_TRUE(Expression::compile(".NOT. DELETED()", kLayout).test(kRec));
}

TEST(ExpressionConditions, ForExpressions) {
  struct Case {
    const char* text;
    bool value;
  } cases[] = {
      {"HOVALOR < 0", true},
      {"HOVALOR >= 0", false},
      {"HOCOMPR = 'A0'", true},  // "=" compares on the right side's length
      {"HOCOMPR == 'A0'", false},
      {"HOCOMPR == 'A00017'", true},
      {"HOCOMPR <> 'A00017'", false},
      {"HOCOMPR # 'B'", true},
      {"HOCOMPR != 'A'", false},
      {"'0017' $ HOCOMPR", true},
      {"HOCOMPR > 'A00016' .AND. HOCOMPR < 'A00018'", true},
      {"HOOK .AND. .NOT. HOVALOR > 0", true},
      {"!HOOK .OR. HOFECHA > HOFECHA - 1", true},
      {"HOFECHA - HOFECHA = 0 .and. .t.", true},
      {"HOOK = .F.", false},
      {"IIF(HOOK, .F., .T.)", false},
      {"LEFT(HOCODIGO,2) = '11' .OR. .F.", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Expression e = Expression::compile(c.text, kLayout);
    EXPECT_EQ(e.type(), 'L');
    EXPECT_EQ(e.test(kRec), c.value);
  }
}

TEST(ExpressionKeys, ReadsNameTheBytesThatDecideTheValue) {
  using Spans = std::vector<std::pair<int, int>>;
  const struct {
    const char* text;
    Spans reads;
  } cases[] = {
      {"HOCODIGO", {{1, 10}}},
      {"LEFT(HOCODIGO,4)+HOCOMPR", {{1, 10}, {11, 6}}},
      {"DTOS(HOFECHA)+STR(HOVALOR,12,2)", {{29, 8}, {17, 12}}},
      {"IIF(HOOK, UPPER(NOMBRE), \"X\")", {{37, 1}, {38, 20}}},
      {"!DELETED() .AND. HOOK", {{0, 1}, {37, 1}}},
      {"\"CONSTANTE\"", {}},
  };
  for (const auto& c : cases) {
    Expression e = Expression::compile(c.text, kLayout);
    Spans got = e.reads();
    EXPECT_EQ(got, c.reads) << c.text;
    // Any byte outside them leaves the value as it was; one inside them may change it.
    std::string other = kRec;
    std::vector<bool> read(other.size(), false);
    for (auto [off, len] : got)
      for (int i = off; i < off + len; ++i) read[static_cast<std::size_t>(i)] = true;
    for (std::size_t i = 0; i < other.size(); ++i)
      if (!read[i]) other[i] = other[i] == '#' ? '$' : '#';
    EXPECT_EQ(e.type() == 'L' ? std::string(e.test(other) ? "T" : "F") : e.key(other),
              e.type() == 'L' ? std::string(e.test(kRec) ? "T" : "F") : e.key(kRec))
        << c.text;
  }
}

TEST(ExpressionErrors, UnsupportedIsSyntaxErrorNamingTheExpression) {
  const char* bad[] = {
      "",
      "NOSUCH",
      "DTOC(HOFECHA)",
      "DTOC(HOFECHA, 2)",
      "RECNO()",
      "LEFT(HOCODIGO)",
      "LEFT(HOCODIGO, HOVALOR)",
      "HOCODIGO + HOVALOR",
      "HOCODIGO < 5",
      "UPPER(HOVALOR)",
      "OTHER->HOCODIGO",
      "NOTAS",
      "(HOCODIGO",
      "HOCODIGO)",
      "'abc",
      "HOCODIGO .XOR. HOOK",
      "IIF(HOOK, 'A', 1)",
      "STR(HOVALOR, 0)",
      "PADR(HOCODIGO, 300)",
      "HOOK < HOOK",
  };
  const std::string deep = std::string(60, '(') + "HOCODIGO" + std::string(60, ')');
  std::vector<std::string> texts(std::begin(bad), std::end(bad));
  texts.push_back(deep);
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    try {
      Expression::compile(text, kLayout);
      ADD_FAILURE() << "compiled";
    } catch (const xbase::Error& e) {
      EXPECT_EQ(e.info().genCode, xbase::EG_SYNTAX);
      EXPECT_NE(e.info().description.find(std::string("\"") + text + "\""), std::string::npos)
          << e.info().description;
    }
  }
}
