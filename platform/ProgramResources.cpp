/*
 * Builds the program's resources in memory on each request: an 8-bit BMP font sheet from the glyph
 * strings and a zlib-compressed logo picture drawn pixel by pixel. LoadProgramResource matches
 * name and type without regard to ASCII case and returns empty bytes for anything else.
 */
#include "platform/ProgramResources.h"

#include <zlib.h>

#include <cctype>
#include <cmath>
#include <cstring>
#include <string>

namespace plat {
namespace {

// 52 glyphs of 12x12, '#' lit: row 0 A..M, row 1 N..Z, row 2 a..m, row 3 n..z.
constexpr const char* kExFont[52] = {
#include "platform/ExFontGlyphs.inc"
};

void Put16(std::vector<uint8_t>& b, uint32_t v) {
  b.push_back(v & 0xFF);
  b.push_back((v >> 8) & 0xFF);
}
void Put32(std::vector<uint8_t>& b, uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}

// A 156x48 8-bit BMP: index 0 black, 1 white.
std::vector<uint8_t> BuildExFont() {
  // 156 is already a multiple of 4, so the stride equals the width. Pixels start after the 14-byte
  // file header, the 40-byte info header and 256 four-byte palette entries, at byte 1078.
  constexpr int W = 156, H = 48, Stride = (W + 3) & ~3;
  constexpr uint32_t Offset = 14 + 40 + 256 * 4;
  std::vector<uint8_t> b;
  b.reserve(Offset + Stride * H);
  b.push_back('B');
  b.push_back('M');
  Put32(b, Offset + Stride * H);
  Put32(b, 0);
  Put32(b, Offset);
  Put32(b, 40);
  Put32(b, W);
  Put32(b, H);
  Put16(b, 1);
  Put16(b, 8);
  Put32(b, 0);
  Put32(b, Stride * H);
  Put32(b, 2835);
  Put32(b, 2835);
  Put32(b, 256);
  Put32(b, 0);
  for (int i = 0; i < 256; ++i) {
    const uint8_t v = i == 1 ? 255 : 0;
    b.insert(b.end(), {v, v, v, 0});
  }
  for (int y = H - 1; y >= 0; --y) {  // bottom-up rows
    for (int x = 0; x < Stride; ++x) {
      uint8_t p = 0;
      if (x < W) {
        // Glyphs sit 13 to a row of the sheet: pixel (25, 14) falls in glyph 1 * 13 + 25 / 12 =
        // 15, at its row 2, column 1.
        const char* glyph = kExFont[(y / 12) * 13 + x / 12];
        p = glyph[(y % 12) * 12 + x % 12] == '#' ? 1 : 0;
      }
      b.push_back(p);
    }
  }
  return b;
}

// Block letters of the logo, 5x7 each.
struct Letter {
  const char* Rows[7];
};
constexpr Letter kWord[6] = {
    {{"#...#", "#...#", "#...#", "#...#", ".#.#.", ".#.#.", "..#.."}},
    {{"#####", "#....", "#....", "####.", "#....", "#....", "#####"}},
    {{"#....", "#....", "#....", "#....", "#....", "#....", "#####"}},
    {{"#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#"}},
    {{".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {{"####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"}},
};

// 320x240 logo: a dark blue gradient, a gold ring with a star of rays and the
// word VELMOR in block letters with a drop shadow.
std::vector<uint8_t> BuildLogo() {
  constexpr int W = 320, H = 240;
  // A 768-byte RGB palette of 256 entries, then one index byte per pixel.
  std::vector<uint8_t> raw(768 + W * H, 0);
  uint8_t* pal = raw.data();
  auto setPal = [&](int i, int r, int g, int bl) {
    pal[i * 3] = static_cast<uint8_t>(r);
    pal[i * 3 + 1] = static_cast<uint8_t>(g);
    pal[i * 3 + 2] = static_cast<uint8_t>(bl);
  };
  for (int i = 0; i < 64; ++i) setPal(1 + i, 4 + i / 3, 8 + i / 2, 40 + i * 2);  // 1..64 background
  for (int i = 0; i < 32; ++i) setPal(80 + i, 160 + i * 3, 120 + i * 3, 30 + i * 2);  // 80..111 gold
  setPal(120, 250, 248, 236);  // letters
  setPal(121, 10, 12, 30);     // shadow
  uint8_t* px = raw.data() + 768;
  auto plot = [&](int x, int y, uint8_t c) {
    if (x >= 0 && x < W && y >= 0 && y < H) px[y * W + x] = c;
  };
  const double cx = 160, cy = 96;
  for (int y = 0; y < H; ++y) {
    for (int x = 0; x < W; ++x) {
      const double d = std::hypot(x - cx, y - cy);
      // The background darkens outward: at distance 100, shade is 63 - 23 = 40, index 41.
      int shade = 63 - static_cast<int>(d / 4.2);
      if (shade < 0) shade = 0;
      uint8_t c = static_cast<uint8_t>(1 + shade);
      // A ring 6 pixels wide: index 111 at radius 55, falling to 87 at radii 52 and 58.
      if (d >= 52 && d <= 58) c = static_cast<uint8_t>(80 + std::lround(31 - std::fabs(d - 55) * 8));
      const double a = std::atan2(y - cy, x - cx);
      // The angle's distance from the nearest multiple of 30 degrees marks 12 rays. Times d, it is
      // about the distance in pixels from a ray, so the rays are about 4 pixels wide between radii
      // 12 and 48.
      const double spoke = std::fabs(std::remainder(a, M_PI / 6));
      if (d < 48 && spoke * d < 2.0 && d > 12) c = static_cast<uint8_t>(80 + static_cast<int>(31 - d / 2));
      if (d <= 10) c = 111;
      px[y * W + x] = c;
    }
  }
  // Gap is 10 pixels, so the word is 6 * 35 + 5 * 10 = 260 wide and starts at x 30.
  constexpr int Scale = 7, Gap = 3 * 7 / 2;
  const int wordW = 6 * 5 * Scale + 5 * Gap;
  const int x0 = (W - wordW) / 2, y0 = 170;
  // The shadow is drawn first, 3 pixels down and right, and the letters over it.
  for (int pass = 0; pass < 2; ++pass) {
    const int off = pass == 0 ? 3 : 0;
    const uint8_t colour = pass == 0 ? 121 : 120;
    for (int k = 0; k < 6; ++k)
      for (int r = 0; r < 7; ++r)
        for (int c = 0; c < 5; ++c)
          if (kWord[k].Rows[r][c] == '#')
            for (int dy = 0; dy < Scale; ++dy)
              for (int dx = 0; dx < Scale; ++dx)
                plot(x0 + k * (5 * Scale + Gap) + c * Scale + dx + off, y0 + r * Scale + dy + off, colour);
  }
  uLongf size = compressBound(raw.size());
  std::vector<uint8_t> file(8 + size);
  // The picture file is a 4-byte tag, then width and height as 16-bit little-endian, then the
  // compressed palette and pixels; it is empty when compression fails.
  std::memcpy(file.data(), "XYZ1", 4);
  file[4] = W & 0xFF;
  file[5] = W >> 8;
  file[6] = H & 0xFF;
  file[7] = H >> 8;
  if (compress(file.data() + 8, &size, raw.data(), raw.size()) != Z_OK) return {};
  file.resize(8 + size);
  return file;
}

bool SameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

}  // namespace

std::vector<uint8_t> LoadProgramResource(std::string_view name, std::string_view type) {
  if (SameText(name, "EXFONT") && SameText(type, "BITMAP")) return BuildExFont();
  if (SameText(name, "LOGO1") && SameText(type, "XYZ")) return BuildLogo();
  return {};
}

}  // namespace plat
