#pragma once
// A failure of the operating system in the program's own words: Spanish text first, the
// system's own text after it only as a detail.
#include <QString>

namespace qor::platform {

// errno value -> "no existe el archivo o la carpeta (No such file or directory)".
QString systemErrorText(int err);

}  // namespace qor::platform
