/*
 * Checks the system graphic built by skin::Build, drawing onto sheets and boards and reading
 * pixels back. The areas covered are the built-in letter glyphs, text layout and cut-off, the "$"
 * escape, text shadow, double-byte text, time, gauges, small numbers, the window border and
 * background, and colour and font. Every test gets a freshly built skin and a 120x24 sheet, and
 * the code page is set to 1252 in both SetUp and TearDown. Plain characters come from the platform
 * font, so checks that need them are skipped when the font opened as "x" is not usable. Glyph
 * checks compare against RenderGlyph's 12x12 GlyphBoard.
 */
#include "world/GR_SystemGraphic.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/CodePage.h"
#include "platform/Font.h"
#include "platform/SysUtils.h"
#include "tests/world/SystemSkin.h"

namespace {

// Columns of a sheet that hold any non-zero pixel, as [first, last]; -1 when none.
std::pair<int, int> InkColumns(const TNimbusSheet& s) {
  // Scans column by column and stops at the first inked pixel of each column. first is set once,
  // last follows every inked column, and both stay -1 on a blank sheet.
  int first = -1, last = -1;
  for (int x = 0; x < s.Width(); ++x)
    for (int y = 0; y < s.Height(); ++y)
      if (s.ScanLine(y)[x]) {
        if (first < 0) first = x;
        last = x;
        break;
      }
  return {first, last};
}

class SystemGraphicTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::SetCodePage(1252);
    skin::Build(g);
    sheet.SetSize(120, 24);
  }
  void TearDown() override { plat::SetCodePage(1252); }
  TGmxSystemGraphic g;
  TNimbusSheet sheet;
};

TEST_F(SystemGraphicTest, BuiltInLettersHave52Glyphs) {
  // 156x48 holds 13 by 4 cells of 12 pixels, which is 52 glyphs.
  ASSERT_EQ(g.Letters.Width(), 156);
  ASSERT_EQ(g.Letters.Height(), 48);
  for (int k = 0; k < 52; ++k) {
    // Indices 0 to 25 are "A" to "Z" and 26 to 51 are "a" to "z"; for example k = 27 gives "b".
    const char letter = k < 26 ? char('A' + k) : char('a' + k - 26);
    g.RenderGlyph("", letter);
    int lit = 0;
    // GlyphBoard has 144 entries, 12 by 12. Requiring more than 4 lit entries shows that each
    // glyph has real ink.
    for (int i = 0; i < 144; ++i) lit += g.GlyphBoard()[i];
    EXPECT_GT(lit, 4) << letter;
  }
}

// Text layout: where the ink of each text lands, and what it advances.
struct LayoutCase {
  const char* name;
  std::string text;
  int x;
  int firstInk;  // expected first inked column (for a glyph inked from its own column 0), -1 for nothing
  int lastInkMax;  // ink never reaches beyond this column
};

TEST_F(SystemGraphicTest, TextLayoutTable) {
  // Traced limits: a 12-wide glyph at x 101 ends its ink by column 112 and at 102 is cut whole. A
  // 6-wide byte at 107 ends by 112 and at 108 is cut. Two byte 1 blanks move x from 10 to 16.
  const LayoutCase cases[] = {
      {"dollar letter is a 12-pixel glyph", "$A", 0, 0, 11},
      {"byte 1 is a 3-pixel blank", "\x01$A", 0, 3, 14},
      {"two byte 1 blanks", "\x01\x01$A", 10, 16, 27},
      {"letters after a glyph start 12 further", "$AM", 0, 0, 17},
      {"cut off before the right edge", "$A", 120 - 18, -1, -1},
      {"last place that fits", "$A", 120 - 19, 101, 112},
      {"single byte cut one character early", "M", 120 - 12, -1, -1},
      {"single byte last place", "M", 120 - 13, 107, 112},
  };
  for (const LayoutCase& c : cases) {
    sheet.FillRect(sheet.GetBoundsRect(), 0);
    g.DrawText(sheet, c.x, 0, c.text, 0);
    auto [first, last] = InkColumns(sheet);
    // A negative firstInk means the text is expected to be cut, so only the absence of any ink is
    // checked.
    if (c.firstInk < 0) {
      EXPECT_EQ(first, -1) << c.name;
      continue;
    }
    // The "M" cases draw from the font, so they are skipped when it is unusable.
    if (c.text[0] == 'M' && !plat::Font::Open("x")->Usable()) continue;
    // Where the first unit's own ink starts inside its cell.
    TNimbusSheet ref;
    ref.SetSize(24, 24);
    // Draws the first unit alone at column 0 to learn where its ink starts in its cell. If that
    // ink starts at column 2, "\x01$A" expects its first ink at column 5.
    g.DrawText(ref, 0, 0, c.text.find('$') != std::string::npos ? "$A" : "M", 0);
    const int inset = InkColumns(ref).first;
    EXPECT_EQ(first, c.firstInk + inset) << c.name;
    EXPECT_LE(last, c.lastInkMax) << c.name;
  }
}

