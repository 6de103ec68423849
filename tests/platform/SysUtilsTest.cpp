/*
 * Tests the SysUtils helpers. These are the seeded random generator, half-to-even rounding and
 * decimal or hexadecimal integer parsing. The tests also cover conversion between code-page text
 * and UTF-8, including Shift-JIS lead bytes.
 */
#include <gtest/gtest.h>

#include "platform/SysUtils.h"

TEST(SysUtils, RandomIsTheOldLinearCongruentialGenerator) {
  RandSeed(0);
  // seed 1 after one step: 1 * n >> 32 is 0 for any n below 2^32
  EXPECT_EQ(Random(100), 0);
  // Each call advances the seed even when the range is 0 or negative. The seed goes 0 to 1 to
  // 134775814, which fits seed * 134775813 + 1.
  EXPECT_EQ(GetRandSeed(), 1u);
  EXPECT_EQ(Random(0), 0);
  EXPECT_EQ(GetRandSeed(), 134775814u);
  EXPECT_EQ(Random(-5), 0);
  RandSeed(12345);
  // A thousand draws from seed 12345 must all fall in [0, 7).
  for (int i = 0; i < 1000; ++i) {
    int r = Random(7);
    ASSERT_GE(r, 0);
    ASSERT_LT(r, 7);
  }
}

TEST(SysUtils, RoundIsHalfToEven) {
  // Exact halves go to the even neighbour (2.5 to 2, -1.5 to -2), other values go to the nearest
  // integer, and Trunc cuts toward zero (-2.7 to -2).
  struct { double v; int64_t r; } cases[] = {{0.5, 0}, {1.5, 2}, {2.5, 2}, {-0.5, 0}, {-1.5, -2}, {2.4, 2}, {2.6, 3}};
  for (auto c : cases) EXPECT_EQ(Round(c.v), c.r) << c.v;
  EXPECT_EQ(Trunc(-2.7), -2);
}

#include "platform/CodePage.h"

TEST(CodePage, Windows1252RoundTripsThroughUtf8) {
  plat::SetCodePage(1252);
  std::string game = "Sin t\xEDtulo \x80 \x85";
  // 0xED becomes the two bytes C3 AD, while 0x80 and 0x85 become three-byte sequences; converting
  // back must restore the original bytes.
  EXPECT_EQ(plat::ToUtf8(game), "Sin t\xC3\xADtulo \xE2\x82\xAC \xE2\x80\xA6");
  EXPECT_EQ(plat::FromUtf8(plat::ToUtf8(game)), game);
  EXPECT_FALSE(plat::IsLeadByte(0x82));
}

TEST(CodePage, ShiftJisLeadBytes) {
  plat::SetCodePage(932);
  EXPECT_TRUE(plat::IsLeadByte(0x82));
  EXPECT_TRUE(plat::IsLeadByte(0xE0));
  // Not every high byte leads a pair under 932: 0xA1 stands alone.
  EXPECT_FALSE(plat::IsLeadByte(0xA1));  // half-width katakana: one byte
  EXPECT_EQ(plat::ToUtf8("\x82\xA0"), "\xE3\x81\x82");  // hiragana a
  plat::SetCodePage(1252);
}

TEST(SysUtils, TryStrToIntTakesDecimalOrHexadecimal) {
  constexpr TStrToInt ok = TStrToInt::Ok, no = TStrToInt::NotAnInteger, big = TStrToInt::OutOfRange;
  struct { const char* text; TStrToInt result; int32_t value; } cases[] = {
      {"12", ok, 12}, {"-3", ok, -3}, {"+4", ok, 4}, {"  7", ok, 7}, {"$1F", ok, 31},
      {"0x10", ok, 16}, {"2147483647", ok, 2147483647}, {"-2147483648", ok, INT32_MIN},
      {"2147483648", big, 0}, {"", no, 0}, {"7 ", no, 0}, {"1.5", no, 0}, {"abc", no, 0},
      {"-", no, 0}, {"$", no, 0}, {"$FFFFFFFF", ok, -1}, {"99999999999", big, 0},
      {"-2147483649", big, 0}, {"$100000000", big, 0}, {"-0x1FFFFFFFF", big, 0},
      {"99999999999999999999999999999", big, 0}, {"99999999999x", no, 0}, {"$FFFFFFFFFG", no, 0},
  };
  // Both parsers must agree, with TryStrToInt true exactly when the result is Ok. On every failure
  // the value stays 0. Hexadecimal takes 32 bits and wraps ($FFFFFFFF is -1), while more bits are
  // OutOfRange. A too-long number with a bad character is NotAnInteger, so a syntax error is
  // reported before a range error.
  for (auto c : cases) {
    int32_t v = 0, w = 0;
    EXPECT_EQ(StrToIntChecked(c.text, v), c.result) << c.text;
    EXPECT_EQ(TryStrToInt(c.text, w), c.result == ok) << c.text;
    EXPECT_EQ(v, c.value) << c.text;
    EXPECT_EQ(w, c.value) << c.text;
  }
}
