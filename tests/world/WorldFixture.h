// A small world for the tests: a database with one tile set, maps in
// memory, a map tree, heroes through the hooks and a save-data owner.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "data/DataBaseObj.h"
#include "data/LD_ChipSet.h"
#include "data/LD_System.h"
#include "data/RuntimeData.h"
#include "world/LGD_Links.h"
#include "world/LGD_Map.h"
#include "world/LGD_Party.h"
#include "world/LGD_PartyInfo.h"
#include "world/LGD_Ship.h"
#include "world/LGD_System.h"
#include "world/SaveData.h"
#include "tests/support/FakeEventLinks.h"

struct TTestHooks : TGmxgWorldHooks {
  int32_t Heroes = 3;
  std::map<int32_t, int32_t> UseCounts;
  std::map<int32_t, TGmxgTerrainInfo> Terrains;
  std::map<int32_t, int32_t> Hp;
  std::function<void()> OnHeroName;
  int32_t Battles = 0, LastTroop = 0;

  int32_t HeroCount() override { return Heroes; }
  bool ItemExists(int32_t id) override { return id >= 1 && id <= 50; }
  int32_t ItemUseCount(int32_t id) override { return UseCounts.count(id) ? UseCounts[id] : 0; }
  TGmxgTerrainInfo Terrain(int32_t id) override { return Terrains.count(id) ? Terrains[id] : TGmxgTerrainInfo{}; }
  std::string HeroName(int32_t hero) override {
    if (OnHeroName) OnHeroName();
    return "Hero" + std::to_string(hero);
  }
  int32_t HeroLevel(int32_t hero) override { return hero * 2; }
  int32_t HeroHp(int32_t hero) override { return Hp.count(hero) ? Hp[hero] : 50; }
  int32_t HeroMaxHp(int32_t) override { return 50; }
  int32_t HeroMaxMp(int32_t) override { return 0; }
  int32_t HeroAgility(int32_t hero) override { return hero * 10; }
  std::string HeroFaceName(int32_t hero) override { return "Face" + std::to_string(hero); }
  int32_t HeroFaceIndex(int32_t hero) override { return hero; }
  std::string HeroSpriteName(int32_t) override { return "Walker"; }
  void StartEncounterBattle(int32_t troop, const std::string&, int32_t, bool) override {
    ++Battles;
    LastTroop = troop;
  }
};

class WorldFixture : public ::testing::Test {
 protected:
  TGmxSystem Db;
  TGmxChipSet ChipSets;
  TGmxgMemoryMap Maps;
  TGmxgMemoryMapTree Tree;
  TTestHooks Hooks;
  FakeEventLinksWiring EventWiring;
  FakeEventLinks& EventLinks = EventWiring.Links;
  std::unique_ptr<TGmxgSaveData> Save;
  std::filesystem::path Folder;

  void SetUp() override {
    Folder = std::filesystem::temp_directory_path() /
             ("velmor_world_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(Folder);
    std::filesystem::create_directories(Folder);
    SetGameFolder(Folder.string());
    Db.Party.assign({1, 0, 2, 0});
    Db.PartyCount = 2;
    ChipSets.GetOrCreate(1);
    GameLinks = TGmxgLinks{};
    DbSystem = &Db;
    DbChipSet = &ChipSets;
    GameLinks.Map = &Maps;
    GameLinks.Tree = &Tree;
    GameLinks.Hooks = &Hooks;
    AddMap(1, 30, 20);
    Tree.StartMap = 1;
    Tree.StartX = 10;
    Tree.StartY = 8;
    Save = std::make_unique<TGmxgSaveData>();
  }
  void TearDown() override {
    Save.reset();
    GameLinks = TGmxgLinks{};
    DbSystem = nullptr;
    DbChipSet = nullptr;
    IsTestPlay = ExeReadOnly = 0;
    std::error_code ec;
    std::filesystem::remove_all(Folder, ec);
  }
  TGmxgMemoryMap::TMapData& AddMap(int32_t id, int32_t w, int32_t h, int32_t parent = 0) {
    TGmxgTreeNode n;
    n.Id = id;
    n.Parent = parent;
    Tree.Nodes.push_back(n);
    return Maps.Add(id, w, h);
  }
  TGmxgMemoryMap::TMapData& MapData(int32_t id) {
    return Maps.Maps.at(id);
  }
  // Places the party on a map at once.
  void Enter(int32_t map, int32_t x, int32_t y) {
    GameParty->MapId = 0;  // always enter afresh
    GameParty->SetPosition(map, x, y);
  }
  TGmxChipSetItem& Chip() { return ChipSets.GetOrCreate(1); }
};
