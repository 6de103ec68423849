/*
 * Provides a 256-step sine and cosine table, the colour settings of a sheet, an 8-bit indexed
 * sheet and a 16-bit RGB565 board that sheets are drawn onto. A picture is loaded into a TBitmap
 * and handed to AssignBitmap, which copies its indices and palette into the sheet and calls
 * UpdatePalette to turn the 8-bit palette, both colour controls and the brightness into Palette16.
 * DrawSheet first gives the sheet the board's brightness, clips the copy, then lets a
 * TNimbusPixelRule turn each row of indices into board pixels through Palette16, either opaque,
 * opaque with index 0 kept out, or blended. Palette16 is only current after UpdatePalette, which
 * the colour setters call when asked and a Sheet is set.
 */
#include "media/NimbusSheet.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "media/NimbusXyz.h"
#include "media/PictureFormats.h"
#include "platform/SysUtils.h"

// --- sine and cosine ------------------------------------------------------------

namespace {

// A full turn is 256 steps, so entry i is the angle i x 360 / 256 degrees: entry 64 is a right
// angle, Sin 1 and Cos 0.
struct TrigTables {
  double Sin[256];
  double Cos[256];
  TrigTables() {
    for (int i = 0; i < 256; ++i) {
      Sin[i] = std::sin(i * std::numbers::pi / 128);
      Cos[i] = std::cos(i * std::numbers::pi / 128);
    }
  }
};

// Built on first use, so no other unit's start-up can see it empty.
const TrigTables& Trig() {
  // A function-local static is initialised once, even when the first calls come from several
  // threads at the same time.
  static const TrigTables tables;
  return tables;
}

}  // namespace

// The pointers stay valid for the whole run and point at 256 entries each.
const double* NimbusSinTable() { return Trig().Sin; }
const double* NimbusCosTable() { return Trig().Cos; }
// The mask wraps any angle into 0..255: 256 gives 0 and -1 gives 255.
double NimbusSin(int angle) { return Trig().Sin[angle & 255]; }
double NimbusCos(int angle) { return Trig().Cos[angle & 255]; }

// --- colour control ---------------------------------------------------------------

void TNimbusColorControl::Reset(bool update) { SetAll(100, 100, 100, 100, 0, 0, 0, 0, update); }

// An unchanged setting returns early, so no palette rebuild happens; values are stored as given,
// and UpdatePalette clamps them.
void TNimbusColorControl::SetTone(int red, int green, int blue, int saturation, bool update) {
  if (red == Red && green == Green && blue == Blue && saturation == Saturation) return;
  Red = red;
  Green = green;
  Blue = blue;
  Saturation = saturation;
  if (update && Sheet) Sheet->UpdatePalette();
}

// Same pattern as SetTone for the flash colour and strength.
void TNimbusColorControl::SetFlash(int red, int green, int blue, int strength, bool update) {
  if (red == FlashRed && green == FlashGreen && blue == FlashBlue && strength == FlashStrength) return;
  FlashRed = red;
  FlashGreen = green;
  FlashBlue = blue;
  FlashStrength = strength;
  if (update && Sheet) Sheet->UpdatePalette();
}

// All eight values are set together so that one change causes at most one palette rebuild.
void TNimbusColorControl::SetAll(int red, int green, int blue, int saturation, int flashRed, int flashGreen,
                                 int flashBlue, int strength, bool update) {
  if (red == Red && green == Green && blue == Blue && saturation == Saturation && flashRed == FlashRed &&
      flashGreen == FlashGreen && flashBlue == FlashBlue && strength == FlashStrength)
    return;
  Red = red;
  Green = green;
  Blue = blue;
  Saturation = saturation;
  FlashRed = flashRed;
  FlashGreen = flashGreen;
  FlashBlue = flashBlue;
  FlashStrength = strength;
  if (update && Sheet) Sheet->UpdatePalette();
}

// --- sheet ------------------------------------------------------------------------------

