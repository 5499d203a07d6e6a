#pragma once
// The tax number (NIT) of third parties and companies: its stored text and its check digit,
// the tax administration's method. The catalogue of third parties, the company catalogue and
// the installer all ask here.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qor::core {

inline constexpr std::size_t kNitDigits = 15;

// The refusal of a NIT that is not 1 to 15 digits (0 included), titled Pub:MINFOR.
inline constexpr const char* kNitEmpty = "EL CAMPO TERCERO ESTA VACIO";

// The NIT as HTCODIGO holds it: the number right-aligned in 15 characters. Nothing for a
// number that is not 1 to 15 digits; a longer one is never cut.
std::optional<std::string> nitText(std::int64_t nit);

// DIGITO: the check digit of a NIT given as its digits, or as the stored text (leading blanks
// count as zeros). Weights 3, 7, 13, ... 71 from the rightmost digit, r = sum mod 11, the digit
// is r when r < 2, else 11 - r. Nothing for text that is not 1 to 15 digits.
std::optional<char> DIGITO(std::string_view nit);
std::optional<char> DIGITO(std::int64_t nit);

}  // namespace qor::core
