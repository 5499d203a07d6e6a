#pragma once
// Code pages. Tables and texts are Windows-1252; the text printer speaks CP850 ("OEM").
// The Windows-1252 codec is lossless: every byte 0x00-0xFF maps to one character and back,
// the five bytes Windows leaves undefined (0x81 0x8D 0x8F 0x90 0x9D) to U+0081 etc.
#include <QString>
#include <string>
#include <string_view>

namespace qor::platform {

QString fromCp1252(std::string_view bytes);
// Characters that Windows-1252 cannot hold become '?', one per character.
std::string toCp1252(const QString& text);

std::string cp1252ToUtf8(std::string_view bytes);
// Invalid UTF-8 sequences become '?' as well.
std::string utf8ToCp1252(std::string_view utf8);

// ANSI to OEM and back, as the text printer needs them: a byte whose character both pages
// have maps to that character's byte; any other byte becomes '?' (0x3F). ASCII, all of
// 0xA0-0xFF and "ƒ" cross both ways; the other 31 Windows-1252 bytes of 0x80-0x9F
// (€ ‚ „ … † ‡ ˆ ‰ Š ‹ Œ Ž ‘ ’ “ ” • – — ˜ ™ š › œ ž Ÿ and the five undefined ones) have no
// CP850 place, nor have the CP850 box and block characters, "ı" and "‗" a Windows-1252 one.
std::string cp1252ToCp850(std::string_view bytes);
std::string cp850ToCp1252(std::string_view bytes);

}  // namespace qor::platform