namespace {

// One axis of a 1:1 copy: clip against the source, then the destination.
// Computed in 64 bits so that no rectangle can overflow.
bool ClipAxis(int64_t& s, int64_t& d, int64_t& e, int64_t sourceSize, int64_t destSize) {
  // s is the source start, d the destination start, e the extent. Example: s = -3, d = 10, e = 8
  // gives e = 5, d = 13, s = 0. The destination step moves s forward and shrinks e by the same
  // amount, so the source limit already applied still holds.
  if (s < 0) {
    e += s;
    d -= s;
    s = 0;
  }
  if (s + e > sourceSize) e = sourceSize - s;
  if (d < 0) {
    e += d;
    s -= d;
    d = 0;
  }
  if (d + e > destSize) e = destSize - d;
  // An inverted or fully clipped span gives e <= 0 and refuses the copy.
  return e > 0;
}

// The clipped copy; every value fits in int because it is clipped to the sizes of both pictures.
struct Copy1 {
  int sx, sy, dx, dy, w, h;
};

// Both axes must keep a positive extent, or nothing is copied and c is left as it was.
bool ClipCopy(const TRect& srcRect, int x, int y, int srcW, int srcH, int dstW, int dstH, Copy1& c) {
  int64_t sx = srcRect.Left, sy = srcRect.Top, dx = x, dy = y;
  int64_t w = int64_t(srcRect.Right) - srcRect.Left, h = int64_t(srcRect.Bottom) - srcRect.Top;
  if (!ClipAxis(sx, dx, w, srcW, dstW) || !ClipAxis(sy, dy, h, srcH, dstH)) return false;
  c = Copy1{int(sx), int(sy), int(dx), int(dy), int(w), int(h)};
  return true;
}

// The part of `r` inside a w x h picture; false when nothing is left.
bool Intersect(const TRect& r, int w, int h, TRect& out) {
  // An inverted rectangle also counts as empty.
  out = TRect{std::max(r.Left, 0), std::max(r.Top, 0), std::min(r.Right, w), std::min(r.Bottom, h)};
  return out.Left < out.Right && out.Top < out.Bottom;
}

// Step 4 of the palette rule: tone t (percent) applied to channel c of maximum m.
inline int Tone(int c, int t, int m) {
  // Above 100 the channel moves toward m by (t - 100) percent, below 100 it is scaled down.
  // Example: c = 10, m = 31, t = 150 gives 10 + 50 x 21 / 100 = 20; t = 50 gives 5.
  if (t > 100) return c + (t - 100) * (m - c) / 100;
  if (t < 100) return t * c / 100;
  return c;
}

}  // namespace

// Reset without update, as the sheet has no palette to rebuild yet.
TNimbusSheet::TNimbusSheet() {
  Color1.Reset(false);
  Color2.Reset(false);
}

// Negative sizes become 0. The same size keeps the pixels; any other size drops them and
// zero-fills. Palettes are not touched.
void TNimbusSheet::SetSize(int width, int height) {
  width = std::max(width, 0);
  height = std::max(height, 0);
  if (width == FWidth && height == FHeight) return;
  FPixels.assign(size_t(width) * size_t(height), 0);
  FWidth = width;
  FHeight = height;
}

// The size is kept; only pixels and both palettes are zeroed.
void TNimbusSheet::Clear() {
  std::fill(FPixels.begin(), FPixels.end(), 0);
  Palette.fill(TPaletteEntry{});
  Palette16.fill(0);
}

// Releases the pixel memory and makes the sheet 0 x 0; the palettes stay.
void TNimbusSheet::FreeBuffer() {
  FPixels.clear();
  FPixels.shrink_to_fit();
  FWidth = 0;
  FHeight = 0;
}

// The index wraps, so 256 sets entry 0; Palette16 follows only after UpdatePalette.
void TNimbusSheet::SetPaletteEntry(int index, uint8_t red, uint8_t green, uint8_t blue) {
  Palette[index & 255] = TPaletteEntry{red, green, blue, 0};
}

