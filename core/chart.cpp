#include "core/chart.h"

#include <algorithm>

namespace qor::core {

std::string padRight(std::string_view text, size_t width) {
  std::string s(width, ' ');  // one allocation: keys are padded on every lookup
  text.substr(0, std::min(text.size(), width)).copy(s.data(), width);
  return s;
}

const std::string& padRightInto(std::string& out, std::string_view text, size_t width) {
  out.assign(text.substr(0, std::min(text.size(), width)));
  out.resize(width, ' ');
  return out;
}

std::string padLeft(std::string_view text, size_t width) {
  if (text.size() >= width) return std::string(text.substr(text.size() - width));
  std::string s(width, ' ');
  text.copy(s.data() + (width - text.size()), text.size());
  return s;
}

std::string trimRight(std::string_view text) {
  size_t n = text.size();
  while (n > 0 && text[n - 1] == ' ') --n;
  return std::string(text.substr(0, n));
}

std::string trimBoth(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  return trimRight(text.substr(i));
}

std::string chartKey(std::string_view code) {
  return padRight(code, kLineCodeWidth);
}

int levelLength(int level) {
  return level >= 1 && level <= 6 ? kLevelLengths[level - 1] : 0;
}

std::string_view classOfLevel(int level) {
  return level >= 1 && level <= 6 ? kLevelClasses[level - 1] : std::string_view();
}

int levelOfCode(std::string_view code) {
  const std::string trimmed = trimRight(code);
  if (trimmed.size() > kAccountWidth) return kThirdPartyLevel;
  for (int level = 1; level <= 6; ++level)
    if (trimmed.size() == static_cast<size_t>(kLevelLengths[level - 1])) return level;
  return 0;
}

int levelOfClass(std::string_view cls) {
  for (int level = 1; level <= 6; ++level)
    if (cls == kLevelClasses[level - 1]) return level;
  return isThirdPartyClass(cls) ? kThirdPartyLevel : 0;
}

std::string_view classOfLength(size_t length) {
  for (int level = 1; level <= 6; ++level)
    if (length == static_cast<size_t>(kLevelLengths[level - 1])) return kLevelClasses[level - 1];
  return {};
}

bool isThirdPartyClass(std::string_view cls) {
  return cls == "TS" || cls == "TA" || cls == "TB";
}

bool isThirdPartyKind(std::string_view cls) {
  return !cls.empty() && cls[0] == 'T';
}

std::string lineClassOf(std::string_view accountClass) {
  if (accountClass == "SU") return "TS";
  if (accountClass == "AA") return "TA";
  if (accountClass == "AB") return "TB";
  return {};
}

std::string lineCode(std::string_view account, std::string_view nit) {
  return padRight(trimRight(account), kAccountWidth) + padLeft(trimBoth(nit), kNitWidth);
}

std::string accountPart(std::string_view code) {
  return padRight(code, kLineCodeWidth).substr(0, kAccountWidth);
}

std::string nitPart(std::string_view code) {
  return padRight(code, kLineCodeWidth).substr(kAccountWidth);
}

std::string levelCode(std::string_view code, int length) {
  return std::string(code.substr(0, std::min(code.size(), static_cast<size_t>(length))));
}

std::optional<std::string> parentCode(std::string_view code) {
  const int level = levelOfCode(code);
  if (level == kThirdPartyLevel) return trimRight(accountPart(code));
  if (level <= 1) return std::nullopt;
  return levelCode(code, kLevelLengths[level - 2]);
}

bool isUnder(std::string_view rowCode, std::string_view code) {
  return rowCode.starts_with(trimRight(code));
}

std::optional<std::string> levelText(std::string_view cls, char HMN, char HMX) {
  auto text = [](int level, const char* word) {
    return "NIVEL " + std::to_string(level) + "\n\n" + word;
  };
  if (cls == "CL") return text(1, "Clase");
  if (cls == "GR") return text(2, "Grupo");
  if (cls == "CU") return text(3, "Cuenta");
  if (cls == "SU") {
    if (HMN == 'S') return text(4, "Sub-Cuenta con Auxiliar");
    if (HMN == 'N') return text(4, "Sub-Cuenta");
    return std::nullopt;
  }
  if (cls == "AA") {
    if (HMX == 'S') return text(5, "Auxiliar con Sub-Auxiliar");
    if (HMX == 'N') return text(5, "Auxiliar");
    return std::nullopt;
  }
  if (cls == "AB") return text(6, "Sub-Auxiliar");
  if (cls == "TS") return text(7, "Sub-Cuenta y Tercero");
  if (cls == "TA") return text(7, "Auxiliar y Tercero");
  if (cls == "TB") return text(7, "Sub-Auxiliar y Tercero");
  return std::nullopt;
}

std::string shownCode(std::string_view code, std::string_view cls) {
  const std::string c = padRight(code, kLineCodeWidth);
  const std::string head = c.substr(0, 6);
  if (cls == "CL" || cls == "GR" || cls == "CU" || cls == "SU") return head;
  if (cls == "TS") return head + "........";
  if (cls == "AA") return head + "-" + c.substr(6, 2);
  if (cls == "TA") return head + "-" + c.substr(6, 2) + "....";
  if (cls == "AB") return head + "-" + c.substr(6, 4);
  if (cls == "TB") return head + "-" + c.substr(6, 4) + "..";
  return {};
}

}  // namespace qor::core
