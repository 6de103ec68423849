// Loading and saving a large database: thousands of records per section and
// long event scripts.  Reports bytes per second of the database file.
#include <benchmark/benchmark.h>

#include "data/DataBaseObj.h"
#include "tests/support/ScriptBuilder.h"

namespace {

// Records per list section; each id from 1 to kRecords gets one record in every section.
constexpr int kRecords = 3000;

// Clears `script`, then writes `lines` commands with codes cycling 10110..10159; every third line
// (i % 3 == 0) carries the text.
void FillScript(TGmxEventScriptList& script, int lines) {
  script.Clear();
  for (int i = 0; i < lines; ++i)
    script.Add(ScriptLine(10110 + i % 50, i % 4, i % 3 ? "" : "Some message text", {i, -i, 1000000, i % 7}));
  // The code-0 line closes the script; it is added even when `lines` is 0.
  script.Add(ScriptLine(0, 0, "", {}));
}

// The bytes of a database with kRecords items in every list section; the
// common events and troop pages carry scripts of `scriptLines` commands.
std::vector<uint8_t> BuildLargeDataBase(int scriptLines) {
  // The Db* sections below are filled while this database exists, and it is then saved.
  TGmxDataBase db;
  // The ranks set below use condition 10 and attribute 20, inside these counts.
  DbStatus->SetCount(50);
  DbAttrib->SetCount(50);
  for (int id = 1; id <= kRecords; ++id) {
    std::string n = "Name" + std::to_string(id);
    auto& h = DbPlayer->GetOrCreate(id);
    h.Name = n;
    h.Title = "Title";
    for (int s = 0; s < 6; ++s)
      for (int l = 1; l <= 99; ++l) h.SetStat(s, l, s * 100 + l);
    h.ConditionRanks.Set(10, 1, 2);
    h.AttributeRanks.Set(20, 0, 2);
    for (int k = 1; k <= 10; ++k) h.Learning.GetOrCreate(k).Level = k * 5;
    auto& j = DbJob->GetOrCreate(id);
    j.Name = n;
    j.Learning.GetOrCreate(1).SkillId = 3;
    auto& s = DbSkill->GetOrCreate(id);
    s.Name = n;
    s.Description = "A skill of some power";
    s.Conditions.Set(30, 1);
    s.Sound.Name = "Fire";
    auto& i = DbItem->GetOrCreate(id);
    i.Name = n;
    i.Description = "An item";
    i.Price = id;
    i.Heroes.Set(40, 1);
    auto& m = DbMonster->GetOrCreate(id);
    m.Name = n;
    m.MaxHp = id * 10;
    for (int k = 1; k <= 5; ++k) m.Actions.GetOrCreate(k).Rating = k;
    auto& g = DbMonGroup->GetOrCreate(id);
    g.Name = n;
    for (int k = 1; k <= 4; ++k) g.Members.GetOrCreate(k).MonsterId = k;
    // Troop pages get a fifth of the lines: 40 with 200, and only the terminator with 0.
    FillScript(g.Pages.GetOrCreate(1).Script, scriptLines / 5);
    DbGround->GetOrCreate(id).Name = n;
    DbAttrib->GetOrCreate(id).Name = n;
    DbStatus->GetOrCreate(id).Name = n;
    auto& a = DbAnimation->GetOrCreate(id);
    a.Name = n;
    // Ten frames per animation, each with one cell whose X is the frame number.
    for (int f = 1; f <= 10; ++f) a.Frames.GetOrCreate(f).Cells.GetOrCreate(1).X = f;
    auto& c = DbChipSet->GetOrCreate(id);
    c.Name = n;
    c.SetTerrain(5, 2);
    DbSwitch->GetOrCreate(id).Name = n;
    DbVariable->GetOrCreate(id).Name = n;
    FillScript(DbCommonEvent->GetOrCreate(id).Script, scriptLines);
    DbAnimation2->GetOrCreate(id).Name = n;
  }
  // Only the saved bytes are kept; db goes out of scope when the function returns.
  TMemoryStream out;
  db.SaveToStream(out);
  return out.Bytes();
}

// Built once per shape: with long scripts, and records alone.
const std::vector<uint8_t>& LargeDataBase(int64_t shape) {
  // Both statics are built on the first call, whatever the shape. That call happens before any
  // timed loop.
  static const std::vector<uint8_t> withScripts = BuildLargeDataBase(200);
  static const std::vector<uint8_t> recordsOnly = BuildLargeDataBase(0);
  // Arg(1) selects the database with scripts, Arg(0) the records alone.
  return shape ? withScripts : recordsOnly;
}

void BM_DataBaseLoad(benchmark::State& state) {
  const auto& bytes = LargeDataBase(state.range(0));
  TGmxDataBase db;
  TMemoryStream in(bytes);
  for (auto _ : state) {
    // Each load starts from a reset database on a stream rewound to its start.
    db.Reset();
    in.SetPosition(0);
    db.LoadFromStream(in);
    // Reading the count keeps the load observable to the optimizer.
    benchmark::DoNotOptimize(DbPlayer->Count());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
  state.counters["file_MB"] = static_cast<double>(bytes.size()) / 1e6;
}
BENCHMARK(BM_DataBaseLoad)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_DataBaseSave(benchmark::State& state) {
  const auto& bytes = LargeDataBase(state.range(0));
  TGmxDataBase db;
  TMemoryStream in(bytes);
  // Loaded once, outside timing; each iteration saves into a fresh stream.
  db.LoadFromStream(in);
  for (auto _ : state) {
    TMemoryStream out;
    db.SaveToStream(out);
    benchmark::DoNotOptimize(out.Size());
  }
  // The throughput is reported against the input file size, not out.Size().
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
  state.counters["file_MB"] = static_cast<double>(bytes.size()) / 1e6;
}
BENCHMARK(BM_DataBaseSave)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace
