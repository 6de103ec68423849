#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "media/NimbusSheet.h"
#include "platform/SysUtils.h"

namespace {

constexpr uint16_t Base = 0x1000;

// A 16x16 sheet whose pixel (x, y) holds index y * 16 + x, drawn in colour
// Base + index, so a board pixel tells which sheet pixel landed there.
struct Fixture {
  TNimbusSheet Sheet;
  TNimbusBoard Board;
  Fixture(int boardW = 40, int boardH = 30) {
    Sheet.SetSize(16, 16);
    for (int i = 0; i < 256; ++i) {
      Sheet.Pixels()[i] = uint8_t(i);
      Sheet.Palette16[i] = uint16_t(Base + i);
    }
    Board.SetSize(boardW, boardH);
  }
  // The sheet pixel at board (x, y) as {x, y}; {-1, -1} when untouched.
  std::pair<int, int> At(int x, int y) const {
    const uint16_t p = Board.ScanLine(y)[x];
    if (p == 0) return {-1, -1};
    return {(p - Base) % 16, (p - Base) / 16};
  }
  int Drawn() const {
    int n = 0;
    for (int y = 0; y < Board.Height(); ++y)
      for (int x = 0; x < Board.Width(); ++x) n += Board.ScanLine(y)[x] != 0;
    return n;
  }
};

using P = std::pair<int, int>;
const P None{-1, -1};

TEST(DrawSheetStretched, HalvesAndDoubles) {
  {
    Fixture f;
    f.Board.DrawSheetStretched(Rect(0, 0, 8, 8), f.Sheet, Rect(0, 0, 16, 16));
    EXPECT_EQ(f.Drawn(), 64);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) ASSERT_EQ(f.At(x, y), P(2 * x, 2 * y)) << x << "," << y;
  }
  {
    Fixture f(64, 64);
    f.Board.DrawSheetStretched(Rect(0, 0, 32, 32), f.Sheet, Rect(0, 0, 16, 16));
    EXPECT_EQ(f.Drawn(), 32 * 32);
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 32; ++x) ASSERT_EQ(f.At(x, y), P(x / 2, y / 2)) << x << "," << y;
  }
  {
    // Equal sizes copy 1:1, clipped like DrawSheet.
    Fixture f;
    f.Board.DrawSheetStretched(Rect(30, 20, 42, 32), f.Sheet, Rect(2, 3, 14, 15));
    EXPECT_EQ(f.At(30, 20), P(2, 3));
    EXPECT_EQ(f.At(39, 29), P(11, 12));
    EXPECT_EQ(f.Drawn(), 10 * 10);
  }
}

TEST(DrawSheetStretched, ClippedDestinationKeepsTheUnclippedMapping) {
  struct Case {
    TRect dest, src;
  };
  const Case cases[] = {
      {Rect(-10, 0, 22, 32), Rect(0, 0, 16, 16)},   // doubled, left of the board
      {Rect(-5, -3, 3, 5), Rect(0, 0, 16, 16)},     // halved, above and left
      {Rect(30, 25, 54, 37), Rect(4, 4, 16, 10)},   // right and below
      {Rect(-7, 2, 20, 9), Rect(3, 1, 12, 15)},
  };
  for (const Case& c : cases) {
    Fixture f;
    f.Board.DrawSheetStretched(c.dest, f.Sheet, c.src);
    int drawn = 0;
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 40; ++x) {
        const bool inside = x >= c.dest.Left && x < c.dest.Right && y >= c.dest.Top && y < c.dest.Bottom;
        const P expected = inside ? P(c.src.Left + (x - c.dest.Left) * c.src.Width() / c.dest.Width(),
                                      c.src.Top + (y - c.dest.Top) * c.src.Height() / c.dest.Height())
                                  : None;
        ASSERT_EQ(f.At(x, y), expected) << c.dest.Left << " at " << x << "," << y;
        drawn += inside;
      }
    EXPECT_GT(drawn, 0);
  }
}

