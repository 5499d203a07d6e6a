#pragma once
// Reader of Windows bitmap files: the header forms of OS/2 1.x (12 bytes) and Windows
// (40, 52, 56, 64, 108, 124 bytes); 1, 4 and 8 bits with a palette, 16 and 32 bits plain or
// with bit masks, 24 bits; RLE8 and RLE4; rows stored bottom-up or top-down.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace qor::converter {

struct Bitmap {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;  // top row first, 3 bytes a pixel
};

// What a bitmap may ask for before it is refused: a header that claims more is an error,
// not an allocation.
struct BmpLimits {
  std::uintmax_t maxFileBytes = 512u << 20;
  int maxSide = 30000;                   // JPEG itself stops at 65500
  std::uint64_t maxPixels = 50'000'000;  // 150 MB of decoded colour
};

std::optional<Bitmap> readBmp(std::span<const std::uint8_t> data, std::string* error = nullptr,
                              const BmpLimits& limits = {});
std::optional<Bitmap> readBmpFile(const std::filesystem::path& file, std::string* error = nullptr,
                                  const BmpLimits& limits = {});

}  // namespace qor::converter
