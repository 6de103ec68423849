// Load and save of a 500 x 500 map with events (in memory; MB/s of file bytes),
// and the random builder on the same size.
#include <benchmark/benchmark.h>

#include "data/LD_Map.h"

namespace {

// Seed 1 makes the same map every run: random lower and upper tiles over the 144 chip ids, and 300
// events of two pages with 40 six-parameter lines each.
std::unique_ptr<TGmxMap> BigMap() {
  auto map = std::make_unique<TGmxMap>();
  map->Width = 500;
  map->Height = 500;
  map->Lower.Resize(500, 500);
  map->Upper.Resize(500, 500);
  // Seeded before any Random call, so the tiles, positions and parameters repeat.
  RandSeed(1);
  for (auto& c : map->Lower.Cells) c = static_cast<int16_t>(5000 + Random(144));
  for (auto& c : map->Upper.Cells) c = static_cast<int16_t>(10000 + Random(144));
  for (int e = 1; e <= 300; ++e) {
    TGmxEventItem& item = map->Events.GetOrCreate(e);
    item.Name = "EV" + std::to_string(e);
    item.X = Random(500);
    item.Y = Random(500);
    for (int p = 1; p <= 2; ++p) {
      TGmxEventPageItem& page = item.Pages.GetOrCreate(p);
      page.SpriteName = "People";
      page.Script.Clear();
      for (int l = 0; l < 40; ++l) {
        TGmxEventScriptLine line;
        line.Code = 10110 + l;
        line.Text = "Some text of an event line";
        line.SetParamCount(6);
        for (int k = 0; k < 6; ++k) line.SetParam(k, Random(100000) - 50000);
        page.Script.Add(std::move(line));
      }
      // A default line closes each page's script.
      page.Script.Add(TGmxEventScriptLine{});
    }
  }
  return map;
}

void BM_MapSave(benchmark::State& state) {
  auto map = BigMap();
  size_t bytes = 0;
  for (auto _ : state) {
    TMemoryStream s;
    // The header string comes first, as LoadRepeatedly checks it with CheckHeader.
    WriteVarString(s, "GmxMapUnit");
    map->SaveToStream(s);
    // Keeps the last iteration's size; every iteration writes the same map.
    bytes = s.Size();
    benchmark::DoNotOptimize(s.Memory());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
  state.counters["file_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_MapSave)->Unit(benchmark::kMillisecond);

// Loads the saved map over and over; bytes per second of the whole file.
void LoadRepeatedly(benchmark::State& state, TGmxMap& map) {
  // Built once, outside timing, in the same header-then-map layout as BM_MapSave.
  TMemoryStream file;
  WriteVarString(file, "GmxMapUnit");
  map.SaveToStream(file);
  TGmxMap target;
  for (auto _ : state) {
    // Rewound each time; CheckHeader consumes the header so LoadFromStream starts at the map.
    file.SetPosition(0);
    CheckHeader(file, "GmxMapUnit");
    // The same target is loaded over again in every iteration.
    target.LoadFromStream(file);
    benchmark::DoNotOptimize(target.Lower.Cells.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.Size()));
}

void BM_MapLoad(benchmark::State& state) {
  auto map = BigMap();
  LoadRepeatedly(state, *map);
}
BENCHMARK(BM_MapLoad)->Unit(benchmark::kMillisecond);

// Only the two 500 x 500 layers, with no events or scripts, so it measures layer loading alone.
void BM_MapLoadLayersOnly(benchmark::State& state) {
  TGmxMap map;
  map.Width = map.Height = 500;
  map.Lower.Resize(500, 500);
  map.Upper.Resize(500, 500);
  LoadRepeatedly(state, map);
}
BENCHMARK(BM_MapLoadLayersOnly)->Unit(benchmark::kMillisecond);

void BM_MapGenerate(benchmark::State& state) {
  TGmxMap map;
  map.Width = map.Height = 500;
  map.Lower.Resize(500, 500);
  map.Upper.Resize(500, 500);
  // The benchmark argument selects generation modes 0 to 3.
  map.GenMode = static_cast<int32_t>(state.range(0));
  // Each id is stored low byte first; 5001 (0x1389) becomes 0x89, 0x13.
  const int tiles[6] = {4000, 5001, 5002, 4050, 5004, 5005};
  for (int i = 0; i < 6; ++i) {
    map.GenTiles[static_cast<size_t>(i) * 2] = static_cast<uint8_t>(tiles[i] & 0xFF);
    map.GenTiles[static_cast<size_t>(i) * 2 + 1] = static_cast<uint8_t>(tiles[i] >> 8);
  }
  // Seeded once, before the loop, so later iterations draw on from where the earlier ones left
  // off.
  RandSeed(7);
  for (auto _ : state) {
    map.Upper.Generate({}, nullptr);
    map.Lower.Generate({}, nullptr);
  }
}
BENCHMARK(BM_MapGenerate)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);

}  // namespace
