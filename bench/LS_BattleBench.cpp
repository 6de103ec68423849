// The worst battle frame: four heroes and eight monsters with their gauges
// running, a battle animation over the party, the status and monster windows
// open and translucent.  What a battle's first frame loads: the party's
// battle sprites, and the status window's set-up that opens the party command.
#include <benchmark/benchmark.h>

#include "bench/BenchWorld.h"
#include "data/DataBaseObj.h"
#include "data/GmxConstants.h"
#include "data/LD_Animation.h"
#include "data/LD_MonGroup.h"
#include "data/LD_Monster.h"
#include "data/RuntimeData.h"
#include "media/NimbusBitmap.h"
#include "media/NimbusPng.h"
#include "scenes/LS_Battle.h"
#include "script/LGD_Event.h"
#include "tests/support/FakeSceneHost.h"
#include "tests/support/ScriptFakes.h"
#include "world/LGD_Monster.h"
#include "world/LGD_PartyInfo.h"
#include "world/LGD_Player.h"
#include "world/LGD_System.h"
#include "world/SaveData.h"

namespace {

// A picture of w x h in colour stripes, index 0 (transparent) around them.
TBitmap Stripes(int w, int h) {
  TBitmap bitmap;
  bitmap.SetPixelFormat(pf8bit);
  bitmap.SetSize(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) bitmap.ScanLine(y)[x] = uint8_t(x < 2 || y < 2 ? 0 : 1 + (x + y) % 200);
  for (int i = 0; i < 256; ++i) bitmap.Palette[size_t(i)] = {uint8_t(i), uint8_t(255 - i), uint8_t(i * 3), 0};
  return bitmap;
}

struct BattleWorld {
  BenchWorld Base{"velmor-battle-bench"};
  FakeSceneHost Host;
  ScriptScreensWiring Screens;

  BattleWorld() {
    // The battle frame runs the (idle) battle interpreter.
    AttachScriptState(*Base.Save);
    Base.WritePicture("Monster/Beast.png", Stripes(64, 48));
    Base.WritePicture("Battle/Burst.png", Stripes(480, 96));
    Base.WritePicture("Backdrop/Field.png", Stripes(320, 160));
    TGmxMonsterItem& m = DbMonster->GetOrCreate(1);
    m.Name = "Monster";
    m.Sprite = "Beast";
    m.Agility = 60;
    TGmxMonGroupItem& troop = DbMonGroup->GetOrCreate(1);
    for (int32_t i = 0; i < 8; ++i) {
      TGmxMonGroupMonsterItem& member = troop.Members.GetOrCreate(i + 1);
      member.X = 30 + 30 * i;
      member.Y = 60 + 8 * (i % 3);
    }
    TGmxAnimationItem& anim = DbAnimation->GetOrCreate(1);
    anim.Graphic = "Burst";
    anim.Frames.SetCount(20);
    for (int32_t f = 0; f < 20; ++f) anim.Frames.Items(f)->Cells.GetOrCreate(1).Chunk5 = 100;
    Host.Install();
    Base.PartyOfFour();
    GameSystem->SceneNumber = scBattle;
    DbBattle->Layout = 1;
    DbBattle->TranslucentWindows = 1;
  }
};

void BM_BattleFrame(benchmark::State& state) {
  BattleWorld world;
  TGmxBattleScene scene(world.Host);
  TGmxgBattleSetup setup;
  GameMonster->SetupTroop(1, setup);
  GamePlayer->SetupBattle(setup);
  scene.Setup.TroopId = 1;
  scene.Setup.BackdropName = "Field";
  scene.LoadBackground();
  scene.Started = 1;
  scene.StatusWindow.Place();
  scene.StatusWindow.SetInputActive(true);
  scene.MonsterWindow.Place();
  scene.CommandPhase = TGmxBattleScene::phChooseHero;
  for (auto _ : state) {
    if (!GamePlayer->Animation.Running()) GamePlayer->StartAnimation(1, 0, TGmxgBattleAnimation::AllTargets);
    scene.UpdateFrame();
    scene.Draw();
    // Keep the gauges running: nobody acts here.
    scene.ActionQueue.clear();
    for (int32_t i = 0; i < GameMonster->Count(); ++i) GameMonster->GetByIndex(i).Gauge %= BattleGaugeMax;
    for (int32_t k = 0; k < 4; ++k) GamePlayer->GetById(k + 1).Gauge %= BattleGaugeMax;
    benchmark::DoNotOptimize(world.Host.board.ScanLine(120)[160]);
  }
}
BENCHMARK(BM_BattleFrame)->Unit(benchmark::kMicrosecond);

// Four heroes whose 32 poses are three rows of one picture each; the rows
// take turns, as sheets cut from the same rows are kept.
void BM_PartyBattleSprites(benchmark::State& state) {
  BattleWorld world;
  world.Base.WritePicture("BattleCharSet/Heroes.png", Stripes(144, 576));
  DbAnimation2->SetCount(4);
  for (int32_t id = 1; id <= 4; ++id) GamePlayer->GetById(id).SetBattleSpriteId(id);
  TGmxgBattleSetup setup;
  int32_t turn = 0;
  for (auto _ : state) {
    for (int32_t id = 1; id <= 4; ++id)
      for (int32_t e = 0; e < TGmxAnimation2Item::PoseCount; ++e) {
        TGmxBattleMyCharacterItem& pose = *DbAnimation2->GetById(id).Poses.Items(e);
        pose.Sprite = "Heroes";
        pose.Index = 3 * (id - 1) + (e + turn) % 3;
      }
    turn = (turn + 1) % 3;
    GamePlayer->SetupBattle(setup);
    benchmark::DoNotOptimize(GamePlayer->GetById(1).PoseSheet(0, true));
  }
}
BENCHMARK(BM_PartyBattleSprites)->Unit(benchmark::kMicrosecond);

void BM_StatusWindowPlace(benchmark::State& state) {
  BattleWorld world;
  TGmxBattleScene scene(world.Host);
  for (auto _ : state) {
    scene.StatusWindow.Place();
    benchmark::DoNotOptimize(scene.StatusWindow.FrameSurface.Pixels());
  }
}
BENCHMARK(BM_StatusWindowPlace)->Unit(benchmark::kMicrosecond);

}  // namespace
