// The picture a decoder fills before a sheet takes it over: 8-bit with a
// 256-entry palette, or 24-bit (blue, green, red, as a BMP file orders
// them).  Rows are top-down and packed.  Reads and writes 8-bit BMP files
// (uncompressed and RLE8); any other BMP kind is refused.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

enum TPixelFormat { pf8bit, pf24bit };

// Red, green, blue, flags: the order of the platform's palette entry.
struct TPaletteEntry {
  uint8_t Red = 0, Green = 0, Blue = 0, Flags = 0;
  bool operator==(const TPaletteEntry&) const = default;
};
using TNimbusPalette = std::array<TPaletteEntry, 256>;

// Largest picture any decoder accepts: a side of 16384 and 64 MiB of pixels.
// Game pictures are a few hundred pixels wide; this only keeps a forged
// header from asking for gigabytes.
inline constexpr int kMaxPictureSide = 16384;
inline constexpr size_t kMaxPictureBytes = size_t(64) << 20;

// The message of the decoders that inflate, for compressed data they cannot
// take.
inline constexpr const char* SZlibError = "Zlib Error";

// A read cursor over bytes held in memory.  Running past the end raises
// EReadError, as a stream read short does.
class TNimbusReader {
 public:
  explicit TNimbusReader(std::span<const uint8_t> data, size_t position = 0)
      : FData(data), FPos(position <= data.size() ? position : data.size()) {}
  size_t Position() const { return FPos; }
  size_t Size() const { return FData.size(); }
  size_t Remaining() const { return FData.size() - FPos; }
  void Read(void* dest, size_t count);
  // A view of the next `count` bytes, consumed.
  std::span<const uint8_t> Take(size_t count);
  void Skip(size_t count) { Take(count); }
  uint8_t ReadByte();
  uint16_t ReadU16LE();
  uint32_t ReadU32LE();
  uint32_t ReadU32BE();

 private:
  std::span<const uint8_t> FData;
  size_t FPos;
};

class TBitmap {
 public:
  TBitmap() = default;
  TBitmap(const TBitmap&) = default;
  TBitmap(TBitmap&&) noexcept = default;
  TBitmap& operator=(const TBitmap&) = default;
  TBitmap& operator=(TBitmap&&) noexcept = default;
  virtual ~TBitmap() = default;

  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  bool Empty() const { return FWidth <= 0 || FHeight <= 0; }
  TPixelFormat PixelFormat() const { return FFormat; }
  int BytesPerPixel() const { return FFormat == pf8bit ? 1 : 3; }
  size_t RowBytes() const { return size_t(FWidth) * BytesPerPixel(); }

  // Both keep nothing of the old pixels: the new buffer is zero-filled.
  // Sizes beyond kMaxPictureSide / kMaxPictureBytes raise EInvalidGraphic.
  void SetPixelFormat(TPixelFormat format);
  void SetSize(int width, int height);
  // For decoders that unpack in place: SetSize with `slack` more bytes past
  // the last row, which ShrinkToRows gives back.
  uint8_t* SetSizeWithSlack(int width, int height, size_t slack);
  void ShrinkToRows();
  void Assign(const TBitmap& source);

  uint8_t* ScanLine(int y) { return FPixels.data() + size_t(y) * RowBytes(); }
  const uint8_t* ScanLine(int y) const { return FPixels.data() + size_t(y) * RowBytes(); }

  TNimbusPalette Palette{};

  // BMP: 8-bit uncompressed or RLE8, bottom-up or top-down.  Anything else
  // raises EInvalidGraphic with SInvalidImage; truncated data EReadError.
  void LoadFromFile(const std::string& fileName);
  void LoadFromBmp(std::span<const uint8_t> data);
  // Writes an uncompressed 8-bit BMP (24-bit pictures are refused).
  std::vector<uint8_t> SaveToBmp() const;
  void SaveToFile(const std::string& fileName) const;

 private:
  void Allocate(size_t slack = 0);
  int FWidth = 0;
  int FHeight = 0;
  TPixelFormat FFormat = pf8bit;
  std::vector<uint8_t> FPixels;
};

// Whole-file helpers (file names in the game's code page).  A missing or
// unreadable file raises EFOpenError; a write that fails EWriteError, with
// the target left as it was (plat::WriteFileAtomic).
std::vector<uint8_t> ReadFileBytes(const std::string& fileName);
void WriteFileBytes(const std::string& fileName, std::span<const uint8_t> data);