TEST(DrawSheetStretched, SourceClippingRoundsTheDestinationDown) {
  // Source column -1 is cut off: the destination start moves by
  // 6 * 1 div 2 = 3 and keeps 10 * 2 div 3 = 6 columns.  Column 3 would
  // read source column -1 and stays undrawn; column 9 falls outside.
  Fixture f;
  f.Board.DrawSheetStretched(Rect(0, 0, 10, 16), f.Sheet, Rect(-1, 0, 2, 16));
  for (int x = 0; x < 12; ++x) {
    const P expected = x >= 4 && x < 9 ? P(-1 + x * 3 / 10, 5) : None;
    EXPECT_EQ(f.At(x, 5), expected) << x;
  }
  // Right edge: 16 - 12 = 4 of 8 source columns remain, 4 * 20 / 8 = 10
  // destination columns.
  Fixture g;
  g.Board.DrawSheetStretched(Rect(0, 0, 20, 4), g.Sheet, Rect(12, 0, 20, 4));
  EXPECT_EQ(g.At(9, 0), P(12 + 9 * 8 / 20, 0));
  EXPECT_EQ(g.At(10, 0), None);
}

TEST(DrawSheetStretched, PixelRuleAndEmptyRectangles) {
  Fixture f;
  f.Sheet.Transparent = true;
  f.Board.FillRect(Rect(0, 0, 40, 30), 0xFFFFFF);
  const uint16_t white = f.Board.ScanLine(0)[0];
  f.Board.DrawSheetStretched(Rect(0, 0, 32, 32), f.Sheet, Rect(0, 0, 16, 16));
  EXPECT_EQ(f.Board.ScanLine(0)[0], white);  // index 0 skipped
  EXPECT_EQ(f.Board.ScanLine(1)[1], white);
  EXPECT_EQ(f.Board.ScanLine(0)[2], Base + 1);
  f.Sheet.Opacity = 100;
  f.Board.DrawSheetStretched(Rect(0, 0, 8, 8), f.Sheet, Rect(0, 0, 16, 16));
  EXPECT_EQ(f.Board.ScanLine(0)[1], NimbusBlendPixel(white, Base + 2, 100));
  EXPECT_EQ(f.Board.ScanLine(2)[2], NimbusBlendPixel(Base + 17, Base + 68, 100));

  for (const auto& [dest, src] : {std::pair{Rect(0, 0, 10, 10), Rect(4, 4, 4, 12)},
                                  std::pair{Rect(0, 0, 10, 10), Rect(4, 4, 12, 4)},
                                  std::pair{Rect(0, 0, 10, 10), Rect(12, 4, 4, 12)},
                                  std::pair{Rect(0, 0, 0, 10), Rect(0, 0, 16, 16)},
                                  std::pair{Rect(5, 5, 0, 0), Rect(0, 0, 16, 16)},
                                  std::pair{Rect(0, 0, 10, 10), Rect(16, 0, 16, 16)},
                                  std::pair{Rect(0, 0, 10, 10), Rect(-8, 0, -4, 16)}}) {
    Fixture e;
    e.Board.DrawSheetStretched(dest, e.Sheet, src);
    EXPECT_EQ(e.Drawn(), 0) << src.Left << "," << src.Right << " into " << dest.Right;
  }
}

