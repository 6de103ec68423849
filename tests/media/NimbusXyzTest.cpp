/*
 * Tests the XYZ picture format: an 8-byte header of XYZ1 plus a little-endian 16-bit width and
 * height, followed by a compressed stream that must expand to exactly the pixels plus 768 palette
 * bytes. It checks round trips through WriteXyz and ReadXyz, the error text each kind of damage
 * gives, reading from a stream's current position, and loading into a sheet.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <functional>

#include "media/NimbusSheet.h"
#include "media/NimbusXyz.h"
#include "platform/SysUtils.h"
#include "tests/support/Bytes.h"
#include "tests/support/ErrorText.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Width and height are each written low byte first, so only their low 16 bits are kept.
Bytes Header(int w, int h) { return {'X', 'Y', 'Z', '1', uint8_t(w), uint8_t(w >> 8), uint8_t(h), uint8_t(h >> 8)}; }

// Builds a file whose stream expands to payloadBytes patterned bytes; any payload other than w * h
// + 768 makes a mismatched file.
Bytes Xyz(int w, int h, size_t payloadBytes) {
  Bytes raw(payloadBytes);
  for (size_t i = 0; i < raw.size(); ++i) raw[i] = uint8_t(i * 31 + 7);
  Bytes file = Header(w, h);
  Bytes packed = Compress(raw);
  file.insert(file.end(), packed.begin(), packed.end());
  return file;
}

}  // namespace

TEST(NimbusXyz, RoundTrips) {
  for (auto [w, h] : {std::pair{1, 1}, std::pair{5, 3}, std::pair{320, 240}, std::pair{0, 4}, std::pair{3, 0}}) {
    TBitmap bmp;
    bmp.SetSize(w, h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) bmp.ScanLine(y)[x] = uint8_t(x * 7 + y * 13);
    for (int i = 0; i < 256; ++i) bmp.Palette[i] = {uint8_t(i), uint8_t(i ^ 0x55), uint8_t(255 - i), 0};
    Bytes xyz;
    WriteXyz(bmp, xyz);
    ASSERT_EQ(0, std::memcmp(xyz.data(), Header(w, h).data(), 8));
    TBitmap back;
    ReadXyz(back, xyz);
    ASSERT_EQ(back.Width(), w);
    ASSERT_EQ(back.Height(), h);
    EXPECT_EQ(back.PixelFormat(), pf8bit);
    // The w > 0 test skips rows of a zero-width bitmap, which have nothing to compare.
    for (int y = 0; y < h && w > 0; ++y) EXPECT_EQ(0, std::memcmp(back.ScanLine(y), bmp.ScanLine(y), size_t(w)));
    EXPECT_EQ(back.Palette, bmp.Palette);
  }
  TBitmap rgb;
  rgb.SetPixelFormat(pf24bit);
  rgb.SetSize(2, 2);
  Bytes out;
  EXPECT_THROW(WriteXyz(rgb, out), EInvalidGraphic);
}

TEST(NimbusXyz, CorruptFilesGiveTheSystemsErrors) {
  const std::string zlib = SZlibError, invalid = SXyzInvalid, readError = EReadError().Message();
  // 4 x 2 pixels need 8 bytes, plus the 768 palette bytes.
  const Bytes good = Xyz(4, 2, 768 + 8);
  struct Case {
    const char* name;
    Bytes data;
    std::string message;
  };
  Bytes badMagic = good;
  badMagic[3] = '2';
  Bytes cut = good;
  cut.resize(cut.size() - 6);
  Bytes garbage = Header(4, 2);
  garbage.insert(garbage.end(), {1, 2, 3, 4, 5, 6, 7, 8});
  Bytes trailing = good;
  trailing.insert(trailing.end(), {9, 9, 9});
  const Case cases[] = {
      {"well formed", good, "(no error)"},
      {"trailing bytes after the stream", trailing, "(no error)"},
      {"bad magic", badMagic, invalid},
      {"header cut short", Bytes(good.begin(), good.begin() + 6), readError},
      {"no compressed data", Header(4, 2), zlib},
      {"compressed data cut short", cut, zlib},
      {"stream holds fewer pixels than the size", Xyz(4, 2, 768 + 7), zlib},
      {"stream holds more pixels than the size", Xyz(4, 2, 768 + 9), zlib},
      {"stream without the palette", Xyz(0, 0, 100), zlib},
      {"not a zlib stream", garbage, zlib},
      {"largest size with little data", Xyz(65535, 65535, 800), invalid},
      {"large size with little data", Xyz(8000, 8000, 800), zlib},
  };
  for (const Case& c : cases) {
    TBitmap bmp;
    EXPECT_EQ(MessageOf([&] { ReadXyz(bmp, c.data); }), c.message) << c.name;
    if (c.message != "(no error)") {
      // After any failure the bitmap must be left empty.
      EXPECT_TRUE(bmp.Empty()) << c.name;  // nothing half-decoded is left behind
    }
  }
}

TEST(NimbusXyz, ReadsFromTheStreamsPositionToItsEnd) {
  TBitmap bmp;
  bmp.SetSize(3, 2);
  bmp.ScanLine(1)[2] = 77;
  Bytes data = {'j', 'u', 'n', 'k', '!'};
  WriteXyz(bmp, data);
  // The reader starts at byte 5, past the junk that WriteXyz appended after, and must end with
  // nothing remaining.
  TNimbusReader in(data, 5);
  TNimbusXyz xyz;
  xyz.LoadFromStream(in);
  EXPECT_EQ(xyz.ScanLine(1)[2], 77);
  EXPECT_EQ(in.Remaining(), 0u);
}

TEST(NimbusXyz, SheetResourceLoader) {
  TBitmap bmp;
  bmp.SetSize(3, 2);
  bmp.ScanLine(0)[1] = 9;
  bmp.Palette[9] = {255, 255, 255, 0};
  Bytes xyz;
  WriteXyz(bmp, xyz);
  TNimbusSheet sheet;
  sheet.AutoSize = true;
  // true makes load errors raise; the loaded palette is rebuilt into Palette16, which puts white
  // at index 9.
  sheet.LoadFromXyzResource(xyz, true);
  EXPECT_EQ(sheet.Width(), 3);
  EXPECT_EQ(sheet.ScanLine(0)[1], 9);
  EXPECT_EQ(sheet.Palette16[9], 0xFFFF);

  xyz.resize(xyz.size() - 3);
  EXPECT_THROW(sheet.LoadFromXyzResource(xyz, true), Exception);
  // With false, the truncated data's error is swallowed, and the sheet keeps its 3 x 2 size with
  // its pixels and Palette16 zeroed.
  sheet.LoadFromXyzResource(xyz, false);  // swallowed: the sheet keeps its size, cleared
  EXPECT_EQ(sheet.Width(), 3);
  EXPECT_EQ(sheet.ScanLine(0)[1], 0);
  EXPECT_EQ(sheet.Palette16[9], 0);
}
