// The scaled, rotated and waving sheet blitters.  They share DrawSheet's
// pixel rule through NimbusBlendRow / NimbusBlendPixel.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "media/NimbusSheet.h"
#include "platform/SysUtils.h"

namespace {

// Coordinates derived from doubles are kept far inside int, so that absurd
// zooms cannot overflow the arithmetic below (nor the conversions).
constexpr double CoordLimit = 1 << 28;

int TruncInt(double v) {
  if (!(v > -CoordLimit)) return v != v ? 0 : -int(CoordLimit);
  if (v > CoordLimit) return int(CoordLimit);
  return int(Trunc(v));
}

int RoundInt(double v) {
  if (!(v > -CoordLimit)) return v != v ? 0 : -int(CoordLimit);
  if (v > CoordLimit) return int(CoordLimit);
  return int(Round(v));
}

// A 16.16 value held in 32 bits: the low 32 bits of the truncated product.
uint32_t Fixed(double v) {
  constexpr double limit = 4611686018427387904.0;  // 2^62
  if (!(v > -limit)) return 0;
  if (v > limit) v = limit;
  return uint32_t(uint64_t(Trunc(v)));
}

// Clips one axis of two rectangles drawn onto each other: start s and
// extent e on the image of size n, partner start ps and extent pe on the
// other.  False when the axis has nothing left to scale by.
bool ClipAxis(int64_t& s, int64_t& e, int64_t& ps, int64_t& pe, int64_t n) {
  if (s < 0) {
    const int64_t oldE = e;
    e += s;
    if (e > 0) {
      pe = pe * e / oldE;
      ps = ps - pe * s / e;
      s = 0;
    }
  }
  if (s + e > n) {
    if (e == 0) return false;
    pe = std::max<int64_t>(pe * (n - s) / e, 1);
    e = n - s;
  }
  return true;
}

// Pixels of a sheet gathered into one run, then drawn under the pixel rule.
struct Gather {
  std::vector<uint8_t> Run;
  explicit Gather(int width) : Run(size_t(std::max(width, 0))) {}
};

// Drawn column k reads left + min(width - 1, width * (i0 + k) div span):
// the quotient stepped on, without a division per column.
void PickColumns(int64_t left, int64_t width, int64_t span, int64_t i0, int64_t count, int* out) {
  int64_t q = width * i0 / span, r = width * i0 % span;
  const int64_t stepQ = width / span, stepR = width % span;
  for (int64_t k = 0; k < count; ++k) {
    out[k] = int(left + std::min(width - 1, q));
    q += stepQ;
    r += stepR;
    if (r >= span) {
      r -= span;
      ++q;
    }
  }
}

}  // namespace

void TNimbusColumnCache::Reset() {
  // A fresh cache rather than cleared vectors: the rows give their memory back.
  *this = TNimbusColumnCache();
}

size_t TNimbusColumnCache::HeldBytes() const {
  return FColumns.capacity() * sizeof(int) + FIndices.capacity() + FColours.capacity() * sizeof(uint16_t) +
         FState.capacity();
}

bool TNimbusColumnCache::Prepare(const Key& key, const std::array<uint16_t, 256>& palette16) {
  // Some screens' worth at most: a huge zoom is drawn without keeping rows.
  constexpr int64_t MaxPixels = int64_t(1) << 17;
  if (!key.Sheet || key.Left < 0 || key.Width < 1 || key.Left + key.Width > key.SheetWidth || key.Span < 1 ||
      key.Count < 1 || key.Count > MaxPixels || key.Count * key.SheetHeight > MaxPixels)
    return false;
  if (!(key == FKey)) {
    FKey = key;
    FColumns.resize(size_t(key.Count));
    PickColumns(key.Left, key.Width, key.Span, 0, key.Count, FColumns.data());
    FIndices.resize(size_t(key.Count * key.SheetHeight));
    FColours.resize(FIndices.size());
    FState.assign(size_t(key.SheetHeight), rsNone);
    FPalette = palette16;
  } else if (palette16 != FPalette) {
    FPalette = palette16;
    for (uint8_t& state : FState) state = std::min<uint8_t>(state, rsIndices);
  }
  return true;
}

