/*
 * Tests TBitmap's reading and writing of 8-bit BMP data. Each test file is built byte by byte with
 * little-endian helpers. The tests load uncompressed pictures stored bottom-up and top-down, and
 * pictures coded as RLE8. They check pixels and palette, and round-trip the picture through
 * SaveToBmp, a file on disk and TNimbusSheet. Malformed files must fail with either the
 * invalid-image message or a read error, and a refused load leaves the bitmap unchanged.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>

#include "media/NimbusBitmap.h"
#include "media/NimbusSheet.h"
#include "platform/SysUtils.h"
#include "tests/support/ErrorText.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Appends the low 16 bits of v, low byte first; the uint8_t casts drop any higher bits.
void U16(Bytes& b, uint32_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}
// Writes the low half and then the high half, so 0x12345678 becomes the bytes 78 56 34 12.
void U32(Bytes& b, uint32_t v) {
  U16(b, v & 0xFFFF);
  U16(b, v >> 16);
}

// A BMP with a 40-byte header, `colours` palette entries (entry i = (i, 2i, 3i)) and the given pixel bytes.
Bytes Bmp(int32_t w, int32_t h, uint16_t bits, uint32_t compression, const Bytes& pixels, uint32_t colours = 4,
          uint32_t sizeImage = 0) {
  Bytes b = {'B', 'M'};
  // Pixel data follows the 14-byte file header, the 40-byte info header and the 4-byte palette
  // entries; with 4 colours that is 14 + 40 + 16 = 70.
  const uint32_t off = 14 + 40 + 4 * colours;
  U32(b, uint32_t(off + pixels.size()));
  U32(b, 0);
  U32(b, off);
  U32(b, 40);
  U32(b, uint32_t(w));
  // A negative height is stored as its two's complement and marks a top-down picture.
  U32(b, uint32_t(h));
  U16(b, 1);
  U16(b, bits);
  U32(b, compression);
  U32(b, sizeImage);
  U32(b, 0);
  U32(b, 0);
  U32(b, colours);
  U32(b, 0);
  // BMP stores each palette entry blue first, so the bytes 3i, 2i, i give red i, green 2i and blue
  // 3i.
  for (uint32_t i = 0; i < colours; ++i) b.insert(b.end(), {uint8_t(3 * i), uint8_t(2 * i), uint8_t(i), 0});
  b.insert(b.end(), pixels.begin(), pixels.end());
  return b;
}

}  // namespace

TEST(NimbusBitmap, UncompressedBmpBothWaysUpAndRoundTrip) {
  // 3x2, rows padded to 4 bytes; bottom-up: the first row in the file is the bottom one.
  const Bytes rows = {1, 2, 3, 0, 4, 5, 6, 0};
  TBitmap bmp;
  bmp.LoadFromBmp(Bmp(3, 2, 8, 0, rows));
  EXPECT_EQ(bmp.Width(), 3);
  EXPECT_EQ(bmp.Height(), 2);
  // The file is bottom-up, so file row 0 {1, 2, 3} becomes ScanLine(1) and ScanLine(0) starts with
  // 4.
  EXPECT_EQ(bmp.ScanLine(0)[0], 4);
  EXPECT_EQ(bmp.ScanLine(1)[2], 3);
  EXPECT_EQ(bmp.Palette[3], (TPaletteEntry{3, 6, 9, 0}));
  EXPECT_EQ(bmp.Palette[4], TPaletteEntry{});  // beyond the colours used

  bmp.LoadFromBmp(Bmp(3, -2, 8, 0, rows));  // top-down
  EXPECT_EQ(bmp.ScanLine(0)[0], 1);
  EXPECT_EQ(bmp.ScanLine(1)[2], 6);

  bmp.Palette[200] = {9, 8, 7, 0};
  TBitmap back;
  back.LoadFromBmp(bmp.SaveToBmp());
  EXPECT_EQ(back.ScanLine(1)[2], 6);
  // Entry 200 lies past the 4 colours in the file, so this equality checks that SaveToBmp writes
  // the whole palette.
  EXPECT_EQ(back.Palette, bmp.Palette);

  const std::string file = std::string(VELMOR_BINARY_DIR) + "/bitmap-test.bmp";
  bmp.SaveToFile(file);
  // The folder does not exist, so the write fails with EWriteError.
  EXPECT_THROW(bmp.SaveToFile(std::string(VELMOR_BINARY_DIR) + "/no-such-folder/bitmap-test.bmp"), EWriteError);
  TNimbusSheet sheet;
  sheet.AutoSize = true;
  sheet.LoadFromFile(file, true);
  EXPECT_EQ(sheet.ScanLine(1)[2], 6);
  std::remove(file.c_str());

  TNimbusSheet logo;
  logo.AutoSize = true;
  logo.LoadFromResource(bmp.SaveToBmp(), true);
  EXPECT_EQ(logo.ScanLine(0)[1], 2);
}

TEST(NimbusBitmap, Rle8) {
  // 4x3 picture, bottom-up.  File row 0 (bottom): run of 3 x 7, end of line.
  // Row 1: literal 1 2 3 (padded), end of line.  Row 2: jump right by 2, run 2 x 9, end of picture.
  const Bytes rle = {3, 7, 0, 0,  //
                     0, 3, 1, 2, 3, 0, 0, 0,  //
                     0, 2, 2, 0, 2, 9, 0, 1};
  TBitmap bmp;
  // Compression 1 is RLE8. Expected row 0 is the last file row: the escape 0, 2, 2, 0 jumps right
  // by 2, then the run 2, 9 fills columns 2 and 3.
  bmp.LoadFromBmp(Bmp(4, 3, 8, 1, rle));
  const uint8_t expected[3][4] = {{0, 0, 9, 9}, {1, 2, 3, 0}, {7, 7, 7, 0}};
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(bmp.ScanLine(y)[x], expected[y][x]) << x << "," << y;
}

TEST(NimbusBitmap, BadBmpFilesAreRefusedCleanly) {
  const std::string invalid = SInvalidImage, readError = EReadError().Message();
  const Bytes rows = {1, 2, 3, 0, 4, 5, 6, 0};
  Bytes core = {'B', 'M'};  // OS/2 header with 3-byte palette entries: accepted
  U32(core, 0);
  U32(core, 0);
  // Pixels start after 14 + 12 header bytes and 256 three-byte entries, which is offset 794.
  U32(core, 14 + 12 + 3 * 256);
  U32(core, 12);
  U16(core, 3);
  U16(core, 2);
  U16(core, 1);
  U16(core, 8);
  core.insert(core.end(), 3 * 256, 0);
  core.insert(core.end(), rows.begin(), rows.end());
  Bytes truncatedHeader = Bmp(3, 2, 8, 0, rows);
  truncatedHeader.resize(30);
  Bytes badOffset = Bmp(3, 2, 8, 0, rows);
  // Sets the low 16 bits of the pixel offset to 0xFFFF, far past the end of the data.
  badOffset[10] = 0xFF;
  badOffset[11] = 0xFF;
  Bytes shortPalette = Bmp(3, 2, 8, 0, rows);  // promises 256 colours, holds 4
  // Byte 46 is the low byte of the colours-used field (offset 14 + 32). Zero there means 2^8
  // entries, although only 4 follow.
  shortPalette[46] = 0;
  struct Case {
    const char* name;
    Bytes data;
    std::string message;
  };
  const Case cases[] = {
      {"OS/2 header", core, "(no error)"},
      {"fewer palette entries than promised", shortPalette, "(no error)"},
      {"not BM", Bytes{'M', 'B', 0, 0, 0, 0}, invalid},
      {"24-bit", Bmp(1, 1, 24, 0, {1, 2, 3, 0}), invalid},
      {"4-bit", Bmp(2, 1, 4, 0, {0x12, 0, 0, 0}), invalid},
      {"bit fields", Bmp(3, 2, 8, 3, rows), invalid},
      {"RLE4", Bmp(3, 2, 8, 2, rows), invalid},
      {"width 0", Bmp(0, 2, 8, 0, rows), invalid},
      {"negative width", Bmp(-3, 2, 8, 0, rows), invalid},
      {"height 0", Bmp(3, 0, 8, 0, rows), invalid},
      {"absurd width", Bmp(1000000, 1, 8, 0, rows), invalid},
      {"absurd height", Bmp(3, INT32_MIN, 8, 0, rows), invalid},
      {"more than 256 colours", Bmp(3, 2, 8, 0, rows, 300), invalid},
      {"header cut short", truncatedHeader, readError},
      {"pixel rows cut short", Bmp(3, 2, 8, 0, {1, 2, 3, 0, 4}), readError},
      {"pixel offset past the end", badOffset, readError},
      {"tall picture with little data", Bmp(16, 16000, 8, 0, rows), readError},
      {"RLE run past the row", Bmp(4, 2, 8, 1, {5, 1, 0, 1}), invalid},
      {"RLE literal past the row", Bmp(2, 2, 8, 1, {0, 3, 1, 2, 3, 0}), invalid},
      {"RLE run past the last row", Bmp(2, 1, 8, 1, {0, 0, 2, 1, 0, 1}), invalid},
      {"RLE jump past the picture", Bmp(2, 2, 8, 1, {0, 2, 0, 5, 0, 1}), invalid},
      {"RLE literal cut short", Bmp(8, 1, 8, 1, {0, 6, 1, 2}), readError},
      {"RLE size past the end", Bmp(2, 2, 8, 1, {2, 1, 0, 1}, 4, 100), readError},
      {"RLE top-down", Bmp(2, -2, 8, 1, {2, 1, 0, 1}), invalid},
  };
  for (const Case& c : cases) {
    TBitmap bmp;
    EXPECT_EQ(MessageOf([&] { bmp.LoadFromBmp(c.data); }), c.message) << c.name;
    if (c.message == "(no error)") {
      // Both accepted files store {4, 5, 6} last, so bottom-up decoding puts 6 at ScanLine(0)[2].
      EXPECT_EQ(bmp.ScanLine(0)[2], 6) << c.name;
    }
  }
  // A refused file leaves the bitmap as it was.
  TBitmap kept;
  kept.SetSize(2, 2);
  // A 24-bit file is refused, and the size set earlier must survive the refusal.
  EXPECT_THROW(kept.LoadFromBmp(Bmp(1, 1, 24, 0, {1, 2, 3, 0})), EInvalidGraphic);
  EXPECT_EQ(kept.Width(), 2);
}