TEST_F(SystemGraphicTest, ExLetterPixelsComeFromTheColourBlock) {
  for (int colour : {0, 1, 3, 13, 19}) {
    sheet.FillRect(sheet.GetBoundsRect(), 0);
    g.DrawText(sheet, 4, 1, "$b", colour);
    g.RenderGlyph("", 'b');
    for (int i = 0; i < 12; ++i)
      for (int j = 0; j < 12; ++j)
        ASSERT_EQ(sheet.ScanLine(1 + i + 2)[4 + j], g.GlyphBoard()[i * 12 + j] ? skin::kTextColour0 + colour : 0)
            << "colour " << colour << " at " << j << "," << i;
  }
}

TEST_F(SystemGraphicTest, DoubleDollarDrawsOneDollarAndLoneDollarDrawsItself) {
  // "$$" and the letter after it come from the font, so the test cannot run without it.
  if (!plat::Font::Open("x")->Usable()) GTEST_SKIP();
  // "$$A": one "$" (6 pixels), then the letter A from the font, not a glyph.
  g.DrawText(sheet, 0, 0, "$$A", 0);
  TNimbusSheet expected;
  expected.SetSize(120, 24);
  g.DrawText(expected, 0, 0, "$A", 0);  // would be the glyph
  EXPECT_FALSE(sheet.CompareRect(Bounds(0, 0, 12, 24), Bounds(0, 0, 12, 24)) &&
               expected.CompareRect(Bounds(0, 0, 12, 24), Bounds(0, 0, 12, 24)) &&
               std::equal(sheet.Pixels(), sheet.Pixels() + 120 * 24, expected.Pixels()));
  TNimbusSheet plain;
  plain.SetSize(120, 24);
  g.DrawText(plain, 0, 0, "$", 0);
  // "A" goes at x 6 because a single "$" advances 6 pixels.
  g.DrawText(plain, 6, 0, "A", 0);
  EXPECT_TRUE(std::equal(sheet.Pixels(), sheet.Pixels() + 120 * 24, plain.Pixels()));
  // A "$" at the end, or before a digit, is a plain "$".
  TNimbusSheet end;
  end.SetSize(120, 24);
  g.DrawText(end, 0, 0, "$1", 0);
  TNimbusSheet parts;
  parts.SetSize(120, 24);
  g.DrawText(parts, 0, 0, "$", 0);
  g.DrawText(parts, 6, 0, "1", 0);
  EXPECT_TRUE(std::equal(end.Pixels(), end.Pixels() + 120 * 24, parts.Pixels()));
}

TEST_F(SystemGraphicTest, ShadowGoesOneRightThreeDown) {
  skin::Build(g, true);
  g.DrawText(sheet, 10, 0, "$A", 0);
  g.RenderGlyph("", 'A');
  // A lit glyph pixel whose lower-right neighbour is dark shows the shadow there.
  int shadows = 0;
  for (int i = 0; i < 12; ++i)
    for (int j = 0; j < 12; ++j) {
      if (!g.GlyphBoard()[i * 12 + j]) continue;
      // A shadow pixel that falls under another lit glyph pixel is covered by the text, so only
      // uncovered places are checked. The glyph sits at row i + 2 and its shadow at row i + 3, one
      // column right.
      const bool coveredByText = i + 1 < 12 && j + 1 < 12 && g.GlyphBoard()[(i + 1) * 12 + j + 1];
      if (!coveredByText) {
        EXPECT_EQ(sheet.ScanLine(i + 3)[10 + j + 1], skin::kShadow);
        ++shadows;
      }
    }
  // Makes sure at least one shadow position was checked at all.
  EXPECT_GT(shadows, 0);
}

TEST_F(SystemGraphicTest, DoubleByteCharactersStayWholeAndPunctuationMayTouchTheEdge) {
  // Code page 932 makes 0x82 a lead byte, so each case below is one two-byte character.
  plat::SetCodePage(932);
  ASSERT_TRUE(plat::IsLeadByte(0x82));
  // A double-byte character counts 12 pixels: the cut-off limit is width - 18.
  const struct {
    const char* text;
    int x;
    bool drawn;
  } cases[] = {
      {"\x81\x42", 120 - 18, true},   // ideographic full stop at the limit
      {"\x81\x41", 120 - 18, true},
      {"\x82\xA0", 120 - 18, false},  // hiragana a at the limit: cut
      {"\x82\xA0", 120 - 19, true},
      {"\x81\x42", 120 - 17, false},
  };
  // 120 - 18 is 102. At 102 the full stop and the comma are drawn but hiragana a is cut; hiragana
  // a still fits at 101, and the full stop is cut at 103.
  for (const auto& c : cases) {
    sheet.FillRect(sheet.GetBoundsRect(), 0);
    g.DrawText(sheet, c.x, 0, c.text, 0);
    if (c.drawn && !plat::Font::Open("x")->Usable()) continue;
    EXPECT_EQ(InkColumns(sheet).first >= 0, c.drawn) << c.x;
  }
  // The lead byte never pairs with a missing trail byte; nothing reads beyond.
  sheet.FillRect(sheet.GetBoundsRect(), 0);
  std::string cut = "\x82";
  g.DrawText(sheet, 0, 0, cut, 0);
}

