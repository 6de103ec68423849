#include "data/EventScriptCheck.h"

#include <bit>
#include <cstring>

#include "data/StreamUtils.h"

// The count runs one command after the other, each start known only once the
// last command is read: its speed is how short that chain is.  Hence words
// instead of bytes, and guesses that the processor can run ahead on, each
// checked against the bytes (a wrong one costs a branch, not a wrong count).
namespace {
// Eight bytes at a time: bit 7 of a byte clear ends an integer.
constexpr bool kWords = std::endian::native == std::endian::little;
constexpr uint64_t kOnes = 0x0101010101010101ull;
constexpr uint64_t kHigh = 0x8080808080808080ull;

inline uint64_t Load(const uint8_t* p) {
  uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return word;
}

// Bit 7 of each byte of `word` that ends an integer.
inline uint64_t Ends(uint64_t word) { return ~word & kHigh; }

// Byte k holds how many integers end in bytes 0..k (at most 8: no carry).
inline uint64_t EndsUpTo(uint64_t ends) { return (ends >> 7) * kOnes; }

// The byte where the n-th integer ends (1 <= n <= the top byte of upTo):
// the first whose running count reaches n, all bytes compared at once.
inline int NthEnd(uint64_t upTo, uint32_t n) { return std::countr_zero((upTo + (0x80 - n) * kOnes) & kHigh) >> 3; }

// Past `n` integers from p, or nullptr when they run past end.
inline __attribute__((always_inline)) const uint8_t* SkipVarUInts(const uint8_t* p, const uint8_t* end, uint32_t n) {
  if constexpr (kWords) {
    while (n && end - p >= 8) {
      uint64_t upTo = EndsUpTo(Ends(Load(p)));
      uint32_t count = static_cast<uint32_t>(upTo >> 56);
      if (count >= n) return p + NthEnd(upTo, n) + 1;
      n -= count;
      p += 8;
    }
  }
  for (; n; --n)
    for (;;) {
      if (p == end) return nullptr;
      if (!(*p++ & 0x80)) break;
    }
  return p;
}

// Commands in a row often have as many parameters of the same sizes: the
// last one's length, when the bytes agree, is known before they are read.
class TParamsGuess {
 public:
  // Past the parameter count (one byte) and the parameters at q, at least
  // 16 bytes before end; nullptr when they run past end.
  inline __attribute__((always_inline)) const uint8_t* Skip(const uint8_t* q, const uint8_t* end) {
    uint64_t ends0 = Ends(Load(q)), ends1 = Ends(Load(q + 8));
    uint32_t n = *q + 1u;  // the count is one more integer
    if (n == FCount && (ends0 & FMask0) == FEnds0 && (ends1 & FMask1) == FEnds1) return q + FLength;
    const uint8_t* next = SkipVarUInts(q, end, n);
    if (next && next - q <= 16) {
      // the integers' ends in the bytes taken: the same ends, the same length
      FCount = n;
      FLength = static_cast<uint32_t>(next - q);
      FMask0 = FLength >= 8 ? kHigh : kHigh >> (64 - 8 * FLength);
      FMask1 = FLength <= 8 ? 0 : kHigh >> (128 - 8 * FLength);
      FEnds0 = ends0 & FMask0;
      FEnds1 = ends1 & FMask1;
    }
    return next;
  }

 private:
  uint32_t FCount = 0;  // none yet: every count takes one integer or more
  uint32_t FLength = 0;
  uint64_t FMask0 = 0, FMask1 = 0, FEnds0 = 0, FEnds1 = 0;
};

// Past the command at p, or nullptr when the bytes end inside it.
inline __attribute__((always_inline)) const uint8_t* SkipLine(const uint8_t* p, const uint8_t* end,
                                                              TParamsGuess& guess) {
  uint32_t n;
  const uint8_t* q = nullptr;
  if constexpr (kWords) {
    if (end - p >= 8) {
      uint64_t word = Load(p);
      if ((word & 0x80808080u) == 0x80u) {
        // The usual start: a code of two bytes, an indent and a text length
        // of one.  The processor predicts this test and runs on.
        n = p[3];
        q = p + 4;
      } else {
        // Other short starts: code, indent and length in the word, the
        // length in one byte.
        uint64_t ends = Ends(word);
        uint64_t upTo = EndsUpTo(ends);
        if ((upTo >> 56) >= 3) {
          int at = NthEnd(upTo, 3);          // the length's last byte, at 2 or more
          if ((ends >> (8 * at - 1)) & 1) {  // ...and its first
            n = static_cast<uint32_t>(word >> (8 * at)) & 0x7F;
            q = p + at + 1;
          }
        }
      }
    }
  }
  if (!q && (!(q = SkipVarUInts(p, end, 2)) || !(q = DecodeVarUInt(q, end, n)))) return nullptr;
  if (n > static_cast<size_t>(end - q)) return nullptr;
  q += n;
  // A parameter count under 128 is one byte, skipped as one more integer.
  if (kWords && end - q >= 16 && *q < 0x80) return guess.Skip(q, end);
  if (q < end && *q < 0x80) return SkipVarUInts(q, end, *q + 1u);
  if (!(q = DecodeVarUInt(q, end, n)) || n > static_cast<size_t>(end - q)) return nullptr;
  return SkipVarUInts(q, end, n);
}
}  // namespace

int64_t CountScriptLines(const uint8_t* p, const uint8_t* end) {
  TParamsGuess guess;
  int64_t lines = 0;
  for (; p < end; ++lines)
    if (!(p = SkipLine(p, end, guess))) return -1;
  return lines;
}
