/*
 * Draws the game's skin from its pictures. Pieces of the System, System2 and time-gauge sheets go
 * onto the screen board through the board's DrawSheet, while window backgrounds, borders, cursors
 * and text are written by palette index straight into a window's own sheet. Load resolves the
 * names to paths and hands them to LoadFiles, which must run before any drawing reads the
 * pictures. Text is walked unit by unit: ForEachUnit splits it into one- or two-byte units and
 * EXFONT letters, RenderGlyph fills the shared 12x12 FGlyph cell, and DrawText copies the lit
 * pixels with a shadow and a colour taken from the System picture.
 */
#include "world/GR_SystemGraphic.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "data/RuntimeData.h"
#include "platform/CodePage.h"
#include "platform/Font.h"
#include "platform/ProgramResources.h"
#include "platform/SysUtils.h"

TGmxSystemGraphic* SystemGraphic = nullptr;

// Throws rather than handing out a null reference when the owner has not set SystemGraphic.
TGmxSystemGraphic& GameSystemGraphic() {
  if (!SystemGraphic) throw Exception("The system graphic is not wired");
  return *SystemGraphic;
}

TGmxSystemGraphic::TGmxSystemGraphic() {
  System.SetSize(160, 80);
  // Every piece drawn onto a board leaves colour 0 out; the window
  // background copy into a sheet takes it along (done by hand below).
  System.Transparent = true;
  System2.SetSize(80, 96);
  System2.Transparent = true;
  TimeGauge.SetSize(80, 16);
  TimeGauge.Transparent = true;
  // TimeGauge is drawn at 96 on the same scale where DrawShadow treats 255 as full opacity.
  TimeGauge.Opacity = 96;
  Letters.SetSize(156, 48);
  Frame.SetSize(320, 240);
  Frame.Transparent = true;
  // The EXFONT letters come from a resource built into the program, not from the game's folders.
  // The face opened here is the member's default, because SetFont can only run after construction.
  const std::vector<uint8_t> exFont = plat::LoadProgramResource("EXFONT", "BITMAP");
  Letters.LoadFromResource(exFont, false);
  FFont = plat::Font::Open(FFontFace);
}

TGmxSystemGraphic::~TGmxSystemGraphic() = default;

void TGmxSystemGraphic::Load(const std::string& systemName, const std::string& system2Name,
                             const std::string& frameName) {
  // The frame is looked up only when it is named, so an empty frame name reaches LoadFiles as an
  // empty path and the frame is cleared.
  LoadFiles(FindPictureOrFail(systemName, "System"), FindPictureOrFail(system2Name, "System2"),
            frameName.empty() ? std::string() : FindPictureOrFail(frameName, "Frame"));
}

void TGmxSystemGraphic::LoadFiles(const std::string& systemPath, const std::string& system2Path,
                                  const std::string& framePath) {
  System.LoadFromFile(systemPath, true);
  System2.LoadFromFile(system2Path, true);
  // The part of the System2 file from row 64 down is loaded again into its own sheet, so that it
  // can carry its own opacity.
  TimeGauge.LoadFromFileAt(system2Path, TPoint{0, 64}, true);
  if (!framePath.empty())
    Frame.LoadFromFile(framePath, true);
  else
    Frame.Clear();
}

void TGmxSystemGraphic::SetFont(int setting) {
  // Every face maps to the same bitmap font; only the name is kept.
  FFontFace = setting == 0 ? "Sylfaen" : "KESTREL";
}

uint32_t TGmxSystemGraphic::GetBackgroundColor() const {
  // Reads the palette index at column 0 of row 32. A picture too small to have that row yields 0.
  // Example: an entry with red 0x10, green 0x20 and blue 0x30 gives 0x302010.
  if (System.Width() <= 0 || System.Height() <= 32) return 0;
  const auto& entry = System.Palette[System.ScanLine(32)[0]];
  return uint32_t(entry.Red) | uint32_t(entry.Green) << 8 | uint32_t(entry.Blue) << 16;
}

