#include "media/NimbusXyz.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "platform/SysUtils.h"

namespace {

constexpr size_t kPaletteBytes = 768;
// deflate never packs more than 1032 bytes into one.
constexpr size_t kMaxInflateRatio = 1032;

// Why the stream did not give the picture: the data ending inside it is a
// file cut short; a broken stream, or one that ends early or runs on, is bad
// data.
[[noreturn]] void RefuseStream(int ret, const z_stream& z) {
  if (ret == Z_BUF_ERROR && z.avail_in == 0) throw EReadError(SZlibError);
  throw EInvalidGraphic(SZlibError);
}

// Inflates the rest of the stream into nothing, only to learn how it ends.
int InflateAside(z_stream& z) {
  uint8_t sink[16384];
  int ret;
  do {
    z.next_out = sink;
    z.avail_out = sizeof sink;
    ret = inflate(&z, Z_NO_FLUSH);
  } while (ret == Z_OK);
  return ret;
}

}  // namespace

void ReadXyz(TBitmap& bitmap, TNimbusReader& in) {
  uint8_t magic[4];
  in.Read(magic, 4);
  if (std::memcmp(magic, "XYZ1", 4) != 0) throw EInvalidGraphic(SXyzInvalid);
  const int width = in.ReadU16LE();
  const int height = in.ReadU16LE();
  if (width > kMaxPictureSide || height > kMaxPictureSide || size_t(width) * size_t(height) > kMaxPictureBytes)
    throw EInvalidGraphic(SXyzInvalid);

  z_stream z{};
  if (inflateInit(&z) != Z_OK) throw Exception(SZlibError);
  struct End {
    z_stream& z;
    ~End() { inflateEnd(&z); }
  } end{z};

  // The stream runs from here to the end of the data, wherever "here" is.
  auto packed = in.Take(in.Remaining());
  const size_t needed = kPaletteBytes + size_t(width) * size_t(height);
  z.next_in = const_cast<Bytef*>(packed.data());
  z.avail_in = uInt(std::min<size_t>(packed.size(), 0xFFFFFFFFu));
  // Too little data for the picture: no picture is made for it.
  if (needed > (packed.size() + 64) * kMaxInflateRatio) RefuseStream(InflateAside(z), z);
  // Palette first, then the rows straight into the picture (its rows are
  // packed, width bytes each, as in the file).
  TBitmap result;
  result.SetSize(width, height);
  uint8_t palette[kPaletteBytes];
  uint8_t none = 0;
  z.next_out = palette;
  z.avail_out = kPaletteBytes;
  int ret = inflate(&z, Z_NO_FLUSH);
  if (ret == Z_OK || ret == Z_BUF_ERROR) {
    z.next_out = result.Empty() ? &none : result.ScanLine(0);
    z.avail_out = uInt(needed - kPaletteBytes);
    ret = inflate(&z, Z_FINISH);
  }
  // Short data would leave pixels unset: every byte must come from the stream.
  if (ret != Z_STREAM_END || z.total_out != needed) RefuseStream(ret, z);
  for (int i = 0; i < 256; ++i)
    result.Palette[i] = TPaletteEntry{palette[3 * i], palette[3 * i + 1], palette[3 * i + 2], 0};
  bitmap = std::move(result);
}

void ReadXyz(TBitmap& bitmap, std::span<const uint8_t> data) {
  TNimbusReader in(data);
  ReadXyz(bitmap, in);
}

void WriteXyz(const TBitmap& bitmap, std::vector<uint8_t>& out) {
  if (bitmap.PixelFormat() != pf8bit || bitmap.Width() > 65535 || bitmap.Height() > 65535)
    throw EInvalidGraphic(SInvalidImage);
  z_stream z{};
  if (deflateInit(&z, Z_DEFAULT_COMPRESSION) != Z_OK) throw Exception(SZlibError);
  struct End {
    z_stream& z;
    ~End() { deflateEnd(&z); }
  } end{z};

  const size_t w = size_t(bitmap.Width()), h = size_t(bitmap.Height());
  std::vector<uint8_t> raw(kPaletteBytes + w * h);
  for (int i = 0; i < 256; ++i) {
    raw[3 * i] = bitmap.Palette[i].Red;
    raw[3 * i + 1] = bitmap.Palette[i].Green;
    raw[3 * i + 2] = bitmap.Palette[i].Blue;
  }
  if (w > 0)
    for (size_t y = 0; y < h; ++y) std::memcpy(raw.data() + kPaletteBytes + y * w, bitmap.ScanLine(int(y)), w);

  std::vector<uint8_t> packed(std::max<size_t>(raw.size() * 2, deflateBound(&z, uLong(raw.size()))));
  z.next_in = raw.data();
  z.avail_in = uInt(raw.size());
  z.next_out = packed.data();
  z.avail_out = uInt(packed.size());
  if (deflate(&z, Z_FINISH) != Z_STREAM_END) throw Exception(SZlibError);

  out.insert(out.end(), {'X', 'Y', 'Z', '1'});
  out.push_back(uint8_t(w));
  out.push_back(uint8_t(w >> 8));
  out.push_back(uint8_t(h));
  out.push_back(uint8_t(h >> 8));
  out.insert(out.end(), packed.begin(), packed.begin() + ptrdiff_t(z.total_out));
}
