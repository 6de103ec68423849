// Picture decoding against the floor any decoder has: inflating the same
// compressed bytes in one call; and, where libpng is installed, against
// libpng decoding the same files (the suite's pictures this reader takes,
// and large flat ones).
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#ifdef VELMOR_BENCH_LIBPNG
#include <png.h>
#endif

#include "media/NimbusPng.h"
#include "media/NimbusXyz.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A picture that compresses like game art: flat areas, edges and some noise.
TBitmap MakePicture(int w, int h) {
  // The pixels form 16 x 16 blocks of value block * 8. At x = 40 and y = 20 the block is (2 * 5 +
  // 1 * 3) & 31 = 13, giving 104. Where (seed >> 16) % 8 is 0, about one pixel in eight, 0 to 7 of
  // noise is added.
  TBitmap bmp;
  bmp.SetSize(w, h);
  uint32_t seed = 7;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // The seed advances by a multiply and an add, and wraps in 32 bits, so the same picture
      // comes out on every run.
      seed = seed * 1103515245 + 12345;
      const int block = ((x / 16) * 5 + (y / 16) * 3) & 31;
      bmp.ScanLine(y)[x] = uint8_t(block * 8 + ((seed >> 16) % 8 == 0 ? (seed >> 20) & 7 : 0));
    }
  for (int i = 0; i < 256; ++i) bmp.Palette[i] = {uint8_t(i), uint8_t(255 - i), uint8_t(i / 2), 0};
  return bmp;
}

// The concatenated IDAT data of a PNG.
Bytes IdatData(const Bytes& png) {
  Bytes out;
  // Chunks are walked from byte 8. Each chunk is a 4-byte big-endian length, a 4-byte type, the
  // data and 4 more bytes, hence the step of 12 + len. Walking stops once fewer than 12 bytes
  // remain. IDAT payloads are appended in file order.
  for (size_t p = 8; p + 12 <= png.size();) {
    const uint32_t len = (uint32_t(png[p]) << 24) | (png[p + 1] << 16) | (png[p + 2] << 8) | png[p + 3];
    if (std::memcmp(&png[p + 4], "IDAT", 4) == 0) out.insert(out.end(), &png[p + 8], &png[p + 8] + len);
    p += 12 + len;
  }
  return out;
}

// The stream is inflated into out's existing storage. out is never resized here, so the caller
// must size it to the full inflated length.
void Inflate(const Bytes& packed, Bytes& out) {
  uLongf size = uLongf(out.size());
  uncompress(out.data(), &size, packed.data(), uLong(packed.size()));
}

// One picture of the arguments' size, made by `make`, decoded again and again.
void ReadPngPicture(benchmark::State& state, TBitmap (*make)(int, int)) {
  // The picture is encoded once, outside the loop, so only ReadPng is timed. bmp is reused on
  // every pass.
  Bytes png;
  WritePng(make(int(state.range(0)), int(state.range(1))), png);
  TBitmap bmp;
  for (auto _ : state) {
    ReadPng(bmp, png);
    benchmark::DoNotOptimize(bmp.ScanLine(0));
  }
  // This records the encoded file's size, so it can be set against the decode time.
  state.counters["bytes"] = double(png.size());
}
void BM_ReadPng(benchmark::State& state) { ReadPngPicture(state, MakePicture); }

void BM_InflatePngData(benchmark::State& state) {
  const int w = int(state.range(0)), h = int(state.range(1));
  Bytes png;
  WritePng(MakePicture(w, h), png);
  const Bytes packed = IdatData(png);
  // The buffer holds w + 1 bytes per row, one filter byte plus one byte per pixel: 321 * 240 =
  // 77040 bytes for 320 x 240.
  Bytes out(size_t(w + 1) * h);
  for (auto _ : state) {
    Inflate(packed, out);
    benchmark::DoNotOptimize(out.data());
  }
}

void BM_ReadXyz(benchmark::State& state) {
  const int w = int(state.range(0)), h = int(state.range(1));
  Bytes xyz;
  WriteXyz(MakePicture(w, h), xyz);
  TBitmap bmp;
  for (auto _ : state) {
    ReadXyz(bmp, xyz);
    benchmark::DoNotOptimize(bmp.ScanLine(0));
  }
  state.counters["bytes"] = double(xyz.size());
}

void BM_InflateXyzData(benchmark::State& state) {
  const int w = int(state.range(0)), h = int(state.range(1));
  Bytes xyz;
  WriteXyz(MakePicture(w, h), xyz);
  // Everything after the first 8 bytes of the written file is inflated as a single stream.
  const Bytes packed(xyz.begin() + 8, xyz.end());
  // This is 768 bytes ahead of one byte per pixel, 768 + 76800 = 77568 for 320 x 240.
  Bytes out(768 + size_t(w) * h);
  for (auto _ : state) {
    Inflate(packed, out);
    benchmark::DoNotOptimize(out.data());
  }
}

// A large picture of flat squares: compresses a thousandfold.
TBitmap MakeFlatPicture(int w, int h) {
  TBitmap bmp;
  bmp.SetSize(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) bmp.ScanLine(y)[x] = uint8_t(((x / 64) * 7 + (y / 64) * 3) & 255);
  return bmp;
}