// The two controls add up around 100: Color1.Red 120 and Color2.Red 90 give R = 110. Each entry is
// cut to 5/6/5 bits, then goes through saturation, tone, the first flash, the second flash and
// brightness, in that order.
void TNimbusSheet::UpdatePalette() {
  // Out-of-range settings clamp rather than spill into the neighbouring
  // RGB565 fields.
  const int R = Clamp(Color1.Red + Color2.Red - 100, 0, 200);
  const int G = Clamp(Color1.Green + Color2.Green - 100, 0, 200);
  const int B = Clamp(Color1.Blue + Color2.Blue - 100, 0, 200);
  const int S = Clamp(Color1.Saturation + Color2.Saturation - 100, 0, 200);
  struct Flash {
    int k, r, g, b;
  };
  // Flash strength k weighs the flash colour k / 32, so 32 replaces the channel; flash colours are
  // on the 5-bit scale.
  const Flash flashes[2] = {
      {Clamp(Color1.FlashStrength, 0, 32), Clamp(Color1.FlashRed, 0, 31), Clamp(Color1.FlashGreen, 0, 31),
       Clamp(Color1.FlashBlue, 0, 31)},
      {Clamp(Color2.FlashStrength, 0, 32), Clamp(Color2.FlashRed, 0, 31), Clamp(Color2.FlashGreen, 0, 31),
       Clamp(Color2.FlashBlue, 0, 31)}};
  const int bright = Clamp(Brightness, 0, 200);

  // After the saturation step each channel goes through tone, flashes and
  // brightness on its own, so a table per channel value serves all entries.
  auto finish = [&](int c, int tone, int m, int Flash::*flashColour, int flashScale) {
    // Example of a flash on red: k = 16, flash red 31, c = 20 gives (16 x 31 + 16 x 20) >> 5 = 25.
    // Green uses flashScale 2 to reach its 6-bit scale.
    c = Tone(c, tone, m);
    for (const Flash& f : flashes)
      if (f.k > 0) c = (f.k * flashScale * (f.*flashColour) + (32 - f.k) * c) >> 5;
    return Tone(c, bright, m);
  };
  // Tone, flash and brightness keep each value within 0..m, so red x 2048 (bits 11-15), green x 32
  // (bits 5-10) and blue fill separate fields and their sum is the RGB565 word.
  int red[32], green[64], blue[32];
  for (int c = 0; c < 32; ++c) {
    red[c] = finish(c, R, 31, &Flash::r, 1) * 2048;
    blue[c] = finish(c, B, 31, &Flash::b, 1);
  }
  for (int c = 0; c < 64; ++c) green[c] = finish(c, G, 63, &Flash::g, 2) * 32;

  for (int i = 0; i < 256; ++i) {
    // The 8-bit channels are cut to the 5/6/5 field widths.
    int r = Palette[i].Red >> 3, g = Palette[i].Green >> 2, b = Palette[i].Blue >> 3;
    if (S != 100) {
      // Green is on a twice as large scale, so it mixes with 2 x grey. Example: r = 20, g = 40, b
      // = 10 gives grey 19; S = 50 gives r = 19, g = 39; above 100 the channels are pushed away
      // from grey and clamped to their field.
      const int grey = (3 * r + 3 * g + b) / 10;
      if (S < 100) {
        r = ((100 - S) * grey + S * r) / 100;
        g = ((100 - S) * 2 * grey + S * g) / 100;
        b = ((100 - S) * grey + S * b) / 100;
      } else {
        r = Clamp(((200 - S) * r + (S - 100) * (3 * r - 2 * grey)) / 100, 0, 31);
        g = Clamp(((200 - S) * g + (S - 100) * (3 * g - 4 * grey)) / 100, 0, 63);
        b = Clamp(((200 - S) * b + (S - 100) * (3 * b - 2 * grey)) / 100, 0, 31);
      }
    }
    Palette16[i] = uint16_t(red[r] + green[g] + blue[b]);
  }
}

// Entry 0 is left as it is. Each other entry goes to hue, saturation and value, its hue is turned
// and it is converted back. With 0 degrees no entry changes, but Palette16 is still rebuilt.
void TNimbusSheet::RotateHue(int degrees) {
  if (degrees != 0) {
    for (int i = 1; i < 256; ++i) {
      TPaletteEntry& e = Palette[i];
      const int red = e.Red, green = e.Green, blue = e.Blue;
      const int mx = std::max({red, green, blue}), mn = std::min({red, green, blue});
      const int V = mx;
      // Saturation is on a 0..255 scale; a grey entry (max equals min) has S = 0 and keeps its
      // value on all three channels.
      const int S = mx == 0 ? 0 : (mx - mn) * 255 / mx;
      double H = 0;
      if (S != 0) {
        const double delta = mx - mn;
        if (red == mx)
          H = (green - blue) / delta * 60;
        else if (green == mx)
          H = ((blue - red) / delta + 2) * 60;
        else
          H = ((red - green) / delta + 4) * 60;
        if (H < 0) H += 360;
      }
      // A negative rotation wraps round like a positive one.
      int64_t hue = Round(H + degrees) % 360;
      if (hue < 0) hue += 360;

      double r, g, b;
      if (S == 0) {
        r = g = b = V;
      } else {
        // The hue falls in one of six 60-degree sectors, f is the place within it. Example: hue
        // 90, V = 200, S = 255 gives chroma 200, low 0, sector 1, f = 0.5, m = 100, so red 100,
        // green 200, blue 0.
        const double h = hue / 60.0;
        const int sector = int(Trunc(h));
        const double f = h - sector;
        const double chroma = double(S) * V / 255;
        const double m = double(Round(f * chroma));
        const double low = V - chroma;
        switch (sector) {
          case 0: r = V; g = low + m; b = low; break;
          case 1: r = V - m; g = V; b = low; break;
          case 2: r = low; g = V; b = low + m; break;
          case 3: r = low; g = V - m; b = V; break;
          case 4: r = low + m; g = low; b = V; break;
          case 5: r = V; g = low; b = V - m; break;
          default: r = g = b = V; break;
        }
      }
      // Each channel is rounded and clamped to a byte; the fourth field is 0.
      e = TPaletteEntry{uint8_t(Clamp<int64_t>(Round(r), 0, 255)), uint8_t(Clamp<int64_t>(Round(g), 0, 255)),
                        uint8_t(Clamp<int64_t>(Round(b), 0, 255)), 0};
    }
  }
  UpdatePalette();
}

