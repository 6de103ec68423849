// One field frame on a 100x100 map with both layers, a panorama and 100 or
// 1000 characters standing; 100 walking on a map of 100x100 or 500x500 tiles;
// 50 000 walkers crowded on few tiles or spread one to a tile; a new game;
// loading a save.
#include <benchmark/benchmark.h>

#include "bench/BenchWorld.h"
#include "media/NimbusBitmap.h"
#include "scenes/LS_Field.h"
#include "script/LGD_Event.h"
#include "tests/support/FakeEventLinks.h"
#include "tests/support/FakeSceneHost.h"
#include "tests/support/ScriptFakes.h"
#include "world/GR_CharSet.h"
#include "world/GR_ChipSet.h"
#include "world/LGD_Map.h"
#include "world/LGD_Panorama.h"
#include "world/LGD_Party.h"
#include "world/LGD_PartyInfo.h"
#include "world/LGD_Picture.h"
#include "world/LGD_Screen.h"
#include "world/LGD_Ship.h"
#include "world/LGD_System.h"
#include "world/SaveData.h"

namespace {

// A plain event that walks its overriding route.
struct RouteWalker : PlainTestEvent {
  void UpdateSelf() override {
    if (RouteOverriding) ExecuteMoveRoute(Route, RouteIndex, true);
  }
};

struct World {
  BenchWorld Base{"velmor_field_bench"};
  TGmxChipSetGraphic Chips;
  TGmxCharSetGraphic Chars;
  FakeSceneHost Host;
  // Plain map events: the benchmark moves them by their routes.
  FakeEventLinksWiring Events;
  ScriptScreensWiring Screens;
  std::unique_ptr<TGmxFieldScene> Scene;

