#include "media/NimbusPng.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/PngWriter.h"
#include "platform/SysUtils.h"

namespace {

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

// Raw deflate: the zlib wrapper's two header bytes are checked here, and
// the rows end before its Adler-32, so zlib need not keep that sum.
struct Inflater {
  z_stream Z{};
  bool Started = false;
  void Start() {
    if (inflateInit2(&Z, -15) != Z_OK) throw Exception(SZlibError);
    Started = true;
  }
  ~Inflater() {
    if (Started) inflateEnd(&Z);
  }
};

// The zlib header: deflate with at most a 32K window, no preset dictionary.
bool ValidZlibHeader(uint8_t cmf, uint8_t flg) {
  return (cmf & 15) == 8 && (cmf >> 4) <= 7 && (cmf * 256 + flg) % 31 == 0 && !(flg & 0x20);
}

// The whole stream in one call, through libdeflate, which inflates pictures
// in about half zlib's time.  It takes only a stream whole and exact: a
// stream that ends early, runs on past the last row, or breaks after it
// returns false, and the caller goes the streaming way, which judges those.
bool InflateWhole(std::span<const uint8_t> stream, uint8_t* out, size_t size) {
  struct Release {
    void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
  };
  std::unique_ptr<libdeflate_decompressor, Release> d(libdeflate_alloc_decompressor());
  if (!d) return false;
  size_t in = 0, out_ = 0;
  return libdeflate_deflate_decompress_ex(d.get(), stream.data(), stream.size(), out, size, &in, &out_) ==
             LIBDEFLATE_SUCCESS &&
         out_ == size;
}

struct Deflater {
  z_stream Z{};
  Deflater() {
    if (deflateInit(&Z, Z_DEFAULT_COMPRESSION) != Z_OK) throw Exception(SZlibError);
  }
  ~Deflater() { deflateEnd(&Z); }
};

// The predictor nearest to a + b - c, ties going to a, then b; written
// with the distances worked out from b - c and a - c, which is shorter.
inline uint8_t Paeth(int a, int b, int c) {
  const int p = b - c, q = a - c;
  int pa = std::abs(p), pick = a;
  const int pb = std::abs(q), pc = std::abs(p + q);
  if (pb < pa) {
    pa = pb;
    pick = b;
  }
  return uint8_t(pc < pa ? c : pick);
}

// Undoes the row filter of `raw` into `dest`, its place in the picture,
// which lies at or before raw: every byte is read before a write reaches
// it.  `up` is the row above, unfiltered (zeros above the first row).
void Unfilter(uint8_t filter, uint8_t* dest, const uint8_t* raw, const uint8_t* up, size_t length, size_t bpp) {
  const size_t first = std::min(bpp, length);
  switch (filter) {
    case 1:
      for (size_t i = 0; i < first; ++i) dest[i] = raw[i];
      for (size_t i = bpp; i < length; ++i) dest[i] = uint8_t(raw[i] + dest[i - bpp]);
      break;
    case 2:
      for (size_t i = 0; i < length; ++i) dest[i] = uint8_t(raw[i] + up[i]);
      break;
    case 3:
      for (size_t i = 0; i < first; ++i) dest[i] = uint8_t(raw[i] + (up[i] >> 1));
      for (size_t i = bpp; i < length; ++i) dest[i] = uint8_t(raw[i] + ((dest[i - bpp] + up[i]) >> 1));
      break;
    case 4:
      for (size_t i = 0; i < first; ++i) dest[i] = uint8_t(raw[i] + up[i]);
      for (size_t i = bpp; i < length; ++i) dest[i] = uint8_t(raw[i] + Paeth(dest[i - bpp], up[i], up[i - bpp]));
      break;
    default:  // 0, and unknown filters: the row is used as it stands
      std::memmove(dest, raw, length);
      break;
  }
}

// RGB as the file holds it to the BGR of a 24-bit picture, in place.
void SwapRedBlue(uint8_t* row, size_t length) {
  for (size_t i = 0; i + 2 < length; i += 3) std::swap(row[i], row[i + 2]);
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

// One picture being read, a step per kind of chunk.  The rows are inflated
// straight into the picture's buffer, each after its filter byte, and
// unfiltered down into their places as they complete; a row's filtered
// bytes always lie past its place.
class TPngDecoder {
 public:
  // A row left half-filled must go on in the very next chunk.
  void CheckRowGoesOn(uint32_t type) const {
    if (FProduced > size_t(FRow) * (FRowBytes + 1) && type != IDAT)
      Invalid("the image data stops in the middle of a row");
  }
  void ReadHeader(TNimbusReader& in, uint32_t length);
  void ReadPalette(TNimbusReader& in, uint32_t length);
  void ReadData(TNimbusReader& in, uint32_t length);
  // The rows must all be there: a picture cut short is not shown half blank.
  void CheckEnd(uint32_t length) const {
    if (length != 0) Invalid("IEND chunk not empty");
    if (!FHaveHeader || FRow < FResult.Height()) Invalid("rows missing at IEND");
  }
  void Finish(TBitmap& bitmap);

 private:
  bool InflateRun(TNimbusReader& in, std::span<const uint8_t> data);
  void InflateChunk(std::span<const uint8_t> data);
  void UnfilterRows();

  Inflater FInflater;
  uint8_t FPalette[768] = {};
  TBitmap FResult;
  bool FHaveHeader = false;
  size_t FBpp = 1, FRowBytes = 0;
  uint8_t* FInflated = nullptr;
  size_t FTotal = 0, FProduced = 0;
  int FRow = 0;  // next row to unfilter
  std::vector<uint8_t> FZeros;  // the row above the first
  uint8_t FZlibHeader[2] = {};
  size_t FZlibHeaderRead = 0;
};

void TPngDecoder::ReadHeader(TNimbusReader& in, uint32_t length) {
  if (FHaveHeader || length != 13) Invalid("bad or repeated IHDR chunk");
  const uint32_t width = in.ReadU32BE();
  const uint32_t height = in.ReadU32BE();
  const uint8_t depth = in.ReadByte();
  const uint8_t colourType = in.ReadByte();
  in.Skip(2);  // compression and filter method
  const uint8_t interlace = in.ReadByte();
  if (colourType == 2) {
    if (depth != 8) Unsupported();
    FBpp = 3;
  } else {
    if (colourType != 3 || depth != 8) Unsupported();
    FBpp = 1;
  }
  if (interlace != 0) Unsupported();
  if (width == 0 || height == 0 || width > uint32_t(kMaxPictureSide) || height > uint32_t(kMaxPictureSide) ||
      size_t(width) * FBpp * height > kMaxPictureBytes)
    Invalid("picture size out of range");
  FRowBytes = size_t(width) * FBpp;
  FTotal = (FRowBytes + 1) * height;
  if (FTotal > (in.Remaining() + 64) * kMaxInflateRatio) Invalid("picture larger than its data");
  FResult.SetPixelFormat(FBpp == 3 ? pf24bit : pf8bit);
  FInflated = FResult.SetSizeWithSlack(int(width), int(height), height);
  FZeros.assign(FRowBytes, 0);
  FHaveHeader = true;
}

void TPngDecoder::ReadPalette(TNimbusReader& in, uint32_t length) {
  if (!FHaveHeader || length > 768) Invalid("palette before IHDR or too long");
  in.Read(FPalette, length);
  for (int i = 0; i < 256; ++i)
    FResult.Palette[i] = TPaletteEntry{FPalette[3 * i], FPalette[3 * i + 1], FPalette[3 * i + 2], 0};
}

void TPngDecoder::ReadData(TNimbusReader& in, uint32_t length) {
  if (!FHaveHeader) Invalid("image data before IHDR");
  auto data = in.Take(length);
  if (!FInflater.Started && FZlibHeaderRead == 0 && InflateRun(in, data)) return;
  InflateChunk(data);
}

// At the first IDAT: the whole run of IDAT chunks from here in one call.
// True when that gave every row, with `in` moved to the last chunk's CRC.
bool TPngDecoder::InflateRun(TNimbusReader& in, std::span<const uint8_t> data) {
  // The run looked at without reading on.
  TNimbusReader ahead = in, runEnd = in;
  std::vector<uint8_t> joined;
  std::span<const uint8_t> stream = data;
  for (;;) {
    if (ahead.Remaining() < 12) break;
    ahead.Skip(4);
    const uint32_t nextLength = ahead.ReadU32BE();
    if (ahead.ReadU32BE() != IDAT || nextLength > 0x7FFFFFFFu || size_t(nextLength) + 4 > ahead.Remaining()) break;
    if (joined.empty()) joined.assign(data.begin(), data.end());
    auto next = ahead.Take(nextLength);
    joined.insert(joined.end(), next.begin(), next.end());
    runEnd = ahead;
  }
  if (!joined.empty()) stream = joined;
  if (stream.size() < 2) return false;
  if (!ValidZlibHeader(stream[0], stream[1])) Invalid("image data broken");
  if (!InflateWhole(stream.subspan(2), FInflated, FTotal)) return false;
  FProduced = FTotal;
  UnfilterRows();
  FZlibHeaderRead = 2;
  in = runEnd;
  return true;
}

// One IDAT chunk through the streaming inflater, which also judges a stream
// that ends early, runs on or breaks.
void TPngDecoder::InflateChunk(std::span<const uint8_t> data) {
  z_stream& z = FInflater.Z;
  size_t used = 0;
  while (FZlibHeaderRead < 2 && used < data.size()) {
    FZlibHeader[FZlibHeaderRead++] = data[used++];
    if (FZlibHeaderRead < 2) continue;
    if (!ValidZlibHeader(FZlibHeader[0], FZlibHeader[1])) Invalid("image data broken");
    FInflater.Start();
  }
  z.next_in = const_cast<Bytef*>(data.data() + used);
  z.avail_in = uInt(data.size() - used);
  // Data past the last row (the end of the zlib stream) is not needed.
  while (z.avail_in > 0 && FRow < FResult.Height()) {
    // All that is left of the picture as room: one call per chunk.
    z.next_out = FInflated + FProduced;
    z.avail_out = uInt(FTotal - FProduced);
    const int ret = inflate(&z, Z_NO_FLUSH);
    FProduced = FTotal - z.avail_out;
    UnfilterRows();
    if (FRow == FResult.Height()) break;
    // Rows are missing: either this chunk is used up, or the stream
    // cannot give the rest (ended, or broken).
    if (ret == Z_STREAM_END || (ret != Z_OK && ret != Z_BUF_ERROR)) Invalid("image data broken or short");
    if (ret == Z_BUF_ERROR && z.avail_in > 0) Invalid("image data broken");
  }
}

// Unfilters the rows that the inflated bytes have completed.
void TPngDecoder::UnfilterRows() {
  for (; size_t(FRow + 1) * (FRowBytes + 1) <= FProduced; ++FRow) {
    const uint8_t* line = FInflated + size_t(FRow) * (FRowBytes + 1);
    uint8_t* dest = FResult.ScanLine(FRow);
    Unfilter(line[0], dest, line + 1, FRow > 0 ? dest - FRowBytes : FZeros.data(), FRowBytes, FBpp);
    // The row above has served as `up`: now it can turn to BGR.
    if (FBpp == 3 && FRow > 0) SwapRedBlue(dest - FRowBytes, FRowBytes);
  }
}

void TPngDecoder::Finish(TBitmap& bitmap) {
  if (FBpp == 3) SwapRedBlue(FResult.ScanLine(FResult.Height() - 1), FRowBytes);
  FResult.ShrinkToRows();
  bitmap = std::move(FResult);
}

}  // namespace

void ReadPng(TBitmap& bitmap, TNimbusReader& in) {
  uint8_t signature[8];
  in.Read(signature, 8);
  if (std::memcmp(signature, plat::kPngSignature, 8) != 0) Invalid("no PNG signature");
  TPngDecoder png;
  for (;;) {
    const uint32_t length = in.ReadU32BE();
    const uint32_t type = in.ReadU32BE();
    if (length > 0x7FFFFFFFu || length > in.Remaining()) Invalid("a chunk runs past the end of the file");
    png.CheckRowGoesOn(type);
    if (type == IHDR) {
      png.ReadHeader(in, length);
    } else if (type == PLTE) {
      png.ReadPalette(in, length);
    } else if (type == IDAT) {
      png.ReadData(in, length);
    } else if (type == IEND) {
      png.CheckEnd(length);
      break;
    } else {
      in.Skip(length);
    }
    in.Skip(4);  // CRC, not checked
  }
  png.Finish(bitmap);
}

void ReadPng(TBitmap& bitmap, std::span<const uint8_t> data) {
  TNimbusReader in(data);
  ReadPng(bitmap, in);
}

void WritePng(const TBitmap& bitmap, std::vector<uint8_t>& out) {
  const bool rgb = bitmap.PixelFormat() == pf24bit;
  Deflater deflater;
  z_stream& z = deflater.Z;
  plat::AppendPngStart(out, uint32_t(bitmap.Width()), uint32_t(bitmap.Height()), rgb ? 2 : 3);
  if (!rgb) {
    uint8_t palette[768];
    for (int i = 0; i < 256; ++i) {
      palette[3 * i] = bitmap.Palette[i].Red;
      palette[3 * i + 1] = bitmap.Palette[i].Green;
      palette[3 * i + 2] = bitmap.Palette[i].Blue;
    }
    plat::AppendPngChunk(out, "PLTE", palette, 768);
  }

  std::vector<uint8_t> buffer(65536);
  z.next_out = buffer.data();
  z.avail_out = uInt(buffer.size());
  auto pump = [&](int flush) {
    for (;;) {
      const int ret = deflate(&z, flush);
      if (ret < 0 && ret != Z_BUF_ERROR) throw Exception(SZlibError);
      if (z.avail_out == 0) {
        plat::AppendPngChunk(out, "IDAT", buffer.data(), buffer.size());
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
  if (rest) plat::AppendPngChunk(out, "IDAT", buffer.data(), rest);
  plat::AppendPngChunk(out, "IEND", nullptr, 0);
}
