// Menu and save-list frames: the main state with four heroes, the item list
// open, the save list while it slides; saving a slot and reading the fifteen
// slot headers.
#include <benchmark/benchmark.h>

#include "bench/BenchWorld.h"
#include "data/DataBaseObj.h"
#include "data/GmxConstants.h"
#include "data/RuntimeData.h"
#include "media/MultiInput.h"
#include "scenes/LS_Menu.h"
#include "scenes/LS_SaveFile.h"
#include "tests/support/FakeSceneHost.h"
#include "world/LGD_PartyInfo.h"
#include "world/LGD_Player.h"
#include "world/LGD_System.h"
#include "world/SaveData.h"

namespace {

// A database of four heroes and thirty items, a running game with the four
// in the party and every item held, in a folder of its own.
struct MenuWorld {
  BenchWorld Base{"velmor-menu-bench"};
  FakeSceneHost Host;
  std::unique_ptr<TGmxgSaveData>& Save = Base.Save;

  MenuWorld() {
    DbItem->SetCount(30);
    for (int32_t id = 1; id <= 30; ++id) {
      TGmxItemItem& item = DbItem->GetOrCreate(id);
      item.Name = "Item " + std::to_string(id);
      item.Description = "An item of the benchmark.";
      item.Kind = uint8_t(6 + id % 3);
    }
    DbSystem->MenuCount = 8;
    DbSystem->Menu.clear();
    for (uint8_t k = 1; k <= 8; ++k) DbSystem->Menu.insert(DbSystem->Menu.end(), {k, 0});
    Host.Install();
    Base.PartyOfFour();
    for (int32_t id = 1; id <= 30; ++id) GamePartyInfo->GainItem(id, id);
    GameSystem->SceneNumber = scMenu;
  }
};

void MenuFrames(benchmark::State& state, bool itemList) {
  MenuWorld world;
  TGmxMenuScene menu(world.Host);
  menu.Update();
  if (itemList) world.Host.Step(menu, ibDecide);
  for (auto _ : state) {
    menu.Update();
    menu.Draw();
    benchmark::DoNotOptimize(world.Host.board.Bits());
  }
}

void BM_MenuFrameFourHeroes(benchmark::State& state) { MenuFrames(state, false); }
BENCHMARK(BM_MenuFrameFourHeroes)->Unit(benchmark::kMicrosecond);

void BM_MenuFrameItemList(benchmark::State& state) { MenuFrames(state, true); }
BENCHMARK(BM_MenuFrameItemList)->Unit(benchmark::kMicrosecond);

// A frame of the save list while it slides down by one slot.
void BM_SaveListSlideFrame(benchmark::State& state) {
  MenuWorld world;
  GameSystem->SceneNumber = scSaveFile;
  TGmxSaveFileScene save(world.Host);
  save.SaveMode = 1;
  save.Update();
  int32_t slot = 1;
  for (auto _ : state) {
    if (save.ScrollOffset == 0) {
      // Down to the next slot (or back up from the last) starts a slide.
      world.Host.repeat = slot < 15 ? ibDown : ibUp;
      slot = slot < 15 ? slot + 1 : 1;
      if (slot == 1) save.Reset(), save.SaveMode = 1;
    }
    save.Update();
    world.Host.repeat = 0;
    save.Draw();
    benchmark::DoNotOptimize(world.Host.board.Bits());
  }
}
BENCHMARK(BM_SaveListSlideFrame)->Unit(benchmark::kMicrosecond);

void BM_SaveSlot(benchmark::State& state) {
  MenuWorld world;
  for (auto _ : state) world.Save->SaveSlot(1);
}
BENCHMARK(BM_SaveSlot)->Unit(benchmark::kMillisecond);

void BM_ReadFifteenSlotHeaders(benchmark::State& state) {
  MenuWorld world;
  for (int32_t slot = 1; slot <= 15; ++slot) world.Save->SaveSlot(slot);
  for (auto _ : state)
    for (int32_t slot = 1; slot <= 15; ++slot) benchmark::DoNotOptimize(world.Save->LoadSlotHeader(slot));
}
BENCHMARK(BM_ReadFifteenSlotHeaders)->Unit(benchmark::kMillisecond);

}  // namespace
