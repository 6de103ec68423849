/*
 * Tests the bitmap font, code-page text and built-in resources. Fonts are opened by name and each
 * glyph test is skipped when no bitmap font is usable. Glyph advances and lit-pixel counts are
 * checked for Latin, kana and code-page text. Unreadable font paths given through VELMOR_FONT must
 * give an unusable, blank font. SetCodePage changes how later Render calls decode bytes, so each
 * test that changes it sets 1252 again at its end.
 */
#include "platform/Font.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>

#include "platform/CodePage.h"
#include "platform/ProgramResources.h"
#include "tests/support/TempFolder.h"

namespace {

// Sums every byte of the 12 x 12 Bits array (index y * 12 + x), so 0 means a blank glyph and
// larger counts mean more ink.
int Lit(const plat::Glyph12& g) {
  int n = 0;
  for (uint8_t b : g.Bits) n += b;
  return n;
}

// A half-width glyph advances 6 and must leave columns 6 to 11 of all 12 rows empty; a full-width
// glyph advances 12.
TEST(FontTest, LatinIsSixPixelsAndKanaTwelve) {
  auto font = plat::Font::Open("Sylfaen");
  if (!font->Usable()) GTEST_SKIP() << "no bitmap font at " << plat::Font::FontPath();
  EXPECT_EQ(font->RenderCodePoint('A').Advance, 6);
  EXPECT_EQ(font->RenderCodePoint(0x3042).Advance, 12);
  EXPECT_GT(Lit(font->RenderCodePoint('W')), 8);
  for (int y = 0; y < 12; ++y)
    for (int x = 6; x < 12; ++x) EXPECT_EQ(font->RenderCodePoint('M').Bits[y * 12 + x], 0);
  EXPECT_EQ(Lit(font->RenderCodePoint(' ')), 0);
}

TEST(FontTest, CodePageUnitsMapToTheirCharacters) {
  auto font = plat::Font::Open("KESTREL");
  if (!font->Usable()) GTEST_SKIP();
  plat::SetCodePage(1252);
  // Under 1252 each byte is one character: 0xE9 keeps its value as a code point, while 0x80 maps
  // to U+20AC.
  EXPECT_EQ(font->Render("\xE9").Bits, font->RenderCodePoint(0xE9).Bits);  // e acute
  EXPECT_EQ(font->Render("\x80").Bits, font->RenderCodePoint(0x20AC).Bits);  // euro sign
  // Under 932 a lead byte and its trail byte form one character, so "\x82\xA0" must render exactly
  // as U+3042.
  plat::SetCodePage(932);
  EXPECT_EQ(font->Render("\x82\xA0").Bits, font->RenderCodePoint(0x3042).Bits);  // hiragana a
  // Only the ink is checked here: more than 20 of the 144 pixels must be lit.
  EXPECT_GT(Lit(font->Render("\x8A\xBF")), 20);  // a kanji
  plat::SetCodePage(1252);
}

// A FIFO is not read (it would wait for a writer for good).
TEST(FontTest, MissingFontRendersBlank) {
  TTempFolder folder("font-missing");
  const std::string fifo = folder.String() + "/font.pcf";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // A missing file, a FIFO and a folder are each tried; the variable is cleared right after Open
  // so later tests get the default font path.
  for (const std::string& path : {std::string("/nonexistent/font.pcf.gz"), fifo, folder.String()}) {
    setenv("VELMOR_FONT", path.c_str(), 1);
    auto font = plat::Font::Open("Lucida console");
    unsetenv("VELMOR_FONT");
    EXPECT_FALSE(font->Usable()) << path;
    EXPECT_EQ(Lit(font->Render("A")), 0) << path;
  }
}

TEST(FontTest, FirstCodePointOfMalformedText) {
  // An empty string gives 0, a 3-byte sequence cut after 2 bytes gives U+FFFD, and C3 A9 decodes
  // to U+00E9.
  EXPECT_EQ(plat::FirstCodePoint(""), 0u);
  EXPECT_EQ(plat::FirstCodePoint("\xE3\x81"), 0xFFFDu);
  EXPECT_EQ(plat::FirstCodePoint("\xC3\xA9"), 0xE9u);
}

TEST(ProgramResourcesTest, BuiltInResources) {
  const auto exFont = plat::LoadProgramResource("EXFONT", "BITMAP");
  // 1078 is a 14-byte file header plus a 40-byte info header plus a 256-entry, 4-byte palette (14
  // + 40 + 1024), the least an 8-bit bitmap can hold.
  ASSERT_GT(exFont.size(), 1078u);
  EXPECT_EQ(exFont[0], 'B');
  EXPECT_EQ(exFont[28], 8);  // bits per pixel
  const auto logo = plat::LoadProgramResource("logo1", "xyz");
  ASSERT_GT(logo.size(), 8u);
  EXPECT_EQ(std::string(logo.begin(), logo.begin() + 4), "XYZ1");
  // After the 4-byte tag come two little-endian 16-bit values, which must be 320 and 240.
  EXPECT_EQ(logo[4] | logo[5] << 8, 320);
  EXPECT_EQ(logo[6] | logo[7] << 8, 240);
  // An unknown resource comes back as an empty vector rather than throwing.
  EXPECT_TRUE(plat::LoadProgramResource("LOGO2", "XYZ").empty());
}

}  // namespace