int TGmxSystemGraphic::ShadowIndex() const {
  // The palette index at (16, 32). A result of 0 makes DrawText draw no shadow.
  if (System.Width() <= 16 || System.Height() <= 32) return 0;
  return System.ScanLine(32)[16];
}

// --- screen board --------------------------------------------------------------

void TGmxSystemGraphic::DrawArrowUp(TNimbusBoard& board, int x, int y) {
  board.DrawSheet(x, y, System, Bounds(40, 8, 16, 8));
}

void TGmxSystemGraphic::DrawArrowDown(TNimbusBoard& board, int x, int y) {
  board.DrawSheet(x, y, System, Bounds(40, 16, 16, 8));
}

void TGmxSystemGraphic::DrawShadow(TNimbusBoard& board, int x, int y, int level) {
  // The level is divided by 4 into the shared sheet's opacity, so a level of 1020 gives 255. Two
  // pieces are laid over each other, and the opacity is put back to 255 for every other draw that
  // uses System.
  System.Opacity = level / 4;
  board.DrawSheet(x, y, System, Bounds(128, 32, 16, 16));
  board.DrawSheet(x, y, System, Bounds(144, 32, 16, 16));
  System.Opacity = 255;
}

void TGmxSystemGraphic::DrawSystemCell(TNimbusBoard& board, int x, int y, int d, int c) {
  // c picks an 8-pixel column counted from x 128, and d an 8-pixel row. Example: c 2 and d 3 take
  // the piece at (144, 24).
  board.DrawSheet(x, y, System, Bounds(128 + 8 * c, 8 * d, 8, 8));
}

void TGmxSystemGraphic::DrawTime(TNimbusBoard& board, int x, int y, int frames) {
  char text[32];
  // Minutes and seconds at 60 frames per second. Example: 7530 frames gives "02:05". Only digits
  // are drawn, which leaves slot 2 free for the separator that blinks on during the second half of
  // each second.
  std::snprintf(text, sizeof text, "%.2d:%.2d", frames / 3600, (frames / 60) % 60);
  for (int i = 0; text[i]; ++i) {
    const char ch = text[i];
    if (ch >= '0' && ch <= '9') board.DrawSheet(x + 8 * i, y, System, Bounds(32 + 8 * (ch - '0'), 32, 8, 16));
  }
  if (frames % 60 >= 30) board.DrawSheet(x + 16, y, System, Bounds(112, 32, 8, 16));
}

void TGmxSystemGraphic::DrawNumber(TNimbusBoard& board, int x, int y, int value) {
  char text[16];
  // "%.1d" prints at least one digit, so 0 draws as "0". A minus sign is not drawn but still takes
  // its 8-pixel slot.
  std::snprintf(text, sizeof text, "%.1d", value);
  for (int i = 0; text[i]; ++i)
    if (text[i] >= '0' && text[i] <= '9') board.DrawSheet(x + 8 * i, y, System2, Bounds(8 * (text[i] - '0'), 80, 8, 16));
}

void TGmxSystemGraphic::DrawGaugeFrom(TNimbusBoard& board, TNimbusSheet& sheet, int row, int x, int y, int n) {
  // Draws a left cap at x-16, a 25-pixel body stretched from the 16-pixel middle piece, and a
  // right cap at x+25. The fill is then stretched to n pixels, taken from x 48 below 25 and from x
  // 64 when full. Example: n 12 stretches the x-48 piece over 12 pixels.
  board.DrawSheet(x - 16, y, sheet, Bounds(0, row, 16, 16));
  board.DrawSheetStretched(Bounds(x, y, 25, 16), sheet, Bounds(16, row, 16, 16));
  board.DrawSheet(x + 25, y, sheet, Bounds(32, row, 16, 16));
  if (n > 0) board.DrawSheetStretched(Bounds(x, y, n, 16), sheet, Bounds(n < 25 ? 48 : 64, row, 16, 16));
}

void TGmxSystemGraphic::DrawGauge(TNimbusBoard& board, int x, int y, int n, int kind) {
  // Each kind has its own 16-pixel row of System2 starting at row 32: kind 0 reads row 32, kind 1
  // reads row 48.
  DrawGaugeFrom(board, System2, (kind + 2) * 16, x, y, n);
}

