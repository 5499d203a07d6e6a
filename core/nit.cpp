#include "core/nit.h"

namespace qor::core {

std::optional<std::string> nitText(std::int64_t nit) {
  if (nit <= 0) return std::nullopt;
  const std::string digits = std::to_string(nit);
  if (digits.size() > kNitDigits) return std::nullopt;
  return std::string(kNitDigits - digits.size(), ' ') + digits;
}

std::optional<char> DIGITO(std::string_view nit) {
  static constexpr int kWeights[kNitDigits] = {3,  7,  13, 17, 19, 23, 29, 37,
                                               41, 43, 47, 53, 59, 67, 71};
  std::size_t first = 0;
  while (first < nit.size() && nit[first] == ' ') ++first;
  const std::string_view digits = nit.substr(first);
  if (digits.empty() || digits.size() > kNitDigits) return std::nullopt;
  int sum = 0;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    const char c = digits[digits.size() - 1 - i];
    if (c < '0' || c > '9') return std::nullopt;
    sum += (c - '0') * kWeights[i];
  }
  const int r = sum % 11;
  return char('0' + (r < 2 ? r : 11 - r));
}

std::optional<char> DIGITO(std::int64_t nit) {
  if (nit < 0) return std::nullopt;
  return DIGITO(std::string_view(std::to_string(nit)));
}

}  // namespace qor::core
