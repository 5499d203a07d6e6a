#pragma once
// Texts at the window boundary: the tables' Windows-1252 bytes and the UTF-8 literals of these
// sources, to and from the widgets' QString.
#include <QString>
#include <string>
#include <string_view>

#include "platform/codepage.h"

namespace qor::catalogs {

inline QString q(std::string_view cp1252) {
  return platform::fromCp1252(cp1252);
}
inline QString u(const char* utf8) {
  return QString::fromUtf8(utf8);
}
inline std::string b(const QString& text) {
  return platform::toCp1252(text);
}

}  // namespace qor::catalogs