void TGmxSystemGraphic::DrawTimeGauge(TNimbusBoard& board, int x, int y, int n, int /*kind*/) {
  DrawGaugeFrom(board, TimeGauge, 0, x, y, n);
}

namespace {
int CursorImage(int counter) {
  // The image steps every 20 frames through 0, 1, 2, 1. The double modulo keeps a negative counter
  // within 0..3. Example: counter 65 gives 65/20 = 3, which is image 1.
  static constexpr int kImages[4] = {0, 1, 2, 1};
  return kImages[((counter / 20) % 4 + 4) % 4];
}
}  // namespace

void TGmxSystemGraphic::DrawTargetCursor(TNimbusBoard& board, int x, int y, int counter) {
  board.DrawSheet(x, y, System2, Bounds(16 * CursorImage(counter), 0, 16, 16));
}

void TGmxSystemGraphic::DrawHeroCursor(TNimbusBoard& board, int x, int y, int counter) {
  board.DrawSheet(x, y, System2, Bounds(16 * CursorImage(counter), 16, 16, 16));
}

void TGmxSystemGraphic::DrawFrame(TNimbusBoard& board) { board.DrawSheet(0, 0, Frame, Frame.GetBoundsRect()); }

// --- window sheets --------------------------------------------------------------

void TGmxSystemGraphic::Piece(TNimbusSheet& sheet, int x, int y, int sx, int sy, int w, int h) {
  sheet.Draw(x, y, System, Bounds(sx, sy, w, h));  // System is Transparent: 0 skipped
}

void TGmxSystemGraphic::DrawWindow(TNimbusSheet& sheet, int x, int y, int width, int height) {
  DrawWindowBackground(sheet, x, y, width, height);
  DrawWindowBorder(sheet, x, y, width, height);
}

void TGmxSystemGraphic::DrawWindowBackground(TNimbusSheet& sheet, int x, int y, int width, int height) {
  // Needs a 32x32 background at the top-left of System; with a smaller picture the sheet is left
  // as it was.
  if (width <= 0 || height <= 0 || System.Width() < 32 || System.Height() < 32) return;
  // The columns clipped to the sheet, and the source column of each, worked
  // out once rather than on every row: windows are set up while a scene runs.
  const int j0 = std::max(0, -x), j1 = std::min(width, sheet.Width() - x);
  if (j1 <= j0) return;
  std::vector<uint8_t> columns(size_t(j1 - j0));
  // Mode 0 stretches the 32 source columns over the width; any other mode tiles them. Example: at
  // width 64, mode 0 maps column 10 to source column 5, while tiling maps column 40 to 8.
  for (int j = j0; j < j1; ++j) columns[size_t(j - j0)] = uint8_t(BackgroundMode == 0 ? j * 32 / width : j % 32);
  for (int i = 0; i < height; ++i) {
    const int dy = y + i;
    if (dy < 0 || dy >= sheet.Height()) continue;
    const int sy = BackgroundMode == 0 ? i * 32 / height : i % 32;
    const uint8_t* src = System.ScanLine(sy);
    uint8_t* dest = sheet.ScanLine(dy) + x + j0;
    // Indices are copied raw, colour 0 included, unlike Piece, so the background fills every pixel
    // of the window.
    for (size_t k = 0; k < columns.size(); ++k) dest[k] = src[columns[k]];
  }
}

