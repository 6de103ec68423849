#include <gtest/gtest.h>

#include "platform/PngWriter.h"
#include "tests/support/Bytes.h"

// The CRCs are those any reader checks; the bytes are the well-known start
// and end of a 1 x 1 truecolour PNG.
TEST(PngWriter, HeaderAndChunksAsEveryReaderExpects) {
  std::vector<uint8_t> png;
  plat::AppendPngStart(png, 1, 1, 2);
  plat::AppendPngChunk(png, "IEND", nullptr, 0);
  EXPECT_EQ(HexDump(png),
            "89 50 4E 47 0D 0A 1A 0A "
            "00 00 00 0D 49 48 44 52 00 00 00 01 00 00 00 01 08 02 00 00 00 90 77 53 DE "
            "00 00 00 00 49 45 4E 44 AE 42 60 82");
  // Width and height are big-endian; the colour type is the caller's.
  png.clear();
  plat::AppendPngStart(png, 0x01020304, 0x0A0B0C0D, 3);
  EXPECT_EQ(HexDump(std::vector<uint8_t>(png.begin() + 16, png.begin() + 29)),
            "01 02 03 04 0A 0B 0C 0D 08 03 00 00 00");
}
