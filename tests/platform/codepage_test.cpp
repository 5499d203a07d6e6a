#include <gtest/gtest.h>

#include <algorithm>

#include "platform/codepage.h"

using namespace qor::platform;

namespace {
std::string allBytes() {
  std::string s;
  for (int b = 0; b < 256; ++b) s += static_cast<char>(b);
  return s;
}
}  // namespace

TEST(Cp1252, EveryByteRoundTripsThroughQStringAndUtf8) {
  const std::string all = allBytes();
  EXPECT_EQ(toCp1252(fromCp1252(all)), all);
  EXPECT_EQ(utf8ToCp1252(cp1252ToUtf8(all)), all);
  for (unsigned char b : {0x81, 0x8D, 0x8F, 0x90, 0x9D})
    EXPECT_EQ(fromCp1252(std::string(1, static_cast<char>(b))), QString(QChar(b)));
}

TEST(Cp1252, MapsTheCharactersOfSpanishTexts) {
  struct Case {
    const char* bytes;
    const char* utf8;
  } cases[] = {
      {"\xF1\xD1", "ñÑ"},
      {"\xE1\xE9\xED\xF3\xFA", "áéíóú"},
      {"\xC1\xC9\xCD\xD3\xDA", "ÁÉÍÓÚ"},
      {"\xFC\xDC", "üÜ"},
      {"\xBA\xAA\xBF\xA1", "ºª¿¡"},
      {"\x80", "€"},
      {"\x93\x94\x96\x85", "“”–…"},
  };
  for (const auto& c : cases) {
    std::string utf8 = c.utf8;
    EXPECT_EQ(cp1252ToUtf8(c.bytes), utf8) << c.utf8;
    EXPECT_EQ(utf8ToCp1252(utf8), c.bytes) << c.utf8;
  }
}

TEST(Cp1252, UnmappableCharactersBecomeOneQuestionMarkEach) {
  EXPECT_EQ(utf8ToCp1252("a─b😀c\x80"), "a?b?c?");    // box, emoji, invalid UTF-8
  EXPECT_EQ(toCp1252(QString(QChar(0x0080))), "?");  // a C1 code that is not an undefined byte
}

TEST(Cp850, CrossesEveryCharacterBothPagesHave) {
  struct Case {
    const char* ansi;
    const char* oem;
  } cases[] = {
      {"\xF1\xD1", "\xA4\xA5"},                          // ñ Ñ
      {"\xE1\xE9\xED\xF3\xFA", "\xA0\x82\xA1\xA2\xA3"},  // á é í ó ú
      {"\xC1\xC9\xCD\xD3\xDA", "\xB5\x90\xD6\xE0\xE9"},  // Á É Í Ó Ú
      {"\xFC\xDC", "\x81\x9A"},                          // ü Ü
      {"\xBA\xAA\xBF\xA1", "\xA7\xA6\xA8\xAD"},          // º ª ¿ ¡
      {"\xB0\xA0\xFF\x83", "\xF8\xFF\x98\x9F"},          // ° nbsp ÿ ƒ
      {"Saldo $1,234.50", "Saldo $1,234.50"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cp1252ToCp850(c.ansi), c.oem) << c.ansi;
    EXPECT_EQ(cp850ToCp1252(c.oem), c.ansi) << c.ansi;
  }
}

TEST(Cp850, CharactersWithoutAPlaceBecomeQuestionMarks) {
  // € “ ” – and an undefined byte have no CP850 place.
  EXPECT_EQ(cp1252ToCp850("\x80\x93\x94\x96\x81"), "?????");
  // Box characters ─ │ ┌ ┘ ╬ █ and ı have no Windows-1252 place.
  EXPECT_EQ(cp850ToCp1252("\xC4\xB3\xDA\xD9\xCE\xDB\xD5"), "???????");
  // Every byte that maps lands on a distinct byte, and '?' only where the page lacks it.
  const std::string all = allBytes();
  std::string oem = cp1252ToCp850(all);
  EXPECT_EQ(std::count(oem.begin(), oem.end(), '?'), 32);  // '?' itself and the 31 lacking
  std::string back = cp850ToCp1252(oem);
  for (int b = 0; b < 256; ++b) {
    if (oem[b] != '?') {
      EXPECT_EQ(static_cast<unsigned char>(back[b]), b) << b;
    }
  }
}
