/*
 * Reads and writes 8-bit palette BMP pictures and holds their pixels in TBitmap. Every read goes
 * through TNimbusReader::Take, which checks the length and raises EReadError past the end.
 * LoadFromBmp reads the header and the palette, then plain rows or RLE8 runs, into a separate
 * bitmap. It moves that bitmap into *this only after every check has passed, so a rejected file
 * leaves the old picture in place. SaveToBmp writes an uncompressed bottom-up file with a 40-byte
 * header and all 256 palette entries.
 */
#include "media/NimbusBitmap.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "platform/Files.h"
#include "platform/CodePage.h"
#include "platform/SysUtils.h"

// --- reader -------------------------------------------------------------------

void TNimbusReader::Read(void* dest, size_t count) {
  // For a count of zero the span may be empty, so memcpy runs only when there is something to
  // copy.
  auto bytes = Take(count);
  if (count) std::memcpy(dest, bytes.data(), count);
}

std::span<const uint8_t> TNimbusReader::Take(size_t count) {
  if (count > Remaining()) {
    // The position jumps to the end before the throw, so a read after a caught error fails too
    // instead of resuming mid-record.
    FPos = FData.size();
    throw EReadError();
  }
  auto result = FData.subspan(FPos, count);
  FPos += count;
  return result;
}

uint8_t TNimbusReader::ReadByte() { return Take(1)[0]; }

uint16_t TNimbusReader::ReadU16LE() {
  auto b = Take(2);
  // Little-endian: the bytes 0x34, 0x12 give 0x1234.
  return uint16_t(b[0] | (b[1] << 8));
}

uint32_t TNimbusReader::ReadU32LE() {
  auto b = Take(4);
  return uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
}

