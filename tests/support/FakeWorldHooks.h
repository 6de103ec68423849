// The world's hooks for tests and benchmarks: items 1..50, terrains and use
// counts as a test sets them, no message window, encounters counted, and the
// new game's move made at once.
#pragma once

#include <functional>
#include <map>
#include <string>

#include "world/LGD_Links.h"

struct TTestHooks : TGmxgWorldHooks {
  std::map<int32_t, int32_t> UseCounts;
  std::map<int32_t, TGmxgTerrainInfo> Terrains;
  std::function<void()> OnDatabaseSaveCount;
  int32_t Battles = 0, LastTroop = 0;

  bool ItemExists(int32_t id) override { return id >= 1 && id <= 50; }
  int32_t ItemUseCount(int32_t id) override { return UseCounts.count(id) ? UseCounts[id] : 0; }
  bool ItemCastsSkill(int32_t) override { return false; }
  bool ItemUsableIn(int32_t, int32_t) override { return false; }
  TGmxgTerrainInfo Terrain(int32_t id) override { return Terrains.count(id) ? Terrains[id] : TGmxgTerrainInfo{}; }
  bool TroopMayAppearOn(int32_t, int32_t) override { return true; }
  int32_t DatabaseSaveCount() override {
    if (OnDatabaseSaveCount) OnDatabaseSaveCount();
    return 0;
  }
  bool MessageShown() override { return false; }
  void StartEncounterBattle(int32_t troop, const std::string&, int32_t, bool) override {
    ++Battles;
    LastTroop = troop;
  }
  void TeleportNow(int32_t map, int32_t x, int32_t y, int32_t facing) override { GmxgPlacePartyAt(map, x, y, facing); }
};