TEST(DrawSheetZoomed, OneIsUnscaledOtherZoomsRoundHalfToEven) {
  Fixture f;
  f.Board.DrawSheetZoomed(20, 20, f.Sheet, Rect(0, 0, 16, 16), 8, 8, 1.0);
  EXPECT_EQ(f.At(12, 12), P(0, 0));
  EXPECT_EQ(f.At(27, 27), P(15, 15));
  EXPECT_EQ(f.Drawn(), 256);

  // 3 x 1.5 = 4.5: left Round(5.5) = 6, right Round(14.5) = 14; 1 x 1.5:
  // top Round(8.5) = 8, bottom Round(11.5) = 12.
  Fixture g;
  g.Board.DrawSheetZoomed(10, 10, g.Sheet, Rect(0, 0, 16, 16), 3, 1, 1.5);
  EXPECT_EQ(g.At(5, 8), None);
  EXPECT_EQ(g.At(6, 8), P(0, 0));
  EXPECT_EQ(g.At(13, 11), P(14, 12));
  EXPECT_EQ(g.At(14, 11), None);
  EXPECT_EQ(g.At(13, 12), None);
  EXPECT_EQ(g.Drawn(), 8 * 4);

  Fixture h;
  h.Board.DrawSheetZoomed(20, 20, h.Sheet, Rect(0, 0, 16, 16), 8, 8, 0.5);
  EXPECT_EQ(h.At(16, 16), P(0, 0));
  EXPECT_EQ(h.At(23, 23), P(14, 14));
  EXPECT_EQ(h.Drawn(), 64);
}

TEST(DrawSheetRotated, HalfTurnAboutThePivot) {
  // cos 128 is -1 and sin 128 a hair above 0: the bounding box is (12, 12)
  // to (28, 28), and its first row and column read the source's far edge
  // (column and row 16), which lies outside srcRect.
  Fixture f;
  f.Board.DrawSheetRotated(20, 20, f.Sheet, Rect(0, 0, 16, 16), 8, 8, 128, 1.0);
  EXPECT_EQ(f.At(20, 20), P(8, 8));
  EXPECT_EQ(f.At(13, 13), P(15, 15));
  EXPECT_EQ(f.At(27, 27), P(1, 1));
  EXPECT_EQ(f.At(27, 13), P(1, 15));
  EXPECT_EQ(f.At(12, 20), None);
  EXPECT_EQ(f.At(20, 12), None);
  EXPECT_EQ(f.At(28, 20), None);
  EXPECT_EQ(f.Drawn(), 15 * 15);
}

TEST(DrawSheetRotated, IdentityQuarterTurnAndNoZoom) {
  Fixture f;
  f.Board.DrawSheetRotated(20, 10, f.Sheet, Rect(0, 0, 16, 16), 0, 0, 0, 1.0);
  EXPECT_EQ(f.At(20, 10), P(0, 0));
  EXPECT_EQ(f.At(35, 25), P(15, 15));
  EXPECT_EQ(f.Drawn(), 256);

  // A quarter turn: the source's x axis runs down the board, its y axis
  // leftward.  cos 64 is a hair above 0, so u = Y - 5 - 16 cos 64 falls just
  // short of each whole column: row Y reads column Y - 6 (and row 5, whose
  // u truncates toward 0, column 0 as well).
  Fixture g;
  g.Board.DrawSheetRotated(20, 5, g.Sheet, Rect(0, 0, 16, 16), 0, 0, 64, 1.0);
  EXPECT_EQ(g.At(19, 10), P(4, 1));
  EXPECT_EQ(g.At(10, 10), P(4, 10));
  EXPECT_EQ(g.At(19, 5), P(0, 1));
  EXPECT_EQ(g.At(19, 6), P(0, 1));
  EXPECT_EQ(g.At(19, 7), P(1, 1));
  EXPECT_EQ(g.At(4, 10), None);  // reads row 16

  for (double zoom : {0.0, -1.0}) {
    Fixture h;
    h.Board.Brightness = 50;
    h.Board.DrawSheetRotated(20, 20, h.Sheet, Rect(0, 0, 16, 16), 8, 8, 0, zoom);
    EXPECT_EQ(h.Drawn(), 0);
    EXPECT_EQ(h.Sheet.Brightness, 100);
  }
}

