// Software drawing: 8-bit palettised sheets and the RGB565 boards they are
// drawn onto.  Colour effects (tone, flash, brightness) are folded into each
// sheet's 256-entry RGB565 palette, so drawing costs one lookup per pixel.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "media/NimbusBitmap.h"
#include "platform/Platform.h"

using TRect = plat::Rect;
struct TPoint {
  int X = 0, Y = 0;
  bool operator==(const TPoint&) const = default;
};
inline TRect Rect(int left, int top, int right, int bottom) { return TRect{left, top, right, bottom}; }
inline TRect Bounds(int x, int y, int width, int height) { return TRect{x, y, x + width, y + height}; }
// The top-left pixel of cell `index` (0 and up) of a picture cut into
// `columns` cells of `size` pixels a row.  A row below any picture a sheet
// can take is placed just past the largest, where it takes nothing: an index
// from a file never wraps onto another cell.
TPoint CellOrigin(int32_t index, int columns, int size);

// 256 steps to the turn; the angle is taken modulo 256.
double NimbusSin(int angle);
double NimbusCos(int angle);
// The tables themselves (256 entries each), for loops that want no calls.
const double* NimbusSinTable();
const double* NimbusCosTable();

class TNimbusSheet;

// One set of tone and flash values of a sheet.  Tone in percent (100
// neutral, the two controls add); flash colour 0..31 per channel, strength
// 0..32 (32 = the pure flash colour).
class TNimbusColorControl {
 public:
  explicit TNimbusColorControl(TNimbusSheet* sheet) : Sheet(sheet) {}

  void Reset(bool update);
  void SetTone(int red, int green, int blue, int saturation, bool update);
  void SetFlash(int red, int green, int blue, int strength, bool update);
  void SetAll(int red, int green, int blue, int saturation, int flashRed, int flashGreen, int flashBlue,
              int strength, bool update);

  TNimbusSheet* Sheet;
  int Red = 100, Green = 100, Blue = 100, Saturation = 100;
  int FlashRed = 0, FlashGreen = 0, FlashBlue = 0, FlashStrength = 0;
};

class TNimbusBoard;

// A sheet's columns picked once for a horizontal scale that stays from one
// draw to the next (a picture held at one zoom).  DrawSheetStretched and
// DrawSheetWaver keep each source row they scale here and draw it again
// straight while the sheet, its source columns and the drawn width stay.
// The owner calls Reset whenever the sheet's pixels change; it also gives
// back the memory of the rows kept.
class TNimbusColumnCache {
 public:
  void Reset();
  // The memory its kept rows take, in use or in reserve.
  size_t HeldBytes() const;

 private:
  friend class TNimbusBoard;
  // Drawn column i reads sheet column left + min(width - 1, width * i div span), 0 <= i < count.
  struct Key {
    const TNimbusSheet* Sheet = nullptr;
    int SheetWidth = 0, SheetHeight = 0;
    int64_t Left = 0, Width = 0, Span = 0, Count = 0;
    bool operator==(const Key&) const = default;
  };
  // False when that scale is not kept (columns outside the sheet, or too
  // many to hold).  The rows kept are dropped when the key changes, their
  // colours when the palette does.
  bool Prepare(const Key& key, const std::array<uint16_t, 256>& palette16);
  struct Row {
    const uint8_t* Indices;
    const uint16_t* Colours;
  };
  // Source row `row` scaled, gathered and looked up on its first use.
  Row RowOf(int row);

  Key FKey;
  std::vector<int> FColumns;  // the sheet column of each drawn one, alike for every row
  std::array<uint16_t, 256> FPalette{};
  std::vector<uint8_t> FIndices;
  std::vector<uint16_t> FColours;
  enum : uint8_t { rsNone, rsIndices, rsColours };
  std::vector<uint8_t> FState;  // per source row
};

// An 8-bit indexed picture.  Rows are packed top-down (row y at y * Width).
// Not copyable: its colour controls point back at it; hold it by value in
// its owner or in a std::unique_ptr.
class TNimbusSheet {
 public:
  TNimbusSheet();
  TNimbusSheet(const TNimbusSheet&) = delete;
  TNimbusSheet& operator=(const TNimbusSheet&) = delete;

  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  uint8_t* Pixels() { return FPixels.data(); }
  const uint8_t* Pixels() const { return FPixels.data(); }
  uint8_t* ScanLine(int y) { return FPixels.data() + size_t(y) * FWidth; }
  const uint8_t* ScanLine(int y) const { return FPixels.data() + size_t(y) * FWidth; }
  TRect GetBoundsRect() const { return TRect{0, 0, FWidth, FHeight}; }
  // Whether cell `index` of a picture cut as CellOrigin cuts it has a pixel
  // here.  Integer division puts a negative index left of or above the
  // picture, so it has none.
  bool HasCell(int32_t index, int columns, int size) const;

