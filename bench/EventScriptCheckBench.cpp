// The check every event script gets when a game loads, over scripts shaped
// like a large game's: short commands of a few parameters, some with a text.
#include <benchmark/benchmark.h>

#include "data/EventScriptCheck.h"
#include "data/StreamUtils.h"
#include "tests/support/ScriptBuilder.h"

namespace {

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

void BM_ScriptCheck(benchmark::State& state) {
  const auto& scripts = Scripts();
  int64_t bytes = 0;
  for (const auto& s : scripts) bytes += static_cast<int64_t>(s.size());
  for (auto _ : state)
    for (const auto& s : scripts) benchmark::DoNotOptimize(CountScriptLines(s.data(), s.data() + s.size()));
  state.SetBytesProcessed(state.iterations() * bytes);
}
BENCHMARK(BM_ScriptCheck);

}  // namespace