// The turned picture as a walk over every pixel of its box, each step in
// 16.16 wrapping like a 32-bit integer: the blitter's runs must match it.
void WalkRotated(TNimbusBoard& board, const TNimbusSheet& sheet, const TRect& src, int x, int y, int ox, int oy,
                 uint8_t angle, double z) {
  const double s = NimbusSin(angle), c = NimbusCos(angle), w = src.Width(), h = src.Height();
  const int X0 = int(Trunc(x - z * (ox * c - oy * s))), Y0 = int(Trunc(y - z * (ox * s + oy * c)));
  const int X1 = int(Trunc(z * w * c + X0)), Y1 = int(Trunc(z * w * s + Y0));
  const int X2 = int(Trunc(X0 - z * h * s)), Y2 = int(Trunc(z * h * c + Y0));
  const int X3 = int(Trunc(z * w * c + X2)), Y3 = int(Trunc(z * w * s + Y2));
  const int left = std::max(std::min({X0, X1, X2, X3}), 0), top = std::max(std::min({Y0, Y1, Y2, Y3}), 0);
  const int right = std::min(std::max({X0, X1, X2, X3}), board.Width());
  const int bottom = std::min(std::max({Y0, Y1, Y2, Y3}), board.Height());
  const int64_t colLo = std::max(src.Left, 0), colHi = std::min(src.Right, sheet.Width());
  const int64_t rowLo = std::max(src.Top, 0), rowHi = std::min(src.Bottom, sheet.Height());
  auto fixed = [](double v) { return uint32_t(uint64_t(Trunc(v))); };
  const uint32_t du = fixed(c * 65536 / z), dv = fixed(-s * 65536 / z);
  for (int Y = top; Y < bottom; ++Y) {
    uint32_t u = fixed((((left - x) * c + (Y - y) * s) / z + ox + src.Left) * 65536);
    uint32_t v = fixed(((-(left - x) * s + (Y - y) * c) / z + oy + src.Top) * 65536);
    for (int X = left; X < right; ++X, u += du, v += dv) {
      const int64_t col = u >> 16, row = v >> 16;
      if (col < colLo || col >= colHi || row < rowLo || row >= rowHi) continue;
      const uint8_t index = sheet.ScanLine(int(row))[col];
      if (sheet.Transparent && index == 0) continue;
      uint16_t& dest = board.ScanLine(Y)[X];
      dest = NimbusBlendPixel(dest, sheet.Palette16[index], sheet.Opacity);
    }
  }
}

// The sheet's opacity and transparency, each way a blitter treats them.
struct Rule {
  int opacity;
  bool transparent;
};
const Rule Rules[] = {{255, false}, {255, true}, {128, true}, {0, false}};

TEST(DrawSheetRotated, MatchesTheWalkAtEveryAngle) {
  struct Case {
    int sheetW, sheetH;
    TRect src;
    int x, y, ox, oy;
  };
  const Case cases[] = {
      {16, 16, Rect(0, 0, 16, 16), 20, 15, 8, 8},          // inside the board
      {16, 16, Rect(0, 0, 16, 16), 2, 3, 8, 8},            // off its top left
      {16, 16, Rect(0, 0, 16, 16), 38, 28, 0, 0},          // off its bottom right
      {16, 16, Rect(-3, 2, 20, 12), 20, 15, 5, 9},         // a source beyond the sheet
      {70000, 2, Rect(65530, 0, 70000, 2), 20, 15, 4, 1},  // columns past 16 bits wrap
  };
  std::mt19937 rng(7);
  for (const Case& k : cases) {
    TNimbusSheet sheet;
    sheet.SetSize(k.sheetW, k.sheetH);
    for (int i = 0; i < k.sheetW * k.sheetH; ++i) sheet.Pixels()[i] = uint8_t(rng() % 5 == 0 ? 0 : rng());
    for (auto& colour : sheet.Palette16) colour = uint16_t(rng());
    TNimbusBoard ground;
    ground.SetSize(40, 30);
    for (int i = 0; i < 40 * 30; ++i) ground.Bits()[i] = uint16_t(rng());
    for (const double zoom : {0.05, 0.5, 1.0, 1.37, 2.0, 25.0}) {
      for (const Rule& r : Rules) {
        sheet.Opacity = r.opacity;
        sheet.Transparent = r.transparent;
        for (int angle = 0; angle < 256; ++angle) {
          TNimbusBoard want, got;
          want.SetSize(40, 30);
          got.SetSize(40, 30);
          want.Draw(0, 0, ground, Rect(0, 0, 40, 30));
          got.Draw(0, 0, ground, Rect(0, 0, 40, 30));
          WalkRotated(want, sheet, k.src, k.x, k.y, k.ox, k.oy, uint8_t(angle), zoom);
          got.DrawSheetRotated(k.x, k.y, sheet, k.src, k.ox, k.oy, uint8_t(angle), zoom);
          ASSERT_TRUE(std::equal(want.Bits(), want.Bits() + 40 * 30, got.Bits()))
              << "sheet " << k.sheetW << " x " << k.sheetH << ", zoom " << zoom << ", opacity " << r.opacity
              << ", angle " << angle;
        }
      }
    }
  }
}

