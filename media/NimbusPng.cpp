#include "media/NimbusPng.h"

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "media/NimbusXyz.h"
#include "platform/SysUtils.h"

namespace {

constexpr uint8_t kSignature[8] = {137, 'P', 'N', 'G', 13, 10, 26, 10};

constexpr uint32_t ChunkType(const char (&t)[5]) {
  return (uint32_t(uint8_t(t[0])) << 24) | (uint32_t(uint8_t(t[1])) << 16) | (uint32_t(uint8_t(t[2])) << 8) |
         uint32_t(uint8_t(t[3]));
}
constexpr uint32_t IHDR = ChunkType("IHDR"), PLTE = ChunkType("PLTE"), IDAT = ChunkType("IDAT"),
                   IEND = ChunkType("IEND");

// deflate never packs more than 1032 bytes into one: a picture that needs
// more than that from what is left of the file cannot be complete.
constexpr size_t kMaxInflateRatio = 1032;

[[noreturn]] void Invalid(const char* cause) { throw EInvalidPng(cause); }
[[noreturn]] void Unsupported() { throw EInvalidGraphic(SPngUnsupported); }

struct Inflater {
  z_stream Z{};
  Inflater() {
    if (inflateInit(&Z) != Z_OK) throw Exception(SZlibError);
  }
  ~Inflater() { inflateEnd(&Z); }
};

struct Deflater {
  z_stream Z{};
  Deflater() {
    if (deflateInit(&Z, Z_DEFAULT_COMPRESSION) != Z_OK) throw Exception(SZlibError);
  }
  ~Deflater() { deflateEnd(&Z); }
};

inline uint8_t Paeth(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return uint8_t(a);
  if (pb <= pc) return uint8_t(b);
  return uint8_t(c);
}

// Undoes the row filter in place; row[0] is the filter byte, prev the
// previous row already unfiltered (zeros above the first row).
void Unfilter(uint8_t* row, const uint8_t* prev, size_t length, size_t bpp) {
  uint8_t* x = row + 1;
  const uint8_t* up = prev + 1;
  switch (row[0]) {
    case 1:
      for (size_t i = bpp; i < length; ++i) x[i] = uint8_t(x[i] + x[i - bpp]);
      break;
    case 2:
      for (size_t i = 0; i < length; ++i) x[i] = uint8_t(x[i] + up[i]);
      break;
    case 3:
      for (size_t i = 0; i < bpp && i < length; ++i) x[i] = uint8_t(x[i] + (up[i] >> 1));
      for (size_t i = bpp; i < length; ++i) x[i] = uint8_t(x[i] + ((x[i - bpp] + up[i]) >> 1));
      break;
    case 4:
      for (size_t i = 0; i < bpp && i < length; ++i) x[i] = uint8_t(x[i] + up[i]);
      for (size_t i = bpp; i < length; ++i) x[i] = uint8_t(x[i] + Paeth(x[i - bpp], up[i], up[i - bpp]));
      break;
    default:  // 0, and unknown filters: the row is used as it stands
      break;
  }
}

void CopyRow(uint8_t* dest, const uint8_t* src, size_t length, bool swapRB) {
  if (!swapRB) {
    std::memcpy(dest, src, length);
    return;
  }
  for (size_t i = 0; i + 2 < length; i += 3) {
    dest[i] = src[i + 2];
    dest[i + 1] = src[i + 1];
    dest[i + 2] = src[i];
  }
}

}  // namespace

