// The interpreters: a field frame of 10, 100 or 1000 map events whose
// parallel pages each do a few variable operations and a branch, on the
// 100x100 map; the same frame drawn, bare and with 1000 such events; the
// busy map (100 such events, 50 pictures, rain and a tint) with and without
// its events; the main interpreter's 10000-step budget spent on a tight
// label loop.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/BenchWorld.h"
#include "world/GR_CharSet.h"
#include "world/GR_ChipSet.h"
#include "world/LGD_Picture.h"
#include "world/LGD_Screen.h"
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
  TGmxChipSetGraphic Chips;
  TGmxCharSetGraphic Chars;
  std::unique_ptr<TGmxFieldScene> Scene;

  // `events` walking map events with a parallel page 1 running script(id)
  // and a page 2 that waits for their own variable 1000 + id to pass a
  // million, so each change of it has every page chosen again.
  template <class Script>
  ScriptWorld(int events, Script script) {
    Base.WritePicture("ChipSet/tiles.png", BenchWorld::Pattern(480, 256));
    Base.WritePicture("CharSet/Walker.png", BenchWorld::Pattern(288, 256));
    Base.WritePicture("Picture/card.png", BenchWorld::Pattern(48, 32));
    DbChipSet->GetOrCreate(1).Graphic = "tiles";
    TGmxMap& m = Base.AddFieldMap();
    for (int id = 1; id <= events; ++id) {
      TGmxEventItem& e = m.Events.GetOrCreate(id);
      e.X = (id * 37) % 100;
      e.Y = (id * 53) % 100;
      for (int32_t n = 1; n <= 2; ++n) {
        TGmxEventPageItem& page = e.Pages.GetOrCreate(n);
        page.Trigger = 4;
        page.MoveType = 1;  // random steps besides
        page.SpriteName = "Walker";
        page.SpriteIndex = id % 8;
        page.Script = BuildScript(script(id));
      }
      TGmxEventCondition& c = e.Pages.GetById(2).Condition;
      c.Flags = TGmxEventCondition::cfVariable;
      c.Variable = 1000 + id;
      c.Compare = 1;
      c.Value = 1000000;
    }
    ChipGraphic = &Chips;
    CharGraphic = &Chars;
    AttachScriptState(*Base.Save);
    Scene = BenchWorld::StartField(Host);
    Base.Save->NewGame();
  }
  ~ScriptWorld() {
    Scene.reset();
    Base.Save.reset();
    ChipGraphic = nullptr;
    CharGraphic = nullptr;
    GameEventLinks = nullptr;
  }
};

// Each event counts in its own variable, wraps at 10 and keeps a sum.
std::string Counter(int id) {
  const std::string v = std::to_string(1000 + id);
  return "0 10220 0 " + v + " " + v + " 1 0 1\n"
         "0 12010 1 " + v + " 0 10 1\n"
         "1 10220 0 " + v + " " + v + " 0 0 0\n"
         "0 22010\n"
         "0 10220 0 1 1 1 0 1";
}

void BM_ParallelEventsFieldFrame(benchmark::State& state) {
  ScriptWorld w(int(state.range(0)), Counter);
  int64_t frames = 0;
  for (auto _ : state) {
    w.Scene->Update();
    ++GameSystem->FrameCounter;
    ++frames;
  }
  // variable 1 counts every event's pass
  state.counters["passes/frame"] = frames ? double(GameSystem->GetVariable(1)) / double(frames) : 0;
}
BENCHMARK(BM_ParallelEventsFieldFrame)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

// A whole frame, drawn, of the map bare (arg 0) and of 1000 counting events:
// the ratio is what the events' scripts and walks add to a frame.
void BM_CountingMapFrame(benchmark::State& state) {
  ScriptWorld w(int(state.range(0)), Counter);
  for (auto _ : state) {
    w.Scene->Update();
    w.Scene->Draw();
    ++GameSystem->FrameCounter;
  }
}
BENCHMARK(BM_CountingMapFrame)->Arg(0)->Arg(1000)->Unit(benchmark::kMicrosecond);

// The busy map, drawn too: 100 counting events (arg 100) or none (arg 0),
// 50 pictures (a quarter rotating, a quarter waving), heavy rain and a tint.
void BM_BusyMapFrame(benchmark::State& state) {
  ScriptWorld w(int(state.range(0)), Counter);
  BenchWorld::BusyScreen();
  for (auto _ : state) {
    w.Scene->Update();
    w.Scene->Draw();
    ++GameSystem->FrameCounter;
  }
}
BENCHMARK(BM_BusyMapFrame)->Arg(100)->Arg(0)->Unit(benchmark::kMicrosecond);

void BM_StepBudgetLabelLoop(benchmark::State& state) {
  ScriptWorld w(100, [](int) { return "0 10220 0 1 1 1 0 1"; });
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