  void SetSize(int width, int height);
  void Clear();
  void FreeBuffer();
  // The memory its pixels take, in use or in reserve.
  size_t HeldBytes() const { return FPixels.capacity(); }
  void SetPaletteEntry(int index, uint8_t red, uint8_t green, uint8_t blue);
  void UpdatePalette();
  void RotateHue(int degrees);

  // Takes over an 8-bit bitmap from `origin` (EInvalidGraphic otherwise).
  void AssignBitmap(const TBitmap& bitmap, TPoint origin = {});

  // Loaders: the sheet is cleared first; any failure is raised only when
  // raiseErrors is true, else the sheet stays cleared.
  void LoadFromFile(const std::string& fileName, bool raiseErrors);
  void LoadFromFileAt(const std::string& fileName, TPoint origin, bool raiseErrors);
  // The same from picture bytes in memory (BMP, PNG or XYZ by their first bytes).
  void LoadFromData(std::span<const uint8_t> data, TPoint origin, bool raiseErrors);
  // Built-in resources: byte arrays compiled into the program.  A bitmap
  // resource is a whole BMP file; an "XYZ" resource a whole XYZ file.
  void LoadFromResource(std::span<const uint8_t> bmpData, bool raiseErrors);
  void LoadFromXyzResource(std::span<const uint8_t> xyzData, bool raiseErrors);

  void Mirror();
  // These three look only at the part of a rectangle that lies inside the sheet.
  bool CompareRect(const TRect& a, const TRect& b) const;
  bool IsRectTransparent(const TRect& rect) const;
  bool IsRectSolid(const TRect& rect) const;
  void FillRect(const TRect& rect, uint8_t index);
  // Copies indices from `source` (index 0 skipped when source.Transparent).
  void Draw(int x, int y, const TNimbusSheet& source, const TRect& srcRect);

  TNimbusPalette Palette{};
  std::array<uint16_t, 256> Palette16{};
  bool Transparent = false;
  int Opacity = 255;        // 0..255; values outside clamp when drawn
  bool AutoSize = false;
  TNimbusColorControl Color1{this};
  TNimbusColorControl Color2{this};
  int Brightness = 100;     // 0..200; values outside clamp

 private:
  std::vector<uint8_t> FPixels;
  int FWidth = 0;
  int FHeight = 0;
};

// A 16-bit RGB565 picture (red in bits 11-15, green 5-10, blue 0-4), rows
// top-down, Stride bytes apart.  The screen's board is handed to the
// platform's Present as it stands.
class TNimbusBoard {
 public:
  TNimbusBoard() = default;
  TNimbusBoard(const TNimbusBoard&) = delete;
  TNimbusBoard& operator=(const TNimbusBoard&) = delete;

  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  int Stride() const { return FWidth * 2; }  // bytes from one row to the next
  void SetWidth(int width) { SetSize(width, FHeight); }
  void SetHeight(int height) { SetSize(FWidth, height); }
  void SetSize(int width, int height);
  void Clear();

  uint16_t* Bits() { return FPixels.data(); }
  const uint16_t* Bits() const { return FPixels.data(); }
  uint16_t* ScanLine(int y) { return FPixels.data() + size_t(y) * FWidth; }
  const uint16_t* ScanLine(int y) const { return FPixels.data() + size_t(y) * FWidth; }

  // colour: red in the low byte, then green, then blue; scaled by Brightness.
  void FillRect(const TRect& rect, uint32_t colour);
  void Draw(int x, int y, const TNimbusBoard& source, const TRect& srcRect);

