#include <gtest/gtest.h>

#include <initializer_list>

#include "media/NimbusPng.h"
#include "media/NimbusSheet.h"
#include "media/NimbusXyz.h"
#include "media/PictureFormats.h"
#include "platform/Files.h"
#include "platform/SysUtils.h"
#include "tests/support/Bytes.h"
#include "tests/support/ErrorText.h"
#include "tests/support/TempFolder.h"

using Bytes = std::vector<uint8_t>;

TEST(PictureFormats, LoadGraphicFileChoosesByTheFirstBytes) {
  TBitmap bmp;
  bmp.SetSize(2, 2);
  bmp.ScanLine(1)[1] = 42;
  bmp.Palette[42] = {1, 2, 3, 0};
  Bytes png, xyz;
  WritePng(bmp, png);
  WriteXyz(bmp, xyz);
  const Bytes bmpFile = bmp.SaveToBmp();
  for (const Bytes* data : std::initializer_list<const Bytes*>{&png, &xyz, &bmpFile}) {
    TBitmap back;
    LoadGraphicData(back, *data);
    EXPECT_EQ(back.ScanLine(1)[1], 42);
    EXPECT_EQ(back.Palette[42], bmp.Palette[42]);
  }
  // Anything else goes to the BMP reader, which refuses it.
  for (const Bytes& junk : {Bytes{}, Bytes{'B'}, Bytes{'G', 'I', 'F', '8', '9', 'a'}, Bytes{'B', 'M', 0, 0}}) {
    TBitmap back;
    EXPECT_NE(MessageOf([&] { LoadGraphicData(back, junk); }), "(no error)");
  }
  TBitmap back;
  EXPECT_EQ(MessageOf([&] { LoadGraphicData(back, Bytes{'G', 'I', 'F', '8', '9', 'a'}); }), SInvalidImage);
  // An XYZ picture of width 0 decodes to nothing, which is refused.
  TBitmap empty;
  empty.SetSize(0, 5);
  Bytes emptyXyz;
  WriteXyz(empty, emptyXyz);
  EXPECT_NO_THROW(ReadXyz(back, emptyXyz));
  EXPECT_EQ(MessageOf([&] { LoadGraphicData(back, emptyXyz); }), SInvalidImage);
  // Files: a missing one raises; the sheet swallows it when asked to.
  EXPECT_THROW(LoadGraphicFile(back, "/nonexistent/picture.png"), EFOpenError);
  TNimbusSheet sheet;
  sheet.SetSize(2, 2);
  sheet.FillRect(sheet.GetBoundsRect(), 5);
  sheet.LoadFromFile("/nonexistent/picture.png", false);
  EXPECT_EQ(sheet.Width(), 2);
  EXPECT_EQ(sheet.ScanLine(0)[0], 0);
  EXPECT_THROW(sheet.LoadFromFile("/nonexistent/picture.png", true), EFOpenError);
  sheet.LoadFromFile("", true);  // no name: just cleared
}

// A picture read whole but of more than 8 bits a pixel cannot become a sheet
// (the skin, a sprite sheet): the framework's text names the file, as for
// every other picture.
TEST(PictureFormats, ASheetNamesAPictureOfMoreThan8Bits) {
  TTempFolder temp("pictures");
  TBitmap rgb;
  rgb.SetPixelFormat(pf24bit);
  rgb.SetSize(2, 2);
  Bytes png;
  WritePng(rgb, png);
  // A BMP of 2 x 2 pixels of `bits` bits, its rows padded to 4 bytes.
  const auto bmp = [](uint16_t bits) {
    const uint32_t stride = (2 * bits / 8 + 3) / 4 * 4, size = 54 + 2 * stride;
    Bytes b(size, 0);
    auto put = [&](size_t at, uint32_t v, int n) {
      for (int i = 0; i < n; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
    };
    b[0] = 'B';
    b[1] = 'M';
    put(2, size, 4);
    put(10, 54, 4);
    put(14, 40, 4);
    put(18, 2, 4);
    put(22, 2, 4);
    put(26, 1, 2);
    put(28, bits, 2);
    return b;
  };
  const struct { const char* name; Bytes data; } cases[] = {
      {"rgb.png", png}, {"rgb.bmp", bmp(24)}, {"high.bmp", bmp(16)}};
  for (const auto& c : cases) {
    const std::string path = (temp.Path() / c.name).string();
    plat::WriteFileAtomic(path, c.data.data(), c.data.size());
    TNimbusSheet sheet;
    EXPECT_EQ(MessageOf([&] { sheet.LoadFromFile(path, true); }), std::string(SInvalidImage) + ": \"" + path + "\"")
        << c.name;
  }
}

// A damaged XYZ file says which file it is, whatever part of it is damaged:
// the reader's own text first, then the file, "is cut short" where the data
// ends inside the picture.
TEST(PictureFormats, DamagedXyzFilesNameTheFile) {
  TTempFolder temp("pictures");
  // Pixels that do not pack, so that a cut falls inside the stream.
  const auto raw = [](size_t bytes) {
    Bytes b(bytes);
    uint32_t x = 12345;
    for (uint8_t& v : b) v = uint8_t((x = x * 1103515245u + 12345u) >> 24);
    return b;
  };
  const auto xyz = [](int w, int h, const Bytes& stream) {
    return Cat({'X', 'Y', 'Z', '1', uint8_t(w), uint8_t(w >> 8), uint8_t(h), uint8_t(h >> 8)}, stream);
  };
  const Bytes stream = Compress(raw(768 + 32 * 16));
  Bytes flipped = stream;
  flipped[stream.size() / 2] ^= 0x5A;
  Bytes badCheck = stream;
  badCheck.back() ^= 1;
  const std::string zlib = SZlibError, cut = "\" is cut short";
  const struct {
    const char* name;
    Bytes data;
    std::string message;  // before the file's name, then what follows it
    std::string after;
  } cases[] = {
      {"not a zlib stream", xyz(32, 16, {1, 2, 3, 4, 5, 6, 7, 8}), zlib, "\""},
      {"a byte of the stream changed", xyz(32, 16, flipped), zlib, "\""},
      {"check sum wrong", xyz(32, 16, badCheck), zlib, "\""},
      {"stream ends before the last pixel", xyz(32, 17, stream), zlib, "\""},
      {"stream runs on past the last pixel", xyz(32, 15, stream), zlib, "\""},
      {"big picture, short whole stream", xyz(4000, 4000, stream), zlib, "\""},
      {"cut short inside the stream", xyz(32, 16, Bytes(stream.begin(), stream.end() - 40)), zlib, cut},
      {"cut short in the check sum", xyz(32, 16, Bytes(stream.begin(), stream.end() - 2)), zlib, cut},
      {"cut short after the header", xyz(32, 16, {}), zlib, cut},
      {"big picture, cut short stream", xyz(4000, 4000, Bytes(stream.begin(), stream.begin() + 300)), zlib, cut},
      {"cut short in the header", Bytes{'X', 'Y', 'Z', '1', 32, 0}, EReadError().Message(), cut},
  };
  for (const auto& c : cases) {
    const std::string path = (temp.Path() / "Hero.xyz").string();
    plat::WriteFileAtomic(path, c.data.data(), c.data.size());
    TBitmap bmp;
    EXPECT_EQ(MessageOf([&] { LoadGraphicFile(bmp, path); }), c.message + ": \"" + path + c.after) << c.name;
    TNimbusSheet sheet;
    EXPECT_EQ(MessageOf([&] { sheet.LoadFromFile(path, true); }), c.message + ": \"" + path + c.after) << c.name;
  }
}
