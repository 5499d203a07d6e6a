#include <gtest/gtest.h>

#include <cstdlib>

#include "bmp_maker.h"
#include "converter/bmp_reader.h"
#include "support/support.h"

using namespace bmptest;
using qor::converter::Bitmap;
using qor::converter::BmpLimits;
using qor::converter::readBmp;

namespace {

std::optional<Bitmap> read(const std::string& bytes, std::string* error = nullptr,
                           const BmpLimits& limits = {}) {
  return readBmp({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}, error,
                 limits);
}

Rgb pixel(const Bitmap& b, int x, int y) {
  const auto* p = &b.rgb[(static_cast<size_t>(y) * b.width + x) * 3];
  return {p[0], p[1], p[2]};
}

Rgb expected(const Picture& p, const Form& f, int x, int y) {
  Rgb c = p.at(x, y);
  if (f.bpp != 16) return c;
  if (f.bitfields) return through565(c);
  auto five = [](unsigned v) { return static_cast<std::uint8_t>(((v >> 3) * 255 + 15) / 31); };
  return {five(c.r), five(c.g), five(c.b)};
}

}  // namespace

// Odd widths exercise the row padding and the half-filled bytes of 1 and 4 bits.
TEST(BmpReader, ReadsEveryVariantPixelForPixel) {
  for (const auto& v : kVariants) {
    for (int width : {1, 13, 64}) {
      Picture p = v.colours ? palettePicture(width, 7, v.colours) : colourPicture(width, 7);
      std::string error;
      auto bmp = read(makeBmp(p, v.form), &error);
      ASSERT_TRUE(bmp) << v.name << " width " << width << ": " << error;
      ASSERT_EQ(bmp->width, width);
      ASSERT_EQ(bmp->height, 7);
      for (int y = 0; y < 7; ++y)
        for (int x = 0; x < width; ++x)
          ASSERT_EQ(pixel(*bmp, x, y), expected(p, v.form, x, y))
              << v.name << " width " << width << " at " << x << "," << y;
    }
  }
}

// ImageMagick, reading the same files, sees the same colours.
TEST(BmpReader, AgreesWithImageMagick) {
  if (!qortest::haveProgram("convert")) GTEST_SKIP() << "ImageMagick missing";
  qortest::TempDir dir;
  for (const auto& v : kVariants) {
    if (v.form.rle != Rle::None && v.form.topDown) continue;
    Picture p = v.colours ? palettePicture(21, 9, v.colours) : colourPicture(21, 9);
    auto file = dir / "t.bmp";
    qortest::writeFile(file, makeBmp(p, v.form));
    auto im = qortest::run({"convert", file.string(), "-depth", "8", "rgb:-"});
    ASSERT_EQ(im.status, 0) << v.name << im.output;
    auto ours = read(qortest::readFile(file));
    ASSERT_TRUE(ours) << v.name;
    ASSERT_EQ(im.output.size(), ours->rgb.size()) << v.name;
    // Scaling 5 or 6 bits up to 8 may round either way.
    const int slack = v.form.bpp == 16 ? 1 : 0;
    for (size_t i = 0; i < ours->rgb.size(); ++i)
      ASSERT_LE(std::abs(static_cast<std::uint8_t>(im.output[i]) - ours->rgb[i]), slack)
          << v.name << " byte " << i;
  }
}

// Deltas and skipped rows leave colour 0; runs past the right edge are cut, not wrapped.
TEST(BmpReader, Rle8DeltaAndClipping) {
  Picture p = palettePicture(4, 3, 4);
  std::string bmp = makeBmp(p, {8, 40, false, Rle::Rle8, false});
  std::string header = bmp.substr(0, 14 + 40 + 16);
  // Bottom row: 6 pixels of colour 2 (4 fit), end of line; then a delta of (1, 1) and one
  // pixel of colour 3, end of bitmap.
  std::string data("\x06\x02\x00\x00\x00\x02\x01\x01\x01\x03\x00\x01", 12);
  auto r = read(header + data);
  ASSERT_TRUE(r);
  for (int x = 0; x < 4; ++x) EXPECT_EQ(pixel(*r, x, 2), p.palette[2]);
  for (int x = 0; x < 4; ++x) EXPECT_EQ(pixel(*r, x, 1), p.palette[0]);
  EXPECT_EQ(pixel(*r, 1, 0), p.palette[3]);
  EXPECT_EQ(pixel(*r, 0, 0), p.palette[0]);
}

TEST(BmpReader, RefusesBrokenAndOversizedHeadersCleanly) {
  const std::string good = makeBmp(palettePicture(8, 4, 16), {4, 40, false, Rle::None, false});
  const std::string good24 = makeBmp(colourPicture(8, 4), {24, 40, false, Rle::None, false});
  auto patch32 = [](std::string s, size_t at, std::uint32_t v) {
    const char le[4] = {static_cast<char>(v & 255), static_cast<char>((v >> 8) & 255),
                        static_cast<char>((v >> 16) & 255), static_cast<char>(v >> 24)};
    return s.replace(at, 4, le, 4);
  };
  auto patch16 = [](std::string s, size_t at, unsigned v) {
    const char le[2] = {static_cast<char>(v & 255), static_cast<char>(v >> 8)};
    return s.replace(at, 2, le, 2);
  };
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"no signature", "XX" + good.substr(2)},
      {"file header only", good.substr(0, 14)},
      {"header cut short", good.substr(0, 30)},
      {"unknown header size", patch32(good, 14, 41)},
      {"zero width", patch32(good, 18, 0)},
      {"negative width", patch32(good, 18, 0xFFFFFFF0u)},
      {"height of INT_MIN", patch32(good, 22, 0x80000000u)},
      {"side too long", patch32(good24, 18, 40000)},
      {"too many pixels", patch32(patch32(good24, 18, 29000), 22, 29000)},
      {"7 bits", patch16(good, 28, 7)},
      {"embedded JPEG", patch32(good24, 30, 4)},
      {"RLE8 on 24 bits", patch32(good24, 30, 1)},
      {"bit fields on 8 bits", patch32(good, 30, 3)},
      {"palette cut short", patch32(good, 46, 16).substr(0, 14 + 40 + 20)},
      {"palette count beyond the file", patch32(good, 46, 0xFFFFFFFFu).substr(0, 80)},
      {"pixel data cut short", good24.substr(0, good24.size() - 1)},
      {"data offset beyond the end", patch32(good24, 10, 1u << 30)},
      {"data offset inside the header", patch32(good24, 10, 20)},
      {"bit masks cut short", patch32(good24.substr(0, 60), 30, 3)},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(read(c.bytes, &error)) << c.name;
    EXPECT_FALSE(error.empty()) << c.name;
  }
  std::string error;
  BmpLimits small;
  small.maxFileBytes = good.size() - 1;
  EXPECT_FALSE(read(good, &error, small));
}