// The test suite's pictures that this reader decodes, whole files.
const std::vector<Bytes>& SuiteFiles() {
  // The list is built once, on first use, and shared by BM_ReadPngSuite and BM_LibpngSuite, so
  // both decode the same files in the same sorted order.
  static const std::vector<Bytes> files = [] {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(VELMOR_TESTDATA_DIR "/pngsuite"))
      if (entry.path().extension() == ".png") names.push_back(entry.path().string());
    std::sort(names.begin(), names.end());
    std::vector<Bytes> out;
    for (const std::string& name : names) {
      Bytes png = ReadFileBytes(name);
      // Each file is decoded once as a trial. Files whose decode throws are dropped, so the suite
      // holds only the files this reader accepts.
      try {
        TBitmap bmp;
        ReadPng(bmp, png);
        out.push_back(std::move(png));
      } catch (const std::exception&) {
      }
    }
    return out;
  }();
  return files;
}

void BM_ReadPngSuite(benchmark::State& state) {
  const std::vector<Bytes>& files = SuiteFiles();
  TBitmap bmp;
  for (auto _ : state) {
    for (const Bytes& png : files) {
      ReadPng(bmp, png);
      benchmark::DoNotOptimize(bmp.ScanLine(0));
    }
  }
  // This reports how many suite files each iteration decodes.
  state.counters["files"] = double(files.size());
}

void BM_ReadPngFlat(benchmark::State& state) { ReadPngPicture(state, MakeFlatPicture); }

#ifdef VELMOR_BENCH_LIBPNG
struct MemoryInput {
  const uint8_t* At;
  size_t Left;
};

// This is libpng's read callback. It copies from the in-memory cursor and moves it forward. A
// request larger than what is left goes to png_error, which leaves the read, so the cursor never
// passes the end.
void ReadFromMemory(png_structp png, png_bytep out, size_t count) {
  auto* in = static_cast<MemoryInput*>(png_get_io_ptr(png));
  if (count > in->Left) png_error(png, "file cut short");
  std::memcpy(out, in->At, count);
  in->At += count;
  in->Left -= count;
}

// The rows as the file holds them (indices or RGB), no conversion asked.
void LibpngDecode(const Bytes& file, Bytes& pixels, std::vector<png_bytep>& rows) {
  // No transforms are set, so each row keeps the file's own layout, and pixels holds rowBytes *
  // height bytes. pixels and rows belong to the caller, so their capacity carries over between
  // calls.
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  MemoryInput in{file.data(), file.size()};
  // On a libpng error, control comes back here. The structures are destroyed and the function
  // returns, leaving pixels with whatever was read.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return;
  }
  png_set_read_fn(png, &in, ReadFromMemory);
  png_read_info(png, info);
  const size_t rowBytes = png_get_rowbytes(png, info), height = png_get_image_height(png, info);
  pixels.resize(rowBytes * height);
  rows.resize(height);
  for (size_t y = 0; y < height; ++y) rows[y] = pixels.data() + y * rowBytes;
  // rows must point into pixels before png_read_image fills them. Both buffers were sized from the
  // header just read.
  png_read_image(png, rows.data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
}

void BM_LibpngSuite(benchmark::State& state) {
  const std::vector<Bytes>& files = SuiteFiles();
  Bytes pixels;
  std::vector<png_bytep> rows;
  for (auto _ : state) {
    for (const Bytes& png : files) {
      LibpngDecode(png, pixels, rows);
      benchmark::DoNotOptimize(pixels.data());
    }
  }
}

// One picture of the arguments' size, made by `make`, decoded again and again.
void LibpngPicture(benchmark::State& state, TBitmap (*make)(int, int)) {
  // The file is encoded once. Only LibpngDecode runs inside the loop, as in ReadPngPicture.
  Bytes png, pixels;
  std::vector<png_bytep> rows;
  WritePng(make(int(state.range(0)), int(state.range(1))), png);
  for (auto _ : state) {
    LibpngDecode(png, pixels, rows);
    benchmark::DoNotOptimize(pixels.data());
  }
}
void BM_LibpngFlat(benchmark::State& state) { LibpngPicture(state, MakeFlatPicture); }
void BM_LibpngPng(benchmark::State& state) { LibpngPicture(state, MakePicture); }

// These are registered only when the libpng comparison is built in, alongside this reader's own
// benchmarks below.
BENCHMARK(BM_LibpngSuite);
BENCHMARK(BM_LibpngFlat)->Args({2048, 2048})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LibpngPng)->Args({320, 240})->Args({640, 480});
#endif

}  // namespace

BENCHMARK(BM_ReadPngSuite);
BENCHMARK(BM_ReadPngFlat)->Args({2048, 2048})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadPng)->Args({320, 240})->Args({640, 480});
BENCHMARK(BM_InflatePngData)->Args({320, 240})->Args({640, 480});
BENCHMARK(BM_ReadXyz)->Args({320, 240})->Args({640, 480});
BENCHMARK(BM_InflateXyzData)->Args({320, 240})->Args({640, 480});
