#include "platform/xtext.h"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>

#include "xbase/error.h"

namespace qor::platform {
namespace {

// A number as decimal digits, so that rounding and layout are exact whatever its source.
struct Decimal {
  bool negative = false;
  std::string whole;  // no leading zeros; empty for zero
  std::string frac;   // as many digits as known
};

Decimal fromCents(std::int64_t cents) {
  Decimal d;
  d.negative = cents < 0;
  // Through unsigned so that the most negative value has a magnitude too.
  std::uint64_t a = d.negative ? 0 - static_cast<std::uint64_t>(cents) : cents;
  if (a / 100 != 0) d.whole = std::to_string(a / 100);
  d.frac = std::to_string(100 + a % 100).substr(1);
  return d;
}

Decimal fromInteger(std::int64_t v) {
  Decimal d;
  d.negative = v < 0;
  std::uint64_t a = d.negative ? 0 - static_cast<std::uint64_t>(v) : v;
  if (a != 0) d.whole = std::to_string(a);
  return d;
}

// The shortest text that reads back as `v`, so that 2.675 rounds as the 2.675 the user typed.
std::optional<Decimal> fromDouble(double v) {
  if (!std::isfinite(v)) return std::nullopt;
  std::array<char, 400> buf;
  auto r = std::to_chars(buf.data(), buf.data() + buf.size(), v, std::chars_format::fixed);
  if (r.ec != std::errc()) return std::nullopt;
  std::string_view t(buf.data(), static_cast<size_t>(r.ptr - buf.data()));
  Decimal d;
  if (!t.empty() && t[0] == '-') {
    d.negative = true;
    t.remove_prefix(1);
  }
  size_t dot = t.find('.');
  std::string_view w = t.substr(0, dot);
  while (!w.empty() && w[0] == '0') w.remove_prefix(1);
  d.whole = std::string(w);
  if (dot != std::string_view::npos) d.frac = std::string(t.substr(dot + 1));
  return d;
}

// Keeps `dec` decimals, halves away from zero; a value that rounds to zero loses its sign.
Decimal rounded(Decimal d, size_t dec) {
  bool up = d.frac.size() > dec && d.frac[dec] >= '5';
  d.frac.resize(dec, '0');
  if (up) {
    std::string digits = d.whole + d.frac;
    size_t i = digits.size();
    while (i > 0 && digits[i - 1] == '9') digits[--i] = '0';
    if (i == 0)
      digits.insert(digits.begin(), '1');
    else
      ++digits[i - 1];
    d.whole = digits.substr(0, digits.size() - dec);
    d.frac = digits.substr(digits.size() - dec);
  }
  if (d.whole.empty() && d.frac.find_first_not_of('0') == std::string::npos) d.negative = false;
  return d;
}

bool isDigitSlot(char c) {
  return c == '9' || c == '#';
}

std::string stars(std::string_view picture) {
  return std::string(picture.size(), '*');
}

// Lays a number into a numeric picture: digits fill the '9'/'#' places from the decimal point
// outwards, a ',' shows only between digits, the sign takes the place left of the first digit.
std::string layout(const std::optional<Decimal>& value, std::string_view picture) {
  if (!value) return stars(picture);
  size_t point = picture.find('.');
  size_t dec = 0;
  if (point != std::string_view::npos)
    for (char c : picture.substr(point + 1)) dec += isDigitSlot(c);
  Decimal d = rounded(*value, dec);
  std::string whole = d.whole;
  size_t intEnd = point == std::string_view::npos ? picture.size() : point;
  bool hasIntSlot = false;
  for (char c : picture.substr(0, intEnd)) hasIntSlot |= isDigitSlot(c);
  if (whole.empty() && hasIntSlot) whole = "0";

  std::string out(picture);
  // Integer part, right to left.
  size_t next = whole.size();  // digits of `whole` still to place
  bool signPlaced = !d.negative;
  for (size_t i = intEnd; i-- > 0;) {
    char c = picture[i];
    if (isDigitSlot(c)) {
      if (next > 0) {
        out[i] = whole[--next];
      } else if (!signPlaced) {
        out[i] = '-';
        signPlaced = true;
      } else {
        out[i] = ' ';
      }
    } else if (c == ',') {
      if (next > 0) continue;  // digits still to come on its left: the separator stays
      out[i] = signPlaced ? ' ' : '-';
      signPlaced = true;
    }
  }
  if (next > 0 || !signPlaced) return stars(picture);
  // Decimals, left to right.
  size_t f = 0;
  for (size_t i = intEnd + 1; i < picture.size(); ++i)
    if (isDigitSlot(picture[i])) out[i] = d.frac[f++];
  return out;
}

std::string numberPicture(int width, int decimals) {
  if (width <= 0) return {};
  if (decimals <= 0) return std::string(static_cast<size_t>(width), '9');
  int whole = width - decimals - 1;
  if (whole < 0) return std::string(static_cast<size_t>(width), '*');  // never fits
  return std::string(static_cast<size_t>(whole), '9') + '.' +
         std::string(static_cast<size_t>(decimals), '9');
}

// The part of `text` Val reads: blanks skipped, then sign, digits and one '.'.
struct Scanned {
  bool negative = false;
  std::string_view whole, frac;
};

Scanned scan(std::string_view t) {
  Scanned s;
  size_t i = 0;
  while (i < t.size() && t[i] == ' ') ++i;
  if (i < t.size() && (t[i] == '-' || t[i] == '+')) s.negative = t[i++] == '-';
  size_t b = i;
  while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i;
  s.whole = t.substr(b, i - b);
  if (i < t.size() && t[i] == '.') {
    b = ++i;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i;
    s.frac = t.substr(b, i - b);
  }
  return s;
}

unsigned char upperByte(unsigned char c) {
  if (c >= 'a' && c <= 'z') return c - 32;
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 32;  // à..þ except ÷
  switch (c) {
    case 0x9A:
      return 0x8A;  // š
    case 0x9C:
      return 0x8C;  // œ
    case 0x9E:
      return 0x8E;  // ž
    case 0xFF:
      return 0x9F;  // ÿ
  }
  return c;
}

unsigned char lowerByte(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return c + 32;
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;  // À..Þ except ×
  switch (c) {
    case 0x8A:
      return 0x9A;
    case 0x8C:
      return 0x9C;
    case 0x8E:
      return 0x9E;
    case 0x9F:
      return 0xFF;
  }
  return c;
}

template <typename F>
std::string mapBytes(std::string_view text, F f) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(f(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

std::string Transform(xbase::Money value, std::string_view picture) {
  return layout(fromCents(value.cents()), picture);
}

std::string Transform(std::int64_t value, std::string_view picture) {
  return layout(fromInteger(value), picture);
}

std::string Transform(double value, std::string_view picture) {
  return layout(fromDouble(value), picture);
}

std::string Transform(std::string_view text, std::string_view picture) {
  std::string out;
  size_t t = 0;
  for (char p : picture) {
    switch (p) {
      case '!':
      case '9':
      case '#':
      case 'X':
      case 'A':
      case 'N':
      case 'L':
      case 'Y': {
        char c = t < text.size() ? text[t++] : ' ';
        out += p == '!' ? static_cast<char>(upperByte(static_cast<unsigned char>(c))) : c;
        break;
      }
      default:
        out += p;  // a literal of the picture
    }
  }
  return out;
}

std::string Str(double value, int width, int decimals) {
  return layout(fromDouble(value), numberPicture(width, decimals));
}

std::string Str(xbase::Money value, int width, int decimals) {
  return layout(fromCents(value.cents()), numberPicture(width, decimals));
}

std::string Str(std::int64_t value, int width) {
  return layout(fromInteger(value), numberPicture(width, 0));
}

double Val(std::string_view text) {
  Scanned s = scan(text);
  if (s.whole.empty() && s.frac.empty()) return 0;
  std::string t =
      std::string(s.negative ? "-" : "") + (s.whole.empty() ? "0" : std::string(s.whole));
  if (!s.frac.empty()) t += "." + std::string(s.frac);
  double v = 0;
  std::from_chars(t.data(), t.data() + t.size(), v);
  return v;
}

xbase::Money ValMoney(std::string_view text) {
  Scanned s = scan(text);
  Decimal d;
  d.negative = s.negative;
  d.whole = s.whole;
  d.frac = s.frac;
  d = rounded(d, 2);
  auto m = xbase::Money::parse((d.negative ? "-" : "") + (d.whole.empty() ? "0" : d.whole) + "." +
                               d.frac);
  if (!m) {
    throw xbase::Error({.subsystem = "TERM",
                        .genCode = xbase::EG_DATAWIDTH,
                        .description = "Amount too large",
                        .operation = "VAL",
                        .fileName = std::string(text)});
  }
  return *m;
}

std::string PadL(std::string_view text, int width, char fill) {
  if (width <= 0) return {};
  auto w = static_cast<size_t>(width);
  if (text.size() >= w) return std::string(text.substr(0, w));
  return std::string(w - text.size(), fill) + std::string(text);
}

std::string PadR(std::string_view text, int width, char fill) {
  if (width <= 0) return {};
  auto w = static_cast<size_t>(width);
  if (text.size() >= w) return std::string(text.substr(0, w));
  return std::string(text) + std::string(w - text.size(), fill);
}

std::string LTrim(std::string_view text) {
  size_t b = text.find_first_not_of(' ');
  return b == std::string_view::npos ? std::string() : std::string(text.substr(b));
}

std::string RTrim(std::string_view text) {
  size_t e = text.find_last_not_of(' ');
  return e == std::string_view::npos ? std::string() : std::string(text.substr(0, e + 1));
}

std::string AllTrim(std::string_view text) {
  return LTrim(RTrim(text));
}

std::string Upper(std::string_view text) {
  return mapBytes(text, upperByte);
}
std::string Lower(std::string_view text) {
  return mapBytes(text, lowerByte);
}

std::string MonthName(int month) {
  static const char* const names[] = {"Enero",      "Febrero", "Marzo",     "Abril",
                                      "Mayo",       "Junio",   "Julio",     "Agosto",
                                      "Septiembre", "Octubre", "Noviembre", "Diciembre"};
  return month >= 1 && month <= 12 ? names[month - 1] : "";
}

std::string DayName(int dayOfWeek) {
  static const char* const names[] = {
      "Domingo", "Lunes",   "Martes",   "Mi\xE9rcoles",
      "Jueves",  "Viernes", "S\341bado"};  // octal: a hex escape would swallow the "ba"
  return dayOfWeek >= 1 && dayOfWeek <= 7 ? names[dayOfWeek - 1] : "";
}

}  // namespace qor::platform
