#include "converter/bmp_reader.h"

#include <algorithm>
#include <array>
#include <bit>

#include "platform/registry.h"

namespace qor::converter {
namespace {

enum Compression : std::uint32_t {
  kRgb = 0,
  kRle8 = 1,
  kRle4 = 2,
  kBitfields = 3,
  kAlphaBitfields = 6
};

struct Reader {
  std::span<const std::uint8_t> d;
  bool has(std::uint64_t at, std::uint64_t n) const { return at <= d.size() && n <= d.size() - at; }
  std::uint32_t u16(size_t at) const { return d[at] | (d[at + 1] << 8); }
  std::uint32_t u32(size_t at) const {
    return d[at] | (d[at + 1] << 8) | (d[at + 2] << 16) |
           (static_cast<std::uint32_t>(d[at + 3]) << 24);
  }
};

// One colour channel under a bit mask, scaled to 0..255.
std::uint8_t channel(std::uint32_t pixel, std::uint32_t mask) {
  if (mask == 0) return 0;
  int shift = std::countr_zero(mask);
  std::uint64_t max = mask >> shift;
  std::uint64_t v = (pixel & mask) >> shift;
  return static_cast<std::uint8_t>((v * 255 + max / 2) / max);
}

struct Decoder {
  Bitmap& bmp;
  bool topDown;
  std::array<std::array<std::uint8_t, 3>, 256> palette{};