TEST(DrawSheetWaver, AmplitudeZeroDrawsLikeTheArea) {
  Fixture f, g;
  f.Board.DrawSheetWaver(20, 20, f.Sheet, Rect(0, 0, 16, 16), 8, 8, 0, 3, 17, 1.0);
  g.Board.DrawSheet(12, 12, g.Sheet, Rect(0, 0, 16, 16));
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) ASSERT_EQ(f.At(x, y), g.At(x, y)) << x << "," << y;

  // Rows shifted by sines of 0 and 128 stay in place, however far an
  // amplitude could reach.
  Fixture k;
  k.Board.DrawSheetWaver(20, 20, k.Sheet, Rect(0, 0, 16, 16), 8, 8, 100000, 2, 0, 1.0);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) ASSERT_EQ(k.At(x, y), g.At(x, y)) << x << "," << y;

  // Doubled: drawn column i reads min(15, 16 i div 32).
  Fixture h(64, 64);
  h.Board.DrawSheetWaver(32, 32, h.Sheet, Rect(0, 0, 16, 16), 8, 8, 0, 1, 0, 2.0);
  EXPECT_EQ(h.At(16, 16), P(0, 0));
  EXPECT_EQ(h.At(47, 47), P(15, 15));
  EXPECT_EQ(h.At(33, 20), P(8, 2));
}

TEST(DrawSheetWaver, RowsShiftBySine) {
  // Period 4 over 16 rows: row j takes angle 64 j, so rows shift by
  // 0, +4, 0, -4, ...; phase 64 moves the pattern by one row.
  Fixture f;
  f.Board.DrawSheetWaver(20, 10, f.Sheet, Rect(0, 0, 16, 16), 8, 8, 4, 4, 0, 1.0);
  EXPECT_EQ(f.At(12, 2), P(0, 0));
  EXPECT_EQ(f.At(16, 3), P(0, 1));
  EXPECT_EQ(f.At(15, 3), None);
  EXPECT_EQ(f.At(12, 4), P(0, 2));
  EXPECT_EQ(f.At(8, 5), P(0, 3));
  EXPECT_EQ(f.At(23, 5), P(15, 3));
  EXPECT_EQ(f.At(24, 5), None);

  Fixture g;
  g.Board.DrawSheetWaver(20, 10, g.Sheet, Rect(0, 0, 16, 16), 8, 8, 4, 4, 64, 1.0);
  EXPECT_EQ(g.At(16, 2), P(0, 0));
  EXPECT_EQ(g.At(12, 3), P(0, 1));

  // Cut at the board's top: the wave starts at the first visible row.
  Fixture h;
  h.Board.DrawSheetWaver(20, 4, h.Sheet, Rect(0, 0, 16, 16), 8, 8, 4, 4, 0, 1.0);
  EXPECT_EQ(h.At(12, 0), P(0, 4));
  EXPECT_EQ(h.At(16, 1), P(0, 5));
  EXPECT_EQ(h.At(8, 11), P(0, 15));  // angle 11 x 64 mod 256 = 192
  EXPECT_EQ(h.At(12, 12), None);

  // Off the left edge of the board.
  Fixture k;
  k.Board.DrawSheetWaver(2, 10, k.Sheet, Rect(0, 0, 16, 16), 8, 8, 4, 4, 0, 1.0);
  EXPECT_EQ(k.At(0, 2), P(6, 0));
  EXPECT_EQ(k.At(0, 3), P(2, 1));
  EXPECT_EQ(k.At(0, 5), P(10, 3));
}