// Cells are laid out `columns` to a row, `size` pixels square; columns must not be 0. Example:
// index 10, 4 columns, size 32 gives column 2, row 2, origin (64, 64). A negative index gives cell
// 0, and the top is capped at kMaxPictureSide.
TPoint CellOrigin(int32_t index, int columns, int size) {
  index = std::max(index, 0);
  const int64_t top = int64_t(index / columns) * size;
  return TPoint{index % columns * size, int(std::min<int64_t>(top, kMaxPictureSide))};
}

// True when the top-left corner of the cell lies in the sheet, even if the cell only partly fits.
bool TNimbusSheet::HasCell(int32_t index, int columns, int size) const {
  if (index < 0) return false;
  return int64_t(index % columns) * size < FWidth && int64_t(index / columns) * size < FHeight;
}

// Only 8-bit bitmaps are taken. With AutoSize the sheet takes the bitmap's size, which zero-fills
// it if the size changes. Sheet pixels with no bitmap pixel keep their values. Example: origin.X =
// -8 gives i0 = 8, so sheet columns 0 to 7 are left as they were. All 256 palette entries are
// copied, then Palette16 is rebuilt.
void TNimbusSheet::AssignBitmap(const TBitmap& bitmap, TPoint origin) {
  if (bitmap.PixelFormat() != pf8bit) throw EInvalidGraphic(SInvalidImage);
  if (AutoSize) SetSize(bitmap.Width(), bitmap.Height());
  // Sheet pixel (i, j) takes bitmap pixel (origin.X + i, origin.Y + j) where
  // that pixel exists.
  const int64_t i0 = std::max<int64_t>(0, -int64_t(origin.X));
  const int64_t i1 = std::min<int64_t>(FWidth, int64_t(bitmap.Width()) - origin.X);
  const int64_t j0 = std::max<int64_t>(0, -int64_t(origin.Y));
  const int64_t j1 = std::min<int64_t>(FHeight, int64_t(bitmap.Height()) - origin.Y);
  if (i1 > i0) {
    for (int64_t j = j0; j < j1; ++j)
      std::memcpy(ScanLine(int(j)) + i0, bitmap.ScanLine(int(origin.Y + j)) + origin.X + i0, size_t(i1 - i0));
  }
  for (int i = 0; i < 256; ++i) Palette[i] = bitmap.Palette[i];
  UpdatePalette();
}

void TNimbusSheet::LoadFromFile(const std::string& fileName, bool raiseErrors) {
  LoadFromFileAt(fileName, TPoint{}, raiseErrors);
}

// The sheet is cleared first, so an empty name leaves it cleared. Any std::exception clears it
// again, so no half-assigned picture stays, and it is rethrown only when raiseErrors is set.
void TNimbusSheet::LoadFromFileAt(const std::string& fileName, TPoint origin, bool raiseErrors) {
  Clear();
  if (fileName.empty()) return;
  try {
    TBitmap bitmap;
    LoadGraphicFile(bitmap, fileName);
    // A picture the sheet cannot take is refused naming the file, as the
    // reader's errors are.
    if (bitmap.PixelFormat() != pf8bit) throw EInvalidGraphic(InPictureFile(SInvalidImage, fileName));
    AssignBitmap(bitmap, origin);
  } catch (const std::exception&) {
    Clear();
    if (raiseErrors) throw;
  }
}

// Same pattern as LoadFromFileAt; here a bitmap that is not 8-bit is refused by AssignBitmap with
// a message that names no file.
void TNimbusSheet::LoadFromData(std::span<const uint8_t> data, TPoint origin, bool raiseErrors) {
  Clear();
  try {
    TBitmap bitmap;
    LoadGraphicData(bitmap, data);
    AssignBitmap(bitmap, origin);
  } catch (const std::exception&) {
    Clear();
    if (raiseErrors) throw;
  }
}

// BMP data, placed at the sheet's origin.
void TNimbusSheet::LoadFromResource(std::span<const uint8_t> bmpData, bool raiseErrors) {
  Clear();
  try {
    TBitmap bitmap;
    bitmap.LoadFromBmp(bmpData);
    AssignBitmap(bitmap, TPoint{});
  } catch (const std::exception&) {
    Clear();
    if (raiseErrors) throw;
  }
}

// XYZ data, read by ReadXyz and placed at the sheet's origin.
void TNimbusSheet::LoadFromXyzResource(std::span<const uint8_t> xyzData, bool raiseErrors) {
  Clear();
  try {
    TBitmap bitmap;
    ReadXyz(bitmap, xyzData);
    AssignBitmap(bitmap, TPoint{});
  } catch (const std::exception&) {
    Clear();
    if (raiseErrors) throw;
  }
}

