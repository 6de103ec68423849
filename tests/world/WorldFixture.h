// A small world for the tests: a database with one tile set, maps and a
// map tree built in memory (tests/support/TestMaps.h), heroes of a real database and a save-data owner.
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
#include "world/GR_CharSet.h"
#include "world/GR_ChipSet.h"
#include "world/LGD_Links.h"
#include "world/LGD_Map.h"
#include "world/LGD_Party.h"
#include "world/LGD_PartyInfo.h"
#include "world/LGD_Player.h"
#include "world/LGD_Ship.h"
#include "world/LGD_System.h"
#include "world/SaveData.h"
#include "tests/support/FakeEventLinks.h"
#include "tests/support/FakeFieldRequests.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/TestMaps.h"
#include "tests/support/TempFolder.h"


class WorldFixture : public ::testing::Test {
 protected:
  // The database's heroes: "HeroN" with face "FaceN" at index N, walking
  // graphic "Walker", level 2N, 50 HP, no MP, agility 10N.
  std::unique_ptr<TGmxDataBase> Data;
  TGmxSystem Db;
  TGmxChipSet ChipSets;
  TestMaps Maps;
  TTestFieldRequests Requests;
  FakeEventLinksWiring EventWiring;
  FakeEventLinks& EventLinks = EventWiring.Links;
  std::unique_ptr<TGmxgSaveData> Save;
  TTempFolder Temp{"world"};
  std::filesystem::path Folder = Temp.Path();

  void SetUp() override {
    SetGameFolder(Folder.string());
    Db.Party.assign({1, 0, 2, 0});
    Db.PartyCount = 2;
    ChipSets.GetOrCreate(1);
    // The database's own System and ChipSet give way to the fixture's.
    Data = std::make_unique<TestDatabase>();
    SetHeroCount(3);
    DbSystem = &Db;
    DbChipSet = &ChipSets;
    GameFieldRequests = &Requests;
    AddMap(1, 30, 20);
    Maps.SetStart(0, 1, 10, 8);
    Save = std::make_unique<TGmxgSaveData>();
  }
  void TearDown() override {
    Save.reset();
    Data.reset();
    GameFieldRequests = nullptr;
    ChipGraphic = nullptr;  // a test's own caches go with it
    CharGraphic = nullptr;
    DbSystem = nullptr;
    DbChipSet = nullptr;
    IsTestPlay = ExeReadOnly = 0;
  }
  TGmxMap& AddMap(int32_t id, int32_t w, int32_t h, int32_t parent = 0) { return Maps.Add(id, w, h, parent); }
  // The record of map `id`: what entering it loads.
  TGmxMap& MapData(int32_t id) { return Maps.Map(id); }
  // Places the party on a map at once.
  void Enter(int32_t map, int32_t x, int32_t y) {
    GameParty->MapId = 0;  // always enter afresh
    GameParty->SetPosition(map, x, y);
  }
  TGmxChipSetItem& Chip() { return ChipSets.GetOrCreate(1); }
  // The two halves of a field frame for the map's characters, as the field
  // runs them: every mark cleared first, so that what runs between (common
  // events) sees none, then every character moved once.
  static void ClearUpdated() {
    for (int32_t i = 0; i < GameMap->GetCharacterCount(); ++i) GameMap->GetCharacter(i)->Updated = 0;
  }
  static void UpdateCharacters() {
    for (int32_t i = 0; i < GameMap->GetCharacterCount(); ++i) GameMap->GetCharacter(i)->Update();
  }
  // n heroes in the database; the running heroes follow when there are any.
  void SetHeroCount(int32_t n) {
    DbPlayer->SetCount(n);
    for (int32_t id = 1; id <= n; ++id) {
      TGmxPlayerItem& h = DbPlayer->GetOrCreate(id);
      h.Name = "Hero" + std::to_string(id);
      h.Face = "Face" + std::to_string(id);
      h.FaceIndex = id;
      h.Sprite = "Walker";
      h.InitialLevel = 2 * id;
      for (int32_t level = 1; level <= TGmxHeroBase::MaxLevel; ++level) {
        h.SetStat(0, level, 50);
        h.SetStat(1, level, 0);
        h.SetStat(5, level, 10 * id);
      }
    }
    if (GamePlayer) GamePlayer->ResetAll();
  }
};
