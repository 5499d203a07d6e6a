#pragma once
// The system's texts are written here in UTF-8 for legibility and held as Windows-1252 bytes.
#include <string>
#include <string_view>

#include "platform/codepage.h"

namespace qor::core {

inline std::string W(std::string_view utf8) {
  return platform::utf8ToCp1252(utf8);
}

// 0 to 99 as two digits ("07"): periods, years and group numbers in names.
inline std::string twoDigits(int n) {
  return std::string{char('0' + n / 10 % 10), char('0' + n % 10)};
}

inline constexpr std::string_view kCRLF = "\r\n";

}  // namespace qor::core
