#pragma once
// Code pages. Tables and texts are Windows-1252; the text printer speaks CP850 ("OEM").
// The Windows-1252 codec is lossless: every byte 0x00-0xFF maps to one character and back,
// the five bytes Windows leaves undefined (0x81 0x8D 0x8F 0x90 0x9D) to U+0081 etc.
#include <QString>
#include <string>
#include <string_view>

namespace qor::platform {

QString fromCp1252(std::string_view bytes);
// Characters that Windows-1252 cannot hold become '?'.
std::string toCp1252(const QString& text);

std::string cp1252ToUtf8(std::string_view bytes);
std::string utf8ToCp1252(std::string_view utf8);

// ANSI to OEM and back, as the text printer needs them. A character with no place in the
// target page becomes '?' (0x3F); the other 255 bytes are mapped one to one where both
// pages have the character.
std::string cp1252ToCp850(std::string_view bytes);
std::string cp850ToCp1252(std::string_view bytes);

}  // namespace qor::platform