void ReadPng(TBitmap& bitmap, TNimbusReader& in) {
  uint8_t signature[8];
  in.Read(signature, 8);
  if (std::memcmp(signature, kSignature, 8) != 0) Invalid("no PNG signature");
  Inflater inflater;
  z_stream& z = inflater.Z;
  uint8_t palette[768] = {};

  TBitmap result;
  bool haveHeader = false;
  size_t bpp = 1, rowBytes = 0;
  int row = 0;          // next row to decode
  size_t filled = 0;    // bytes of a row inflated but not yet complete
  std::vector<uint8_t> stage, prev;  // inflated rows waiting; the last row unfiltered

  for (;;) {
    const uint32_t length = in.ReadU32BE();
    const uint32_t type = in.ReadU32BE();
    if (length > 0x7FFFFFFFu || length > in.Remaining()) Invalid("a chunk runs past the end of the file");
    // A row left half-filled must go on in the very next chunk.
    if (filled > 0 && type != IDAT) Invalid("the image data stops in the middle of a row");

    if (type == IHDR) {
      if (haveHeader || length != 13) Invalid("bad or repeated IHDR chunk");
      const uint32_t width = in.ReadU32BE();
      const uint32_t height = in.ReadU32BE();
      const uint8_t depth = in.ReadByte();
      const uint8_t colourType = in.ReadByte();
      in.Skip(2);  // compression and filter method
      const uint8_t interlace = in.ReadByte();
      if (colourType == 2) {
        if (depth != 8) Unsupported();
        bpp = 3;
      } else {
        if (colourType != 3 || depth != 8) Unsupported();
        bpp = 1;
      }
      if (interlace != 0) Unsupported();
      if (width == 0 || height == 0 || width > uint32_t(kMaxPictureSide) || height > uint32_t(kMaxPictureSide) ||
          size_t(width) * bpp * height > kMaxPictureBytes)
        Invalid("picture size out of range");
      rowBytes = size_t(width) * bpp;
      if ((rowBytes + 1) * height > (in.Remaining() + 64) * kMaxInflateRatio) Invalid("picture larger than its data");
      result.SetPixelFormat(bpp == 3 ? pf24bit : pf8bit);
      result.SetSize(int(width), int(height));
      stage.assign(std::max<size_t>(1, std::min<size_t>(height, 65536 / (rowBytes + 1))) * (rowBytes + 1), 0);
      prev.assign(rowBytes + 1, 0);
      haveHeader = true;
    } else if (type == PLTE) {
      if (!haveHeader || length > 768) Invalid("palette before IHDR or too long");
      in.Read(palette, length);
      for (int i = 0; i < 256; ++i)
        result.Palette[i] = TPaletteEntry{palette[3 * i], palette[3 * i + 1], palette[3 * i + 2], 0};
    } else if (type == IDAT) {
      if (!haveHeader) Invalid("image data before IHDR");
      auto data = in.Take(length);
      z.next_in = const_cast<Bytef*>(data.data());
      z.avail_in = length;
      const size_t rowSize = rowBytes + 1;
      // Data past the last row (the end of the zlib stream) is not needed.
      while (row < result.Height()) {
        // Many rows per call keep inflate on its fast path.
        const size_t wanted = std::min(stage.size(), size_t(result.Height() - row) * rowSize);
        z.next_out = stage.data() + filled;
        z.avail_out = uInt(wanted - filled);
        const int ret = inflate(&z, Z_NO_FLUSH);
        const size_t got = wanted - z.avail_out;
        const size_t rows = got / rowSize;
        const uint8_t* above = prev.data();
        for (size_t k = 0; k < rows; ++k) {
          uint8_t* line = stage.data() + k * rowSize;
          Unfilter(line, above, rowBytes, bpp);
          CopyRow(result.ScanLine(row), line + 1, rowBytes, bpp == 3);
          above = line;
          ++row;
        }
        if (rows > 0) {
          std::memcpy(prev.data(), above, rowSize);
          std::memmove(stage.data(), stage.data() + rows * rowSize, got - rows * rowSize);
        }
        filled = got - rows * rowSize;
        if (row == result.Height()) break;
        // Rows are missing: either this chunk is used up, or the stream
        // cannot give the rest (ended, or broken).
        if (ret == Z_STREAM_END || (ret != Z_OK && ret != Z_BUF_ERROR)) Invalid("image data broken or short");
        if (z.avail_in == 0) break;
        if (ret == Z_BUF_ERROR) Invalid("image data broken");
      }
    } else if (type == IEND) {
      if (length != 0) Invalid("IEND chunk not empty");
      // The rows must all be there: a picture cut short is not shown half blank.
      if (!haveHeader || row < result.Height()) Invalid("rows missing at IEND");
      break;
    } else {
      in.Skip(length);
    }
    in.Skip(4);  // CRC, not checked
  }
  bitmap = std::move(result);
}

void ReadPng(TBitmap& bitmap, std::span<const uint8_t> data) {
  TNimbusReader in(data);
  ReadPng(bitmap, in);
}