TNimbusColumnCache::Row TNimbusColumnCache::RowOf(int row) {
  const size_t at = size_t(row) * size_t(FKey.Count);
  uint8_t* indices = FIndices.data() + at;
  uint16_t* colours = FColours.data() + at;
  uint8_t& state = FState[size_t(row)];
  if (state == rsNone) {
    const uint8_t* src = FKey.Sheet->ScanLine(row);
    for (size_t k = 0; k < FColumns.size(); ++k) indices[k] = src[FColumns[k]];
  }
  if (state != rsColours) {
    for (int64_t k = 0; k < FKey.Count; ++k) colours[k] = FPalette[indices[k]];
    state = rsColours;
  }
  return {indices, colours};
}

void TNimbusBoard::DrawSheetStretched(const TRect& destRect, TNimbusSheet& sheet, const TRect& srcRect,
                                      TNimbusColumnCache* cache) {
  const int64_t srcW = srcRect.Width(), srcH = srcRect.Height();
  const int64_t dstW = destRect.Width(), dstH = destRect.Height();
  if (srcW == dstW && srcH == dstH) {
    DrawSheet(destRect.Left, destRect.Top, sheet, srcRect);
    return;
  }
  // An empty source would map every column onto its left edge, which may
  // lie outside the sheet.
  if (srcW <= 0 || srcH <= 0 || dstW <= 0 || dstH <= 0) return;

  int64_t sx = srcRect.Left, sw = srcW, sy = srcRect.Top, sh = srcH;
  int64_t dx = destRect.Left, dw = dstW, dy = destRect.Top, dh = dstH;
  if (!ClipAxis(sx, sw, dx, dw, sheet.Width()) || !ClipAxis(sy, sh, dy, dh, sheet.Height()) ||
      !ClipAxis(dx, dw, sx, sw, Width()) || !ClipAxis(dy, dh, sy, sh, Height()))
    return;
  if (dw <= 0 || dh <= 0 || sw < 0 || sh == 0) return;
  AdoptBrightness(sheet);

  // A source inside the sheet maps every clipped pixel into it: the rows
  // come scaled from the cache, drawn where the tables below would put them.
  if (cache && srcRect.Top >= 0 && srcRect.Bottom <= sheet.Height() && dx >= destRect.Left &&
      dx + dw <= destRect.Right && dy >= destRect.Top && dy + dh <= destRect.Bottom &&
      cache->Prepare({&sheet, sheet.Width(), sheet.Height(), srcRect.Left, srcW, dstW, dstW}, sheet.Palette16)) {
    const TNimbusPixelRule rule(sheet);
    const int64_t first = dx - destRect.Left;
    for (int64_t Y = dy; Y < dy + dh; ++Y) {
      const auto row = cache->RowOf(int(srcRect.Top + (Y - destRect.Top) * srcH / dstH));
      rule.ColourRow(ScanLine(int(Y)) + dx, row.Colours + first, row.Indices + first, int(dw));
    }
    return;
  }

  // Tables over the clipped destination with the mapping of the unclipped
  // rectangles.  The partner shift of the clipping rounds down, so the first
  // entries may still map just outside the sheet: those are left undrawn.
  std::vector<int> cols, rows;
  cols.reserve(size_t(dw));
  rows.reserve(size_t(dh));
  int64_t x0 = dx, y0 = dy;
  for (int64_t X = dx; X < dx + dw; ++X) {
    const int64_t col = srcRect.Left + (X - destRect.Left) * srcW / dstW;
    if (col < 0) {
      x0 = X + 1;
      continue;
    }
    if (col >= sheet.Width()) break;
    cols.push_back(int(col));
  }
  for (int64_t Y = dy; Y < dy + dh; ++Y) {
    const int64_t row = srcRect.Top + (Y - destRect.Top) * srcH / dstH;
    if (row < 0) {
      y0 = Y + 1;
      continue;
    }
    if (row >= sheet.Height()) break;
    rows.push_back(int(row));
  }
  if (cols.empty() || rows.empty()) return;

  const int count = int(cols.size());
  Gather g(count);
  const uint16_t* palette = sheet.Palette16.data();
  int gathered = -1;
  for (size_t j = 0; j < rows.size(); ++j) {
    if (rows[j] != gathered) {
      const uint8_t* src = sheet.ScanLine(rows[j]);
      for (int i = 0; i < count; ++i) g.Run[i] = src[cols[i]];
      gathered = rows[j];
    }
    NimbusBlendRow(ScanLine(int(y0 + int64_t(j))) + x0, g.Run.data(), count, palette, sheet.Transparent,
                   sheet.Opacity);
  }
}