// Each row is reversed in place; the palette is not touched.
void TNimbusSheet::Mirror() {
  for (int y = 0; y < FHeight; ++y) std::reverse(ScanLine(y), ScanLine(y) + FWidth);
}

// Rectangles of different sizes are never equal. An empty pair is equal wherever it lies.
// Otherwise both must lie wholly in the sheet and their indices are compared row by row.
bool TNimbusSheet::CompareRect(const TRect& a, const TRect& b) const {
  if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
  if (a.Height() <= 0 || a.Width() <= 0) return true;
  // Pixels outside the sheet do not exist, so they cannot be equal.
  const TRect bounds = GetBoundsRect();
  auto inside = [&](const TRect& r) {
    return r.Left >= 0 && r.Top >= 0 && r.Right <= bounds.Right && r.Bottom <= bounds.Bottom;
  };
  if (!inside(a) || !inside(b)) return false;
  for (int i = 0; i < a.Height(); ++i) {
    if (std::memcmp(ScanLine(a.Top + i) + a.Left, ScanLine(b.Top + i) + b.Left, size_t(a.Width())) != 0)
      return false;
  }
  return true;
}

// Only the part inside the sheet is checked; a rectangle wholly outside counts as transparent.
bool TNimbusSheet::IsRectTransparent(const TRect& rect) const {
  TRect r;
  if (!Intersect(rect, FWidth, FHeight, r)) return true;
  for (int y = r.Top; y < r.Bottom; ++y) {
    const uint8_t* row = ScanLine(y);
    if (std::any_of(row + r.Left, row + r.Right, [](uint8_t p) { return p != 0; })) return false;
  }
  return true;
}

// True when no index 0 lies in the part inside the sheet; a rectangle wholly outside also gives
// true.
bool TNimbusSheet::IsRectSolid(const TRect& rect) const {
  TRect r;
  if (!Intersect(rect, FWidth, FHeight, r)) return true;
  for (int y = r.Top; y < r.Bottom; ++y) {
    const uint8_t* row = ScanLine(y);
    if (std::memchr(row + r.Left, 0, size_t(r.Right - r.Left))) return false;
  }
  return true;
}

// Clipped to the sheet; the index is written as it is, with no palette step.
void TNimbusSheet::FillRect(const TRect& rect, uint8_t index) {
  TRect r;
  if (!Intersect(rect, FWidth, FHeight, r)) return;
  for (int y = r.Top; y < r.Bottom; ++y) std::memset(ScanLine(y) + r.Left, index, size_t(r.Right - r.Left));
}

// Indices are copied as they are, and the palette plays no part.
void TNimbusSheet::Draw(int x, int y, const TNimbusSheet& source, const TRect& srcRect) {
  Copy1 c;
  if (!ClipCopy(srcRect, x, y, source.FWidth, source.FHeight, FWidth, FHeight, c)) return;
  // Drawing a sheet onto itself reads a copy, so overlapping areas come out whole.
  std::vector<uint8_t> copy;
  const uint8_t* src = source.ScanLine(c.sy) + c.sx;
  size_t srcStride = size_t(source.FWidth);
  if (&source == this) {
    copy.resize(size_t(c.w) * size_t(c.h));
    for (int j = 0; j < c.h; ++j) std::memcpy(&copy[size_t(j) * c.w], src + j * srcStride, size_t(c.w));
    src = copy.data();
    srcStride = size_t(c.w);
  }
  for (int j = 0; j < c.h; ++j) {
    const uint8_t* s = src + j * srcStride;
    uint8_t* d = ScanLine(c.dy + j) + c.dx;
    // With a transparent source, index 0 leaves the destination pixel as it was.
    if (!source.Transparent) {
      std::memcpy(d, s, size_t(c.w));
    } else {
      for (int i = 0; i < c.w; ++i)
        if (s[i]) d[i] = s[i];
    }
  }
}

// --- board ------------------------------------------------------------------------------

void TNimbusBoard::SetSize(int width, int height) {
  // Unlike the sheet's SetSize, the board is cleared even when the size does not change.
  width = std::max(width, 0);
  height = std::max(height, 0);
  if (width != FWidth || height != FHeight) {
    FPixels.clear();
    FPixels.resize(size_t(width) * size_t(height));
    FWidth = width;
    FHeight = height;
  }
  Clear();
}

void TNimbusBoard::Clear() { std::fill(FPixels.begin(), FPixels.end(), 0); }

