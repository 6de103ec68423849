// Pictures the tests and benchmarks write into a game folder: 8-bit PNGs,
// most of them of the grey palette (entry i is (i, i, i)) so that a drawn
// pixel tells which index it came from.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "media/NimbusBitmap.h"
#include "media/NimbusPng.h"
#include "platform/Files.h"

namespace test {

// An 8-bit w x h picture of the grey palette, every pixel `fill`.
inline TBitmap GreyPicture(int w, int h, uint8_t fill = 0) {
  TBitmap b;
  b.SetPixelFormat(pf8bit);
  b.SetSize(w, h);
  for (int i = 0; i < 256; ++i) b.Palette[size_t(i)] = TPaletteEntry{uint8_t(i), uint8_t(i), uint8_t(i), 0};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) b.ScanLine(y)[x] = fill;
  return b;
}

// `bitmap` as a PNG file at `file`, its folder made first.
inline void WritePictureFile(const std::filesystem::path& file, const TBitmap& bitmap) {
  std::vector<uint8_t> png;
  WritePng(bitmap, png);
  std::filesystem::create_directories(file.parent_path());
  plat::WriteFileAtomic(file.string(), png.data(), png.size());
}

// Grey v as the board's 16-bit colour.
inline uint16_t Grey565(int v) { return uint16_t(((v >> 3) << 11) | ((v >> 2) << 5) | (v >> 3)); }

}  // namespace test
