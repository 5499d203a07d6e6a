#pragma once
// Calendar dates with the distinct blank date of xBase tables.
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace xbase {

class Date {
 public:
  Date() = default;  // the blank date
  static std::optional<Date> fromYmd(int y, int m, int d);
  // From "YYYYMMDD" (the stored form); 8 blanks (or an empty text) is the blank date.
  static std::optional<Date> fromDtos(std::string_view s);
  // From the Julian day number; 0 is the blank date.
  static Date fromJulian(std::int64_t jdn);
  static Date today();

  bool isBlank() const { return blank_; }
  int year() const;
  int month() const;
  int day() const;
  int dayOfWeek() const;  // 1 Sunday .. 7 Saturday, as DOW()

  std::string dtos() const;     // "YYYYMMDD", 8 blanks when blank
  void dtos(char* out) const;   // the same into out[0 .. 8)
  std::int64_t julian() const;  // Julian day number, 0 when blank
  std::string toText() const;   // "dd/mm/yyyy", "  /  /    " when blank

  // "dd/mm/yyyy" or "dd/mm/yy" (two-digit years by the epoch: 20-99 -> 1920-1999,
  // 00-19 -> 2000-2019 for epoch 1920). An all-blank text ("  /  /    ") is the blank date.
  static std::optional<Date> parse(std::string_view text, int epoch = 1920);

  Date addDays(int n) const;
  // Last day of the month of (y, m).
  static int daysInMonth(int y, int m);

  auto operator<=>(const Date& o) const {
    return std::pair(!blank_, days_) <=> std::pair(!o.blank_, o.days_);
  }
  bool operator==(const Date& o) const { return blank_ == o.blank_ && days_ == o.days_; }

 private:
  bool blank_ = true;
  std::int64_t days_ = 0;  // days since 1970-01-01 (proleptic Gregorian)
};

}  // namespace xbase
