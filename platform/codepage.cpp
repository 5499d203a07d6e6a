#include "platform/codepage.h"

#include <QList>
#include <array>
#include <cstdint>

namespace qor::platform {
namespace {

// Windows-1252 0x80-0x9F; the five bytes Windows leaves undefined keep their C1 code point so
// that they survive a trip through QString.
constexpr std::array<char16_t, 32> kCp1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98
};

// CP850 0x80-0xFF.
constexpr std::array<char16_t, 128> kCp850High = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00F8, 0x00A3, 0x00D8, 0x00D7, 0x0192,  // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x00AE, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x00C1, 0x00C2, 0x00C0,  // B0
    0x00A9, 0x2563, 0x2551, 0x2557, 0x255D, 0x00A2, 0x00A5, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x00E3, 0x00C3,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x00A4,  // C8
    0x00F0, 0x00D0, 0x00CA, 0x00CB, 0x00C8, 0x0131, 0x00CD, 0x00CE,  // D0
    0x00CF, 0x2518, 0x250C, 0x2588, 0x2584, 0x00A6, 0x00CC, 0x2580,  // D8
    0x00D3, 0x00DF, 0x00D4, 0x00D2, 0x00F5, 0x00D5, 0x00B5, 0x00FE,  // E0
    0x00DE, 0x00DA, 0x00DB, 0x00D9, 0x00FD, 0x00DD, 0x00AF, 0x00B4,  // E8
    0x00AD, 0x00B1, 0x2017, 0x00BE, 0x00B6, 0x00A7, 0x00F7, 0x00B8,  // F0
    0x00B0, 0x00A8, 0x00B7, 0x00B9, 0x00B3, 0x00B2, 0x25A0, 0x00A0,  // F8
};

char16_t cp1252Char(unsigned char b) {
  return b >= 0x80 && b < 0xA0 ? kCp1252High[b - 0x80] : char16_t(b);
}

// -1 when Windows-1252 has no byte for the code point.
int cp1252Byte(char32_t c) {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return int(c);
  for (int i = 0; i < 32; ++i)
    if (kCp1252High[i] == c) return 0x80 + i;
  return -1;
}

// Byte translation through Unicode; `from`/`to` give the character of each byte.
using Table = std::array<unsigned char, 256>;

Table buildTable(char16_t (*from)(unsigned char), char16_t (*to)(unsigned char)) {
  Table t{};
  for (int b = 0; b < 256; ++b) {
    t[b] = '?';
    char16_t c = from(static_cast<unsigned char>(b));
    for (int o = 0; o < 256; ++o) {
      if (to(static_cast<unsigned char>(o)) == c) {
        t[b] = static_cast<unsigned char>(o);
        break;
      }
    }
  }
  return t;
}

char16_t cp850Char(unsigned char b) {
  return b >= 0x80 ? kCp850High[b - 0x80] : char16_t(b);
}

// The undefined Windows-1252 bytes are not characters, so they have no CP850 place.
char16_t cp1252Defined(unsigned char b) {
  char16_t c = cp1252Char(b);
  return c >= 0x80 && c < 0xA0 ? char16_t(0xFFFF) : c;
}

std::string translate(std::string_view bytes, const Table& t) {
  std::string out(bytes.size(), '\0');
  for (size_t i = 0; i < bytes.size(); ++i)
    out[i] = static_cast<char>(t[static_cast<unsigned char>(bytes[i])]);
  return out;
}

}  // namespace

QString fromCp1252(std::string_view bytes) {
  QString s;
  s.reserve(static_cast<qsizetype>(bytes.size()));
  for (char b : bytes) s.append(QChar(cp1252Char(static_cast<unsigned char>(b))));
  return s;
}

std::string toCp1252(const QString& text) {
  std::string out;
  out.reserve(static_cast<size_t>(text.size()));
  for (uint c : text.toUcs4()) {
    int b = cp1252Byte(c);
    out += b < 0 ? '?' : static_cast<char>(b);
  }
  return out;
}

std::string cp1252ToUtf8(std::string_view bytes) {
  return fromCp1252(bytes).toUtf8().toStdString();
}

std::string utf8ToCp1252(std::string_view utf8) {
  return toCp1252(QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())));
}

std::string cp1252ToCp850(std::string_view bytes) {
  static const Table t = buildTable(cp1252Defined, cp850Char);
  return translate(bytes, t);
}

std::string cp850ToCp1252(std::string_view bytes) {
  static const Table t = buildTable(cp850Char, cp1252Defined);
  return translate(bytes, t);
}

}  // namespace qor::platform
