// The interpreters: a field frame of 100 map events whose parallel pages each
// do a few variable operations and a branch, on the 100x100 map; the main
// interpreter's 10000-step budget spent on a tight label loop.
#include <benchmark/benchmark.h>

#include "bench/BenchWorld.h"
#include "script/LGD_Event.h"
#include "script/LGD_Scripter.h"
#include "tests/support/ScriptBuilder.h"
#include "tests/support/ScriptFakes.h"
#include "world/LGD_Map.h"
#include "world/LGD_Party.h"
#include "world/LGD_System.h"
#include "world/SaveData.h"

namespace {

struct ScriptWorld {
  BenchWorld Base{"velmor_scripter_bench"};
  FakeSceneHost Host;
  ScriptScreensWiring Screens;
  std::unique_ptr<TGmxFieldScene> Scene;

  // `events` map events with one parallel page running `script`.
  ScriptWorld(int events, const char* script) {
    TGmxMap& m = Base.AddFieldMap();
    for (int id = 1; id <= events; ++id) {
      TGmxEventItem& e = m.Events.GetOrCreate(id);
      e.X = (id * 37) % 100;
      e.Y = (id * 53) % 100;
      TGmxEventPageItem& page = e.Pages.GetOrCreate(1);
      page.Trigger = 4;
      page.MoveType = 1;  // random steps besides
      page.Script = BuildScript(script);
    }
    AttachScriptState(*Base.Save);
    Scene = BenchWorld::StartField(Host);
    Base.Save->NewGame();
  }
  ~ScriptWorld() {
    Scene.reset();
    Base.Save.reset();
    GameEventLinks = nullptr;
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