namespace {

void PutU32BE(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(uint8_t(v >> 24));
  out.push_back(uint8_t(v >> 16));
  out.push_back(uint8_t(v >> 8));
  out.push_back(uint8_t(v));
}

void PutChunk(std::vector<uint8_t>& out, const char (&type)[5], const uint8_t* data, size_t length) {
  PutU32BE(out, uint32_t(length));
  const size_t typeAt = out.size();
  out.insert(out.end(), type, type + 4);
  if (length) out.insert(out.end(), data, data + length);
  const uLong crc = crc32(crc32(0L, Z_NULL, 0), out.data() + typeAt, uInt(4 + length));
  PutU32BE(out, uint32_t(crc));
}

}  // namespace

void WritePng(const TBitmap& bitmap, std::vector<uint8_t>& out) {
  const bool rgb = bitmap.PixelFormat() == pf24bit;
  Deflater deflater;
  z_stream& z = deflater.Z;
  out.insert(out.end(), kSignature, kSignature + 8);

  uint8_t header[13];
  const uint32_t w = uint32_t(bitmap.Width()), h = uint32_t(bitmap.Height());
  for (int i = 0; i < 4; ++i) {
    header[i] = uint8_t(w >> (24 - 8 * i));
    header[4 + i] = uint8_t(h >> (24 - 8 * i));
  }
  header[8] = 8;
  header[9] = rgb ? 2 : 3;
  header[10] = header[11] = header[12] = 0;
  PutChunk(out, "IHDR", header, 13);
  if (!rgb) {
    uint8_t palette[768];
    for (int i = 0; i < 256; ++i) {
      palette[3 * i] = bitmap.Palette[i].Red;
      palette[3 * i + 1] = bitmap.Palette[i].Green;
      palette[3 * i + 2] = bitmap.Palette[i].Blue;
    }
    PutChunk(out, "PLTE", palette, 768);
  }

  std::vector<uint8_t> buffer(65536);
  z.next_out = buffer.data();
  z.avail_out = uInt(buffer.size());
  auto pump = [&](int flush) {
    for (;;) {
      const int ret = deflate(&z, flush);
      if (ret < 0 && ret != Z_BUF_ERROR) throw Exception(SZlibError);
      if (z.avail_out == 0) {
        PutChunk(out, "IDAT", buffer.data(), buffer.size());
        z.next_out = buffer.data();
        z.avail_out = uInt(buffer.size());
        continue;
      }
      if (flush == Z_FINISH ? ret == Z_STREAM_END : z.avail_in == 0) break;
    }
  };
  std::vector<uint8_t> line(bitmap.RowBytes() + 1);
  for (int y = 0; y < bitmap.Height(); ++y) {
    line[0] = 0;
    CopyRow(line.data() + 1, bitmap.ScanLine(y), bitmap.RowBytes(), rgb);
    z.next_in = line.data();
    z.avail_in = uInt(line.size());
    pump(Z_NO_FLUSH);
  }
  z.next_in = nullptr;
  z.avail_in = 0;
  pump(Z_FINISH);
  const size_t rest = buffer.size() - z.avail_out;
  if (rest) PutChunk(out, "IDAT", buffer.data(), rest);
  PutChunk(out, "IEND", nullptr, 0);
}

void LoadGraphicData(TBitmap& bitmap, std::span<const uint8_t> data) {
  static constexpr uint8_t kPng[4] = {137, 'P', 'N', 'G'};
  static constexpr uint8_t kXyz[4] = {'X', 'Y', 'Z', '1'};
  if (data.size() >= 4 && std::memcmp(data.data(), kPng, 4) == 0)
    ReadPng(bitmap, data);
  else if (data.size() >= 4 && std::memcmp(data.data(), kXyz, 4) == 0)
    ReadXyz(bitmap, data);
  else
    bitmap.LoadFromBmp(data);
  if (bitmap.Empty()) throw EInvalidGraphic(SInvalidImage);
}

void LoadGraphicFile(TBitmap& bitmap, const std::string& fileName) {
  try {
    LoadGraphicData(bitmap, ReadFileBytes(fileName));
  } catch (const EInvalidPng& e) {
    throw EInvalidGraphic(e.Message() + ": \"" + fileName + "\" (" + e.Cause + ")");
  } catch (const EInvalidGraphic& e) {
    throw EInvalidGraphic(e.Message() + ": \"" + fileName + "\"");
  } catch (const EReadError& e) {
    throw EReadError(e.Message() + ": \"" + fileName + "\" is cut short");
  }
}