  // Row `fileRow` counts in the order the rows are stored.
  std::uint8_t* at(std::int64_t x, std::int64_t fileRow) {
    std::int64_t y = topDown ? fileRow : bmp.height - 1 - fileRow;
    return &bmp.rgb[(static_cast<size_t>(y) * bmp.width + static_cast<size_t>(x)) * 3];
  }
  void put(std::int64_t x, std::int64_t fileRow, std::uint8_t index) {
    if (x < 0 || x >= bmp.width || fileRow < 0 || fileRow >= bmp.height) return;
    std::copy(palette[index].begin(), palette[index].end(), at(x, fileRow));
  }
};

// Run-length data: pixels that the codes skip keep palette colour 0. Data that ends before
// the end-of-bitmap code leaves the rest of the picture as it is.
void decodeRle(Decoder& dec, std::span<const std::uint8_t> d, bool four) {
  const std::int64_t w = dec.bmp.width, h = dec.bmp.height;
  size_t p = 0;
  std::int64_t x = 0, row = 0;
  while (p + 1 < d.size() && row < h) {
    std::uint8_t count = d[p], code = d[p + 1];
    p += 2;
    if (count > 0) {
      std::int64_t n = std::min<std::int64_t>(count, std::max<std::int64_t>(0, w - x));
      for (std::int64_t i = 0; i < n; ++i) {
        std::uint8_t index = four ? ((i & 1) ? code & 15 : code >> 4) : code;
        dec.put(x + i, row, index);
      }
      x += count;
      continue;
    }
    if (code == 0) {
      x = 0;
      ++row;
    } else if (code == 1) {
      return;
    } else if (code == 2) {
      if (p + 1 >= d.size()) return;
      x += d[p];
      row += d[p + 1];
      p += 2;
    } else {
      size_t bytes = four ? (code + 1u) / 2 : code;
      if (p + bytes > d.size()) return;
      for (std::int64_t i = 0; i < code; ++i) {
        std::uint8_t index = four ? ((i & 1) ? d[p + i / 2] & 15 : d[p + i / 2] >> 4) : d[p + i];
        dec.put(x + i, row, index);
      }
      x += code;
      p += (bytes + 1) & ~size_t{1};
    }
    x = std::min(x, w);
  }
}

}  // namespace

std::optional<Bitmap> readBmp(std::span<const std::uint8_t> data, std::string* error,
                              const BmpLimits& limits) {
  Reader r{data};
  auto refuse = [&](const char* what) -> std::optional<Bitmap> {
    if (error) *error = what;
    return std::nullopt;
  };
  if (data.size() > limits.maxFileBytes) return refuse("bitmap file too large");
  if (!r.has(0, 18) || data[0] != 'B' || data[1] != 'M') return refuse("not a bitmap file");
  const std::uint32_t offBits = r.u32(10);
  const std::uint32_t hdr = r.u32(14);
  if (hdr != 12 && hdr != 40 && hdr != 52 && hdr != 56 && hdr != 64 && hdr != 108 && hdr != 124)
    return refuse("unknown bitmap header");
  if (!r.has(14, hdr)) return refuse("bitmap header cut short");

  std::int64_t width, height;
  std::uint32_t bpp, compression = kRgb, colorsUsed = 0;
  size_t paletteEntry = 4;
  if (hdr == 12) {
    width = r.u16(18);
    height = r.u16(20);
    bpp = r.u16(24);
    paletteEntry = 3;
  } else {
    width = static_cast<std::int32_t>(r.u32(18));
    height = static_cast<std::int32_t>(r.u32(22));
    bpp = r.u16(28);
    compression = r.u32(30);
    colorsUsed = r.u32(46);
  }
  const bool topDown = height < 0;
  height = std::abs(height);
  if (width <= 0 || height <= 0) return refuse("bitmap without pixels");
  if (width > limits.maxSide || height > limits.maxSide ||
      static_cast<std::uint64_t>(width * height) > limits.maxPixels)
    return refuse("bitmap too large");

  const bool masked = compression == kBitfields || compression == kAlphaBitfields;
  bool valid = false;
  switch (compression) {
    case kRgb:
      valid = bpp == 1 || bpp == 4 || bpp == 8 || bpp == 16 || bpp == 24 || bpp == 32;
      break;
    case kRle8:
      valid = bpp == 8;
      break;
    case kRle4:
      valid = bpp == 4;
      break;
    case kBitfields:
    case kAlphaBitfields:
      valid = (bpp == 16 || bpp == 32) && hdr != 64;  // 3 means Huffman coding in OS/2 files
      break;
    default:
      break;
  }
  if (!valid) return refuse("unsupported bitmap format");

  size_t tableAt = 14 + hdr;
  std::uint32_t masks[3] = {0x7C00, 0x03E0, 0x001F};
  if (bpp == 32) {
    masks[0] = 0xFF0000;
    masks[1] = 0xFF00;
    masks[2] = 0xFF;
  }
  if (masked) {
    size_t at = hdr >= 52 ? 54 : tableAt;
    if (!r.has(at, 12)) return refuse("bit masks cut short");
    for (int i = 0; i < 3; ++i) masks[i] = r.u32(at + 4 * i);
    if (hdr < 52) tableAt += compression == kAlphaBitfields ? 16 : 12;
  }

  Bitmap bmp;
  bmp.width = static_cast<int>(width);
  bmp.height = static_cast<int>(height);
  Decoder dec{bmp, topDown};
  if (bpp <= 8) {
    std::uint64_t entries =
        colorsUsed == 0 ? (1u << bpp) : std::min<std::uint64_t>(colorsUsed, 1u << bpp);
    if (!r.has(tableAt, entries * paletteEntry)) return refuse("palette cut short");
    for (size_t i = 0; i < entries; ++i) {
      size_t at = tableAt + i * paletteEntry;
      dec.palette[i] = {data[at + 2], data[at + 1], data[at]};
    }
  }
  if (offBits < tableAt || offBits > data.size()) return refuse("bitmap data offset out of range");
  auto pixels = data.subspan(offBits);

  bmp.rgb.assign(static_cast<size_t>(width * height) * 3, 0);
  if (compression == kRle8 || compression == kRle4) {
    for (size_t i = 0; i < bmp.rgb.size(); i += 3)
      std::copy(dec.palette[0].begin(), dec.palette[0].end(), bmp.rgb.begin() + i);
    decodeRle(dec, pixels, compression == kRle4);
    return bmp;
  }

  const std::uint64_t stride = ((static_cast<std::uint64_t>(width) * bpp + 31) / 32) * 4;
  if (stride * static_cast<std::uint64_t>(height) > pixels.size())
    return refuse("bitmap data cut short");
  for (std::int64_t row = 0; row < height; ++row) {
    const std::uint8_t* s = pixels.data() + row * stride;
    std::uint8_t* out = dec.at(0, row);
    for (std::int64_t x = 0; x < width; ++x, out += 3) {
      switch (bpp) {
        case 1:
        case 4:
        case 8: {
          std::uint64_t bit = static_cast<std::uint64_t>(x) * bpp;
          std::uint8_t byte = s[bit / 8];
          std::uint8_t index = (byte >> (8 - bpp - bit % 8)) & ((1u << bpp) - 1);
          std::copy(dec.palette[index].begin(), dec.palette[index].end(), out);
          break;
        }
        case 24:
          out[0] = s[x * 3 + 2];
          out[1] = s[x * 3 + 1];
          out[2] = s[x * 3];
          break;
        default: {
          std::uint32_t v =
              bpp == 16 ? Reader{{s + x * 2, 2}}.u16(0) : Reader{{s + x * 4, 4}}.u32(0);
          for (int c = 0; c < 3; ++c) out[c] = channel(v, masks[c]);
        }
      }
    }
  }
  return bmp;
}

std::optional<Bitmap> readBmpFile(const std::filesystem::path& file, std::string* error,
                                  const BmpLimits& limits) {
  auto bytes = platform::readSmallFile(file, limits.maxFileBytes, error);
  if (!bytes) return std::nullopt;
  return readBmp({reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()}, error,
                 limits);
}

}  // namespace qor::converter