TEST(DrawSheetWaver, NothingForPeriodZeroOrEmptySource) {
  for (int period : {0, -2}) {
    Fixture f;
    f.Board.DrawSheetWaver(20, 10, f.Sheet, Rect(0, 0, 16, 16), 8, 8, 4, period, 0, 1.0);
    EXPECT_EQ(f.Drawn(), 0) << period;
  }
  for (const TRect& src : {Rect(0, 0, 0, 16), Rect(0, 0, 16, 0), Rect(8, 8, 4, 4)}) {
    Fixture f;
    f.Board.DrawSheetWaver(20, 10, f.Sheet, src, 8, 8, 4, 4, 0, 1.0);
    EXPECT_EQ(f.Drawn(), 0);
  }
  // A source reaching past the sheet's sides reads only the sheet.
  Fixture g;
  g.Board.DrawSheetWaver(20, 10, g.Sheet, Rect(-4, 0, 20, 16), 12, 8, 0, 4, 0, 1.0);
  EXPECT_EQ(g.At(11, 2), None);
  EXPECT_EQ(g.At(12, 2), P(0, 0));
  EXPECT_EQ(g.At(27, 2), P(15, 0));
  EXPECT_EQ(g.At(28, 2), None);
}

TEST(EffectBlitters, AdoptTheBoardBrightness) {
  for (int which = 0; which < 4; ++which) {
    Fixture f;
    f.Board.Brightness = 50;
    const TRect src = Rect(0, 0, 16, 16);
    switch (which) {
      case 0: f.Board.DrawSheetStretched(Rect(0, 0, 8, 8), f.Sheet, src); break;
      case 1: f.Board.DrawSheetZoomed(10, 10, f.Sheet, src, 8, 8, 2.0); break;
      case 2: f.Board.DrawSheetRotated(10, 10, f.Sheet, src, 8, 8, 30, 1.0); break;
      case 3: f.Board.DrawSheetWaver(10, 10, f.Sheet, src, 8, 8, 3, 2, 0, 1.0); break;
    }
    EXPECT_EQ(f.Sheet.Brightness, 50) << which;
  }
}

