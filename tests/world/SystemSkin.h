// A System / System2 skin built in memory, every piece a solid block of its
// own index, so tests can tell from one pixel which piece landed where.
#pragma once

#include "world/GR_SystemGraphic.h"

namespace skin {

// Indices of the pieces.
enum : uint8_t {
  kBackground = 2,  // window background block, varied by column (see below)
  kCorner = 40,
  kTopA = 41,  // (40, 0)
  kTopB = 42,  // (48, 0)
  kSide = 43,
  kBottom = 44,
  kArrow = 45,
  kCursor0 = 50,
  kCursor1 = 51,
  kDigit0 = 60,  // digit d: 60 + d
  kColon = 70,
  kTextColour0 = 80,  // text colour c: 80 + c
  kShadow = 120,
  kGaugeCap = 100,
  kGaugeBody = 101,
  kGaugeCapRight = 102,
  kGaugePartial = 103,
  kGaugeFull = 104,
  kSmallDigit0 = 110,  // System2 digit d
  kBackgroundColour = 130,
};

inline void Fill(TNimbusSheet& s, int x, int y, int w, int h, uint8_t index) { s.FillRect(Bounds(x, y, w, h), index); }

// Palette: entry i = (i, 255 - i, i * 7 % 256), so every index has its own colour.
inline void SetPalette(TNimbusSheet& s) {
  for (int i = 0; i < 256; ++i) s.SetPaletteEntry(i, uint8_t(i), uint8_t(255 - i), uint8_t(i * 7 % 256));
  s.UpdatePalette();
}

inline void Build(TGmxSystemGraphic& g, bool shadow = false) {
  TNimbusSheet& s = g.System;
  s.FillRect(s.GetBoundsRect(), 0);
  // Background: column j of the 32x32 block holds index 2 + j.
  for (int j = 0; j < 32; ++j) Fill(s, j, 0, 1, 32, uint8_t(kBackground + j));
  for (int p : {32, 56}) {
    Fill(s, p, 0, 8, 8, kCorner);
    Fill(s, p, 24, 8, 8, kCorner);
  }
  Fill(s, 40, 0, 8, 8, kTopA);
  Fill(s, 48, 0, 8, 8, kTopB);
  Fill(s, 40, 24, 16, 8, kBottom);
  Fill(s, 32, 8, 8, 16, kSide);
  Fill(s, 56, 8, 8, 16, kSide);
  Fill(s, 40, 8, 16, 16, kArrow);
  Fill(s, 64, 0, 32, 32, kCursor0);
  Fill(s, 96, 0, 32, 32, kCursor1);
  Fill(s, 0, 32, 1, 1, kBackgroundColour);
  Fill(s, 16, 32, 1, 1, shadow ? kShadow : 0);
  for (int d = 0; d < 10; ++d) Fill(s, 32 + 8 * d, 32, 8, 16, uint8_t(kDigit0 + d));
  Fill(s, 112, 32, 8, 16, kColon);
  for (int c = 0; c < 20; ++c) Fill(s, 16 * (c % 10), 48 + 16 * (c / 10), 16, 16, uint8_t(kTextColour0 + c));
  SetPalette(s);

  TNimbusSheet& s2 = g.System2;
  s2.FillRect(s2.GetBoundsRect(), 0);
  for (int row : {32, 48, 64}) {
    Fill(s2, 0, row, 16, 16, kGaugeCap);
    Fill(s2, 16, row, 16, 16, kGaugeBody);
    Fill(s2, 32, row, 16, 16, kGaugeCapRight);
    Fill(s2, 48, row, 16, 16, kGaugePartial);
    Fill(s2, 64, row, 16, 16, kGaugeFull);
  }
  for (int d = 0; d < 10; ++d) Fill(s2, 8 * d, 80, 8, 16, uint8_t(kSmallDigit0 + d));
  SetPalette(s2);
  g.TimeGauge.Draw(0, 0, s2, Bounds(0, 64, 80, 16));
  SetPalette(g.TimeGauge);
}

inline uint16_t Colour(const TGmxSystemGraphic& g, uint8_t index) { return g.System.Palette16[index]; }

}  // namespace skin
