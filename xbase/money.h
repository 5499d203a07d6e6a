#pragma once
// Exact amounts: a whole number of hundredths. Every amount of the system is a Money;
// totals, balances and zero tests never go through floating point.
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace xbase {

class Money {
 public:
  constexpr Money() = default;
  static constexpr Money fromCents(std::int64_t c) { return Money(c); }
  static constexpr Money fromUnits(std::int64_t u) { return Money(u * 100); }

  constexpr std::int64_t cents() const { return cents_; }
  constexpr bool isZero() const { return cents_ == 0; }
  constexpr bool isNegative() const { return cents_ < 0; }
  constexpr Money abs() const { return Money(cents_ < 0 ? -cents_ : cents_); }

  constexpr Money operator-() const { return Money(-cents_); }
  constexpr Money operator+(Money o) const { return Money(cents_ + o.cents_); }
  constexpr Money operator-(Money o) const { return Money(cents_ - o.cents_); }
  constexpr Money& operator+=(Money o) {
    cents_ += o.cents_;
    return *this;
  }
  constexpr Money& operator-=(Money o) {
    cents_ -= o.cents_;
    return *this;
  }
  constexpr auto operator<=>(const Money&) const = default;

  // Parses the text of a numeric field or a typed amount: optional blanks, optional sign,
  // digits, optional '.' and decimals. All blanks is zero. More than two decimals are
  // accepted only when the extra digits are zeros (the value stays exact); anything else,
  // or a value beyond 17 integer digits, gives nullopt.
  static std::optional<Money> parse(std::string_view text);

  // The field text: right aligned in `width`, exactly `dec` decimals, '-' before the first
  // digit. nullopt when the value does not fit the width or needs decimals the field lacks.
  std::optional<std::string> toField(int width, int dec) const;
  // Whether the value fits such a field (toField's test, without making the text).
  bool fitsField(int width, int dec) const;

  // "1234.50", "-0.05": plain text with two decimals, for messages and tests.
  std::string toString() const;

 private:
  constexpr explicit Money(std::int64_t c) : cents_(c) {}
  std::int64_t cents_ = 0;
};

}  // namespace xbase