void TNimbusBoard::DrawSheetZoomed(int x, int y, TNimbusSheet& sheet, const TRect& srcRect, int ox, int oy,
                                   double zoom, TNimbusColumnCache* cache) {
  if (zoom == 1.0) {
    DrawSheet(x - ox, y - oy, sheet, srcRect);
    return;
  }
  DrawSheetStretched(Rect(RoundInt(x - ox * zoom), RoundInt(y - oy * zoom), RoundInt(x + ox * zoom),
                          RoundInt(y + oy * zoom)),
                     sheet, srcRect, cache);
}

namespace {

int64_t FloorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// Narrows [k0, k1) to the steps k whose coordinate p0 + k * dp lies in
// [lo, hi).
void NarrowSpan(int64_t p0, int64_t dp, int64_t lo, int64_t hi, int64_t& k0, int64_t& k1) {
  if (dp == 0) {
    if (p0 < lo || p0 >= hi) k1 = k0;
    return;
  }
  int64_t a, b;  // lo <= p0 + k dp < hi  <=>  a <= k < b
  if (dp > 0) {
    a = -FloorDiv(p0 - lo, dp);
    b = -FloorDiv(p0 - hi, dp);
  } else {
    a = FloorDiv(p0 - hi, -dp) + 1;
    b = FloorDiv(p0 - lo, -dp) + 1;
  }
  k0 = std::max(k0, a);
  k1 = std::min(k1, b);
}

// A row's coordinate p + k dp (0 <= k < n) is taken modulo 2^32 by the
// walk.  Finds a start p0 congruent to p from which the exact values land in
// [lo, hi) just where the wrapped ones do; false when there is none.
bool Unwrap(uint32_t p, int64_t dp, int64_t n, int64_t lo, int64_t hi, int64_t& p0) {
  constexpr int64_t turn = int64_t(1) << 32;
  for (const int64_t start : {int64_t(p), int64_t(p) - turn}) {
    const int64_t last = start + (n - 1) * dp;
    if (std::min(start, last) > hi - turn && std::max(start, last) < lo + turn) {
      p0 = start;
      return true;
    }
  }
  return false;
}

typedef uint32_t Quad __attribute__((vector_size(16)));

// The run of a turned row, whose 16.16 coordinates all lie in 32 bits and
// whose sheet offsets do too: four offsets at a time from vector lanes.
void PickTurned(uint8_t* out, int64_t count, const uint8_t* pixels, uint32_t pitch, uint32_t u, uint32_t v,
                uint32_t du, uint32_t dv) {
  Quad U = {u, u + du, u + 2 * du, u + 3 * du}, V = {v, v + dv, v + 2 * dv, v + 3 * dv};
  const Quad dU = {4 * du, 4 * du, 4 * du, 4 * du}, dV = {4 * dv, 4 * dv, 4 * dv, 4 * dv};
  const Quad P = {pitch, pitch, pitch, pitch};
  int64_t k = 0;
  for (; k + 4 <= count; k += 4, U += dU, V += dV) {
    const Quad at = (V >> 16) * P + (U >> 16);
    out[k] = pixels[at[0]];
    out[k + 1] = pixels[at[1]];
    out[k + 2] = pixels[at[2]];
    out[k + 3] = pixels[at[3]];
  }
  for (uint32_t a = U[0], b = V[0]; k < count; ++k, a += du, b += dv) out[k] = pixels[(b >> 16) * pitch + (a >> 16)];
}

// Each row walks its source in 16.16 steps that wrap like 32-bit integers.
// Where the wrap can be unwound, the pixels that land in the source form one
// run, found by division and drawn through the pixel rule; any other row is
// walked pixel by pixel.
void RotatedRows(TNimbusBoard& board, const TNimbusSheet& sheet, const TRect& inside, int left, int top, int right,
                 int bottom, double x, double y, double s, double c, double z, double ox, double oy,
                 const TRect& srcRect) {
  const uint16_t* palette = sheet.Palette16.data();
  const int opacity = sheet.Opacity;
  const uint32_t du = Fixed(c * 65536 / z), dv = Fixed(-s * 65536 / z);
  const int64_t stepU = int32_t(du), stepV = int32_t(dv);
  // Source coordinates are compared unsigned: a negative one wraps high.
  const int64_t colLo = inside.Left, colHi = inside.Right, rowLo = inside.Top, rowHi = inside.Bottom;
  // The same bounds in 16.16, as far as a 32-bit coordinate reaches.
  const int64_t uLo = colLo << 16, uHi = std::min(colHi << 16, int64_t(1) << 32);
  const int64_t vLo = rowLo << 16, vHi = std::min(rowHi << 16, int64_t(1) << 32);
  const int64_t n = right - left;
  const uint8_t* pixels = sheet.Pixels();
  const int64_t pitch = sheet.Width();
  const bool narrow = int64_t(sheet.Width()) * sheet.Height() <= int64_t(UINT32_MAX);
  Gather g{int(n)};
  for (int Y = top; Y < bottom; ++Y) {
    uint32_t u = Fixed((((left - x) * c + (Y - y) * s) / z + ox + srcRect.Left) * 65536);
    uint32_t v = Fixed(((-(left - x) * s + (Y - y) * c) / z + oy + srcRect.Top) * 65536);
    uint16_t* dest = board.ScanLine(Y) + left;
    int64_t u0, v0;
    if (Unwrap(u, stepU, n, uLo, uHi, u0) && Unwrap(v, stepV, n, vLo, vHi, v0)) {
      int64_t k0 = 0, k1 = n;
      NarrowSpan(u0, stepU, uLo, uHi, k0, k1);
      NarrowSpan(v0, stepV, vLo, vHi, k0, k1);
      if (k0 >= k1) continue;
      int64_t U = u0 + k0 * stepU, V = v0 + k0 * stepV;
      if (narrow) {
        PickTurned(g.Run.data(), k1 - k0, pixels, uint32_t(pitch), uint32_t(U), uint32_t(V), du, dv);
      } else {
        for (int64_t k = 0; k < k1 - k0; ++k, U += stepU, V += stepV)
          g.Run[size_t(k)] = pixels[(V >> 16) * pitch + (U >> 16)];
      }
      NimbusBlendRow(dest + k0, g.Run.data(), int(k1 - k0), palette, sheet.Transparent, opacity);
      continue;
    }
    for (int64_t k = 0; k < n; ++k, u += du, v += dv) {
      const int64_t col = u >> 16, row = v >> 16;
      if (col < colLo || col >= colHi || row < rowLo || row >= rowHi) continue;
      const uint8_t index = pixels[row * pitch + col];
      if (sheet.Transparent && index == 0) continue;
      dest[k] = NimbusBlendPixel(dest[k], palette[index], opacity);
    }
  }
}

}  // namespace

