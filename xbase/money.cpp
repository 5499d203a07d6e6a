#include "xbase/money.h"

#include <cstdlib>
#include <limits>

namespace xbase {

std::optional<Money> Money::parse(std::string_view t) {
  size_t i = 0, n = t.size();
  while (i < n && t[i] == ' ') ++i;
  while (n > i && t[n - 1] == ' ') --n;
  if (i == n) return Money();
  bool neg = false;
  if (t[i] == '-' || t[i] == '+') {
    neg = t[i] == '-';
    ++i;
    while (i < n && t[i] == ' ') ++i;  // some writers put blanks between sign and digits
  }
  // Digits, then a dot and at most two decimals other than zeros; nothing else.
  std::int64_t whole = 0, frac = 0;
  int intDigits = 0, fracDigits = 0;
  bool any = false;
  for (; i < n; ++i) {
    const unsigned d = static_cast<unsigned char>(t[i]) - unsigned{'0'};
    if (d > 9) break;
    any = true;
    if (whole == 0 && d == 0) continue;
    if (++intDigits > 17) return std::nullopt;
    whole = whole * 10 + d;
  }
  if (i < n && t[i] == '.') {
    for (++i; i < n; ++i) {
      const unsigned d = static_cast<unsigned char>(t[i]) - unsigned{'0'};
      if (d > 9) return std::nullopt;
      any = true;
      if (++fracDigits <= 2)
        frac = frac * 10 + d;
      else if (d != 0)
        return std::nullopt;
    }
  }
  if (i != n || !any) return std::nullopt;
  if (fracDigits == 1) frac *= 10;
  // Seventeen digits can exceed what int64 hundredths hold.
  if (whole > (std::numeric_limits<std::int64_t>::max() - frac) / 100) return std::nullopt;
  std::int64_t c = whole * 100 + frac;
  return Money(neg ? -c : c);
}

std::optional<std::string> Money::toField(int width, int dec) const {
  if (!fitsField(width, dec)) return std::nullopt;
  const std::int64_t a = cents_ < 0 ? -cents_ : cents_;
  std::string digits = std::to_string(a / 100);
  if (dec > 0) {
    std::string f = std::to_string(100 + a % 100).substr(1);  // two digits
    if (dec == 1) f = f.substr(0, 1);
    while (static_cast<int>(f.size()) < dec) f += '0';
    digits += '.' + f;
  }
  if (cents_ < 0) digits.insert(digits.begin(), '-');
  return std::string(static_cast<size_t>(width) - digits.size(), ' ') + digits;
}

bool Money::fitsField(int width, int dec) const {
  if (width <= 0 || dec < 0 || (dec > 0 && dec + 2 > width)) return false;
  std::int64_t a = cents_ < 0 ? -cents_ : cents_;
  if (dec < 2 && a % (dec == 0 ? 100 : 10) != 0) return false;  // decimals it cannot hold
  int n = 1;                                                    // digits of the units
  for (std::int64_t u = a / 100; u >= 10; u /= 10) ++n;
  if (dec > 0) n += 1 + dec;
  if (cents_ < 0) ++n;
  return n <= width;
}

std::string Money::toString() const {
  std::int64_t a = cents_ < 0 ? -cents_ : cents_;
  std::string s = std::to_string(a / 100) + '.' + std::to_string(100 + a % 100).substr(1);
  return cents_ < 0 ? "-" + s : s;
}

}  // namespace xbase