uint32_t TNimbusReader::ReadU32BE() {
  auto b = Take(4);
  return (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | uint32_t(b[3]);
}

// --- bitmap ---------------------------------------------------------------------

void TBitmap::Allocate(size_t slack) {
  // The size_t casts keep width × bytes × height from overflowing int; every byte, slack included,
  // starts at zero.
  FPixels.assign(size_t(FWidth) * BytesPerPixel() * size_t(FHeight) + slack, 0);
}

void TBitmap::SetPixelFormat(TPixelFormat format) {
  if (format == FFormat) return;
  // Check the new size before touching anything.
  if (size_t(FWidth) * (format == pf8bit ? 1 : 3) * size_t(FHeight) > kMaxPictureBytes)
    throw EInvalidGraphic(SInvalidImage);
  // The size check came first, so a rejected format leaves both format and pixels unchanged.
  FFormat = format;
  // Allocate zero-fills, so the old pixels are lost on any format change.
  Allocate();
}

void TBitmap::SetSize(int width, int height) { SetSizeWithSlack(width, height, 0); }

uint8_t* TBitmap::SetSizeWithSlack(int width, int height, size_t slack) {
  // All checks come before any field changes; a rejected size leaves the bitmap as it was.
  if (width < 0 || height < 0 || width > kMaxPictureSide || height > kMaxPictureSide ||
      size_t(width) * BytesPerPixel() * size_t(height) > kMaxPictureBytes)
    throw EInvalidGraphic(SInvalidImage);
  FWidth = width;
  FHeight = height;
  Allocate(slack);
  // The buffer has `slack` spare bytes after the picture; ShrinkToRows drops them.
  return FPixels.data();
}

void TBitmap::ShrinkToRows() { FPixels.resize(RowBytes() * size_t(FHeight)); }

void TBitmap::Assign(const TBitmap& source) {
  FWidth = source.FWidth;
  FHeight = source.FHeight;
  FFormat = source.FFormat;
  FPixels = source.FPixels;
  Palette = source.Palette;
}

// --- BMP ------------------------------------------------------------------------

namespace {

constexpr uint32_t BI_RGB = 0, BI_RLE8 = 1;

[[noreturn]] void BadBmp() { throw EInvalidGraphic(SInvalidImage); }

// RLE8: runs, literal strings and escapes; every write is checked against
// the picture, since a run or a jump past it means the file is broken.
void DecodeRle8(TBitmap& bmp, std::span<const uint8_t> data, bool bottomUp) {
  const int w = bmp.Width(), h = bmp.Height();
  TNimbusReader in(data);
  int x = 0, y = 0;  // y counts rows in file order
  // Bottom-up files store the last row first: in a 10-row picture, file row 0 is scanline 9.
  auto row = [&](int fileRow) { return bmp.ScanLine(bottomUp ? h - 1 - fileRow : fileRow); };
  while (in.Remaining() >= 2) {
    const uint8_t count = in.ReadByte();
    const uint8_t value = in.ReadByte();
    if (count > 0) {
      // Written as count > w - x to avoid overflow: a run of 5 at x = 8 in width 10 is refused.
      if (y >= h || count > w - x) BadBmp();
      std::memset(row(y) + x, value, count);
      x += count;
    } else if (value == 0) {  // end of line
      x = 0;
      // y may reach h after the last row's end-of-line, but a run there is refused by the check
      // above.
      if (++y > h) BadBmp();
    } else if (value == 1) {  // end of picture
      return;
    } else if (value == 2) {  // jump
      const uint8_t dx = in.ReadByte();
      const uint8_t dy = in.ReadByte();
      x += dx;
      y += dy;
      // A jump may land exactly on the right or bottom edge; only a later write there fails.
      if (x > w || y > h) BadBmp();
    } else {  // literal string, padded to a 16-bit boundary
      // Taking the bytes first makes truncated data raise EReadError before the bounds check; a
      // 3-byte string is followed by one pad byte.
      auto bytes = in.Take(value);
      if (value & 1) in.Skip(1);
      if (y >= h || value > w - x) BadBmp();
      std::memcpy(row(y) + x, bytes.data(), value);
      x += value;
    }
  }
  // Data ended without the end-of-picture mark: what was decoded stands.
}

}  // namespace

void TBitmap::LoadFromBmp(std::span<const uint8_t> data) {
  TNimbusReader in(data);
  // File header: "BM", size, reserved, offset of the pixels.
  if (data.size() < 2 || data[0] != 'B' || data[1] != 'M') BadBmp();
  in.Skip(10);
  const uint32_t offBits = in.ReadU32LE();
  const uint32_t infoSize = in.ReadU32LE();
  int32_t width, height;
  uint16_t planes, bitCount;
  uint32_t compression = BI_RGB, sizeImage = 0, clrUsed = 0;
  size_t paletteEntrySize;
  // Width and height are 16 bits here, and palette entries take three bytes instead of four.
  if (infoSize == 12) {  // OS/2 core header
    width = in.ReadU16LE();
    // The sign matters: a negative height marks a top-down picture.
    height = int16_t(in.ReadU16LE());
    planes = in.ReadU16LE();
    bitCount = in.ReadU16LE();
    paletteEntrySize = 3;
  } else if (infoSize >= 40 && infoSize <= 1024) {
    width = int32_t(in.ReadU32LE());
    height = int32_t(in.ReadU32LE());
    planes = in.ReadU16LE();
    bitCount = in.ReadU16LE();
    compression = in.ReadU32LE();
    sizeImage = in.ReadU32LE();
    in.Skip(8);  // resolution
    clrUsed = in.ReadU32LE();
    in.Skip(4);  // important colours
    // Larger headers carry extra fields, skipped to reach the palette.
    in.Skip(infoSize - 40);
    paletteEntrySize = 4;
  } else {
    BadBmp();
  }
  if (planes != 1 || bitCount != 8) BadBmp();
  if (compression != BI_RGB && compression != BI_RLE8) BadBmp();
  const bool bottomUp = height > 0;
  if (height == INT32_MIN) BadBmp();
  const int64_t absHeight = bottomUp ? int64_t(height) : -int64_t(height);
  if (width <= 0 || absHeight == 0 || width > kMaxPictureSide || absHeight > kMaxPictureSide) BadBmp();
  if (compression == BI_RLE8 && !bottomUp) BadBmp();  // RLE pictures are always bottom-up
  // A count of zero means the full 256 colours.
  size_t colours = clrUsed == 0 ? 256 : clrUsed;
  if (colours > 256) BadBmp();
  // Some writers leave out palette entries the count promises: the pixels
  // start where the file header says.
  if (offBits >= in.Position() && offBits != 0)
    colours = std::min(colours, (offBits - in.Position()) / paletteEntrySize);

  TNimbusPalette palette{};
  for (size_t i = 0; i < colours; ++i) {
    auto e = in.Take(paletteEntrySize);
    palette[i] = TPaletteEntry{e[2], e[1], e[0], 0};
  }

  // Pixels that would start inside the header or palette are refused; an offBits of zero means
  // they follow the palette directly.
  if (offBits < in.Position() && offBits != 0) BadBmp();
  if (offBits > data.size()) throw EReadError();
  const size_t start = offBits ? offBits : in.Position();
  // Rows are padded to four bytes: a width of 5 gives a stride of 8.
  const size_t stride = (size_t(width) + 3) & ~size_t(3);
  std::span<const uint8_t> bits = data.subspan(start);
  if (compression == BI_RGB) {
    // Every row must be there (the last one may lack its padding).
    if (bits.size() < stride * size_t(absHeight - 1) + size_t(width)) throw EReadError();
  } else {
    if (sizeImage > bits.size()) throw EReadError();
    // Without sizeImage the decoder may read up to the end of the file.
    if (sizeImage) bits = bits.first(sizeImage);
  }

  TBitmap result;
  result.SetSize(width, int(absHeight));  // checks the byte limit
  result.Palette = palette;
  if (compression == BI_RGB) {
    for (int64_t r = 0; r < absHeight; ++r) {
      // r counts rows in file order; in a bottom-up file, row 0 goes to scanline absHeight − 1.
      const int y = int(bottomUp ? absHeight - 1 - r : r);
      std::memcpy(result.ScanLine(y), bits.data() + size_t(r) * stride, size_t(width));
    }
  } else {
    DecodeRle8(result, bits, bottomUp);
  }
  *this = std::move(result);
}

void TBitmap::LoadFromFile(const std::string& fileName) { LoadFromBmp(ReadFileBytes(fileName)); }

std::vector<uint8_t> TBitmap::SaveToBmp() const {
  if (FFormat != pf8bit) throw EInvalidGraphic(SInvalidImage);
  const size_t stride = (size_t(FWidth) + 3) & ~size_t(3);
  // 14-byte file header, 40-byte info header, then 256 palette entries of four bytes each.
  const uint32_t offBits = 14 + 40 + 1024;
  const size_t imageSize = stride * size_t(FHeight);
  std::vector<uint8_t> out;
  out.reserve(offBits + imageSize);
  auto u16 = [&](uint32_t v) { out.push_back(uint8_t(v)); out.push_back(uint8_t(v >> 8)); };
  auto u32 = [&](uint32_t v) { u16(v & 0xFFFF); u16(v >> 16); };
  out.push_back('B');
  out.push_back('M');
  u32(uint32_t(offBits + imageSize));
  u32(0);
  u32(offBits);
  u32(40);
  u32(uint32_t(FWidth));
  // The positive height marks the file as bottom-up, matching the row loop below that starts at
  // the last scanline.
  u32(uint32_t(FHeight));
  u16(1);
  u16(8);
  u32(BI_RGB);
  u32(uint32_t(imageSize));
  u32(0);
  u32(0);
  u32(256);
  u32(0);
  for (const auto& e : Palette) {
    out.push_back(e.Blue);
    out.push_back(e.Green);
    out.push_back(e.Red);
    out.push_back(0);
  }
  for (int y = FHeight - 1; y >= 0; --y) {
    const uint8_t* row = ScanLine(y);
    out.insert(out.end(), row, row + FWidth);
    // Each row is padded with zeros up to the stride.
    out.insert(out.end(), stride - size_t(FWidth), 0);
  }
  return out;
}

void TBitmap::SaveToFile(const std::string& fileName) const { WriteFileBytes(fileName, SaveToBmp()); }

// --- files ------------------------------------------------------------------------

std::vector<uint8_t> ReadFileBytes(const std::string& fileName) {
  // The name passes through plat::ToUtf8 before it reaches the platform.
  return plat::ReadWholeFile(plat::ToUtf8(fileName));
}

void WriteFileBytes(const std::string& fileName, std::span<const uint8_t> data) {
  plat::WriteFileAtomic(plat::ToUtf8(fileName), data.data(), data.size());
}