TEST_F(SystemGraphicTest, TextNeverWritesOutsideTheSheet) {
  skin::Build(g, true);
  std::string everything;
  // Every byte value from 0 to 255 goes into one string, embedded zero included. It is drawn with
  // colours outside 0 to 19 and positions partly or wholly off a 30x12 sheet; there are no
  // assertions, and the test passes when every draw returns.
  for (int b = 0; b < 256; ++b) everything += char(b);
  for (int cp : {1252, 932})
    for (int colour : {-7, 0, 19, 1000})
      for (int x : {-20, -5, 0, 50, 119})
        for (int y : {-14, -3, 0, 10, 23}) {
          // Set inside the innermost loop, so the last code page used is left for TearDown to
          // reset.
          plat::SetCodePage(cp);
          TNimbusSheet small;
          small.SetSize(30, 12);
          g.DrawText(small, x, y, everything, colour);
          g.DrawText(small, x, y, "$", colour);
          g.DrawText(small, x, y, "$z$$\x01", colour);
        }
}

TEST_F(SystemGraphicTest, TimeShowsTheColonOnlyInTheSecondHalfOfEachSecond) {
  TNimbusBoard board;
  board.SetSize(80, 20);
  const struct {
    int frames;
    const char* digits;  // the four digits shown
    bool colon;
  } cases[] = {{3600, "0100", false}, {3630, "0100", true}, {0, "0000", false},
               {3599 * 60 + 59, "5959", true}, {61 * 60, "0101", false}};
  for (const auto& c : cases) {
    board.Clear();
    g.DrawTime(board, 4, 2, c.frames);
    // Place 2 holds the colon, so the digits sit in places 0, 1, 3 and 4, each 8 pixels wide.
    // Column 3 of each place is sampled on row 10.
    const int places[4] = {0, 1, 3, 4};
    for (int k = 0; k < 4; ++k)
      EXPECT_EQ(board.ScanLine(10)[4 + 8 * places[k] + 3], skin::Colour(g, uint8_t(skin::kDigit0 + (c.digits[k] - '0'))))
          << c.frames << " digit " << k;
    EXPECT_EQ(board.ScanLine(10)[4 + 16 + 3], c.colon ? skin::Colour(g, skin::kColon) : 0) << c.frames;
  }
}

TEST_F(SystemGraphicTest, GaugeFills) {
  TNimbusBoard board;
  board.SetSize(120, 20);
  const uint16_t body = g.System2.Palette16[skin::kGaugeBody];
  const uint16_t partial = g.System2.Palette16[skin::kGaugePartial];
  const uint16_t full = g.System2.Palette16[skin::kGaugeFull];
  const struct {
    int n;
    uint16_t at0, at24;
  } cases[] = {{0, body, body}, {1, partial, body}, {24, partial, body}, {25, full, full}};
  for (const auto& c : cases) {
    board.Clear();
    g.DrawGauge(board, 40, 2, c.n, 0);
    const uint16_t* row = board.ScanLine(8);
    EXPECT_EQ(row[39], g.System2.Palette16[skin::kGaugeCap]) << c.n;
    EXPECT_EQ(row[40], c.at0) << c.n;
    EXPECT_EQ(row[40 + 24], c.at24) << c.n;
    EXPECT_EQ(row[40 + 25], g.System2.Palette16[skin::kGaugeCapRight]) << c.n;
    if (c.n > 0 && c.n < 25) {
      EXPECT_EQ(row[40 + c.n], body) << c.n;
    }
  }
  // The time gauge blends at opacity 96 over what lies below.
  board.Clear();
  g.DrawTimeGauge(board, 40, 2, 10, 0);
  // The body is blended at 96 over the cleared pixel, and then the partial fill is blended at 96
  // over that result.
  const uint16_t under = NimbusBlendPixel(0, g.TimeGauge.Palette16[skin::kGaugeBody], 96);
  EXPECT_EQ(board.ScanLine(8)[41], NimbusBlendPixel(under, g.TimeGauge.Palette16[skin::kGaugePartial], 96));
}

