#pragma once
// JPEG encoding through libjpeg: baseline, the standard tables scaled to the quality, every
// other setting libjpeg's default (colour kept, 2x2 chroma sampling, not progressive).
#include <optional>
#include <string>

#include "converter/bmp_reader.h"

namespace qor::converter {

// The JPEG bytes, or nullopt with libjpeg's reason in `error`. `quality` is 1 to 100.
std::optional<std::string> encodeJpeg(const Bitmap& bitmap, int quality,
                                      std::string* error = nullptr);

}  // namespace qor::converter
