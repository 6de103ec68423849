// The interpreters: a field frame of 100 map events whose parallel pages each
// do a few variable operations and a branch, on the 100x100 map; the main
// interpreter's 10000-step budget spent on a tight label loop.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "data/DataBaseObj.h"
#include "data/LD_Map.h"
#include "data/LD_System.h"
#include "data/RuntimeData.h"
#include "scenes/LS_Field.h"
#include "script/LGD_Event.h"
#include "script/LGD_Scripter.h"
#include "tests/support/FakeFieldRequests.h"
#include "tests/support/FakeSceneHost.h"
#include "tests/support/ScriptBuilder.h"
#include "tests/support/ScriptFakes.h"
#include "world/LGD_Links.h"
#include "world/LGD_Map.h"
#include "world/LGD_Party.h"
#include "world/LGD_System.h"
#include "world/SaveData.h"

namespace {

struct ScriptWorld {
  std::filesystem::path Folder;
  TGmxSystem Db;
  TGmxChipSet ChipSets;
  TGmxgMemoryMap Maps;
  TGmxgMemoryMapTree Tree;
  TTestFieldRequests Requests;
  TGmxDataBase Data;
  FakeSceneHost Host;
  ScriptScreensWiring Screens;
  std::unique_ptr<TGmxgSaveData> Save;
  std::unique_ptr<TGmxFieldScene> Scene;

  // `events` map events with one parallel page running `script`.
  ScriptWorld(int events, const char* script) {
    Folder = std::filesystem::temp_directory_path() / "velmor_scripter_bench";
    std::filesystem::create_directories(Folder);
    SetGameFolder(Folder.string());
    Db.Party.assign({1, 0, 2, 0});
    Db.PartyCount = 2;
    ChipSets.GetOrCreate(1);
    auto& m = Maps.Add(1, 100, 100);
    MapFile = std::make_unique<TGmxMap>();
    for (int id = 1; id <= events; ++id) {
      m.Events.push_back(id);
      TGmxEventItem& e = MapFile->Events.GetOrCreate(id);
      e.X = (id * 37) % 100;
      e.Y = (id * 53) % 100;
      TGmxEventPageItem& page = e.Pages.GetOrCreate(1);
      page.Trigger = 4;
      page.MoveType = 1;  // random steps besides
      page.Script = BuildScript(script);
    }
    TGmxgTreeNode n;
    n.Id = 1;
    n.EncounterRate = 0;
    Tree.Nodes.push_back(n);
    Tree.StartMap = 1;
    Tree.StartX = 50;
    Tree.StartY = 50;
    GameLinks = TGmxgLinks{};
    DbSystem = &Db;
    DbChipSet = &ChipSets;
    GameLinks.Map = &Maps;
    GameLinks.Tree = &Tree;
    GameLinks.Requests = &Requests;
    Save = std::make_unique<TGmxgSaveData>();
    Host.Install();
    AttachScriptState(*Save);
    Scene = std::make_unique<TGmxFieldScene>(Host);
    Scene->Started = 1;
    Host.board.Brightness = 100;
    Save->NewGame();
  }
  ~ScriptWorld() {
    Scene.reset();
    Save.reset();
    GameEventLinks = nullptr;
    MapFile.reset();
    GameLinks = TGmxgLinks{};
    DbSystem = nullptr;
    DbChipSet = nullptr;
    std::error_code ec;
    std::filesystem::remove_all(Folder, ec);
  }
};

// Each event counts in its own variable, wraps at 10 and keeps a sum.
constexpr const char* kCounter = R"(
  0 10220 2 200 0 1 0 1
  0 12010 1 1 0 10 1
  1 10220 2 200 0 0 0 0
  0 22010
  0 10220 0 1 1 1 0 1)";

void BM_ParallelEventsFieldFrame(benchmark::State& state) {
  ScriptWorld w(100, kCounter);
  GameSystem->SetVariable(200, 100);
  int64_t frames = 0;
  for (auto _ : state) {
    w.Scene->Update();
    ++GameSystem->FrameCounter;
    ++frames;
  }
  // variable 1 counts every event's pass
  state.counters["passes/frame"] = frames ? double(GameSystem->GetVariable(1)) / double(frames) : 0;
}
BENCHMARK(BM_ParallelEventsFieldFrame)->Unit(benchmark::kMicrosecond);

void BM_StepBudgetLabelLoop(benchmark::State& state) {
  ScriptWorld w(100, "0 10220 0 1 1 1 0 1");
  TGmxgScripter& s = *GameScripter;
  const TGmxEventScriptList loop = BuildScript(R"(
    0 12110 1
    0 12410 : round and round
    0 12120 1)");
  for (auto _ : state) {
    s.Start(0, loop);
    s.Update();
  }
}
BENCHMARK(BM_StepBudgetLabelLoop)->Unit(benchmark::kMicrosecond);

}  // namespace