TEST_F(SystemGraphicTest, NumbersUseTheSmallDigits) {
  TNimbusBoard board;
  board.SetSize(60, 20);
  // The digits of 307 sit 8 pixels apart and column 3 of each is sampled. Column 27 lies past the
  // third digit and stays empty.
  g.DrawNumber(board, 0, 0, 307);
  EXPECT_EQ(board.ScanLine(5)[3], g.System2.Palette16[skin::kSmallDigit0 + 3]);
  EXPECT_EQ(board.ScanLine(5)[11], g.System2.Palette16[skin::kSmallDigit0 + 0]);
  EXPECT_EQ(board.ScanLine(5)[19], g.System2.Palette16[skin::kSmallDigit0 + 7]);
  EXPECT_EQ(board.ScanLine(5)[27], 0);
}

TEST_F(SystemGraphicTest, FramePiecesAcross) {
  const struct {
    int width;
    std::vector<uint8_t> topRow;  // piece index at x = 8k
  } cases[] = {
      {16, {skin::kCorner, skin::kCorner}},
      {32, {skin::kCorner, skin::kTopB, skin::kTopA, skin::kCorner}},
      {20, {skin::kCorner, skin::kTopB, skin::kCorner}},  // n = 1; right corner at 12
  };
  for (const auto& c : cases) {
    TNimbusSheet s;
    s.SetSize(c.width, 16);
    g.DrawWindowBorder(s, 0, 0, c.width, 16);
    for (size_t k = 0; k < c.topRow.size(); ++k) {
      // Pieces are 8 pixels wide and the last one is placed at width - 8, so width 20 puts its
      // right corner at 12. Each piece is sampled at row 1, column x + 1.
      const int x = k + 1 == c.topRow.size() ? c.width - 8 : int(8 * k);
      EXPECT_EQ(s.ScanLine(1)[x + 1], c.topRow[k]) << c.width << " piece " << k;
    }
  }
  TNimbusSheet tiny;
  tiny.SetSize(7, 16);
  // A width of 7 is less than one 8-pixel piece, and the whole sheet stays transparent.
  g.DrawWindowBorder(tiny, 0, 0, 7, 16);
  EXPECT_TRUE(tiny.IsRectTransparent(tiny.GetBoundsRect()));
}

TEST_F(SystemGraphicTest, BackgroundStretchedOrTiled) {
  TNimbusSheet s;
  s.SetSize(64, 8);
  // Mode 0 stretches 32 skin columns over 64, so sheet column c shows skin column c / 2 (10 shows
  // 5, 63 shows 31). Mode 1 tiles them, so 40 shows 8.
  g.BackgroundMode = 0;
  g.DrawWindowBackground(s, 0, 0, 64, 8);
  EXPECT_EQ(s.ScanLine(3)[10], skin::kBackground + 5);
  EXPECT_EQ(s.ScanLine(3)[63], skin::kBackground + 31);
  g.BackgroundMode = 1;
  g.DrawWindowBackground(s, 0, 0, 64, 8);
  EXPECT_EQ(s.ScanLine(3)[10], skin::kBackground + 10);
  EXPECT_EQ(s.ScanLine(3)[40], skin::kBackground + 8);
}

TEST_F(SystemGraphicTest, BackgroundPartlyOffTheSheetKeepsItsColumns) {
  // A 64-wide background stretched from 32 columns at x, on a 40-wide sheet.
  const struct {
    int x;
    int column, expected;  // a sheet column and the skin column it shows; -1 untouched
  } cases[] = {{-10, 0, 5}, {-10, 39, 24}, {-70, 0, -1}, {20, 19, -1}, {20, 20, 0}, {20, 39, 9}, {40, 39, -1}};
  g.BackgroundMode = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.x);
    TNimbusSheet s;
    s.SetSize(40, 8);
    g.DrawWindowBackground(s, c.x, 0, 64, 8);
    EXPECT_EQ(s.ScanLine(3)[c.column], c.expected < 0 ? 0 : skin::kBackground + c.expected) << c.column;
  }
}

TEST_F(SystemGraphicTest, BackgroundColourAndFont) {
  const auto& e = g.System.Palette[skin::kBackgroundColour];
  // The colour is packed with red in the low byte, then green, then blue.
  EXPECT_EQ(g.GetBackgroundColor(), uint32_t(e.Red | e.Green << 8 | e.Blue << 16));
  EXPECT_EQ(g.FontFace(), "Lucida console");
  g.SetFont(0);
  EXPECT_EQ(g.FontFace(), "Sylfaen");
  g.SetFont(2);
  EXPECT_EQ(g.FontFace(), "KESTREL");
}

TEST_F(SystemGraphicTest, MissingPicturesRaise) {
  // Pictures that cannot be read make LoadFiles throw Exception.
  EXPECT_THROW(g.LoadFiles("/nonexistent/System.png", "/nonexistent/System2.png", ""), Exception);
}

}  // namespace
