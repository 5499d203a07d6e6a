#pragma once
// xBase texts: Transform with the system's pictures, Str, Val, padding and case, over
// Windows-1252 byte strings. Rounding is half away from zero; a number that does not fit
// its picture or width is shown as asterisks (for display only; stored fields refuse).
#include <cstdint>
#include <string>
#include <string_view>

#include "xbase/date.h"
#include "xbase/money.h"

namespace qor::platform {

// Numeric pictures such as "999,999,999,999.99", "99,999.99", "999,999,999", "9999", "999":
// right aligned in the picture's width, the sign just before the first digit.
std::string Transform(xbase::Money value, std::string_view picture);
std::string Transform(std::int64_t value, std::string_view picture);
std::string Transform(double value, std::string_view picture);
// Plain int literals would be ambiguous between the two above.
inline std::string Transform(int value, std::string_view picture) {
  return Transform(std::int64_t{value}, picture);
}
// Text pictures: "!" upper-cases its position, "9" and "X" keep it; a picture shorter than
// the text cuts it ("!!" gives two upper-case characters), a longer one pads it with blanks;
// other picture characters are inserted as they are.
std::string Transform(std::string_view text, std::string_view picture);

// Str(n, width, decimals): right aligned, asterisks when it does not fit.
std::string Str(double value, int width = 10, int decimals = 0);
std::string Str(xbase::Money value, int width, int decimals);
std::string Str(std::int64_t value, int width = 10);
inline std::string Str(int value, int width = 10) {
  return Str(std::int64_t{value}, width);
}

// Val: leading blanks skipped, reads sign, digits and one '.', stops at the first other
// character; no digits gives 0.
double Val(std::string_view text);
// Exact; extra decimals rounded half away. A value beyond Money's range throws xbase::Error.
xbase::Money ValMoney(std::string_view text);

// A text longer than `width` keeps its first `width` characters in both, as in xBase.
std::string PadL(std::string_view text, int width, char fill = ' ');
std::string PadR(std::string_view text, int width, char fill = ' ');
std::string AllTrim(std::string_view text);
std::string RTrim(std::string_view text);
std::string LTrim(std::string_view text);
// Windows-1252 letters, accented ones included ("ñ" -> "Ñ"); "ß", "µ", "º", "ª" stay.
// Trims remove blanks (' ') only.
std::string Upper(std::string_view text);
std::string Lower(std::string_view text);

// Spanish names from fixed tables, never from a locale: 1 "Enero" .. 12 "Diciembre";
// day of week 1 "Domingo" .. 7 "Sábado" (Windows-1252 bytes); "" outside the range.
std::string MonthName(int month);
std::string DayName(int dayOfWeek);

}  // namespace qor::platform
