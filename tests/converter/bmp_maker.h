#pragma once
// Writes Windows bitmap files byte by byte, in every form the reader must accept, from a
// picture given as palette indices or colours.
#include <cstdint>
#include <string>
#include <vector>

namespace bmptest {

struct Rgb {
  std::uint8_t r, g, b;
  bool operator==(const Rgb&) const = default;
};

struct Picture {
  int width, height;
  std::vector<Rgb> palette;         // used when bpp <= 8
  std::vector<std::uint8_t> index;  // row-major, top row first (bpp <= 8)
  std::vector<Rgb> colour;          // row-major, top row first (bpp > 8)
  Rgb at(int x, int y) const {
    size_t i = static_cast<size_t>(y) * width + x;
    return colour.empty() ? palette[index[i]] : colour[i];
  }
};

enum class Rle { None, Rle8, Rle4 };

struct Form {
  int bpp = 24;
  int header = 40;  // 12, 40, 108, 124
  bool topDown = false;
  Rle rle = Rle::None;
  bool bitfields = false;  // 16 bits as 5-6-5, 32 bits with the colours in an unusual order
};

// Every form the reader must accept, each on a picture of its kind.
struct Variant {
  const char* name;
  Form form;
  int colours;  // 0 = a colour picture
};

inline const Variant kVariants[] = {
    {"1 bit", {1, 40, false, Rle::None, false}, 2},
    {"1 bit top-down", {1, 40, true, Rle::None, false}, 2},
    {"4 bits", {4, 40, false, Rle::None, false}, 16},
    {"4 bits, 11 colours used", {4, 40, false, Rle::None, false}, 11},
    {"8 bits", {8, 40, false, Rle::None, false}, 256},
    {"8 bits top-down, V5 header", {8, 124, true, Rle::None, false}, 200},
    {"8 bits, OS/2 core header", {8, 12, false, Rle::None, false}, 256},
    {"RLE8", {8, 40, false, Rle::Rle8, false}, 256},
    {"RLE4", {4, 40, false, Rle::Rle4, false}, 16},
    {"16 bits 5-5-5", {16, 40, false, Rle::None, false}, 0},
    {"16 bits 5-6-5 bit fields", {16, 40, false, Rle::None, true}, 0},
    {"24 bits", {24, 40, false, Rle::None, false}, 0},
    {"24 bits top-down, V4 header", {24, 108, true, Rle::None, false}, 0},
    {"24 bits, OS/2 core header", {24, 12, false, Rle::None, false}, 0},
    {"32 bits", {32, 40, false, Rle::None, false}, 0},
    {"32 bits top-down", {32, 40, true, Rle::None, false}, 0},
    {"32 bits bit fields", {32, 40, false, Rle::None, true}, 0},
    {"32 bits bit fields, V5 header", {32, 124, true, Rle::None, true}, 0},
};

Picture palettePicture(int width, int height, int colours);
Picture colourPicture(int width, int height);
// The colour a 16-bit 5-6-5 pixel gives back for `c`, once stored and read.
Rgb through565(Rgb c);

std::string makeBmp(const Picture& p, const Form& f);

}  // namespace bmptest
