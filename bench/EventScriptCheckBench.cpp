// The check every event script gets when a game loads, over scripts shaped
// like a large game's: short commands of a few parameters, some with a text.
// The count as it was before its guesses is kept here to compare against.
#include <benchmark/benchmark.h>

#include <bit>
#include <cstring>

#include "data/EventScriptCheck.h"
#include "data/StreamUtils.h"
#include "tests/support/ScriptBuilder.h"

namespace {

const uint8_t* PreviousSkip(const uint8_t* p, const uint8_t* end, uint32_t n) {
  if constexpr (std::endian::native == std::endian::little) {
    while (n && end - p >= 8) {
      uint64_t word;
      std::memcpy(&word, p, sizeof word);
      uint64_t ends = ~word & 0x8080808080808080ull;
      uint32_t count = static_cast<uint32_t>(((ends >> 7) * 0x0101010101010101ull) >> 56);
      if (count < n) {
        n -= count;
        p += 8;
        continue;
      }
      for (; n > 1; --n) ends &= ends - 1;
      return p + (std::countr_zero(ends) >> 3) + 1;
    }
  }
  for (; n; --n)
    for (;;) {
      if (p == end) return nullptr;
      if (!(*p++ & 0x80)) break;
    }
  return p;
}

int64_t PreviousCount(const uint8_t* p, const uint8_t* end) {
  int64_t lines = 0;
  while (p < end) {
    uint32_t n;
    p = PreviousSkip(p, end, 2);
    if (!p || !(p = DecodeVarUInt(p, end, n)) || n > static_cast<size_t>(end - p)) return -1;
    p += n;
    if (!(p = DecodeVarUInt(p, end, n)) || n > static_cast<size_t>(end - p)) return -1;
    p = PreviousSkip(p, end, n);
    if (!p) return -1;
    ++lines;
  }
  return lines;
}

// Common events of 200 commands and battle pages of 40, as many of each.
const std::vector<std::vector<uint8_t>>& Scripts() {
  static const std::vector<std::vector<uint8_t>> scripts = [] {
    std::vector<std::vector<uint8_t>> all;
    for (int s = 0; s < 400; ++s) {
      TGmxEventScriptList script;
      int lines = s % 2 ? 40 : 200;
      for (int i = 0; i < lines; ++i)
        script.Add(ScriptLine(10110 + i % 50, i % 4, i % 3 ? "" : "Some message text", {i, -i, 1000000, i % 7}));
      script.Add(ScriptLine(0, 0, "", {}));
      TMemoryStream out;
      script.SaveToStream(out);
      all.push_back(out.Bytes());
    }
    return all;
  }();
  return scripts;
}

template <int64_t (*Count)(const uint8_t*, const uint8_t*)>
void BM_ScriptCheck(benchmark::State& state) {
  const auto& scripts = Scripts();
  int64_t bytes = 0;
  for (const auto& s : scripts) bytes += static_cast<int64_t>(s.size());
  for (auto _ : state)
    for (const auto& s : scripts) benchmark::DoNotOptimize(Count(s.data(), s.data() + s.size()));
  state.SetBytesProcessed(state.iterations() * bytes);
}
BENCHMARK(BM_ScriptCheck<PreviousCount>)->Name("BM_ScriptCheck/previous");
BENCHMARK(BM_ScriptCheck<CountScriptLines>)->Name("BM_ScriptCheck/now");

}  // namespace
