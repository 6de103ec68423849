// Picture decoding against the floor any decoder has: inflating the same
// compressed bytes in one call.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstring>

#include "media/NimbusPng.h"
#include "media/NimbusXyz.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A picture that compresses like game art: flat areas, edges and some noise.
TBitmap MakePicture(int w, int h) {
  TBitmap bmp;
  bmp.SetSize(w, h);
  uint32_t seed = 7;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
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
  for (size_t p = 8; p + 12 <= png.size();) {
    const uint32_t len = (uint32_t(png[p]) << 24) | (png[p + 1] << 16) | (png[p + 2] << 8) | png[p + 3];
    if (std::memcmp(&png[p + 4], "IDAT", 4) == 0) out.insert(out.end(), &png[p + 8], &png[p + 8] + len);
    p += 12 + len;
  }
  return out;
}

void Inflate(const Bytes& packed, Bytes& out) {
  uLongf size = uLongf(out.size());
  uncompress(out.data(), &size, packed.data(), uLong(packed.size()));
}

void BM_ReadPng(benchmark::State& state) {
  const int w = int(state.range(0)), h = int(state.range(1));
  Bytes png;
  WritePng(MakePicture(w, h), png);
  TBitmap bmp;
  for (auto _ : state) {
    ReadPng(bmp, png);
    benchmark::DoNotOptimize(bmp.ScanLine(0));
  }
  state.counters["bytes"] = double(png.size());
}

void BM_InflatePngData(benchmark::State& state) {
  const int w = int(state.range(0)), h = int(state.range(1));
  Bytes png;
  WritePng(MakePicture(w, h), png);
  const Bytes packed = IdatData(png);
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
  const Bytes packed(xyz.begin() + 8, xyz.end());
  Bytes out(768 + size_t(w) * h);
  for (auto _ : state) {
    Inflate(packed, out);
    benchmark::DoNotOptimize(out.data());
  }
}

}  // namespace

BENCHMARK(BM_ReadPng)->Args({320, 240})->Args({640, 480});
BENCHMARK(BM_InflatePngData)->Args({320, 240})->Args({640, 480});
BENCHMARK(BM_ReadXyz)->Args({320, 240})->Args({640, 480});
BENCHMARK(BM_InflateXyzData)->Args({320, 240})->Args({640, 480});