void TNimbusBoard::FillRect(const TRect& rect, uint32_t colour) {
  // The colour has red in the low byte, then green, then blue. Brightness scales each channel: 150
  // turns 100 into 100 + 50 x 155 / 100 = 177. Example at brightness 100: pure red 255 gives 31 <<
  // 11.
  const int b = Clamp(Brightness, 0, 200);
  auto scale = [b](int c) {
    if (b < 100) return c * b / 100;
    if (b > 100) return c + (b - 100) * (255 - c) / 100;
    return c;
  };
  const int red = scale(int(colour & 255)), green = scale(int((colour >> 8) & 255)),
            blue = scale(int((colour >> 16) & 255));
  const uint16_t pixel = uint16_t(((red >> 3) << 11) | ((green >> 2) << 5) | (blue >> 3));
  TRect r;
  // The colour is worked out first; clipping may then leave nothing to fill.
  if (!Intersect(rect, FWidth, FHeight, r)) return;
  for (int y = r.Top; y < r.Bottom; ++y) std::fill(ScanLine(y) + r.Left, ScanLine(y) + r.Right, pixel);
}

void TNimbusBoard::Draw(int x, int y, const TNimbusBoard& source, const TRect& srcRect) {
  Copy1 c;
  if (!ClipCopy(srcRect, x, y, source.FWidth, source.FHeight, FWidth, FHeight, c)) return;
  // On the same board with the destination below the source, top-down copying would overwrite
  // source rows not yet read. Example: sy = 0, dy = 2: row 2 is written before source row 2 is
  // read, so the rows go bottom-up.
  const bool upward = &source == this && c.dy > c.sy;  // keep overlapping rows whole
  for (int k = 0; k < c.h; ++k) {
    const int j = upward ? c.h - 1 - k : k;
    // Two bytes a pixel; memmove keeps a row whole when source and destination overlap on it.
    std::memmove(ScanLine(c.dy + j) + c.dx, source.ScanLine(c.sy + j) + c.sx, size_t(c.w) * 2);
  }
}

// Palette16 is rebuilt only when the brightness differs.
void TNimbusBoard::AdoptBrightness(TNimbusSheet& sheet) const {
  if (sheet.Brightness != Brightness) {
    sheet.Brightness = Brightness;
    sheet.UpdatePalette();
  }
}

// Above 254 the rule copies colours without blending. Otherwise the source weight is opacity + 1
// (1 to 255) and the destination weight is the rest of 257: opacity 127 gives 128 and 129. A
// negative opacity gives weight 1.
TNimbusPixelRule::TNimbusPixelRule(const uint16_t* palette16, bool transparent, int opacity)
    : FPalette(palette16), FTransparent(transparent), FOpaque(opacity > 254) {
  if (FOpaque) return;
  FSourceWeight = uint64_t(std::max(opacity, 0)) + 1;
  FDestWeight = 257 - FSourceWeight;
}

