/*
 * Checks how TNimbusSheet turns its 8-bit palette into 16-bit 5-6-5 colours through tone,
 * saturation, flash and brightness controls, and how sheets and TNimbusBoard surfaces draw onto
 * each other. A sheet's Palette16 changes only through UpdatePalette or calls that run it, so most
 * tests set the controls and then rebuild before comparing. ColourRule restates the colour rule so
 * that every palette entry can be checked against it. The blend tests hold the row loops and
 * NimbusBlendPixel to one per-channel formula. Other tests cover clipping, transparency of index
 * 0, hue rotation, loading from a TBitmap, rectangle queries, cell lookup and the sine tables.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "media/NimbusSheet.h"
#include "platform/SysUtils.h"

namespace {

// Packs 5-bit red, 6-bit green and 5-bit blue into one 5-6-5 word with no masking, so Rgb565(31,
// 63, 31) is 0xFFFF, and an argument out of range would spill into the next channel.
uint16_t Rgb565(int r, int g, int b) { return uint16_t(r * 2048 + g * 32 + b); }

// A sheet of the given size whose pixel (x, y) holds `indices` row by row.
void Fill(TNimbusSheet& sheet, int w, int h, std::initializer_list<uint8_t> indices) {
  // Resizing first gives rows of width w; indices must then hold at least w * h values, because
  // the iterator advances once per pixel.
  sheet.SetSize(w, h);
  auto it = indices.begin();
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) sheet.ScanLine(y)[x] = *it++;
}

}  // namespace

// Each case sets every palette entry to one colour, rebuilds Palette16 and checks both ends of it.
// Expected values start from the 8-bit channels shifted to 5, 6 and 5 bits, so the neutral entry
// 255, 128, 7 becomes 31, 32, 0.
TEST(NimbusSheet, Palette16FollowsToneSaturationFlashAndBrightness) {
  struct Case {
    const char* name;
    TPaletteEntry entry;
    int tone1[4], tone2[4];   // red, green, blue, saturation
    int flash1[4], flash2[4]; // red, green, blue, strength
    int brightness;
    uint16_t expected;
  };
  // Worked case "saturation 150": 200, 100, 50 shifts to 25, 25, 6 with grey (75 + 75 + 6) / 10 =
  // 15. Red becomes (50 * 25 + 50 * (75 - 30)) / 100 = 35, clamped to 31. Green becomes (1250 +
  // 750) / 100 = 20. Blue becomes (300 - 600) / 100 = -3, clamped to 0.
  const Case cases[] = {
      {"neutral", {255, 128, 7, 0}, {100, 100, 100, 100}, {100, 100, 100, 100}, {}, {}, 100, Rgb565(31, 32, 0)},
      {"saturation 0 gives grey, green doubled", {200, 100, 50, 0}, {100, 100, 100, 0}, {100, 100, 100, 100}, {},
       {}, 100, Rgb565(15, 30, 15)},
      {"saturation 150", {200, 100, 50, 0}, {100, 100, 100, 150}, {100, 100, 100, 100}, {}, {}, 100,
       Rgb565(31, 20, 0)},
      {"saturation 200 doubles and clamps", {200, 100, 50, 0}, {100, 100, 100, 200}, {100, 100, 100, 100}, {}, {},
       100, Rgb565(31, 15, 0)},
      {"red tone 150", {128, 128, 128, 0}, {150, 100, 100, 100}, {100, 100, 100, 100}, {}, {}, 100,
       Rgb565(23, 32, 16)},
      {"two red tones 150 add to 200, not 225", {128, 128, 128, 0}, {150, 100, 100, 100}, {150, 100, 100, 100}, {},
       {}, 100, Rgb565(31, 32, 16)},
      {"green tone 50", {128, 128, 128, 0}, {100, 50, 100, 100}, {100, 100, 100, 100}, {}, {}, 100,
       Rgb565(16, 16, 16)},
      {"tones far out of range clamp", {128, 128, 128, 0}, {900, -500, 100, 100}, {100, 100, 100, 100}, {}, {}, 100,
       Rgb565(31, 0, 16)},
      {"full white flash", {10, 20, 30, 0}, {100, 100, 100, 100}, {100, 100, 100, 100}, {31, 31, 31, 32}, {}, 100,
       Rgb565(31, 62, 31)},
      {"half red flash", {0, 0, 0, 0}, {100, 100, 100, 100}, {100, 100, 100, 100}, {31, 0, 0, 16}, {}, 100,
       Rgb565(15, 0, 0)},
      {"flash strength above 32 clamps", {0, 0, 0, 0}, {100, 100, 100, 100}, {100, 100, 100, 100},
       {31, 0, 0, 40}, {}, 100, Rgb565(31, 0, 0)},
      {"flash colour above 31 clamps", {0, 0, 0, 0}, {100, 100, 100, 100}, {100, 100, 100, 100},
       {99, 99, 99, 32}, {}, 100, Rgb565(31, 62, 31)},
      {"negative flash strength is no flash", {255, 255, 255, 0}, {100, 100, 100, 100}, {100, 100, 100, 100},
       {0, 0, 0, -8}, {}, 100, Rgb565(31, 63, 31)},
      {"flashes apply one after the other", {0, 0, 0, 0}, {100, 100, 100, 100}, {100, 100, 100, 100},
       {31, 0, 0, 32}, {0, 0, 31, 16}, 100, Rgb565(15, 0, 15)},
      {"brightness 50", {255, 255, 255, 0}, {100, 100, 100, 100}, {100, 100, 100, 100}, {}, {}, 50,
       Rgb565(15, 31, 15)},
      {"brightness 150", {64, 64, 64, 0}, {100, 100, 100, 100}, {100, 100, 100, 100}, {}, {}, 150,
       Rgb565(19, 39, 19)},
      {"brightness 0 is black", {255, 255, 255, 0}, {100, 100, 100, 100}, {100, 100, 100, 100}, {}, {}, 0, 0},
      {"brightness 200 is white", {0, 0, 0, 0}, {100, 100, 100, 100}, {100, 100, 100, 100}, {}, {}, 200, 0xFFFF},
      {"brightness above 200 clamps", {0, 0, 0, 0}, {100, 100, 100, 100}, {100, 100, 100, 100}, {}, {}, 250,
       0xFFFF},
      {"brightness below 0 clamps", {255, 255, 255, 0}, {100, 100, 100, 100}, {100, 100, 100, 100}, {}, {}, -10,
       0},
      {"white flash then brightness 50", {0, 0, 0, 0}, {100, 100, 100, 100}, {100, 100, 100, 100},
       {31, 31, 31, 32}, {}, 50, Rgb565(15, 31, 15)},
  };
  for (const Case& c : cases) {
    TNimbusSheet sheet;
    for (int i = 0; i < 256; ++i) sheet.Palette[i] = c.entry;
    // Arguments run tone red, green, blue and saturation, then flash red, green, blue and
    // strength. The trailing false is the do-not-update flag the setter test exercises, so the one
    // rebuild is the UpdatePalette call below, made with both controls in place.
    sheet.Color1.SetAll(c.tone1[0], c.tone1[1], c.tone1[2], c.tone1[3], c.flash1[0], c.flash1[1], c.flash1[2],
                        c.flash1[3], false);
    // Color2's tone adds to Color1's around 100. In "two red tones", 150 and 150 act as 200, so
    // red 16 becomes 16 + 100 * 15 / 100 = 31, not the 23 that a single 150 gives.
    sheet.Color2.SetAll(c.tone2[0], c.tone2[1], c.tone2[2], c.tone2[3], c.flash2[0], c.flash2[1], c.flash2[2],
                        c.flash2[3], false);
    // Brightness is clamped to 0..200: at 50, white falls to 15, 31, 15; at 200 any colour becomes
    // white; values past either end act as that end.
    sheet.Brightness = c.brightness;
    sheet.UpdatePalette();
    EXPECT_EQ(sheet.Palette16[0], c.expected) << c.name;
    EXPECT_EQ(sheet.Palette16[255], c.expected) << c.name;
  }
}

namespace {

// The colour rule entry by entry, step by step: saturation, tone, the two
// flashes, brightness.
uint16_t ColourRule(TPaletteEntry e, int R, int G, int B, int S, const int (&flashes)[2][4], int bright) {
  // Moves c toward the channel maximum m by (t - 100) percent above 100, and scales it to t
  // percent below 100. Integer division truncates, so tone 150 on 16 of 31 gives 16 + 50 * 15 /
  // 100 = 23. There is no clamp, so only tones and brightness within 0..200 are passed in here.
  auto tone = [](int c, int t, int m) { return t > 100 ? c + (t - 100) * (m - c) / 100 : t < 100 ? t * c / 100 : c; };
  // Drops the 8-bit channels to 5, 6 and 5 bits by truncating shifts.
  int r = e.Red >> 3, g = e.Green >> 2, b = e.Blue >> 3;
  // Grey weighs red and green by 3 each and blue by 1, out of 10, with green already at 6 bits;
  // for 200, 100, 50 that is (75 + 75 + 6) / 10 = 15.
  const int grey = (3 * r + 3 * g + b) / 10;
  // Below 100 each channel mixes toward grey, and green mixes toward 2 * grey to match its 6 bits;
  // at S = 0 the entry 200, 100, 50 becomes 15, 30, 15.
  if (S < 100) {
    r = ((100 - S) * grey + S * r) / 100;
    g = ((100 - S) * 2 * grey + S * g) / 100;
    b = ((100 - S) * grey + S * b) / 100;
  } else if (S > 100) {
    // Above 100 each channel moves from its own value at S = 100 to 3 * c - 2 * grey at S = 200
    // (green uses doubled grey), clamped to its bit range. A red of 25 with grey 15 reaches 45 and
    // is held at 31.
    r = Clamp(((200 - S) * r + (S - 100) * (3 * r - 2 * grey)) / 100, 0, 31);
    g = Clamp(((200 - S) * g + (S - 100) * (3 * g - 4 * grey)) / 100, 0, 63);
    b = Clamp(((200 - S) * b + (S - 100) * (3 * b - 2 * grey)) / 100, 0, 31);
  }
  // Tone follows saturation and uses one set of values only; the caller keeps Color2's tone
  // neutral.
  r = tone(r, R, 31);
  g = tone(g, G, 63);
  b = tone(b, B, 31);
  // The two flashes apply in order, each blending by k / 32 toward its colour. A strength of 0 or
  // below leaves the channel alone, and k is not clamped here, so callers pass at most 32.
  for (const auto& f : flashes) {
    const int k = f[3];
    if (k > 0) {
      r = (k * f[0] + (32 - k) * r) >> 5;
      // Flash green is given on the 5-bit scale and doubled. Full white on 10, 20, 30 (shifted to
      // 1, 5, 3) gives (32 * 62) >> 5 = 62 for green, and 31 for red and blue.
      g = (k * 2 * f[1] + (32 - k) * g) >> 5;
      b = (k * f[2] + (32 - k) * b) >> 5;
    }
  }
  // Brightness comes last and uses the tone curve with each channel's own maximum: at 50, white
  // gives 31 * 50 / 100 = 15 and 63 * 50 / 100 = 31.
  return Rgb565(tone(r, bright, 31), tone(g, bright, 63), tone(b, bright, 31));
}

}  // namespace

// Holds UpdatePalette to ColourRule over 400 control combinations and all 256 entries. ASSERT_EQ
// stops at the first mismatch, so one fault does not flood the output.
TEST(NimbusSheet, Palette16MatchesTheColourRuleOverEveryEntry) {
  TNimbusSheet sheet;
  // The odd multipliers 97 and 181 walk red and green through all 256 values, each in its own
  // order, and blue counts down, so entries mix their channels differently.
  for (int i = 0; i < 256; ++i)
    sheet.Palette[i] = {uint8_t(i * 97 % 256), uint8_t(i * 181 % 256), uint8_t(255 - i), 0};
  // The tone sets include both ends, 0 and 200, and values between the round steps, where integer
  // division truncates.
  const int tones[][3] = {{100, 100, 100}, {0, 37, 200}, {163, 100, 55}, {200, 200, 0}};
  const int flashSets[][2][4] = {
      {{}, {}}, {{31, 0, 12, 16}, {}}, {{}, {5, 20, 31, 32}}, {{31, 31, 31, 7}, {0, 9, 3, 20}}};
  for (const auto& t : tones)
    for (const int saturation : {0, 55, 100, 145, 200})
      for (const auto& flashes : flashSets)
        for (const int brightness : {0, 60, 100, 140, 200}) {
          sheet.Color1.SetAll(t[0], t[1], t[2], saturation, flashes[0][0], flashes[0][1], flashes[0][2],
                              flashes[0][3], false);
          // Color2 keeps a neutral tone because ColourRule takes a single tone; only its flash
          // varies.
          sheet.Color2.SetAll(100, 100, 100, 100, flashes[1][0], flashes[1][1], flashes[1][2], flashes[1][3],
                              false);
          sheet.Brightness = brightness;
          sheet.UpdatePalette();
          for (int i = 0; i < 256; ++i)
            ASSERT_EQ(sheet.Palette16[i],
                      ColourRule(sheet.Palette[i], t[0], t[1], t[2], saturation, flashes, brightness))
                << "entry " << i << ", tone " << t[0] << "/" << t[1] << "/" << t[2] << ", saturation " << saturation
                << ", brightness " << brightness;
        }
}

// Palette16 starts zeroed, and a red tone of 50 on white would make entry 1 nonzero, so a zero
// after each call shows that no rebuild ran.
TEST(NimbusSheet, ColourControlSettersUpdateOnlyWhenAskedAndChanged) {
  TNimbusSheet sheet;
  sheet.Palette[1] = {255, 255, 255, 0};
  sheet.Color1.SetTone(50, 100, 100, 100, false);
  EXPECT_EQ(sheet.Palette16[1], 0);  // not asked
  // Passing the values already set, with update true, still does not rebuild: the setters rebuild
  // only on a change.
  sheet.Color1.SetTone(50, 100, 100, 100, true);
  EXPECT_EQ(sheet.Palette16[1], 0);  // unchanged values: nothing runs
  // Flash 0, 0, 0, 0 equals the control's starting flash, so again nothing runs.
  sheet.Color1.SetFlash(0, 0, 0, 0, true);
  EXPECT_EQ(sheet.Palette16[1], 0);
  // A real change with update true rebuilds, and a neutral tone on white gives 0xFFFF.
  sheet.Color1.SetTone(100, 100, 100, 100, true);
  EXPECT_EQ(sheet.Palette16[1], 0xFFFF);
  // A full-strength black flash on Color2 turns the white entry to 0.
  sheet.Color2.SetFlash(0, 0, 0, 32, true);
  EXPECT_EQ(sheet.Palette16[1], 0);
  // Reset with true returns Color2 to neutral and rebuilds, which brings white back.
  sheet.Color2.Reset(true);
  EXPECT_EQ(sheet.Palette16[1], 0xFFFF);
}

// Per channel, the cases follow (source * (opacity + 1) + dest * (256 - opacity)) >> 8, with
// opacity clamped to 0..255. At 254, white over black gives red 31 * 255 >> 8 = 30 and green 63 *
// 255 >> 8 = 62.
TEST(NimbusSheet, DrawSheetBlendsWithWeightsOpacityPlusOneAnd256MinusOpacity) {
  struct Case {
    int opacity;
    uint16_t source, dest, expected;
  };
  // At opacity 0, white over grey gives (31 + 30 * 256) >> 8 = 30, so the weight of 1 cannot move
  // grey.
  const uint16_t white = 0xFFFF, black = 0, grey = Rgb565(30, 62, 30);
  // Opacity 1 gives weights 2 and 255, so red becomes 31 * 2 >> 8 = 0 and blue 31 * 255 >> 8 = 30,
  // as the last case expects.
  const Case cases[] = {
      {255, white, black, white},
      {300, white, black, white},          // above 255 clamps
      {254, white, black, Rgb565(30, 62, 30)},
      {254, black, white, black},
      {254, white, white, white},          // the 257 weights never exceed the maximum
      {128, white, black, Rgb565(15, 31, 15)},
      {128, black, white, Rgb565(15, 31, 15)},
      {0, white, grey, grey},              // weights 1 and 256: the trace rounds away
      {0, white, black, black},
      {-20, white, grey, grey},            // below 0 clamps
      {1, Rgb565(31, 0, 0), Rgb565(0, 0, 31), Rgb565(0, 0, 30)},
  };
  for (const Case& c : cases) {
    TNimbusSheet sheet;
    sheet.SetSize(1, 1);
    sheet.ScanLine(0)[0] = 7;
    // Widening each 5-6-5 channel back to 8 bits with a left shift means the neutral rebuild,
    // which shifts right again, returns exactly c.source.
    sheet.Palette[7] = {uint8_t((c.source >> 11) << 3), uint8_t(((c.source >> 5) & 63) << 2),
                        uint8_t((c.source & 31) << 3), 0};
    sheet.UpdatePalette();
    // Opacity is set after UpdatePalette, so DrawSheet reads it at draw time.
    sheet.Opacity = c.opacity;
    TNimbusBoard board;
    board.SetSize(1, 1);
    board.Bits()[0] = c.dest;
    board.DrawSheet(0, 0, sheet, sheet.GetBoundsRect());
    EXPECT_EQ(board.Bits()[0], c.expected) << "opacity " << c.opacity;
    // NimbusBlendPixel takes the destination first, then the source, and must match what DrawSheet
    // wrote.
    EXPECT_EQ(NimbusBlendPixel(c.dest, c.source, c.opacity), c.expected) << "opacity " << c.opacity;
  }
}

TEST(NimbusSheet, DrawSheetTransparencyAndClipping) {
  TNimbusSheet sheet;
  Fill(sheet, 4, 3, {1, 2, 3, 0,  //
                     4, 0, 5, 6,  //
                     7, 8, 9, 10});
  // Red equals the index, and green and blue are 0.
  for (int i = 0; i < 256; ++i) sheet.Palette[i] = {uint8_t(i), 0, 0, 0};
  sheet.UpdatePalette();
  // Palette16 for indices 0 to 10 is Rgb565(i >> 3, 0, 0). bg differs from each of these, so a
  // point shows bg only where nothing was drawn.
  const uint16_t bg = 0x1234;
  auto px = [&](int i) { return sheet.Palette16[i]; };

  struct Case {
    const char* name;
    bool transparent;
    int x, y;
    TRect src;
    std::vector<std::pair<TPoint, int>> drawn;  // board point -> sheet index, or -1 for the background
  };
  // In "negative destination", x = -1 drops the sheet's first column. Board (0, 2) takes sheet (1,
  // 0) = 2 and board (2, 3) takes sheet (3, 1) = 6, while board (3, 2) would need column 4 and
  // stays bg. In the oversized-source case the clipped left and top keep their offset, so sheet
  // (0, 0) lands at board (2, 1).
  const Case cases[] = {
      {"opaque draws index 0 in its colour", false, 0, 0, {0, 0, 4, 3},
       {{{3, 0}, 0}, {{1, 1}, 0}, {{0, 0}, 1}, {{3, 2}, 10}, {{4, 0}, -1}, {{0, 3}, -1}}},
      {"transparent leaves index 0 alone", true, 0, 0, {0, 0, 4, 3},
       {{{3, 0}, -1}, {{1, 1}, -1}, {{0, 0}, 1}, {{2, 1}, 5}}},
      {"negative destination moves the source on", false, -1, 2, {0, 0, 4, 3},
       {{{0, 2}, 2}, {{2, 2}, 0}, {{0, 3}, 0}, {{2, 3}, 6}, {{3, 2}, -1}, {{0, 1}, -1}}},
      {"source rectangle larger than the sheet is clipped to it", false, 0, 0, {-2, -1, 10, 10},
       {{{2, 1}, 1}, {{1, 1}, -1}, {{4, 3}, 9}, {{2, 0}, -1}}},
      {"source rectangle inside", false, 1, 1, {1, 1, 3, 3}, {{{1, 1}, 0}, {{2, 1}, 5}, {{1, 2}, 8}, {{3, 1}, -1}}},
      {"fully outside draws nothing", false, 5, 0, {0, 0, 4, 3}, {{{4, 0}, -1}}},
      {"inverted rectangle draws nothing", false, 0, 0, {3, 3, 0, 0}, {{{0, 0}, -1}, {{2, 2}, -1}}},
      {"huge rectangle does not overflow", false, 0, 0, {INT32_MIN + 1, INT32_MIN + 1, INT32_MAX, INT32_MAX},
       {{{0, 0}, -1}}},
  };
  for (const Case& c : cases) {
    TNimbusBoard board;
    board.SetSize(5, 4);
    // The board is 5 x 4, one column and one row larger than the sheet, so the points just past
    // the sheet show whether drawing stayed inside it.
    std::fill(board.Bits(), board.Bits() + 20, bg);
    // The same sheet serves every case; only Transparent changes.
    sheet.Transparent = c.transparent;
    board.DrawSheet(c.x, c.y, sheet, c.src);
    for (auto [p, index] : c.drawn)
      EXPECT_EQ(board.ScanLine(p.Y)[p.X], index < 0 ? bg : px(index)) << c.name << " at " << p.X << "," << p.Y;
  }
}

// DrawSheet copies the board's Brightness into the sheet and rebuilds before drawing. White drawn
// on a board at 50 comes out 15, 31, 15, and the second board, left at its starting brightness,
// sets the sheet back to 100.
TEST(NimbusSheet, DrawSheetTakesOverTheBoardsBrightness) {
  TNimbusSheet sheet;
  Fill(sheet, 1, 1, {1});
  sheet.Palette[1] = {255, 255, 255, 0};
  sheet.UpdatePalette();
  TNimbusBoard dark, bright;
  dark.SetSize(1, 1);
  bright.SetSize(1, 1);
  dark.Brightness = 50;
  dark.DrawSheet(0, 0, sheet, sheet.GetBoundsRect());
  EXPECT_EQ(sheet.Brightness, 50);
  EXPECT_EQ(dark.Bits()[0], Rgb565(15, 31, 15));
  bright.DrawSheet(0, 0, sheet, sheet.GetBoundsRect());
  EXPECT_EQ(sheet.Brightness, 100);
  EXPECT_EQ(bright.Bits()[0], 0xFFFF);
}

// Draw between sheets copies indices with no palette lookup. The source's Transparent decides
// whether index 0 is skipped; the destination's flag has no effect.
TEST(NimbusSheet, SheetDrawCopiesIndicesSkippingZeroOnlyForATransparentSource) {
  TNimbusSheet source, dest;
  Fill(source, 2, 2, {0, 1, 2, 0});
  for (bool sourceTransparent : {false, true}) {
    for (bool destTransparent : {false, true}) {
      Fill(dest, 3, 3, {9, 9, 9, 9, 9, 9, 9, 9, 9});
      source.Transparent = sourceTransparent;
      dest.Transparent = destTransparent;
      dest.Draw(1, 1, source, source.GetBoundsRect());
      // A skipped pixel keeps the 9 beneath it; an opaque source writes its 0.
      const uint8_t skipped = sourceTransparent ? 9 : 0;
      EXPECT_EQ(dest.ScanLine(1)[1], skipped);
      EXPECT_EQ(dest.ScanLine(1)[2], 1);
      EXPECT_EQ(dest.ScanLine(2)[1], 2);
      EXPECT_EQ(dest.ScanLine(2)[2], skipped);
      EXPECT_EQ(dest.ScanLine(0)[0], 9);
    }
  }
  // Clipped at both sheets: only source pixel (0, 1) lands, at (2, 0).
  Fill(dest, 3, 3, {9, 9, 9, 9, 9, 9, 9, 9, 9});
  source.Transparent = false;
  dest.Draw(2, -1, source, source.GetBoundsRect());
  EXPECT_EQ(dest.ScanLine(0)[2], 2);
  EXPECT_EQ(dest.ScanLine(1)[2], 9);
  // Onto itself, overlapping: the moved area comes out whole.
  Fill(dest, 3, 1, {1, 2, 3});
  // Copying {1, 2} one step right onto {1, 2, 3} must give {1, 1, 2}; a plain left-to-right copy
  // would read back the 1 it had just written and give {1, 1, 1}.
  dest.Draw(1, 0, dest, Rect(0, 0, 2, 1));
  EXPECT_EQ(dest.ScanLine(0)[1], 1);
  EXPECT_EQ(dest.ScanLine(0)[2], 2);
}

// RotateHue turns every entry but index 0 around the colour wheel, wraps any number of degrees,
// and rebuilds Palette16.
TEST(NimbusSheet, RotateHue) {
  struct Case {
    TPaletteEntry in;
    int degrees;
    TPaletteEntry out;
  };
  const Case cases[] = {
      {{255, 0, 0, 0}, 120, {0, 255, 0, 0}},
      {{255, 0, 0, 0}, 60, {255, 255, 0, 0}},
      {{255, 0, 0, 0}, 30, {255, 128, 0, 0}},     // m = Round(127.5), ties to even
      {{255, 0, 0, 0}, -120, {0, 0, 255, 0}},     // negative rotation wraps
      {{255, 0, 0, 0}, -390, {255, 0, 127, 0}},
      {{255, 0, 0, 0}, 720, {255, 0, 0, 0}},
      {{200, 100, 50, 0}, 100, {50, 200, 50, 0}},
      {{90, 90, 90, 0}, 77, {90, 90, 90, 0}},     // grey stays grey
      {{0, 0, 0, 0}, 45, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    TNimbusSheet sheet;
    sheet.Palette[0] = c.in;
    sheet.Palette[5] = c.in;
    sheet.Palette[5].Flags = 3;
    sheet.RotateHue(c.degrees);
    EXPECT_EQ(sheet.Palette[5], c.out) << int(c.in.Red) << "," << int(c.in.Green) << "," << int(c.in.Blue)
                                       << " by " << c.degrees;
    EXPECT_EQ(sheet.Palette[0], c.in);  // entry 0 is never rotated
    // With neutral controls, Palette16 is the rotated entry shifted to 5, 6 and 5 bits.
    EXPECT_EQ(sheet.Palette16[5], Rgb565(c.out.Red >> 3, c.out.Green >> 2, c.out.Blue >> 3));
  }
  TNimbusSheet sheet;
  sheet.Palette[3] = {8, 8, 8, 0};
  // Zero degrees leaves the entries alone but still rebuilds, so 8, 8, 8 becomes 8 >> 3 = 1, 8 >>
  // 2 = 2 and 1.
  sheet.RotateHue(0);  // nothing rotated, palette still rebuilt
  EXPECT_EQ(sheet.Palette16[3], Rgb565(1, 2, 1));
}

TEST(NimbusSheet, AssignBitmap) {
  TBitmap bmp;
  // Bitmap pixel (x, y) holds 10 * y + x + 1, so each expected value names its source: 23 is pixel
  // (2, 2).
  bmp.SetSize(4, 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) bmp.ScanLine(y)[x] = uint8_t(10 * y + x + 1);
  bmp.Palette[1] = {255, 0, 0, 0};
  bmp.Palette[200] = {0, 0, 255, 0};

  TNimbusSheet fixed;
  fixed.SetSize(2, 2);
  // A sized sheet keeps its 2 x 2 size and takes the bitmap from (1, 1) on, so sheet (0, 0) is 12.
  // The whole palette comes across, and Palette16 is rebuilt from it.
  fixed.AssignBitmap(bmp, TPoint{1, 1});
  EXPECT_EQ(fixed.Width(), 2);
  EXPECT_EQ(fixed.ScanLine(0)[0], 12);
  EXPECT_EQ(fixed.ScanLine(1)[1], 23);
  EXPECT_EQ(fixed.Palette[200], bmp.Palette[200]);
  EXPECT_EQ(fixed.Palette16[1], Rgb565(31, 0, 0));

  TNimbusSheet grown;
  grown.AutoSize = true;
  // With AutoSize the sheet takes the bitmap's 4 x 3 size even though copying starts at (1, 1).
  // The last column and row get nothing and stay 0, and sheet (2, 1) is bitmap (3, 2) = 24.
  grown.AssignBitmap(bmp, TPoint{1, 1});  // sized to the whole bitmap, copied from the origin
  EXPECT_EQ(grown.Width(), 4);
  EXPECT_EQ(grown.Height(), 3);
  EXPECT_EQ(grown.ScanLine(0)[0], 12);
  EXPECT_EQ(grown.ScanLine(1)[2], 24);
  EXPECT_EQ(grown.ScanLine(0)[3], 0);
  EXPECT_EQ(grown.ScanLine(2)[0], 0);

  TNimbusSheet left;  // an origin before the bitmap copies only what exists
  left.SetSize(3, 3);
  left.FillRect(left.GetBoundsRect(), 99);
  // Origin (-1, -2) maps sheet (x, y) to bitmap (x - 1, y - 2). Only sheet row 2 from column 1
  // onward lies over the bitmap, receiving 1 and 2.
  left.AssignBitmap(bmp, TPoint{-1, -2});
  EXPECT_EQ(left.ScanLine(0)[0], 99);
  EXPECT_EQ(left.ScanLine(2)[0], 99);
  EXPECT_EQ(left.ScanLine(2)[1], 1);
  EXPECT_EQ(left.ScanLine(2)[2], 2);

  TNimbusSheet far;
  far.SetSize(2, 2);
  far.AssignBitmap(bmp, TPoint{9, 9});  // nothing to copy: pixels stay
  EXPECT_EQ(far.ScanLine(0)[0], 0);

  TBitmap rgb;
  rgb.SetPixelFormat(pf24bit);
  rgb.SetSize(2, 2);
  TNimbusSheet refused;
  refused.AutoSize = true;
  try {
    // A 24-bit bitmap raises EInvalidGraphic with the SInvalidImage text. The AutoSize sheet stays
    // at width 0, so the format is refused before any resize.
    refused.AssignBitmap(rgb);
    FAIL() << "24-bit accepted";
  } catch (const EInvalidGraphic& e) {
    EXPECT_STREQ(e.what(), SInvalidImage);
  }
  EXPECT_EQ(refused.Width(), 0);
}

TEST(NimbusSheet, SizeClearMirrorAndRectangleTests) {
  TNimbusSheet sheet;
  Fill(sheet, 3, 2, {1, 2, 3, 4, 0, 6});
  // Unlike a board, a sheet keeps its pixels when SetSize is given its current size.
  sheet.SetSize(3, 2);
  EXPECT_EQ(sheet.ScanLine(0)[1], 2);  // same size keeps the pixels
  // Mirror flips each row left to right: {1, 2, 3} becomes {3, 2, 1} and {4, 0, 6} becomes {6, 0,
  // 4}.
  sheet.Mirror();
  EXPECT_EQ(sheet.ScanLine(0)[0], 3);
  EXPECT_EQ(sheet.ScanLine(1)[1], 0);
  EXPECT_EQ(sheet.ScanLine(1)[2], 4);
  // IsRectSolid requires no index 0, and IsRectTransparent requires only index 0. An empty
  // rectangle counts as transparent. Rectangles are clipped first, so (-5, -5, 1, 1) tests just
  // pixel (0, 0), which holds 3.
  EXPECT_TRUE(sheet.IsRectSolid(Rect(0, 0, 3, 1)));
  EXPECT_FALSE(sheet.IsRectSolid(Rect(0, 0, 3, 2)));
  EXPECT_TRUE(sheet.IsRectTransparent(Rect(1, 1, 2, 2)));
  EXPECT_FALSE(sheet.IsRectTransparent(Rect(0, 1, 2, 2)));
  EXPECT_TRUE(sheet.IsRectTransparent(Rect(2, 2, 2, 2)));
  // Once clipped, (1, 1, 9, 9) covers both the 0 and the 4 on row 1, so it is not transparent.
  EXPECT_TRUE(sheet.IsRectTransparent(Rect(1, 1, 9, 9)) == false);  // looks only inside the sheet
  EXPECT_TRUE(sheet.IsRectSolid(Rect(-5, -5, 1, 1)));

  // FillRect clips to the sheet: row 1 becomes all 7 and row 0 is untouched.
  sheet.FillRect(Rect(-1, 1, 9, 9), 7);
  EXPECT_EQ(sheet.ScanLine(1)[0], 7);
  EXPECT_EQ(sheet.ScanLine(1)[2], 7);
  EXPECT_EQ(sheet.ScanLine(0)[0], 3);

  Fill(sheet, 4, 2, {1, 2, 1, 2, 5, 6, 5, 7});
  // CompareRect compares two areas of one sheet pixel by pixel. Row 0 is {1, 2, 1, 2}, so its
  // halves match, but {5, 6} against {5, 7} on row 1 does not. Different sizes or an area past the
  // edge give false; equal empty areas give true.
  EXPECT_TRUE(sheet.CompareRect(Rect(0, 0, 2, 1), Rect(2, 0, 4, 1)));
  EXPECT_FALSE(sheet.CompareRect(Rect(0, 0, 2, 2), Rect(2, 0, 4, 2)));
  EXPECT_FALSE(sheet.CompareRect(Rect(0, 0, 2, 1), Rect(2, 0, 4, 2)));  // different sizes
  EXPECT_TRUE(sheet.CompareRect(Rect(0, 0, 2, 0), Rect(1, 1, 3, 1)));   // empty, equal sizes
  EXPECT_FALSE(sheet.CompareRect(Rect(0, 0, 2, 1), Rect(3, 0, 5, 1)));  // leaves the sheet

  sheet.Palette[3] = {1, 2, 3, 4};
  sheet.UpdatePalette();
  // Clear zeroes the pixels, the palette entries and Palette16, and keeps the size.
  sheet.Clear();
  EXPECT_EQ(sheet.ScanLine(1)[3], 0);
  EXPECT_EQ(sheet.Palette[3], TPaletteEntry{});
  EXPECT_EQ(sheet.Palette16[0], 0);
  // A size change leaves the new pixels at zero.
  sheet.SetSize(2, 2);
  EXPECT_EQ(sheet.ScanLine(1)[1], 0);
  // FreeBuffer drops the pixels and the width; drawing the empty sheet then leaves the fresh
  // board's zero pixel as it was.
  sheet.FreeBuffer();
  EXPECT_EQ(sheet.Width(), 0);
  TNimbusBoard board;
  board.SetSize(2, 2);
  board.DrawSheet(0, 0, sheet, Rect(0, 0, 2, 2));  // an empty sheet draws nothing
  EXPECT_EQ(board.Bits()[0], 0);
}


// Five cells a row; a cell the picture covers only in part still counts.
TEST(NimbusSheet, HasCellOnlyWherePixelsAre) {
  TNimbusSheet sheet;
  sheet.SetSize(440, 200);
  const struct {
    int32_t index;
    int size;
    bool has;
  } cases[] = {{-1, 96, false}, {-5, 96, false},  {-6, 96, false},       {0, 96, true},
               {4, 96, true},   {14, 96, true},   {15, 96, false},      {INT32_MAX, 96, false},
               {3, 128, true},  {4, 128, false},  {INT32_MIN, 96, false}};
  // The cases fit cell i at column i % 5 and row i / 5, size pixels square, present when its
  // top-left corner lies inside the sheet. At 96, index 14 starts at (384, 192), inside 440 x 200,
  // while 15 starts row 3 at y = 288. At 128, index 4 starts at x = 512, past 440.
  for (const auto& c : cases) EXPECT_EQ(sheet.HasCell(c.index, 5, c.size), c.has) << c.index << " " << c.size;
  sheet.SetSize(0, 0);
  // An empty sheet has no cells.
  EXPECT_FALSE(sheet.HasCell(0, 5, 96));
}
TEST(NimbusBoard, FillRectDrawAndSize) {
  TNimbusBoard board;
  board.SetSize(4, 3);
  // Stride is in bytes: 8 for 4 pixels of 16 bits.
  EXPECT_EQ(board.Stride(), 8);
  // FillRect takes a 24-bit colour with red in the low byte, converts it to 5-6-5 and clips it, so
  // (-2, -2, 2, 1) colours only (0, 0) and (1, 0).
  board.FillRect(Rect(-2, -2, 2, 1), 0x0000FF);  // pure red, clipped to the board
  EXPECT_EQ(board.ScanLine(0)[0], Rgb565(31, 0, 0));
  EXPECT_EQ(board.ScanLine(0)[1], Rgb565(31, 0, 0));
  EXPECT_EQ(board.ScanLine(0)[2], 0);
  EXPECT_EQ(board.ScanLine(1)[0], 0);
  // Fills pass through the board's Brightness on the tone curve. Red 31 at 50 gives 15, black at
  // 150 rises halfway to 15, 31, 15, and 1000 clamps to white.
  board.Brightness = 50;
  board.FillRect(Rect(0, 1, 1, 2), 0x0000FF);
  EXPECT_EQ(board.ScanLine(1)[0], Rgb565(15, 0, 0));
  board.Brightness = 150;
  board.FillRect(Rect(1, 1, 2, 2), 0x000000);
  EXPECT_EQ(board.ScanLine(1)[1], Rgb565(15, 31, 15));
  board.Brightness = 1000;  // clamps at white
  board.FillRect(Rect(2, 1, 3, 2), 0x000000);
  EXPECT_EQ(board.ScanLine(1)[2], 0xFFFF);

  TNimbusBoard other;
  other.SetSize(2, 2);
  // Board Draw copies 16-bit pixels with clipping; at x = -1, other (0, 1) takes board (1, 1).
  other.Draw(-1, 0, board, Rect(0, 0, 4, 3));
  EXPECT_EQ(other.ScanLine(0)[0], Rgb565(31, 0, 0));
  EXPECT_EQ(other.ScanLine(1)[0], Rgb565(15, 31, 15));
  EXPECT_EQ(other.ScanLine(1)[1], 0xFFFF);

  // Moving rows 0 and 1 down by one onto themselves must read each row before it is overwritten.
  // Row 1 gets the old red row 0, and row 2 gets the old 15, 0, 0 from row 1.
  board.Draw(0, 1, board, Rect(0, 0, 4, 2));  // onto itself, overlapping
  EXPECT_EQ(board.ScanLine(1)[0], Rgb565(31, 0, 0));
  EXPECT_EQ(board.ScanLine(2)[0], Rgb565(15, 0, 0));

  // Unlike a sheet, a board clears on SetSize even at its current size.
  board.SetSize(4, 3);  // same size: cleared
  EXPECT_EQ(board.ScanLine(1)[0], 0);
  board.SetSize(0, 0);
  // Filling a zero-size board does nothing, and the board stays empty.
  board.FillRect(Rect(0, 0, 9, 9), 0xFFFFFF);
  EXPECT_EQ(board.Width(), 0);
}

// Angles are in 256ths of a turn: 64 is a quarter turn and 32 an eighth. Any integer, negatives
// included, is taken modulo 256.
TEST(NimbusSheet, SineTablesTakeTheAngleModulo256) {
  EXPECT_DOUBLE_EQ(NimbusSin(64), 1.0);
  EXPECT_DOUBLE_EQ(NimbusCos(0), 1.0);
  EXPECT_DOUBLE_EQ(NimbusSin(192), -1.0);
  EXPECT_DOUBLE_EQ(NimbusSin(64 + 256), 1.0);
  EXPECT_DOUBLE_EQ(NimbusSin(-64), -1.0);
  EXPECT_DOUBLE_EQ(NimbusSinTable()[32], std::sin(std::acos(-1.0) / 4));
  // Cosine of a quarter turn is only near zero, because the table holds computed floating-point
  // values.
  EXPECT_NEAR(NimbusCos(64), 0.0, 1e-15);
}

TEST(NimbusSheet, EveryBlendPathAgreesWithThePerChannelRule) {
  // The row loops weigh all three channels in one multiplication; check them
  // against the plain per-channel formula for every opacity.
  uint16_t palette[256];
  uint32_t seed = 99;
  // A linear congruential generator with a fixed seed makes the data repeatable; each value is the
  // 16 bits of the state from bit 12 up.
  auto next = [&] { return uint16_t((seed = seed * 1103515245 + 12345) >> 12); };
  for (auto& p : palette) p = next();
  // Entries 1 and 2 are white and black, and the first two pixels put them over white, so the
  // extreme channel values reach the blend. Pixel 2 is index 0, for the transparent skip.
  palette[1] = 0xFFFF;
  palette[2] = 0;
  uint8_t src[300];
  uint16_t under[300];
  for (int i = 0; i < 300; ++i) {
    src[i] = uint8_t(next());
    under[i] = next();
  }
  src[0] = 1;
  under[0] = 0xFFFF;
  src[1] = 2;
  under[1] = 0xFFFF;
  src[2] = 0;
  for (bool transparent : {false, true}) {
    // Opacity runs one step past each end of 0..255, so the clamps are checked too.
    for (int opacity = -1; opacity <= 256; ++opacity) {
      uint16_t viaRule[300], viaRow[300], viaPixel[300];
      std::copy(under, under + 300, viaRule);
      std::copy(under, under + 300, viaRow);
      std::copy(under, under + 300, viaPixel);
      // Three paths are checked: the rule's Row, the free NimbusBlendRow, and the rule's
      // single-pixel Pixel, each on its own copy of under.
      const TNimbusPixelRule rule(palette, transparent, opacity);
      rule.Row(viaRule, src, 300);
      NimbusBlendRow(viaRow, src, 300, palette, transparent, opacity);
      for (int i = 0; i < 300; ++i) {
        uint16_t expected = under[i];
        // The expected value keeps the pixel under a transparent index 0 and otherwise blends the
        // palette colour with NimbusBlendPixel.
        if (!(transparent && src[i] == 0)) expected = NimbusBlendPixel(under[i], palette[src[i]], opacity);
        ASSERT_EQ(viaRule[i], expected) << "opacity " << opacity << " pixel " << i;
        ASSERT_EQ(viaRow[i], expected) << "opacity " << opacity << " pixel " << i;
        rule.Pixel(viaPixel[i], src[i]);
        ASSERT_EQ(viaPixel[i], expected) << "opacity " << opacity << " pixel " << i;
      }
    }
  }
}

TEST(NimbusSheet, RowsOfEveryLengthTouchOnlyTheirPixels) {
  // The row loops go sixteen, eight, four and one pixel at a time: every
  // length and start must write its pixels and nothing beyond.
  uint16_t palette[256];
  // i * 257 + 1 gives each index a distinct colour.
  for (int i = 0; i < 256; ++i) palette[i] = uint16_t(i * 257 + 1);
  uint8_t src[48];
  // Every third source pixel is index 0, so transparent gaps fall at varying places inside each
  // block.
  for (int i = 0; i < 48; ++i) src[i] = uint8_t(i % 3 == 0 ? 0 : 7 * i);
  for (int opacity : {255, 128})
    for (bool transparent : {false, true}) {
      const TNimbusPixelRule rule(palette, transparent, opacity);
      // Starts 0 to 3 shift the run against the 16-, 8- and 4-pixel blocks. Counts up to 44 -
      // start leave at least 4 guard pixels past the end of the 48-pixel buffer's run.
      for (int start = 0; start < 4; ++start)
        for (int count = 0; start + count <= 44; ++count) {
          uint16_t dest[48];
          // Each pixel starts at its own value, rebuilt below as under, so any write outside the
          // run shows up.
          for (int i = 0; i < 48; ++i) dest[i] = uint16_t(0xF000 + i * 129);
          rule.Row(dest + start, src + start, count);
          for (int i = 0; i < 48; ++i) {
            const uint16_t under = uint16_t(0xF000 + i * 129);
            const bool drawn = i >= start && i < start + count && !(transparent && src[i] == 0);
            ASSERT_EQ(dest[i], drawn ? NimbusBlendPixel(under, palette[src[i]], opacity) : under)
                << "opacity " << opacity << " start " << start << " count " << count << " pixel " << i;
          }
        }
    }
}