// Random geometry, partly or wholly off the board and the sheet: nothing
// reads or writes outside them (the sanitizer build checks).
TEST(EffectBlitters, RandomGeometryStaysInBounds) {
  std::mt19937 rng(12345);
  auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  const double zooms[] = {0.01, 0.3, 0.5, 1.0, 1.5, 2.0, 3.7, 40.0, -1.0};
  for (int n = 0; n < 3000; ++n) {
    Fixture f(pick(0, 24), pick(0, 24));
    if (pick(0, 3) == 0) f.Sheet.SetSize(pick(0, 5), pick(0, 5));
    f.Sheet.Transparent = pick(0, 1);
    f.Sheet.Opacity = pick(0, 1) ? 255 : 128;
    const TRect src = Rect(pick(-20, 20), pick(-20, 20), pick(-20, 30), pick(-20, 30));
    const TRect dest = Rect(pick(-40, 40), pick(-40, 40), pick(-40, 60), pick(-40, 60));
    const double zoom = zooms[pick(0, 8)];
    const int x = pick(-30, 40), y = pick(-30, 40), ox = pick(-10, 20), oy = pick(-10, 20);
    f.Board.DrawSheetStretched(dest, f.Sheet, src);
    f.Board.DrawSheetZoomed(x, y, f.Sheet, src, ox, oy, zoom);
    // The rotating blitter trusts srcRect's horizontal extent less than the
    // others: give it sources inside and outside the sheet alike.
    f.Board.DrawSheetRotated(x, y, f.Sheet, src, ox, oy, uint8_t(pick(0, 255)), zoom);
    f.Board.DrawSheetWaver(x, y, f.Sheet, src, ox, oy, pick(-20, 20), pick(-1, 5), uint8_t(pick(0, 255)), zoom);
    TNimbusColumnCache cache;
    f.Board.DrawSheetStretched(dest, f.Sheet, src, &cache);
    f.Board.DrawSheetZoomed(x, y, f.Sheet, src, ox, oy, zoom, &cache);
    f.Board.DrawSheetWaver(x, y, f.Sheet, src, ox, oy, pick(-20, 20), pick(-1, 5), uint8_t(pick(0, 255)), zoom,
                           &cache);
  }
}

// A sheet of random indices (a fifth of them 0) and colours, and a board of
// random colours to draw over.
struct RandomScene {
  TNimbusSheet Sheet;
  TNimbusBoard Ground;
  std::mt19937 Rng{11};
  RandomScene(int w, int h) {
    Sheet.SetSize(w, h);
    for (int i = 0; i < w * h; ++i) Sheet.Pixels()[i] = uint8_t(Rng() % 5 == 0 ? 0 : Rng());
    Recolour();
    Ground.SetSize(40, 30);
    for (int i = 0; i < 40 * 30; ++i) Ground.Bits()[i] = uint16_t(Rng());
  }
  void Recolour() {
    for (auto& colour : Sheet.Palette16) colour = uint16_t(Rng());
  }
  // The ground with `draw` done on it.
  template <class Draw>
  std::vector<uint16_t> Over(Draw draw) const {
    TNimbusBoard b;
    b.SetSize(40, 30);
    b.Draw(0, 0, Ground, Rect(0, 0, 40, 30));
    draw(b);
    return {b.Bits(), b.Bits() + 40 * 30};
  }
};

