#include "platform/SysUtils.h"

namespace {
uint32_t gRandSeed = 0;
}

void RandSeed(uint32_t seed) { gRandSeed = seed; }
uint32_t GetRandSeed() { return gRandSeed; }

int Random(int n) {
  gRandSeed = gRandSeed * 134775813u + 1u;
  if (n <= 0) return 0;
  return static_cast<int>((static_cast<uint64_t>(gRandSeed) * static_cast<uint32_t>(n)) >> 32);
}

double RandomReal() {
  gRandSeed = gRandSeed * 134775813u + 1u;
  return gRandSeed / 4294967296.0;
}