void TNimbusBoard::DrawSheetRotated(int x, int y, TNimbusSheet& sheet, const TRect& srcRect, int ox, int oy,
                                    uint8_t angle, double zoom) {
  const double z = zoom;
  if (!(z > 0)) return;
  AdoptBrightness(sheet);
  const double s = NimbusSin(angle), c = NimbusCos(angle);
  const double w = srcRect.Width(), h = srcRect.Height();

  const int X0 = TruncInt(x - z * (ox * c - oy * s)), Y0 = TruncInt(y - z * (ox * s + oy * c));
  const int X1 = TruncInt(z * w * c + X0), Y1 = TruncInt(z * w * s + Y0);
  const int X2 = TruncInt(X0 - z * h * s), Y2 = TruncInt(z * h * c + Y0);
  const int X3 = TruncInt(z * w * c + X2), Y3 = TruncInt(z * w * s + Y2);
  const int left = std::max(std::min({X0, X1, X2, X3}), 0);
  const int top = std::max(std::min({Y0, Y1, Y2, Y3}), 0);
  const int right = std::min(std::max({X0, X1, X2, X3}), Width());
  const int bottom = std::min(std::max({Y0, Y1, Y2, Y3}), Height());
  if (bottom - 1 < top || right <= left) return;

  // Only source pixels inside both srcRect and the sheet are read.
  const TRect inside{std::max(srcRect.Left, 0), std::max(srcRect.Top, 0), std::min(srcRect.Right, sheet.Width()),
                     std::min(srcRect.Bottom, sheet.Height())};
  if (inside.Left >= inside.Right || inside.Top >= inside.Bottom) return;

  RotatedRows(*this, sheet, inside, left, top, right, bottom, x, y, s, c, z, ox, oy, srcRect);
}