namespace {

// All ones where the index is 0 (a transparent pixel), else 0: a mask, not a
// condition, so that no branch can come of it.
inline uint16_t KeepMask(uint8_t index) { return uint16_t((int(index) - 1) >> 8); }

// Colours are looked up one by one and packed four to a 64-bit word, so that
// the board is written in wide stores.
inline uint64_t PackedColours(const uint16_t* pal, const uint8_t* s) {
  uint32_t w;
  std::memcpy(&w, s, sizeof w);
  return uint64_t(pal[w & 255]) | uint64_t(pal[(w >> 8) & 255]) << 16 | uint64_t(pal[(w >> 16) & 255]) << 32 |
         uint64_t(pal[w >> 24]) << 48;
}

// Four pixels a store, then the rest one at a time; a count of 0 or less writes nothing.
inline void OpaqueRow(const uint16_t* pal, uint16_t* dest, const uint8_t* src, int count) {
  int i = 0;
  for (; i + 4 <= count; i += 4) {
    const uint64_t q = PackedColours(pal, src + i);
    std::memcpy(dest + i, &q, sizeof q);
  }
  for (; i < count; ++i) dest[i] = pal[src[i]];
}

// Eight board pixels in 16-bit lanes, and the types their masks come from.
typedef uint16_t Lanes __attribute__((vector_size(16)));
typedef int16_t Wide __attribute__((vector_size(16)));
typedef int8_t Half __attribute__((vector_size(8)));
// Words lets two packed words be reread as eight 16-bit lanes.
typedef uint64_t Words __attribute__((vector_size(16)));

// The colours of the eight indices at s.
inline Lanes Colours8(const uint16_t* pal, const uint8_t* s) {
  return reinterpret_cast<Lanes>(Words{PackedColours(pal, s), PackedColours(pal, s + 4)});
}

// All ones in the lanes whose index at s is 0 (the board pixel stays), else 0.
inline Lanes KeepMask8(const uint8_t* s) {
  Half index;
  std::memcpy(&index, s, sizeof index);
  // A vector compare gives -1 in each byte lane that holds true; widening sign-extends that to
  // 0xFFFF.
  return reinterpret_cast<Lanes>(__builtin_convertvector(index == 0, Wide));
}

// Ragged sprite edges make any branch on the index mispredict: the colour and
// the board pixel are merged through a mask, sixteen pixels at a time, the
// mask coming from one compare of the indices.
inline void OpaqueMaskedRow(const uint16_t* pal, uint16_t* dest, const uint8_t* src, int count) {
  // Sixteen indices are compared at once, then split into two halves of eight and widened into
  // 16-bit masks.
  typedef int8_t Bytes __attribute__((vector_size(16)));
  int i = 0;
  for (; i + 16 <= count; i += 16) {
    const uint8_t* s = src + i;
    Bytes index;
    std::memcpy(&index, s, sizeof index);
    const Bytes clear = index == 0;
    const Half clearLo = __builtin_shufflevector(clear, clear, 0, 1, 2, 3, 4, 5, 6, 7);
    const Half clearHi = __builtin_shufflevector(clear, clear, 8, 9, 10, 11, 12, 13, 14, 15);
    const Lanes keepLo = reinterpret_cast<Lanes>(__builtin_convertvector(clearLo, Wide));
    const Lanes keepHi = reinterpret_cast<Lanes>(__builtin_convertvector(clearHi, Wide));
    const Lanes colourLo = Colours8(pal, s), colourHi = Colours8(pal, s + 8);
    Lanes lo, hi;
    std::memcpy(&lo, dest + i, sizeof lo);
    std::memcpy(&hi, dest + i + 8, sizeof hi);
    // Lanes with index 0 take the board pixel, the others the palette colour.
    lo = (colourLo & ~keepLo) | (lo & keepLo);
    hi = (colourHi & ~keepHi) | (hi & keepHi);
    std::memcpy(dest + i, &lo, sizeof lo);
    std::memcpy(dest + i + 8, &hi, sizeof hi);
  }
  // Autotile quarters and the last columns of sprites: eight at a time.
  for (; i + 8 <= count; i += 8) {
    const Lanes keep = KeepMask8(src + i), colour = Colours8(pal, src + i);
    Lanes board;
    std::memcpy(&board, dest + i, sizeof board);
    board = (colour & ~keep) | (board & keep);
    std::memcpy(dest + i, &board, sizeof board);
  }
  // The last columns one by one with the scalar mask.
  for (; i < count; ++i) {
    const uint16_t keep = KeepMask(src[i]);
    dest[i] = uint16_t((pal[src[i]] & ~keep) | (dest[i] & keep));
  }
}

// v is cut to 16 bits and put in all eight lanes.
inline Lanes Splat8(unsigned v) {
  const uint16_t w = uint16_t(v);
  return Lanes{w, w, w, w, w, w, w, w};
}

// Each channel weighed apart, eight pixels at a time in 16-bit lanes: a
// channel times its weight (at most 63 x 257) fits, and (s x a + d x b) div
// 256 is what the spread-out 64-bit sum gives.
inline Lanes Blend8(Lanes c, Lanes d, Lanes A, Lanes B) {
  // Example: A = 128, B = 129, source blue 31, board blue 0 gives (31 x 128) >> 8 = 15.
  const Lanes blue = ((c & 31) * A + (d & 31) * B) >> 8;
  const Lanes green = (((c >> 5) & 63) * A + ((d >> 5) & 63) * B) >> 8;
  const Lanes red = ((c >> 11) * A + (d >> 11) * B) >> 8;
  return (red << 11) | (green << 5) | blue;
}

// The same blend one pixel at a time; colour 0 of a transparent sheet keeps
// the board.
inline void Blend1(uint16_t* dest, uint16_t colour, uint8_t index, unsigned a, bool transparent) {
  const uint16_t d = *dest;
  const uint16_t mixed =
      TNimbusPixelRule::Pack(TNimbusPixelRule::Spread(colour) * a + TNimbusPixelRule::Spread(d) * (257 - a));
  *dest = (!transparent || index) ? mixed : d;
}

inline void BlendedRow(const uint16_t* pal, uint16_t* dest, const uint8_t* src, int count, unsigned a,
                       bool transparent) {
  const Lanes A = Splat8(a), B = Splat8(257 - a);
  auto blend8 = [&](uint16_t* to, const uint8_t* from) {
    Lanes d;
    std::memcpy(&d, to, sizeof d);
    Lanes mixed = Blend8(Colours8(pal, from), d, A, B);
    if (transparent) {
      const Lanes keep = KeepMask8(from);
      mixed = (mixed & ~keep) | (d & keep);
    }
    std::memcpy(to, &mixed, sizeof mixed);
  };
  // Rows of fewer than eight pixels have no whole block and go pixel by pixel.
  if (count < 8) {
    for (int i = 0; i < count; ++i) Blend1(dest + i, pal[src[i]], src[i], a, transparent);
    return;
  }
  // The last eight again from the board as it was: the pixels they share
  // with the last whole block come out the same.
  uint16_t last[8];
  // Example: count = 11. The block covers pixels 0 to 7; the tail block blends pixels 3 to 10 from
  // the saved board. Pixels 3 to 7 give the same result as in the first block, so writing them
  // again changes nothing.
  std::memcpy(last, dest + count - 8, sizeof last);
  int i = 0;
  for (; i + 8 <= count; i += 8) blend8(dest + i, src + i);
  if (i < count) {
    blend8(last, src + count - 8);
    std::memcpy(dest + count - 8, last, sizeof last);
  }
}

// The same three with the colours looked up beforehand.
inline void OpaqueMaskedColours(uint16_t* dest, const uint16_t* colours, const uint8_t* src, int count) {
  // The colours are given per pixel; the indices serve only to build the mask.
  int i = 0;
  for (; i + 8 <= count; i += 8) {
    const Lanes keep = KeepMask8(src + i);
    Lanes colour, board;
    std::memcpy(&colour, colours + i, sizeof colour);
    std::memcpy(&board, dest + i, sizeof board);
    board = (colour & ~keep) | (board & keep);
    std::memcpy(dest + i, &board, sizeof board);
  }
  for (; i < count; ++i) {
    const uint16_t keep = KeepMask(src[i]);
    dest[i] = uint16_t((colours[i] & ~keep) | (dest[i] & keep));
  }
}

// As BlendedRow, but reading the given colours instead of looking up a palette.
inline void BlendedColours(uint16_t* dest, const uint16_t* colours, const uint8_t* src, int count, unsigned a,
                           bool transparent) {
  const Lanes A = Splat8(a), B = Splat8(257 - a);
  int i = 0;
  for (; i + 8 <= count; i += 8) {
    Lanes c, d;
    std::memcpy(&c, colours + i, sizeof c);
    std::memcpy(&d, dest + i, sizeof d);
    Lanes mixed = Blend8(c, d, A, B);
    if (transparent) {
      const Lanes keep = KeepMask8(src + i);
      mixed = (mixed & ~keep) | (d & keep);
    }
    std::memcpy(dest + i, &mixed, sizeof mixed);
  }
  for (; i < count; ++i) Blend1(dest + i, colours[i], src[i], a, transparent);
}

}  // namespace

