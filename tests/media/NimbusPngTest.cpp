/*
 * Tests the PNG reader and writer against the standard test suite and against small files built by
 * hand. Suite files fall into three groups: decoded and compared by CRC, corrupt with an exact
 * message, or refused as unsupported. The helpers U32, Chunk, Ihdr and SplitDeflate write chunks
 * with real CRCs and zlib streams split at chosen bytes. With them the tests probe chunk order,
 * lengths, zlib headers, row filters and IDAT splits. Other tests round-trip the writer's output
 * and check that file errors name the path and the cause.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "media/NimbusPng.h"
#include "media/NimbusSheet.h"
#include "media/PictureFormats.h"
#include "platform/SysUtils.h"
#include "tests/support/Bytes.h"
#include "tests/support/ErrorText.h"

namespace {

using Bytes = std::vector<uint8_t>;

// VELMOR_TESTDATA_DIR comes from the build. The suite test asserts that this directory exists
// before reading from it.
const std::string kSuite = std::string(VELMOR_TESTDATA_DIR) + "/pngsuite";

// Rows in file order (RGB for truecolour), as the PNG holds them.
uint32_t RowsCrc(const TBitmap& bmp) {
  // crc32 called with a null buffer gives the starting value for the running CRC.
  uLong crc = crc32(0L, Z_NULL, 0);
  std::vector<uint8_t> row(bmp.RowBytes());
  for (int y = 0; y < bmp.Height(); ++y) {
    const uint8_t* s = bmp.ScanLine(y);
    for (size_t i = 0; i < row.size(); ++i) row[i] = s[i];
    // A 24-bit bitmap keeps each pixel as BGR. Swapping bytes 0 and 2 of each triple gives back
    // the file's RGB order, so the CRC can match one taken from the PNG rows. An 8-bit row is used
    // as it is.
    if (bmp.PixelFormat() == pf24bit)
      for (size_t i = 0; i + 2 < row.size(); i += 3) std::swap(row[i], row[i + 2]);
    crc = crc32(crc, row.data(), uInt(row.size()));
  }
  return uint32_t(crc);
}

uint32_t PaletteCrc(const TBitmap& bmp) {
  // The palette gives 256 entries of 3 bytes each, so 768 bytes. The fourth field of each entry is
  // left out of the CRC.
  uint8_t rgb[768];
  for (int i = 0; i < 256; ++i) {
    rgb[3 * i] = bmp.Palette[i].Red;
    rgb[3 * i + 1] = bmp.Palette[i].Green;
    rgb[3 * i + 2] = bmp.Palette[i].Blue;
  }
  return uint32_t(crc32(crc32(0L, Z_NULL, 0), rgb, 768));
}

// colourType follows IHDR: 2 is truecolour and 3 is palette. paletteCrc is checked only for type
// 3, which is why it is zero for type 2.
struct Supported {
  const char* file;
  int width, height, colourType;
  uint32_t rowsCrc, paletteCrc;
};
// Decoded independently of this reader: CRC-32 of the unfiltered rows and of
// the 768-byte palette (missing entries black).
const Supported kSupported[] = {
    {"basn2c08.png", 32, 32, 2, 0x7855B9BFu, 0x00000000u},
    {"basn3p08.png", 32, 32, 3, 0xF6ED8AA6u, 0xFF1ED3FFu},
    {"ccwn2c08.png", 32, 32, 2, 0x61B69E8Eu, 0x00000000u},
    {"ccwn3p08.png", 32, 32, 3, 0x1EEF6E54u, 0xED0E161Bu},
    {"cdfn2c08.png", 8, 32, 2, 0x99AF40A3u, 0x00000000u},
    {"cdhn2c08.png", 32, 8, 2, 0x84A4EF40u, 0x00000000u},
    {"cdsn2c08.png", 8, 8, 2, 0x82B26DAFu, 0x00000000u},
    {"cdun2c08.png", 32, 32, 2, 0xEE50E3CAu, 0x00000000u},
    {"ch2n3p08.png", 32, 32, 3, 0xF6ED8AA6u, 0xFF1ED3FFu},
    {"cs3n3p08.png", 32, 32, 3, 0x512ABB0Cu, 0xC92419F4u},
    {"cs5n2c08.png", 32, 32, 2, 0x1B16D169u, 0x00000000u},
    {"cs5n3p08.png", 32, 32, 3, 0xACA0FC47u, 0xF74300FAu},
    {"cs8n2c08.png", 32, 32, 2, 0x7306351Cu, 0x00000000u},
    {"cs8n3p08.png", 32, 32, 3, 0x011F5755u, 0xDBE0B172u},
    {"exif2c08.png", 32, 32, 2, 0x1A5022EFu, 0x00000000u},
    {"f00n2c08.png", 32, 32, 2, 0x3F1D66ADu, 0x00000000u},
    {"f01n2c08.png", 32, 32, 2, 0x11C1B27Eu, 0x00000000u},
    {"f02n2c08.png", 32, 32, 2, 0x7F1CA785u, 0x00000000u},
    {"f03n2c08.png", 32, 32, 2, 0x31645D89u, 0x00000000u},
    {"f04n2c08.png", 32, 32, 2, 0x77056A6Fu, 0x00000000u},
    {"g03n2c08.png", 32, 32, 2, 0x3633021Fu, 0x00000000u},
    {"g04n2c08.png", 32, 32, 2, 0xAE824F12u, 0x00000000u},
    {"g05n2c08.png", 32, 32, 2, 0x3C168B7Du, 0x00000000u},
    {"g07n2c08.png", 32, 32, 2, 0x6D9B8873u, 0x00000000u},
    {"g10n2c08.png", 32, 32, 2, 0xFA142827u, 0x00000000u},
    {"g25n2c08.png", 32, 32, 2, 0xE5914131u, 0x00000000u},
    {"tbbn3p08.png", 32, 32, 3, 0x2111C7B4u, 0x672E5D2Du},
    {"tbgn3p08.png", 32, 32, 3, 0x2111C7B4u, 0x0EC097F6u},
    {"tbrn2c08.png", 32, 32, 2, 0xE519CFF0u, 0x00000000u},
    {"tbwn3p08.png", 32, 32, 3, 0x2111C7B4u, 0x672E5D2Du},
    {"tbyn3p08.png", 32, 32, 3, 0x2111C7B4u, 0x70DD7533u},
    {"tp0n2c08.png", 32, 32, 2, 0xB426B350u, 0x00000000u},
    {"tp0n3p08.png", 32, 32, 3, 0xE242EB8Au, 0x98B00188u},
    {"tp1n3p08.png", 32, 32, 3, 0x2111C7B4u, 0x672E5D2Du},
    {"z00n2c08.png", 32, 32, 2, 0xF8F7D651u, 0x00000000u},
    {"z03n2c08.png", 32, 32, 2, 0xF8F7D651u, 0x00000000u},
    {"z06n2c08.png", 32, 32, 2, 0xF8F7D651u, 0x00000000u},
    {"z09n2c08.png", 32, 32, 2, 0xF8F7D651u, 0x00000000u},
};

// The corrupt files of the suite and the message each must give.
const std::map<std::string, std::string> kCorrupt = {
    {"xc1n0g08.png", SPngUnsupported},  // colour type 1
    {"xc9n2c08.png", SPngUnsupported},  // colour type 9
    {"xcrn0g04.png", SPngInvalid},      // signature with added CR
    {"xcsn0g01.png", SPngUnsupported},  // bad IDAT checksum, but grey anyway
    {"xd0n2c08.png", SPngUnsupported},  // bit depth 0
    {"xd3n2c08.png", SPngUnsupported},  // bit depth 3
    {"xd9n2c08.png", SPngUnsupported},  // bit depth 99
    {"xdtn0g01.png", SPngUnsupported},  // no IDAT, grey
    {"xhdn0g08.png", SPngUnsupported},  // bad IHDR checksum, grey
    {"xlfn0g04.png", SPngInvalid},      // signature with added LF
    {"xs1n0g01.png", SPngInvalid},      // signature bytes changed
    {"xs2n0g01.png", SPngInvalid},
    {"xs4n0g01.png", SPngInvalid},
    {"xs7n0g01.png", SPngInvalid},
};

// --- hand-made PNG files ---------------------------------------------------------

void U32(Bytes& out, uint32_t v) {
  // Writes big-endian, shifting by 24, 16, 8 and 0. For example, 0x00000D02 becomes the bytes 00
  // 00 0D 02.
  for (int s = 24; s >= 0; s -= 8) out.push_back(uint8_t(v >> s));
}

// A non-negative length overrides the real data size, so a chunk can claim 5000 or 0xFFFFFFFF
// bytes and still carry a correct CRC. The reader must then refuse it for its length and not for
// its checksum.
void Chunk(Bytes& out, const char* type, const Bytes& data, int64_t length = -1) {
  U32(out, length < 0 ? uint32_t(data.size()) : uint32_t(length));
  const size_t at = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  // The CRC covers the type and the data, from `at` onward, but not the length, as PNG requires.
  U32(out, uint32_t(crc32(0, out.data() + at, uInt(out.size() - at))));
}

// Each hand-made file starts with these 8 bytes; the "truncated signature" case cuts them to 5.
Bytes Signature() { return {137, 'P', 'N', 'G', 13, 10, 26, 10}; }

// Builds the 13-byte IHDR body: width and height in big-endian, then depth, colour type,
// compression 0, filter 0 and interlace. The defaults make an 8-bit palette picture that is not
// interlaced.
Bytes Ihdr(uint32_t w, uint32_t h, uint8_t depth = 8, uint8_t colourType = 3, uint8_t interlace = 0) {
  Bytes d;
  U32(d, w);
  U32(d, h);
  d.insert(d.end(), {depth, colourType, 0, 0, interlace});
  return d;
}

// Compresses `raw` as one zlib stream in two parts: the first decodes to
// exactly the first `at` bytes.
std::pair<Bytes, Bytes> SplitDeflate(const Bytes& raw, size_t at) {
  z_stream z{};
  deflateInit(&z, 6);
  Bytes part1(256), part2(256);
  z.next_in = const_cast<Bytef*>(raw.data());
  z.avail_in = uInt(at);
  z.next_out = part1.data();
  z.avail_out = 256;
  // Z_SYNC_FLUSH ends part1 on a byte boundary with every input byte given out. So a reader can
  // decode exactly the first `at` bytes from part1 alone, with no more input.
  deflate(&z, Z_SYNC_FLUSH);
  part1.resize(256 - z.avail_out);
  // deflate has already moved next_in past the first `at` bytes, so only the remaining count has
  // to be set.
  z.avail_in = uInt(raw.size() - at);
  z.next_out = part2.data();
  z.avail_out = 256;
  // Z_FINISH closes the stream, so part2 carries the end of the data and zlib's trailing check.
  deflate(&z, Z_FINISH);
  part2.resize(256 - z.avail_out);
  deflateEnd(&z);
  return {part1, part2};
}

// A 3x2 palette picture: rows with filter byte 0.
const Bytes kRaw = {0, 1, 2, 3, 0, 4, 5, 6};

// Starts with the signature and lets `body` append the chunks, so each case writes only what
// differs.
Bytes SmallPng(const std::function<void(Bytes&)>& body) {
  Bytes png = Signature();
  body(png);
  return png;
}

}  // namespace

// Every .png in the suite must land in one group. Files in kSupported are decoded and checked.
// Names starting with 'x' must be in kCorrupt with their exact message. Everything else must give
// SPngUnsupported. The closing counts make sure each listed file was found, each corrupt entry was
// seen, and more than 100 files were refused.
TEST(NimbusPng, SuiteDecodesOrRefusesEveryFile) {
  ASSERT_TRUE(std::filesystem::is_directory(kSuite)) << kSuite;
  std::map<std::string, const Supported*> supported;
  for (const Supported& s : kSupported) supported[s.file] = &s;
  int decoded = 0, refused = 0, corrupt = 0;
  for (const auto& entry : std::filesystem::directory_iterator(kSuite)) {
    const std::string name = entry.path().filename().string();
    if (entry.path().extension() != ".png") continue;
    SCOPED_TRACE(name);
    const Bytes data = ReadFileBytes(entry.path().string());
    TBitmap bmp;
    if (auto it = supported.find(name); it != supported.end()) {
      const Supported& s = *it->second;
      ASSERT_NO_THROW(ReadPng(bmp, data));
      EXPECT_EQ(bmp.Width(), s.width);
      EXPECT_EQ(bmp.Height(), s.height);
      // A palette picture must come out as pf8bit and a truecolour picture as pf24bit.
      EXPECT_EQ(bmp.PixelFormat(), s.colourType == 3 ? pf8bit : pf24bit);
      EXPECT_EQ(RowsCrc(bmp), s.rowsCrc);
      if (s.colourType == 3) {
        EXPECT_EQ(PaletteCrc(bmp), s.paletteCrc);
      }
      TBitmap viaFile;
      // The same file must also load through LoadGraphicFile from its path, not only through
      // ReadPng on bytes.
      EXPECT_NO_THROW(LoadGraphicFile(viaFile, entry.path().string()));
      ++decoded;
    } else if (name[0] == 'x') {
      auto it2 = kCorrupt.find(name);
      ASSERT_NE(it2, kCorrupt.end()) << "corrupt file without an expected message";
      // The corrupt file must fail with exactly the text kCorrupt gives for it, not just fail.
      EXPECT_EQ(MessageOf([&] { ReadPng(bmp, data); }), it2->second);
      // By its first bytes it may not even go to the PNG reader; it is refused anyway.
      EXPECT_THROW(LoadGraphicFile(bmp, entry.path().string()), Exception);
      ++corrupt;
    } else {
      EXPECT_EQ(MessageOf([&] { ReadPng(bmp, data); }), SPngUnsupported);
      ++refused;
    }
  }
  // Equal counts mean no listed file is absent from the directory.
  EXPECT_EQ(decoded, int(std::size(kSupported)));
  EXPECT_EQ(corrupt, int(kCorrupt.size()));
  EXPECT_GT(refused, 100);
}

TEST(NimbusPng, SuiteKnownPixels) {
  TBitmap bmp;
  ReadPng(bmp, ReadFileBytes(kSuite + "/basn3p08.png"));
  EXPECT_EQ(bmp.ScanLine(0)[0], 165);
  // The palette entry holds red, green, blue and a fourth field, which the reader leaves at 0.
  EXPECT_EQ(bmp.Palette[165], (TPaletteEntry{1, 0, 0, 0}));
  EXPECT_EQ(bmp.ScanLine(20)[17], 29);
  EXPECT_EQ(bmp.Palette[29], (TPaletteEntry{68, 255, 68, 0}));
  EXPECT_EQ(bmp.ScanLine(31)[31], 80);
  EXPECT_EQ(bmp.Palette[80], (TPaletteEntry{255, 254, 255, 0}));

  ReadPng(bmp, ReadFileBytes(kSuite + "/basn2c08.png"));  // truecolour: BGR in the bitmap
  const uint8_t* p = bmp.ScanLine(3) + 3 * 5;
  // With BGR order, p[0] is the pixel's blue and p[2] its red.
  EXPECT_EQ(p[0], 154);
  EXPECT_EQ(p[1], 255);
  EXPECT_EQ(p[2], 255);
  p = bmp.ScanLine(20) + 3 * 17;
  EXPECT_EQ(p[0], 255);
  EXPECT_EQ(p[2], 110);

  // A PLTE of 246 entries: the rest is black.  Transparency chunks load and are ignored.
  ReadPng(bmp, ReadFileBytes(kSuite + "/tbbn3p08.png"));
  // Entry 250 lies past the file's 246 PLTE entries, so it stays all zero.
  EXPECT_EQ(bmp.Palette[250], TPaletteEntry{});
  EXPECT_EQ(bmp.ScanLine(20)[17], 68);
  EXPECT_EQ(bmp.Palette[68], (TPaletteEntry{87, 87, 87, 0}));

  TNimbusSheet sheet;  // and a sheet takes the palette picture over
  sheet.AutoSize = true;
  sheet.LoadFromFile(kSuite + "/basn3p08.png", true);
  EXPECT_EQ(sheet.Width(), 32);
  EXPECT_EQ(sheet.ScanLine(20)[17], 29);
  // Palette16 packs each entry as 5:6:5. For entry 29 (68, 255, 68) that is (68>>3)*2048 +
  // (255>>2)*32 + (68>>3) = 8*2048 + 63*32 + 8 = 18408.
  EXPECT_EQ(sheet.Palette16[29], uint16_t((68 >> 3) * 2048 + (255 >> 2) * 32 + (68 >> 3)));
  // A truecolour picture is not a sheet: refused, or swallowed and cleared.
  EXPECT_THROW(sheet.LoadFromFile(kSuite + "/basn2c08.png", true), EInvalidGraphic);
  sheet.LoadFromFile(kSuite + "/basn2c08.png", false);
  EXPECT_EQ(sheet.ScanLine(20)[17], 0);
  EXPECT_EQ(sheet.Palette16[29], 0);
}

// A zlib stream with its two header bytes replaced.
Bytes Rehead(Bytes stream, uint8_t cmf, uint8_t flg) {
  // Only the two zlib header bytes change while the deflate data stays the same. So each case
  // below fails on a header check alone.
  stream[0] = cmf;
  stream[1] = flg;
  return stream;
}

// Each case builds one file and expects an exact message. Faults in structure give SPngInvalid,
// files that end too early give the read error, and valid but unhandled formats give
// SPngUnsupported.
TEST(NimbusPng, BrokenChunkOrderAndLengthsAreInvalid) {
  const Bytes pixels = Compress(kRaw);
  // kRaw's first row is bytes 0 to 3, so a split at 6 falls inside the second row.
  const auto [midRow1, midRow2] = SplitDeflate(kRaw, 6);
  struct Case {
    const char* name;
    std::function<void(Bytes&)> body;
    std::string message;
  };
  // The well-formed case expects "(no error)", the text MessageOf returns for that case.
  const std::string invalid = SPngInvalid, readError = EReadError().Message();
  const Case cases[] = {
      {"well formed", [&](Bytes& b) { Chunk(b, "IHDR", Ihdr(3, 2)); Chunk(b, "IDAT", pixels); Chunk(b, "IEND", {}); },
       "(no error)"},
      {"IDAT before IHDR", [&](Bytes& b) { Chunk(b, "IDAT", pixels); Chunk(b, "IHDR", Ihdr(3, 2)); Chunk(b, "IEND", {}); },
       invalid},
      {"PLTE before IHDR", [&](Bytes& b) { Chunk(b, "PLTE", Bytes(6)); Chunk(b, "IHDR", Ihdr(3, 2)); }, invalid},
      {"IEND alone", [&](Bytes& b) { Chunk(b, "IEND", {}); }, invalid},
      {"short IHDR",
       [&](Bytes& b) { Bytes h = Ihdr(3, 2); h.pop_back(); Chunk(b, "IHDR", h); Chunk(b, "IDAT", pixels); Chunk(b, "IEND", {}); },
       invalid},
      {"long IHDR", [&](Bytes& b) { Bytes h = Ihdr(3, 2); h.push_back(0); Chunk(b, "IHDR", h); }, invalid},
      {"repeated IHDR", [&](Bytes& b) { Chunk(b, "IHDR", Ihdr(3, 2)); Chunk(b, "IHDR", Ihdr(3, 2)); }, invalid},
      {"zero width", [&](Bytes& b) { Chunk(b, "IHDR", Ihdr(0, 2)); Chunk(b, "IEND", {}); }, invalid},
      {"zero height", [&](Bytes& b) { Chunk(b, "IHDR", Ihdr(3, 0)); Chunk(b, "IEND", {}); }, invalid},
      {"huge size", [&](Bytes& b) { Chunk(b, "IHDR", Ihdr(0x7FFFFFFF, 0x7FFFFFFF)); }, invalid},
      {"size beyond what the file can hold", [&](Bytes& b) { Chunk(b, "IHDR", Ihdr(16000, 4000)); Chunk(b, "IDAT", pixels); },
       invalid},
      {"chunk length past the end", [&](Bytes& b) { Chunk(b, "IHDR", Ihdr(3, 2)); Chunk(b, "IDAT", pixels, 5000); }, invalid},
      {"chunk length 0xFFFFFFFF", [&](Bytes& b) { Chunk(b, "IHDR", Ihdr(3, 2)); Chunk(b, "tEXt", {}, 0xFFFFFFFF); }, invalid},
      {"IEND with data", [&](Bytes& b) { Chunk(b, "IHDR", Ihdr(3, 2)); Chunk(b, "IDAT", pixels); Chunk(b, "IEND", {1}); },
       invalid},
      {"rows missing at IEND", [&](Bytes& b) { Chunk(b, "IHDR", Ihdr(3, 3)); Chunk(b, "IDAT", pixels); Chunk(b, "IEND", {}); },
       invalid},
      {"no IDAT", [&](Bytes& b) { Chunk(b, "IHDR", Ihdr(3, 2)); Chunk(b, "IEND", {}); }, invalid},
      {"broken zlib data", [&](Bytes& b) { Chunk(b, "IHDR", Ihdr(3, 2)); Chunk(b, "IDAT", {0x78, 0x9C, 0xFF, 0xFF, 0xFF}); },
       invalid},
      // The zlib header: another method, a window above 32K, a preset
      // dictionary, a wrong check.
      {"zlib method 9", [&](Bytes& b) { Chunk(b, "IHDR", Ihdr(3, 2)); Chunk(b, "IDAT", Rehead(pixels, 0x79, 0x9C)); },
       invalid},
      {"zlib window of 64K", [&](Bytes& b) { Chunk(b, "IHDR", Ihdr(3, 2)); Chunk(b, "IDAT", Rehead(pixels, 0x88, 0x1C)); },
       invalid},
      {"zlib preset dictionary",
       [&](Bytes& b) { Chunk(b, "IHDR", Ihdr(3, 2)); Chunk(b, "IDAT", Rehead(pixels, 0x78, 0xBB)); }, invalid},
      {"zlib header check", [&](Bytes& b) { Chunk(b, "IHDR", Ihdr(3, 2)); Chunk(b, "IDAT", Rehead(pixels, 0x78, 0x9D)); },
       invalid},
      {"PLTE above 768 bytes", [&](Bytes& b) { Chunk(b, "IHDR", Ihdr(3, 2)); Chunk(b, "PLTE", Bytes(771)); }, invalid},
      {"chunk between IDATs inside a row",
       [&](Bytes& b) {
         Chunk(b, "IHDR", Ihdr(3, 2));
         Chunk(b, "IDAT", midRow1);
         // This text chunk sits between IDAT parts whose split is inside a row, and the reader
         // must refuse it. The split at 4 later in this file, on a row boundary, is accepted.
         Chunk(b, "tEXt", {'a', 0, 'b'});
         Chunk(b, "IDAT", midRow2);
         Chunk(b, "IEND", {});
       },
       invalid},
      {"truncated after IDAT", [&](Bytes& b) { Chunk(b, "IHDR", Ihdr(3, 2)); Chunk(b, "IDAT", pixels); }, readError},
      {"truncated signature", [&](Bytes& b) { b.resize(5); }, readError},
      {"16-bit palette", [&](Bytes& b) { Chunk(b, "IHDR", Ihdr(3, 2, 16, 3)); }, SPngUnsupported},
      {"grey", [&](Bytes& b) { Chunk(b, "IHDR", Ihdr(3, 2, 8, 0)); }, SPngUnsupported},
      {"16-bit truecolour", [&](Bytes& b) { Chunk(b, "IHDR", Ihdr(3, 2, 16, 2)); }, SPngUnsupported},
      {"interlaced", [&](Bytes& b) { Chunk(b, "IHDR", Ihdr(3, 2, 8, 3, 1)); }, SPngUnsupported},
  };
  for (const Case& c : cases) {
    const Bytes png = SmallPng(c.body);
    TBitmap bmp;
    EXPECT_EQ(MessageOf([&] { ReadPng(bmp, png); }), c.message) << c.name;
    if (c.message != "(no error)") {
      // A refused file must leave the bitmap empty, with no partly decoded picture in it.
      EXPECT_TRUE(bmp.Empty()) << c.name;  // a refused picture leaves the bitmap alone
    }
  }
}

TEST(NimbusPng, IdatSplitsFiltersAndShortPalettes) {
  // Rows: filter 1 (Sub), 2 (Up), 3 (Average), 4 (Paeth), 7 (unknown: kept as is).
  const Bytes raw = {1, 10, 5, 5,  //
                     2, 1, 1, 1,   //
                     3, 4, 4, 4,   //
                     4, 1, 0, 0,   //
                     7, 9, 8, 7};
  // Sub row: 10, 10+5=15, 15+5=20. Up adds the row above: 11, 16, 21. Filter 7 leaves the bytes 9,
  // 8, 7 as they are.
  const uint8_t expected[5][3] = {{10, 15, 20}, {11, 16, 21}, {9, 16, 22}, {10, 16, 22}, {9, 8, 7}};
  // Average row: 4 + (0 + 11) / 2 = 9; 4 + (9 + 16) / 2 = 16; 4 + (16 + 21) / 2 = 22.
  // Paeth row: 1 + up(9) = 10; 0 + paeth(10, 16, 9) = 16; 0 + paeth(16, 22, 16) = 22.
  const Bytes packed = Compress(raw);
  // A piece size of 1 spreads the stream over one IDAT per byte. The reader must carry its zlib
  // and row state across chunks, and across the filter byte, at any split.
  for (size_t piece : {size_t(1), size_t(3), packed.size()}) {
    Bytes png = Signature();
    Chunk(png, "IHDR", Ihdr(3, 5));
    // Only two entries are given, so entry 2 onward must read black, as checked below.
    Chunk(png, "PLTE", {10, 20, 30, 40, 50, 60});
    // A gAMA chunk before the data is read past without changing the pixels.
    Chunk(png, "gAMA", {0, 0, 0, 1});
    for (size_t at = 0; at < packed.size(); at += piece)
      Chunk(png, "IDAT", Bytes(packed.begin() + at, packed.begin() + std::min(packed.size(), at + piece)));
    Chunk(png, "IEND", {});
    TBitmap bmp;
    ReadPng(bmp, png);
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 3; ++x) EXPECT_EQ(bmp.ScanLine(y)[x], expected[y][x]) << "piece " << piece << " " << x << "," << y;
    EXPECT_EQ(bmp.Palette[1], (TPaletteEntry{40, 50, 60, 0}));
    EXPECT_EQ(bmp.Palette[2], TPaletteEntry{});
  }

  // A chunk between IDATs at a row boundary is skipped, and decoding goes on.
  const auto [part1, part2] = SplitDeflate(kRaw, 4);
  Bytes png = Signature();
  Chunk(png, "IHDR", Ihdr(3, 2));
  Chunk(png, "IDAT", part1);
  Chunk(png, "tEXt", {'k', 0, 'v'});
  Chunk(png, "IDAT", part2);
  Chunk(png, "IDAT", {1, 2, 3});  // after the last row: not needed, ignored
  Chunk(png, "IEND", {});
  TBitmap bmp;
  ReadPng(bmp, png);
  // Pixel (2,1) of kRaw is 6, so the second row was decoded after the tEXt chunk.
  EXPECT_EQ(bmp.ScanLine(1)[2], 6);

  // Streams that hold every row but are not exactly the picture: without
  // an end, broken after the rows, or with a row too many.
  const Bytes unfinished = SplitDeflate(kRaw, kRaw.size()).first;
  Bytes brokenAfter = unfinished, extraRow = kRaw;
  brokenAfter.insert(brokenAfter.end(), {0xFF, 0xFF, 0xFF});
  extraRow.insert(extraRow.end(), {0, 7, 8, 9});
  for (const Bytes& stream : {unfinished, brokenAfter, Compress(extraRow)}) {
    TBitmap b;
    ReadPng(b, SmallPng([&](Bytes& p) {
              Chunk(p, "IHDR", Ihdr(3, 2));
              Chunk(p, "IDAT", stream);
              Chunk(p, "IEND", {});
            }));
    // All three streams must still give both rows. The reader stops once the picture is full and
    // ignores what comes after.
    EXPECT_EQ(b.ScanLine(1)[2], 6) << stream.size();
  }
}

TEST(NimbusPng, WriterRoundTrips) {
  for (TPixelFormat format : {pf8bit, pf24bit}) {
    for (auto [w, h] : {std::pair{1, 1}, std::pair{7, 3}, std::pair{400, 300}}) {
      TBitmap bmp;
      bmp.SetPixelFormat(format);
      bmp.SetSize(w, h);
      uint32_t seed = 12345;
      for (int y = 0; y < h; ++y)
        for (size_t i = 0; i < bmp.RowBytes(); ++i) bmp.ScanLine(y)[i] = uint8_t((seed = seed * 1103515245 + 12345) >> 16);
      for (int i = 0; i < 256; ++i) bmp.Palette[i] = {uint8_t(i), uint8_t(255 - i), uint8_t(i * 7), 0};
      Bytes png;
      WritePng(bmp, png);
      // Chunks carry proper CRCs: check the IHDR's.
      const uint32_t crc = (uint32_t(png[29]) << 24) | (png[30] << 16) | (png[31] << 8) | png[32];
      EXPECT_EQ(crc, uint32_t(crc32(0, png.data() + 12, 17)));
      TBitmap back;
      // The written bytes are read back through LoadGraphicData, not ReadPng.
      LoadGraphicData(back, png);
      ASSERT_EQ(back.PixelFormat(), format);
      ASSERT_EQ(back.Width(), w);
      ASSERT_EQ(back.Height(), h);
      for (int y = 0; y < h; ++y)
        ASSERT_EQ(0, std::memcmp(back.ScanLine(y), bmp.ScanLine(y), bmp.RowBytes())) << w << "x" << h << " row " << y;
      // The palette is compared only for pf8bit.
      if (format == pf8bit) {
        EXPECT_EQ(back.Palette, bmp.Palette);
      }
    }
  }
}

// A bad picture file says which file it is and what is wrong with it.
TEST(NimbusPng, FileErrorsNameTheFileAndTheCause) {
  // The process id keeps test processes running side by side out of each other's directories.
  const std::string dir = ::testing::TempDir() + "velmor-png-" + std::to_string(::getpid());
  std::filesystem::create_directories(dir + "/CharSet");
  const std::string bad = dir + "/CharSet/Hero.png";
  // This file has IHDR and IEND but no IDAT, so its message must say the rows are missing.
  WriteFileBytes(bad, SmallPng([](Bytes& b) { Chunk(b, "IHDR", Ihdr(3, 2)); Chunk(b, "IEND", {}); }));
  struct {
    std::string path;
    std::string parts[3];
  } cases[] = {
      {bad, {SPngInvalid, bad, "rows missing"}},
      {dir + "/CharSet", {"Cannot open file", dir + "/CharSet", "not a regular file"}},
      {dir + "/CharSet/None.png", {"Cannot open file", dir + "/CharSet/None.png", "No such file"}},
  };
  for (const auto& c : cases) {
    TBitmap bmp;
    const std::string message = MessageOf([&] { LoadGraphicFile(bmp, c.path); });
    // Each expected part must appear somewhere in the message; their order is not checked.
    for (const std::string& part : c.parts) EXPECT_NE(message.find(part), std::string::npos) << message;
  }
  std::filesystem::remove_all(dir);
}
