#pragma once
// Bytes as "0D 0A 12 41" for comparisons that show where two streams differ.
#include <string>
#include <string_view>

inline std::string hex(std::string_view b) {
  static const char* d = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : b) {
    if (!out.empty()) out += ' ';
    out += d[c >> 4];
    out += d[c & 15];
  }
  return out;
}