// Opaque and not transparent is a plain copy; a count of 0 or less writes nothing.
void TNimbusPixelRule::ColourRow(uint16_t* dest, const uint16_t* colours, const uint8_t* indices, int count) const {
  if (count <= 0) return;
  if (!FOpaque)
    BlendedColours(dest, colours, indices, count, unsigned(FSourceWeight), FTransparent);
  else if (FTransparent)
    OpaqueMaskedColours(dest, colours, indices, count);
  else
    std::memcpy(dest, colours, size_t(count) * sizeof *dest);
}

// Strides are in elements: 16-bit pixels on the board, bytes in the sheet.
void TNimbusPixelRule::Rows(uint16_t* dest, std::ptrdiff_t destStride, const uint8_t* src, std::ptrdiff_t srcStride,
                            int count, int rows) const {
  // Separate loops, so that the common opaque cases have nothing else inside.
  for (int j = 0; j < rows; ++j, dest += destStride, src += srcStride) {
    if (FOpaque) {
      if (FTransparent)
        OpaqueMaskedRow(FPalette, dest, src, count);
      else
        OpaqueRow(FPalette, dest, src, count);
    } else {
      BlendedRow(FPalette, dest, src, count, unsigned(FSourceWeight), FTransparent);
    }
  }
}

// The opaque case goes through a short-lived rule; any other opacity blends with weight opacity +
// 1, as in the rule's constructor.
void NimbusBlendRow(uint16_t* dest, const uint8_t* src, int count, const uint16_t* palette16, bool transparent,
                    int opacity) {
  if (opacity > 254) {
    TNimbusPixelRule(palette16, transparent, opacity).Row(dest, src, count);
    return;
  }
  BlendedRow(palette16, dest, src, count, unsigned(std::max(opacity, 0)) + 1, transparent);
}

// Brightness is adopted before clipping, so the sheet's Palette16 matches the board even when
// nothing is drawn.
void TNimbusBoard::DrawSheet(int x, int y, TNimbusSheet& sheet, const TRect& srcRect) {
  AdoptBrightness(sheet);
  Copy1 c;
  if (!ClipCopy(srcRect, x, y, sheet.Width(), sheet.Height(), FWidth, FHeight, c)) return;
  const TNimbusPixelRule rule(sheet);
  // The board stride is its width, the sheet's its own width.
  rule.Rows(ScanLine(c.dy) + c.dx, FWidth, sheet.ScanLine(c.sy) + c.sx, sheet.Width(), c.w, c.h);
}