void TGmxSystemGraphic::DrawWindowBorder(TNimbusSheet& sheet, int x, int y, int width, int height) {
  if (width < 8 || height < 8) return;
  // n counts the 8-pixel edge pieces between the corners, rounding the width up: width 40 gives 3.
  // Edge pieces alternate between two source columns so the pattern repeats. The corners go last
  // so they cover any edge piece that overruns an uneven end.
  const int n = (width + 7) / 8 - 2;
  for (int k = 1; k <= n; ++k) {
    Piece(sheet, x + 8 * k, y, k % 2 ? 48 : 40, 0, 8, 8);
    Piece(sheet, x + 8 * k, y + height - 8, k % 2 ? 48 : 40, 24, 8, 8);
  }
  const int m = (height + 7) / 8 - 2;
  for (int k = 1; k <= m; ++k) {
    Piece(sheet, x, y + 8 * k, 32, k % 2 ? 16 : 8, 8, 8);
    Piece(sheet, x + width - 8, y + 8 * k, 56, k % 2 ? 16 : 8, 8, 8);
  }
  Piece(sheet, x, y, 32, 0, 8, 8);
  Piece(sheet, x + width - 8, y, 56, 0, 8, 8);
  Piece(sheet, x, y + height - 8, 32, 24, 8, 8);
  Piece(sheet, x + width - 8, y + height - 8, 56, 24, 8, 8);
}

void TGmxSystemGraphic::DrawCursor(TNimbusSheet& sheet, const TRect& rect, int image) {
  const int width = rect.Width(), height = rect.Height();
  if (width < 8 || height < 8) return;
  // image picks a 32-pixel-wide cursor block counted from x 64. Its grid is split like the border:
  // corners and sides come from columns 0 and 24, and the fill and edges alternate between 8 and
  // 16. The fill is drawn first, then the edges, then the corners.
  const int x = rect.Left, y = rect.Top, bx = 64 + 32 * image;
  const int n = (width + 7) / 8 - 2, m = (height + 7) / 8 - 2;
  for (int i = 1; i <= m; ++i)
    for (int j = 1; j <= n; ++j) Piece(sheet, x + 8 * j, y + 8 * i, bx + (j % 2 ? 16 : 8), i % 2 ? 16 : 8, 8, 8);
  for (int k = 1; k <= n; ++k) {
    Piece(sheet, x + 8 * k, y, bx + (k % 2 ? 16 : 8), 0, 8, 8);
    Piece(sheet, x + 8 * k, y + height - 8, bx + (k % 2 ? 16 : 8), 24, 8, 8);
  }
  for (int k = 1; k <= m; ++k) {
    Piece(sheet, x, y + 8 * k, bx, k % 2 ? 16 : 8, 8, 8);
    Piece(sheet, x + width - 8, y + 8 * k, bx + 24, k % 2 ? 16 : 8, 8, 8);
  }
  Piece(sheet, x, y, bx, 0, 8, 8);
  Piece(sheet, x + width - 8, y, bx + 24, 0, 8, 8);
  Piece(sheet, x, y + height - 8, bx, 24, 8, 8);
  Piece(sheet, x + width - 8, y + height - 8, bx + 24, 24, 8, 8);
}

void TGmxSystemGraphic::RenderGlyph(std::string_view unit, char exLetter) {
  // The cell is cleared first, so an EXFONT letter outside the picture, or no font, leaves a blank
  // glyph.
  std::fill(std::begin(FGlyph), std::end(FGlyph), 0);
  if (exLetter) {
    // EXFONT letters sit in a grid 13 cells wide, each cell 12x12, with A-Z first and a-z from
    // index 26. Example: 'c' is index 28, which is cell (2, 2) at pixel (24, 24).
    const int index = exLetter >= 'a' ? 26 + (exLetter - 'a') : exLetter - 'A';
    const int gx = (index % 13) * 12, gy = (index / 13) * 12;
    if (gx + 12 > Letters.Width() || gy + 12 > Letters.Height()) return;
    for (int i = 0; i < 12; ++i) {
      const uint8_t* row = Letters.ScanLine(gy + i) + gx;
      for (int j = 0; j < 12; ++j) {
        const auto& c = Letters.Palette[row[j]];
        // Any palette entry that is not black counts as a lit pixel.
        FGlyph[i * 12 + j] = (c.Red | c.Green | c.Blue) != 0;
      }
    }
    return;
  }
  if (!FFont) return;
  const plat::Glyph12& glyph = FFont->Render(unit);
  std::copy(glyph.Bits.begin(), glyph.Bits.end(), FGlyph);
}