void TNimbusBoard::DrawSheetWaver(int x, int y, TNimbusSheet& sheet, const TRect& srcRect, int ox, int oy,
                                  int amplitude, int period, uint8_t phase, double zoom,
                                  TNimbusColumnCache* cache) {
  const double z = zoom;
  const int64_t w = srcRect.Width(), h = srcRect.Height();
  if (w <= 0 || h <= 0) return;
  const int64_t L = int64_t(x) - TruncInt(ox * z), T = int64_t(y) - TruncInt(oy * z);
  const int64_t W = TruncInt(z * double(w)), H = TruncInt(z * double(h));
  const int64_t R = int64_t(x) + TruncInt(ox * z), B = int64_t(y) + TruncInt(oy * z);

  // Rows: source and drawn rows clipped together.
  int64_t sy = srcRect.Top, sh = h, dy = T, dh = H;
  // A source wholly above or below the sheet stops here: the board clip's
  // "at least one row" would otherwise revive it.
  if (!ClipAxis(sy, sh, dy, dh, sheet.Height()) || sh <= 0) return;
  if (!ClipAxis(dy, dh, sy, sh, Height())) return;
  if (sh <= 0 || dh <= 0 || !(L < R && T < B)) return;
  if (sy < 0 || sy + sh > sheet.Height()) return;
  AdoptBrightness(sheet);
  if (period <= 0 || W <= 0) return;

  // Columns: drawn column i reads srcRect.Left + min(w - 1, w * i div D).
  // Those that would read outside the sheet are left undrawn.
  const int64_t D = R - L, sl = srcRect.Left;
  int64_t iValidLo = 0, iValidHi = W;
  if (sl < 0) {
    if (w - 1 < -sl) return;
    iValidLo = std::max(iValidLo, (-sl * D + w - 1) / w);
  }
  const int64_t K = sheet.Width() - sl;  // the column offset must stay below K
  if (w - 1 >= K) {
    if (K <= 0) return;
    iValidHi = std::min(iValidHi, (K * D + w - 1) / w);
  }

  // With every column inside the sheet, whole scaled rows come from the cache.
  const bool cached = cache && iValidLo == 0 && iValidHi == W &&
                      cache->Prepare({&sheet, sheet.Width(), sheet.Height(), sl, w, D, W}, sheet.Palette16);

  // One table of source columns for every drawn column that some row can
  // show (rows shift by at most |z x amplitude|).  An absurd amplitude would
  // make that table huge; each row then works out its own columns.
  const int64_t reach = std::abs(int64_t(TruncInt(z * amplitude))) + 1;
  const int64_t tableLo = std::max(iValidLo, -L - reach);
  const int64_t tableHi = std::min(iValidHi, int64_t(Width()) - L + reach);
  const bool useTable = tableHi - tableLo <= 4 * int64_t(Width()) + 1024;
  std::vector<int> cols;
  if (!cached) {
    cols.resize(size_t(useTable ? std::max<int64_t>(tableHi - tableLo, 0) : Width()));
    if (useTable && !cols.empty()) PickColumns(sl, w, D, tableLo, tableHi - tableLo, cols.data());
  }

  Gather g(cached ? 0 : Width());
  const TNimbusPixelRule rule(sheet);
  const uint16_t* palette = sheet.Palette16.data();
  const int64_t rowLo = sy, rowHi = sy + sh - 1;
  for (int64_t j = 0; j < dh; ++j) {
    const int64_t Y = dy + j;
    const int64_t row = std::clamp<int64_t>(srcRect.Top + h * (Y - T) / (B - T), rowLo, rowHi);
    const int angle = int((phase + sh * j * 256 / dh / period) % 256);
    const int64_t start = L + TruncInt(z * (amplitude * NimbusSin(angle)));
    const int64_t i0 = std::max({int64_t(0), -start, iValidLo});
    const int64_t i1 = std::min({W, int64_t(Width()) - start, iValidHi});
    if (i0 >= i1) continue;
    const int count = int(i1 - i0);
    if (cached) {
      const auto kept = cache->RowOf(int(row));
      rule.ColourRow(ScanLine(int(Y)) + (start + i0), kept.Colours + i0, kept.Indices + i0, count);
      continue;
    }
    const int* col;
    if (useTable) {
      col = cols.data() + (i0 - tableLo);
    } else {
      PickColumns(sl, w, D, i0, count, cols.data());
      col = cols.data();
    }
    const uint8_t* src = sheet.ScanLine(int(row));
    for (int k = 0; k < count; ++k) g.Run[k] = src[col[k]];
    NimbusBlendRow(ScanLine(int(Y)) + (start + i0), g.Run.data(), count, palette, sheet.Transparent,
                   sheet.Opacity);
  }
}
