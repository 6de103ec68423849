/*
 * Implements the single shared linear congruential generator, the 32-bit integer reader behind
 * TryStrToInt, and glibc heap tuning. Random and RandomReal both advance the shared seed before
 * using it, so every call consumes one step of the sequence.
 */
#include "platform/SysUtils.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {
uint32_t gRandSeed = 0;
}

void RandSeed(uint32_t seed) { gRandSeed = seed; }
uint32_t GetRandSeed() { return gRandSeed; }

int Random(int n) {
  gRandSeed = gRandSeed * 134775813u + 1u;
  // The seed has already advanced, so a call with n <= 0 still moves the sequence.
  if (n <= 0) return 0;
  // Multiplies by n and keeps the high 32 bits: seed 0x80000000 with n = 10 gives 5.
  return static_cast<int>((static_cast<uint64_t>(gRandSeed) * static_cast<uint32_t>(n)) >> 32);
}

double RandomReal() {
  gRandSeed = gRandSeed * 134775813u + 1u;
  return gRandSeed / 4294967296.0;
}

bool TryStrToInt(const std::string& text, int32_t& value) { return StrToIntChecked(text, value) == TStrToInt::Ok; }

TStrToInt StrToIntChecked(const std::string& text, int32_t& value) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;  // leading blanks only
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  int base = 10;
  if (i < text.size() && text[i] == '$') {
    base = 16;
    ++i;
  } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  // A sign or prefix with no digits after it, such as "-" or "0x", is not an integer.
  if (i >= text.size()) return TStrToInt::NotAnInteger;
  int64_t v = 0;
  bool tooLarge = false;  // the digits that follow are still checked
  for (; i < text.size(); ++i) {
    char ch = text[i];
    int d;
    if (ch >= '0' && ch <= '9') d = ch - '0';
    else if (base == 16 && ch >= 'a' && ch <= 'f') d = ch - 'a' + 10;
    else if (base == 16 && ch >= 'A' && ch <= 'F') d = ch - 'A' + 10;
    else return TStrToInt::NotAnInteger;
    if (!tooLarge) v = v * base + d;
    // Accumulation stops past 0xFFFFFFFF so v cannot overflow, but later characters are still
    // checked, so "99999999999x" is NotAnInteger.
    tooLarge = tooLarge || v > 0xFFFFFFFFll;
  }
  if (tooLarge) return TStrToInt::OutOfRange;
  if (base == 10) {
    // "-2147483648" reads, while "2147483648" is OutOfRange.
    if (negative ? v > 2147483648ll : v > 2147483647ll) return TStrToInt::OutOfRange;
    value = static_cast<int32_t>(negative ? -v : v);
  } else {
    // Hexadecimal spells the 32-bit pattern.
    uint32_t bits = static_cast<uint32_t>(v);
    // "$FFFFFFFF" gives -1, and so does "-$1".
    value = static_cast<int32_t>(negative ? 0u - bits : bits);
  }
  return TStrToInt::Ok;
}

void KeepFreedMemoryInHeap() {
#if defined(__GLIBC__)
  // Both thresholds are in bytes: 32 << 20 is 32 MB.
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
#endif
}
