#pragma once
// One fuzz input holds the three files of a table: three little-endian u32 lengths, then the
// DBF, CDX and FPT bytes.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace qorfuzz {

inline std::vector<std::string> split(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> parts(3);
  if (size < 12) return parts;
  std::size_t pos = 12;
  for (int i = 0; i < 3; ++i) {
    std::uint32_t n;
    std::memcpy(&n, data + 4 * i, 4);
    std::size_t take = std::min<std::size_t>(n, size - pos);
    parts[static_cast<std::size_t>(i)].assign(reinterpret_cast<const char*>(data + pos), take);
    pos += take;
  }
  return parts;
}

inline std::string join(const std::vector<std::string>& parts) {
  std::string out;
  for (const auto& p : parts) {
    std::uint32_t n = static_cast<std::uint32_t>(p.size());
    out.append(reinterpret_cast<const char*>(&n), 4);
  }
  for (const auto& p : parts) out += p;
  return out;
}

}  // namespace qorfuzz
