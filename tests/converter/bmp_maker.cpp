#include "bmp_maker.h"

namespace bmptest {
namespace {

void put16(std::string& s, unsigned v) {
  s.push_back(static_cast<char>(v & 255));
  s.push_back(static_cast<char>((v >> 8) & 255));
}
void put32(std::string& s, std::uint32_t v) {
  put16(s, v & 0xFFFF);
  put16(s, v >> 16);
}

std::string rowBits(const Picture& p, const Form& f, int y) {
  std::string row;
  if (f.bpp <= 8) {
    unsigned acc = 0;
    int bits = 0;
    for (int x = 0; x < p.width; ++x) {
      acc = (acc << f.bpp) | p.index[static_cast<size_t>(y) * p.width + x];
      bits += f.bpp;
      if (bits == 8) {
        row.push_back(static_cast<char>(acc));
        acc = 0;
        bits = 0;
      }
    }
    if (bits) row.push_back(static_cast<char>(acc << (8 - bits)));
  } else {
    for (int x = 0; x < p.width; ++x) {
      Rgb c = p.at(x, y);
      if (f.bpp == 16) {
        put16(row, f.bitfields ? ((c.r >> 3) << 11) | ((c.g >> 2) << 5) | (c.b >> 3)
                               : ((c.r >> 3) << 10) | ((c.g >> 3) << 5) | (c.b >> 3));
      } else if (f.bpp == 24) {
        row += {static_cast<char>(c.b), static_cast<char>(c.g), static_cast<char>(c.r)};
      } else if (f.bitfields) {
        // Masks 0x000000FF red, 0x0000FF00 green, 0x00FF0000 blue, top byte unused.
        put32(row, c.r | (c.g << 8) | (c.b << 16) | 0xAB000000u);
      } else {
        put32(row, c.b | (c.g << 8) | (c.r << 16) | 0x7F000000u);
      }
    }
  }
  while (row.size() % 4) row.push_back('\0');
  return row;
}

// Runs of equal pixels as encoded runs, the rest in absolute runs of at least 3.
std::string rleRow(const Picture& p, const Form& f, int y) {
  const bool four = f.rle == Rle::Rle4;
  auto idx = [&](int x) { return p.index[static_cast<size_t>(y) * p.width + x]; };
  std::string out;
  int x = 0;
  while (x < p.width) {
    int run = 1;
    if (four) {
      // A run of alternating pairs: pixels x, x+1 repeated.
      while (x + run < p.width && run < 255 && idx(x + run) == idx(x + (run & 1))) ++run;
    } else {
      while (x + run < p.width && run < 255 && idx(x + run) == idx(x)) ++run;
    }
    if (run >= 3 || p.width - x < 3) {
      out.push_back(static_cast<char>(run));
      int second = run > 1 ? idx(x + 1) : idx(x);
      out.push_back(static_cast<char>(four ? (idx(x) << 4) | second : idx(x)));
      x += run;
      continue;
    }
    int n = std::min(p.width - x, 7);
    out.push_back('\0');
    out.push_back(static_cast<char>(n));
    std::string data;
    for (int i = 0; i < n; ++i) {
      if (!four) {
        data.push_back(static_cast<char>(idx(x + i)));
      } else if (i % 2 == 0) {
        data.push_back(static_cast<char>(idx(x + i) << 4));
      } else {
        data.back() = static_cast<char>(data.back() | idx(x + i));
      }
    }
    if (data.size() % 2) data.push_back('\0');
    out += data;
    x += n;
  }
  out += std::string("\0\0", 2);
  return out;
}

}  // namespace

Picture palettePicture(int width, int height, int colours) {
  Picture p{width, height, {}, {}, {}};
  for (int i = 0; i < colours; ++i)
    p.palette.push_back({static_cast<std::uint8_t>(i * 37), static_cast<std::uint8_t>(255 - i * 11),
                         static_cast<std::uint8_t>(i * 91)});
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      p.index.push_back(static_cast<std::uint8_t>(((x / 3) * 7 + y * 3 + (x * y) % 5) % colours));
  return p;
}

Picture colourPicture(int width, int height) {
  Picture p{width, height, {}, {}, {}};
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      p.colour.push_back({static_cast<std::uint8_t>(x * 255 / std::max(1, width - 1)),
                          static_cast<std::uint8_t>(y * 255 / std::max(1, height - 1)),
                          static_cast<std::uint8_t>((x * 7 + y * 13) & 255)});
  return p;
}

Rgb through565(Rgb c) {
  auto scale = [](unsigned v, unsigned max) {
    return static_cast<std::uint8_t>((v * 255 + max / 2) / max);
  };
  return {scale(c.r >> 3, 31), scale(c.g >> 2, 63), scale(c.b >> 3, 31)};
}

std::string makeBmp(const Picture& p, const Form& f) {
  std::string pixels;
  if (f.rle != Rle::None) {
    for (int r = 0; r < p.height; ++r) pixels += rleRow(p, f, f.topDown ? r : p.height - 1 - r);
    pixels.back() = '\1';  // the last end-of-line becomes end-of-bitmap
  } else {
    for (int r = 0; r < p.height; ++r) pixels += rowBits(p, f, f.topDown ? r : p.height - 1 - r);
  }
  std::string info;
  put32(info, static_cast<std::uint32_t>(f.header));
  const bool masks = f.bitfields && f.bpp > 8;
  const std::uint32_t m16[3] = {0xF800, 0x07E0, 0x001F};
  const std::uint32_t m32[3] = {0x000000FF, 0x0000FF00, 0x00FF0000};
  const std::uint32_t* m = f.bpp == 16 ? m16 : m32;
  if (f.header == 12) {
    put16(info, p.width);
    put16(info, p.height);
    put16(info, 1);
    put16(info, f.bpp);
  } else {
    put32(info, static_cast<std::uint32_t>(p.width));
    put32(info, static_cast<std::uint32_t>(f.topDown ? -p.height : p.height));
    put16(info, 1);
    put16(info, f.bpp);
    put32(info, f.rle == Rle::Rle8 ? 1 : f.rle == Rle::Rle4 ? 2 : masks ? 3 : 0);
    put32(info, static_cast<std::uint32_t>(pixels.size()));
    put32(info, 2835);
    put32(info, 2835);
    put32(info, f.bpp <= 8 ? static_cast<std::uint32_t>(p.palette.size()) : 0);
    put32(info, 0);
    if (f.header >= 52) {
      for (int i = 0; i < 3; ++i) put32(info, masks ? m[i] : 0);
      put32(info, 0);  // alpha mask
    }
    info.resize(static_cast<size_t>(f.header), '\0');
    if (masks && f.header == 40)
      for (int i = 0; i < 3; ++i) put32(info, m[i]);
  }
  std::string table;
  if (f.bpp <= 8) {
    // A core header's palette has all 2^bpp entries of three bytes.
    size_t entries = f.header == 12 ? (size_t{1} << f.bpp) : p.palette.size();
    for (size_t i = 0; i < entries; ++i) {
      Rgb c = i < p.palette.size() ? p.palette[i] : Rgb{0, 0, 0};
      table += {static_cast<char>(c.b), static_cast<char>(c.g), static_cast<char>(c.r)};
      if (f.header != 12) table.push_back('\0');
    }
  }
  std::string file = "BM";
  const std::uint32_t off = static_cast<std::uint32_t>(14 + info.size() + table.size());
  put32(file, static_cast<std::uint32_t>(off + pixels.size()));
  put32(file, 0);
  put32(file, off);
  return file + info + table + pixels;
}

}  // namespace bmptest
