#include "xbase/date.h"

#include <cstdio>
#include <cstring>
#include <ctime>

namespace xbase {
namespace {

// Howard Hinnant's civil-date conversions.
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void civilFromDays(std::int64_t z, int& y, int& m, int& d) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t yy = static_cast<std::int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yy + (m <= 2));
}

constexpr std::int64_t kJulianOf1970 = 2440588;

bool allDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

int toInt(std::string_view s) {
  int v = 0;
  for (char c : s) v = v * 10 + (c - '0');
  return v;
}

}  // namespace

int Date::daysInMonth(int y, int m) {
  static const int k[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (m < 1 || m > 12) return 0;
  if (m == 2 && ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0)) return 29;
  return k[m - 1];
}

std::optional<Date> Date::fromYmd(int y, int m, int d) {
  if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1 || d > daysInMonth(y, m)) return std::nullopt;
  Date r;
  r.blank_ = false;
  r.days_ = daysFromCivil(y, static_cast<unsigned>(m), static_cast<unsigned>(d));
  return r;
}

std::optional<Date> Date::fromDtos(std::string_view s) {
  if (s.find_first_not_of(' ') == std::string_view::npos) return Date();
  if (s.size() != 8 || !allDigits(s)) return std::nullopt;
  return fromYmd(toInt(s.substr(0, 4)), toInt(s.substr(4, 2)), toInt(s.substr(6, 2)));
}

Date Date::fromJulian(std::int64_t jdn) {
  Date r;
  if (jdn == 0) return r;
  r.blank_ = false;
  r.days_ = jdn - kJulianOf1970;
  return r;
}

Date Date::today() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  ::localtime_r(&t, &tm);
  return *fromYmd(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
}

int Date::year() const {
  if (blank_) return 0;
  int y, m, d;
  civilFromDays(days_, y, m, d);
  return y;
}

int Date::month() const {
  if (blank_) return 0;
  int y, m, d;
  civilFromDays(days_, y, m, d);
  return m;
}

int Date::day() const {
  if (blank_) return 0;
  int y, m, d;
  civilFromDays(days_, y, m, d);
  return d;
}

int Date::dayOfWeek() const {
  if (blank_) return 0;
  // 1970-01-01 was a Thursday (5 in 1 = Sunday numbering).
  std::int64_t w = (days_ + 4) % 7;
  if (w < 0) w += 7;
  return static_cast<int>(w) + 1;
}

std::string Date::dtos() const {
  if (!blank_) {
    int y, m, d;
    civilFromDays(days_, y, m, d);
    if (y < 0 || y > 9999) {  // only from day arithmetic beyond the calendar's years
      char buf[40];
      std::snprintf(buf, sizeof buf, "%04d%02d%02d", y, m, d);
      return buf;
    }
  }
  std::string s(8, ' ');
  dtos(s.data());
  return s;
}

void Date::dtos(char* out) const {
  if (blank_) {
    std::memset(out, ' ', 8);
    return;
  }
  int y, m, d;
  civilFromDays(days_, y, m, d);
  if (y < 0 || y > 9999) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%04d%02d%02d", y, m, d);
    std::memcpy(out, buf, 8);
    return;
  }
  const int v[3] = {y, m, d};
  const int w[3] = {4, 2, 2};
  for (int k = 0, p = 0; k < 3; p += w[k++])
    for (int i = w[k] - 1, x = v[k]; i >= 0; --i, x /= 10)
      out[p + i] = static_cast<char>('0' + x % 10);
}

std::int64_t Date::julian() const {
  return blank_ ? 0 : days_ + kJulianOf1970;
}

std::string Date::toText() const {
  if (blank_) return "  /  /    ";
  int y, m, d;
  civilFromDays(days_, y, m, d);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d/%02d/%04d", d, m, y);
  return buf;
}

std::optional<Date> Date::parse(std::string_view t, int epoch) {
  if (t.find_first_not_of(" /") == std::string_view::npos) return Date();
  size_t a = t.find('/');
  if (a == std::string_view::npos) return std::nullopt;
  size_t b = t.find('/', a + 1);
  if (b == std::string_view::npos) return std::nullopt;
  auto trim = [](std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
  };
  std::string_view ds = trim(t.substr(0, a)), ms = trim(t.substr(a + 1, b - a - 1)),
                   ys = trim(t.substr(b + 1));
  if (!allDigits(ds) || !allDigits(ms) || !allDigits(ys) || ds.size() > 2 || ms.size() > 2)
    return std::nullopt;
  int y = toInt(ys);
  if (ys.size() <= 2) {
    int century = epoch / 100 * 100;
    y += century;
    if (y < epoch) y += 100;
  } else if (ys.size() != 4) {
    return std::nullopt;
  }
  return fromYmd(y, toInt(ms), toInt(ds));
}

Date Date::addDays(int n) const {
  if (blank_) return *this;
  Date r = *this;
  r.days_ += n;
  return r;
}

}  // namespace xbase