  // The sheet blitters; all take over the board's Brightness into the sheet,
  // skip index 0 of a Transparent sheet and blend by its Opacity.
  void DrawSheet(int x, int y, TNimbusSheet& sheet, const TRect& srcRect);
  // The scaled ones draw the same with or without a column cache; with one,
  // a sheet drawn again at the same scale skips picking its columns.
  void DrawSheetStretched(const TRect& destRect, TNimbusSheet& sheet, const TRect& srcRect,
                          TNimbusColumnCache* cache = nullptr);
  void DrawSheetZoomed(int x, int y, TNimbusSheet& sheet, const TRect& srcRect, int ox, int oy, double zoom,
                       TNimbusColumnCache* cache = nullptr);
  void DrawSheetRotated(int x, int y, TNimbusSheet& sheet, const TRect& srcRect, int ox, int oy, uint8_t angle,
                        double zoom);
  void DrawSheetWaver(int x, int y, TNimbusSheet& sheet, const TRect& srcRect, int ox, int oy, int amplitude,
                      int period, uint8_t phase, double zoom, TNimbusColumnCache* cache = nullptr);

  // Takes the board's brightness over into the sheet (rebuilding its RGB565
  // palette when it differs).  Every sheet blitter starts with it.
  void AdoptBrightness(TNimbusSheet& sheet) const;

  int Brightness = 100;  // percent, 0..200; values outside clamp

 private:
  std::vector<uint16_t> FPixels;
  int FWidth = 0;
  int FHeight = 0;
};

// The pixel rule of every sheet blitter, set up once per blit: index 0 of a
// transparent sheet is skipped, opacity below 255 blends with weights
// opacity + 1 and 256 - opacity (values outside 0..255 clamp).  `palette16`
// is the sheet's Palette16 after AdoptBrightness.
class TNimbusPixelRule {
 public:
  TNimbusPixelRule(const uint16_t* palette16, bool transparent, int opacity);
  explicit TNimbusPixelRule(const TNimbusSheet& sheet)
      : TNimbusPixelRule(sheet.Palette16.data(), sheet.Transparent, sheet.Opacity) {}
  // `count` indices from src onto dest.
  void Row(uint16_t* dest, const uint8_t* src, int count) const { Rows(dest, 0, src, 0, count, 1); }
  // The same for indices whose colours are already looked up in the palette.
  void ColourRow(uint16_t* dest, const uint16_t* colours, const uint8_t* indices, int count) const;
  // `rows` such rows, each the given strides (in pixels) below the last.
  void Rows(uint16_t* dest, std::ptrdiff_t destStride, const uint8_t* src, std::ptrdiff_t srcStride, int count,
            int rows) const;
  // One index onto one board pixel.
  void Pixel(uint16_t& dest, uint8_t index) const {
    if (FTransparent && index == 0) return;
    if (FOpaque) {
      dest = FPalette[index];
      return;
    }
    dest = Pack(Spread(FPalette[index]) * FSourceWeight + Spread(dest) * FDestWeight);
  }

  // The three channels spread into 64-bit fields (blue at bit 0, green at 21,
  // red at 43): one multiplication weighs all three, and no field overflows
  // into the next (63 x 257 fits), so Pack(Spread(s) x a + Spread(d) x b) is
  // exactly the per-channel (s x a + d x b) div 256.
  static uint64_t Spread(uint16_t c) {
    return (c & 31u) | (uint64_t(c & 0x7E0u) << 16) | (uint64_t(c & 0xF800u) << 32);
  }
  static uint16_t Pack(uint64_t sum) {
    return uint16_t((((sum >> 51) & 31u) << 11) | (((sum >> 29) & 63u) << 5) | ((sum >> 8) & 31u));
  }

 private:
  const uint16_t* FPalette;
  bool FTransparent;
  bool FOpaque;
  uint64_t FSourceWeight = 256, FDestWeight = 0;  // sum 257
};

// One run through the pixel rule (sets the rule up for this run alone).
void NimbusBlendRow(uint16_t* dest, const uint8_t* src, int count, const uint16_t* palette16, bool transparent,
                    int opacity);
// The same for one pixel (for blitters that gather their source pixels).
inline uint16_t NimbusBlendPixel(uint16_t dest, uint16_t source, int opacity) {
  if (opacity > 254) return source;
  if (opacity < 0) opacity = 0;
  const unsigned a = unsigned(opacity) + 1, b = 256u - unsigned(opacity);
  const unsigned r = (((source >> 11) & 31) * a + ((dest >> 11) & 31) * b) >> 8;
  const unsigned g = (((source >> 5) & 63) * a + ((dest >> 5) & 63) * b) >> 8;
  const unsigned bl = ((source & 31) * a + (dest & 31) * b) >> 8;
  return uint16_t((r << 11) | (g << 5) | bl);
}