  explicit World(int events = 100, int32_t width = 100, int32_t height = 100) {
    // The field frame runs the (idle) map interpreter and common events.
    AttachScriptState(*Base.Save);
    GameEventLinks = &Events.Links;
    Base.WritePicture("ChipSet/tiles.png", BenchWorld::Pattern(480, 256));
    Base.WritePicture("CharSet/Walker.png", BenchWorld::Pattern(288, 256));
    Base.WritePicture("Panorama/sky.png", BenchWorld::Pattern(320, 240));
    TGmxChipSetItem& cs = DbChipSet->GetOrCreate(1);
    cs.Graphic = "tiles";
    for (int i = 0; i < 144; i += 7) cs.UpperFlags[size_t(i)] = 0x1F;
    TGmxMap& m = Base.AddFieldMap(width, height);
    m.PanoramaUsed = 1;
    m.PanoramaName = "sky";
    // The pattern repeats every 100 tiles, so a larger map shows the same
    // screen around the same place.
    for (int32_t y = 0; y < height; ++y)
      for (int32_t x = 0; x < width; ++x) {
        const int i = y % 100 * 100 + x % 100;
        const size_t cell = size_t(y) * size_t(width) + size_t(x);
        m.Lower.Cells[cell] = int16_t(i % 3 == 0 ? 4000 + 50 * (i % 12) + i % 47 : 5000 + i % 144);
        m.Upper.Cells[cell] = int16_t(10000 + (i % 9 == 0 ? i % 144 : 0));
      }
    std::vector<int32_t> ids;
    for (int id = 1; id <= events; ++id) ids.push_back(id);
    Base.Maps.Events(1, ids);
    ChipGraphic = &Chips;
    CharGraphic = &Chars;
    Scene = BenchWorld::StartField(Host);
  }
  // The events of the next map entered walk their routes (plain ones stand).
  void MakeWalkers() {
    Events.Links.Make = [](int32_t id) {
      auto e = std::make_unique<RouteWalker>();
      e->SetId(id);
      return e;
    };
  }
  // Every event is given a random route, which only walkers (MakeWalkers)
  // follow; place(i, x, y) chooses its tile.
  template <class Place>
  void Populate(Place place) {
    TGmxMoveRoute route;
    TGmxMoveRouteItem move;
    move.Code = 8;  // a random step
    route.AddCommand(move);
    route.Repeat = 1;
    route.Skippable = 1;
    for (int32_t i = 0; i < GameMap->Events.Count(); ++i) {
      TGmxgEventBase* e = GameMap->Events.Items(i);
      int32_t x = 0, y = 0;
      place(i, x, y);
      e->SetPosition(1, x, y);
      e->Speed = 4;
      e->SetSprite("Walker", i % 8);
      e->ForceMoveRoute(route, 8);
    }
  }
  // The first hundred crowd the screen; the rest spread over the map.
  void Populate() {
    Populate([](int32_t i, int32_t& x, int32_t& y) {
      const int cell = i < 100 ? -1 : (i * 7919) % 10000;
      x = cell < 0 ? 40 + i % 20 : cell % 100;
      y = cell < 0 ? 40 + i / 10 : cell / 100;
    });
  }
  ~World() {
    ChipGraphic = nullptr;
    CharGraphic = nullptr;
    Scene.reset();
    Base.Save.reset();  // before the event links go
  }
};

void BM_FieldFrame(benchmark::State& state) {
  World w(int(state.range(0)));
  w.Base.Save->NewGame();
  w.Populate();
  for (auto _ : state) {
    w.Scene->Update();
    w.Scene->Draw();
    ++GameSystem->FrameCounter;
  }
}
BENCHMARK(BM_FieldFrame)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

// 100 walkers spread over the first 100x100 tiles as on the timing runs'
// stress map, walking at random, the party in their midst, on a map of
// 100x100 or 500x500 tiles: the ratio is what the map's size adds to a
// frame, which should be next to nothing.
void BM_FieldFrameMapSize(benchmark::State& state) {
  const int32_t size = int32_t(state.range(0));
  World w(100, size, size);
  w.Base.Maps.SetStart(0, 1, 50, 50);
  w.MakeWalkers();
  w.Base.Save->NewGame();
  w.Populate([](int32_t i, int32_t& x, int32_t& y) {
    x = (i + 1) * 37 % 100;
    y = (i + 1) * 53 % 100;
  });
  for (auto _ : state) {
    w.Scene->Update();
    w.Scene->Draw();
    ++GameSystem->FrameCounter;
  }
}
BENCHMARK(BM_FieldFrameMapSize)->Arg(100)->Arg(500)->Unit(benchmark::kMicrosecond);

// 50 000 walkers on a 250x200 map: 300 tiles of about 167 each, walled in
// so that the crowds stay (arg 1; arg 2 with every walker a tile sprite
// below the party), or one to a tile (arg 0).  A move must cost the same in
// a crowd.
void BM_FieldFrameCrowd(benchmark::State& state) {
  constexpr int32_t kWalkers = 50000, kWidth = 250, kCrowdTiles = 300;
  World w(kWalkers, kWidth, kWalkers / kWidth);
  auto crowdAt = [](int32_t tile, int32_t& x, int32_t& y) {
    x = 20 + tile % 20 * 10;
    y = 20 + tile / 20 * 10;
  };
  if (state.range(0)) {
    DbChipSet->GetOrCreate(1).UpperFlags[143] = 0;
    for (int32_t tile = 0; tile < kCrowdTiles; ++tile) {
      int32_t x = 0, y = 0;
      crowdAt(tile, x, y);
      for (int32_t dy = -1; dy <= 1; ++dy)
        for (int32_t dx = -1; dx <= 1; ++dx)
          if (dx || dy) w.Base.Maps.SetTile(1, 1, x + dx, y + dy, 10143);
    }
  }
  w.MakeWalkers();
  w.Base.Save->NewGame();
  if (state.range(0))
    w.Populate([&](int32_t i, int32_t& x, int32_t& y) { crowdAt(i % kCrowdTiles, x, y); });
  else
    w.Populate([](int32_t i, int32_t& x, int32_t& y) {
      x = i % kWidth;
      y = i / kWidth;
    });
  if (state.range(0) == 2)
    for (int32_t i = 0; i < GameMap->Events.Count(); ++i) {
      GameMap->Events.Items(i)->SetSpriteName("");
      GameMap->Events.Items(i)->SetLayer(0);
    }
  for (auto _ : state) {
    w.Scene->Update();
    w.Scene->Draw();
    ++GameSystem->FrameCounter;
  }
}
BENCHMARK(BM_FieldFrameCrowd)->Arg(1)->Arg(2)->Arg(0)->Unit(benchmark::kMillisecond);

// The worst field frame: the same map and characters with 50 pictures on
// screen (a quarter rotating, a quarter waving, half of them halved by
// colour 0), heavy rain, a tint easing and a repeating flash.
void BM_FieldFrameWithEffects(benchmark::State& state) {
  World w;
  w.Base.WritePicture("Picture/card.png", BenchWorld::Pattern(48, 32));
  w.Base.Save->NewGame();
  w.Populate();
  BenchWorld::BusyScreen();
  GameScreen->StartFlash(31, 31, 31, 12, 30, TGmxgScreen::fmRepeat);
  for (auto _ : state) {
    w.Scene->Update();
    w.Scene->Draw();
    ++GameSystem->FrameCounter;
  }
}
BENCHMARK(BM_FieldFrameWithEffects)->Unit(benchmark::kMicrosecond);

// The party flies the airship over the map on a random route over 20
// characters standing.
void BM_FieldFrameFlying(benchmark::State& state) {
  World w(20);
  DbSystem->VehicleSprite[2] = "Walker";
  w.Base.Save->NewGame();
  w.Populate();
  GameAirship->SetPosition(1, GameParty->X, GameParty->Y);
  GameAirship->RefreshSprite();
  GameParty->InVehicle = GameParty->Flying = GameAirship->Flying = 1;
  GameParty->VehicleKind = TGmxgShip::vkAirship;
  GameParty->Speed = GameAirship->Speed;
  TGmxMoveRoute route;
  route.AddCommand(TGmxMoveRouteItem{8, {}, {0, 0, 0}});
  route.Repeat = 1;
  route.Skippable = 1;
  GameParty->ForceMoveRoute(route, 8);
  for (auto _ : state) {
    w.Scene->Update();
    w.Scene->Draw();
    ++GameSystem->FrameCounter;
  }
  if (!GameAirship->Flying || GameAirship->X != GameParty->X) state.SkipWithError("the airship was left");
}
BENCHMARK(BM_FieldFrameFlying)->Unit(benchmark::kMicrosecond);

void BM_NewGame(benchmark::State& state) {
  World w;
  for (auto _ : state) w.Base.Save->NewGame();
}
BENCHMARK(BM_NewGame)->Unit(benchmark::kMicrosecond);

void BM_LoadSave(benchmark::State& state) {
  World w;
  w.Base.Save->NewGame();
  w.Populate();
  for (int i = 1; i <= 500; ++i) GameSystem->SetVariable(i, i);
  w.Base.Save->SaveSlot(1);
  for (auto _ : state) w.Base.Save->LoadSlot(1);
}
BENCHMARK(BM_LoadSave)->Unit(benchmark::kMicrosecond);

}  // namespace