namespace {
bool IsAsciiLetter(uint8_t b) { return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z'); }
bool IsWidePunctuation(std::string_view unit) {
  // Units in this two-byte range may still be drawn at the exact cut-off column in DrawText.
  return unit.size() == 2 && uint8_t(unit[0]) == 0x81 && uint8_t(unit[1]) >= 0x41 && uint8_t(unit[1]) <= 0x44;
}

// The character units of `text` in order: `unit` the bytes of its glyph (an
// EXFONT letter `exLetter` instead when set) and `n` the bytes it counts for
// (width and cut-off); byte 1, the narrow space, comes as an empty unit.
template <typename Visit>
void ForEachUnit(std::string_view text, Visit&& visit) {
  size_t pos = 0;
  while (pos < text.size()) {
    const uint8_t b = uint8_t(text[pos]);
    if (b == 0x01) {
      visit(std::string_view(), char(0), size_t(0));
      ++pos;
      continue;
    }
    size_t n = 1;
    size_t consumed = 1;  // bytes the walk moves on
    char exLetter = 0;
    std::string_view unit = text.substr(pos, 1);
    // A lead byte at the very end of the text has no trail byte, so it goes out as a single-byte
    // unit.
    if (plat::IsLeadByte(b) && pos + 1 < text.size()) {
      n = consumed = 2;
      unit = text.substr(pos, 2);
    } else if (b == '$' && pos + 1 < text.size()) {
      const uint8_t next = uint8_t(text[pos + 1]);
      if (IsAsciiLetter(next)) {
        exLetter = char(next);
        unit = "\x81\x40";
        n = consumed = 2;
      } else if (next == '$') {
        consumed = 2;
      }
    }
    visit(unit, exLetter, n);
    pos += consumed;
  }
}
}  // namespace

void TGmxSystemGraphic::PrepareText(std::string_view text) {
  // Only font glyphs are rendered ahead; EXFONT letters and narrow spaces need no font.
  if (!FFont) return;
  ForEachUnit(text, [&](std::string_view unit, char exLetter, size_t) {
    if (!unit.empty() && !exLetter) FFont->Render(unit);
  });
}

void TGmxSystemGraphic::DrawText(TNimbusSheet& sheet, int x, int y, std::string_view text, int colour) {
  const int shadow = ShadowIndex();
  // colour picks a 16-pixel block of System: the column is colour%10 counted from x 2, and the row
  // is set by whether the tens digit is odd. Example: colour 13 reads the block at (50, 68).
  const int blockX = 2 + 16 * (colour % 10), blockY = 52 + 16 * ((colour / 10) % 2);
  ForEachUnit(text, [&](std::string_view unit, char exLetter, size_t n) {
    if (unit.empty()) {
      // The narrow space moves 3 pixels and draws nothing.
      x += 3;
      return;
    }
    RenderGlyph(unit, exLetter);
    // A unit is drawn only while it ends at least 6 pixels short of the sheet's width. Example: on
    // a 100-wide sheet the limit for a two-byte unit is 82, so it draws up to x 81, and at x 82
    // only if it is wide punctuation.
    const int limit = sheet.Width() - 6 * int(n) - 6;
    if (x < limit || (x == limit && IsWidePunctuation(unit))) {
      for (int i = 0; i < 12; ++i) {
        for (int j = 0; j < 12; ++j) {
          if (!FGlyph[i * 12 + j]) continue;
          auto put = [&](int px, int py, uint8_t index) {
            if (px >= 0 && py >= 0 && px < sheet.Width() && py < sheet.Height()) sheet.ScanLine(py)[px] = index;
          };
          // Pixels are written row by row with the shadow before the glyph, so a glyph pixel
          // written later covers the shadow of an earlier one.
          if (shadow != 0) put(x + j + 1, y + i + 3, uint8_t(shadow));
          const int sx = blockX + j, sy = blockY + i;
          if (sx >= 0 && sy >= 0 && sx < System.Width() && sy < System.Height())
            put(x + j, y + i + 2, System.ScanLine(sy)[sx]);
        }
      }
    }
    // A unit that is cut off still moves x on by 6 pixels per byte.
    x += 6 * int(n);
  });
}