// Draws kept through a column cache, moved, re-phased and recoloured between
// them, match the same draws without one, at the board's edges too; sources
// reaching outside the sheet and huge zooms go without the cache.
TEST(NimbusColumnCache, DrawsWhatTheBlitterDrawsWithoutIt) {
  struct Stretch {
    TRect src, dest;
  };
  const Stretch stretches[] = {
      {Rect(0, 0, 12, 10), Rect(5, 4, 11, 9)},              // reduced, inside the board
      {Rect(0, 0, 12, 10), Rect(-7, -5, 17, 15)},           // enlarged over the top left
      {Rect(0, 0, 12, 10), Rect(30, 22, 54, 42)},           // over the bottom right
      {Rect(3, 2, 9, 8), Rect(10, 10, 22, 13)},             // part of the sheet
      {Rect(-3, 0, 12, 10), Rect(0, 0, 30, 20)},            // beyond the sheet's left
      {Rect(0, 0, 12, 10), Rect(-100, -90, 500, 400)},      // a big zoom
      {Rect(0, 0, 12, 10), Rect(-20000, 0, 20000, 30)},     // too wide to keep
  };
  struct Wave {
    TRect src;
    int x, y, ox, oy, amplitude, period;
    double zoom;
  };
  const Wave waves[] = {
      {Rect(0, 0, 12, 10), 20, 15, 6, 5, 4, 8, 1.0},    // inside the board
      {Rect(0, 0, 12, 10), 20, 15, 6, 5, 6, 3, 0.5},    // reduced
      {Rect(0, 0, 12, 10), 2, 3, 6, 5, 8, 4, 2.0},      // off the top left, enlarged
      {Rect(0, 0, 12, 10), 38, 28, 6, 5, 8, 4, 1.7},    // off the bottom right
      {Rect(2, 1, 10, 9), 20, 15, 4, 4, 3, 5, 1.3},     // part of the sheet
      {Rect(-2, 0, 12, 10), 20, 15, 6, 5, 4, 8, 1.0},   // beyond the sheet's left
      {Rect(0, 0, 12, 10), 20, 15, 6, 5, -7, 2, 0.75},  // a negative amplitude
  };
  struct Step {
    int dx, dy, phase;
    bool recolour;
  };
  const Step steps[] = {{0, 0, 0, false}, {3, -2, 37, false}, {-5, 4, 200, true}, {-5, 4, 201, false}};
  for (const Rule& r : Rules) {
    RandomScene scene(12, 10);
    scene.Sheet.Opacity = r.opacity;
    scene.Sheet.Transparent = r.transparent;
    for (const Stretch& k : stretches) {
      TNimbusColumnCache cache;
      for (const Step& step : steps) {
        if (step.recolour) scene.Recolour();
        TRect dest = k.dest;
        dest.Left += step.dx, dest.Right += step.dx, dest.Top += step.dy, dest.Bottom += step.dy;
        const auto want = scene.Over([&](TNimbusBoard& b) { b.DrawSheetStretched(dest, scene.Sheet, k.src); });
        const auto got =
            scene.Over([&](TNimbusBoard& b) { b.DrawSheetStretched(dest, scene.Sheet, k.src, &cache); });
        ASSERT_EQ(got, want) << "stretched into " << dest.Left << "," << dest.Top << ", opacity " << r.opacity;
      }
    }
    for (const Wave& k : waves) {
      TNimbusColumnCache cache;
      for (const Step& step : steps) {
        if (step.recolour) scene.Recolour();
        auto draw = [&](TNimbusBoard& b, TNimbusColumnCache* c) {
          b.DrawSheetWaver(k.x + step.dx, k.y + step.dy, scene.Sheet, k.src, k.ox, k.oy, k.amplitude, k.period,
                           uint8_t(step.phase), k.zoom, c);
        };
        const auto want = scene.Over([&](TNimbusBoard& b) { draw(b, nullptr); });
        const auto got = scene.Over([&](TNimbusBoard& b) { draw(b, &cache); });
        ASSERT_EQ(got, want) << "wave at " << k.x << "," << k.y << " zoom " << k.zoom << ", phase " << step.phase
                             << ", opacity " << r.opacity;
      }
    }
  }
}

// The cache keeps the rows it picked until told the pixels changed: what a
// picture's owner must do when it loads another picture of the same size.
TEST(NimbusColumnCache, KeepsItsRowsUntilReset) {
  RandomScene scene(12, 10);
  TNimbusColumnCache zoomed, waving;
  auto draw = [&](bool cached) {
    return scene.Over([&](TNimbusBoard& b) {
      b.DrawSheetZoomed(20, 15, scene.Sheet, Rect(0, 0, 12, 10), 6, 5, 0.5, cached ? &zoomed : nullptr);
      b.DrawSheetWaver(20, 15, scene.Sheet, Rect(0, 0, 12, 10), 6, 5, 4, 8, 0, 1.5, cached ? &waving : nullptr);
    });
  };
  const auto before = draw(true);
  for (int i = 0; i < 12 * 10; ++i) scene.Sheet.Pixels()[i] = uint8_t(255 - scene.Sheet.Pixels()[i]);
  EXPECT_EQ(draw(true), before);
  zoomed.Reset();
  waving.Reset();
  EXPECT_EQ(draw(true), draw(false));
  EXPECT_NE(draw(false), before);
}

}  // namespace
