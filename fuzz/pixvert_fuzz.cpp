// Any bytes given to the bitmap reader give a picture of the size its header promised, or an
// error: never a crash, an overread or an allocation beyond the limits.
#include <cstdint>
#include <cstdlib>

#include "converter/bmp_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  qor::converter::BmpLimits limits;
  limits.maxPixels = 4'000'000;  // keeps each run fast; the checks are the same
  std::string error;
  auto bmp = qor::converter::readBmp({data, size}, &error, limits);
  if (bmp) {
    if (bmp->width <= 0 || bmp->height <= 0 ||
        bmp->rgb.size() != static_cast<size_t>(bmp->width) * bmp->height * 3 ||
        static_cast<std::uint64_t>(bmp->width) * bmp->height > limits.maxPixels)
      std::abort();
  } else if (error.empty()) {
    std::abort();
  }
  return 0;
}
