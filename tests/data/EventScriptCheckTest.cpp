#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "data/EventScriptCheck.h"

namespace {
// Byte by byte, the plain reading the word-at-a-time count must agree with.
int64_t PlainCount(const std::vector<uint8_t>& b) {
  size_t i = 0;
  auto next = [&](uint32_t& v) {
    v = 0;
    for (;;) {
      if (i == b.size()) return false;
      uint8_t c = b[i++];
      v = (v << 7) | (c & 0x7Fu);
      if (!(c & 0x80)) return true;
    }
  };
  int64_t lines = 0;
  for (; i < b.size(); ++lines) {
    uint32_t v, n;
    if (!next(v) || !next(v) || !next(n) || n > b.size() - i) return -1;
    i += n;
    if (!next(n)) return -1;
    for (; n; --n)
      if (!next(v)) return -1;
  }
  return lines;
}

// Scripts of every shape: integers of 1 to 9 bytes (some written longer than
// needed, some past 32 bits), texts around the 128 where the length takes two
// bytes, counts of a few and of hundreds, commands repeated.
class ScriptMaker {
 public:
  explicit ScriptMaker(uint32_t seed) : FRandom(seed) {}

  std::vector<uint8_t> Script(int lines) {
    std::vector<uint8_t> b;
    size_t last = 0;
    for (int i = 0; i < lines; ++i) {
      if (i && !Pick(3)) {  // the same command again, as scripts often have
        std::vector<uint8_t> again(b.begin() + static_cast<std::ptrdiff_t>(last), b.end());
        last = b.size();
        b.insert(b.end(), again.begin(), again.end());
        continue;
      }
      last = b.size();
      Int(b, Number());
      Int(b, Pick(8));
      uint32_t length = Pick(4) ? Pick(24) : Pick(300);
      Int(b, length, true);
      for (uint32_t k = 0; k < length; ++k) b.push_back(static_cast<uint8_t>(Pick(256)));
      uint32_t n = Pick(8) ? Pick(10) : Pick(200);
      Int(b, n, true);
      for (uint32_t k = 0; k < n; ++k) Int(b, Number());
    }
    return b;
  }
  uint32_t Pick(uint32_t below) { return std::uniform_int_distribution<uint32_t>(0, below - 1)(FRandom); }

 private:
  uint32_t Number() {
    switch (Pick(4)) {
      case 0:
        return Pick(128);
      case 1:
        return Pick(20000);
      case 2:
        return static_cast<uint32_t>(-static_cast<int32_t>(Pick(1000)));
      default:
        return static_cast<uint32_t>(FRandom());
    }
  }
  // Fewest bytes, but now and then more: leading zero groups, or for a
  // value that does not count bytes, bits past 32 that the reading drops.
  void Int(std::vector<uint8_t>& b, uint32_t v, bool counts = false) {
    uint8_t groups[5];
    int count = 0;
    do {
      groups[count++] = v & 0x7F;
      v >>= 7;
    } while (v);
    for (uint32_t extra = Pick(6) ? 0 : 1 + Pick(4); extra; --extra)
      b.push_back(static_cast<uint8_t>(0x80 | (counts ? 0 : Pick(128))));
    while (count > 1) b.push_back(groups[--count] | 0x80);
    b.push_back(groups[0]);
  }
  std::mt19937 FRandom;
};

// The count sees exactly the bytes given: the same answer as the plain
// reading, and (under the sanitizers) no byte read past them.
void ExpectSameCount(const std::vector<uint8_t>& bytes, const char* what) {
  auto exact = std::make_unique<uint8_t[]>(bytes.size());
  std::copy(bytes.begin(), bytes.end(), exact.get());
  ASSERT_EQ(CountScriptLines(exact.get(), exact.get() + bytes.size()), PlainCount(bytes))
      << what << " " << ::testing::PrintToString(bytes);
}
}  // namespace

TEST(EventScriptCheck, CountsAsThePlainReadingWhateverTheBytes) {
  ScriptMaker make(20261213);
  for (int round = 0; round < 600; ++round) {
    int lines = static_cast<int>(make.Pick(12));
    std::vector<uint8_t> script = make.Script(lines);
    ASSERT_EQ(PlainCount(script), lines);
    ExpectSameCount(script, "whole");
    for (size_t cut = 0; cut < script.size(); ++cut)
      ExpectSameCount(std::vector<uint8_t>(script.begin(), script.begin() + static_cast<std::ptrdiff_t>(cut)), "cut");
    for (int flips = 0; flips < 20 && !script.empty(); ++flips) {
      std::vector<uint8_t> damaged = script;
      for (uint32_t k = 1 + make.Pick(3); k; --k)
        damaged[make.Pick(static_cast<uint32_t>(damaged.size()))] = static_cast<uint8_t>(make.Pick(256));
      ExpectSameCount(damaged, "flipped");
      damaged.resize(make.Pick(static_cast<uint32_t>(damaged.size())));
      ExpectSameCount(damaged, "flipped and cut");
    }
    // a count or a length far past the end, then filler that could pass for
    // its parameters or text
    for (std::vector<uint8_t> tail : {std::vector<uint8_t>{1, 2, 0, 0x8F, 0xFF, 0xFF, 0xFF, 0x7F},
                                      std::vector<uint8_t>{1, 2, 0x8F, 0xFF, 0xFF, 0xFF, 0x7F},
                                      std::vector<uint8_t>{1, 2, 0, 0x81, 0}, std::vector<uint8_t>{1, 2, 30, 0}}) {
      std::vector<uint8_t> b = script;
      b.insert(b.end(), tail.begin(), tail.end());
      b.insert(b.end(), make.Pick(40), 0);
      ExpectSameCount(b, "past the end");
    }
  }
}
