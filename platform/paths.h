#pragma once
// Paths as the program builds them ("\QORDENAn\TEMPORAL\ARC\HCONFIG", "C:\QORDENAn\QOR01\HM0107")
// mapped onto this machine:
//   - a leading "\" is the drive root (setting QORDENAN_ROOT, default ~/.local/share/qordenan);
//   - a leading drive letter "X:" is the setting QORDENAN_DRIVE_X, else the drive root;
//   - an absolute POSIX path ("/srv/qor\QORDENAn\QOR01") is used as it is;
//   - anything else is relative to the current folder;
//   - backslashes become "/", and every existing component is found whatever its case
//     (the exact name first, else the first in name order that differs only in case);
//   - blanks around the path and around each component are dropped, as padded field values
//     ("C:        " + "\QORDENAn") come that way; empty and "." components are skipped.
// Names that do not exist yet keep the case the program gave them (upper case). Names are
// UTF-8 on disk.
#include <filesystem>
#include <string>
#include <string_view>

namespace qor::platform {

std::filesystem::path driveRoot();

// Maps a program path (Windows-1252 bytes) to a file-system path. `extension` (".DBF") is
// appended to the last component before the case-insensitive lookup.
std::filesystem::path resolve(std::string_view programPath, std::string_view extension = "");

// True when an existing file or folder answers to the program path (any case).
bool exists(std::string_view programPath, std::string_view extension = "");

// A path component that comes from data (company code, year, a typed file name): refuses
// empty names, "/" and "\", ":", "." and "..", and control characters (also the five undefined
// Windows-1252 bytes, which decode to C1 controls). Blanks around it are ignored, as resolve()
// drops them: " .. " is refused like "..".
bool isSafeComponent(std::string_view name);

}  // namespace qor::platform
