// The field's requests for tests and benchmarks: no message window,
// encounters counted, and the new game's move made at once.
#pragma once

#include <string>

#include "world/LGD_Links.h"

struct TTestFieldRequests : TGmxgFieldRequests {
  int32_t Battles = 0, LastTroop = 0;

  bool MessageShown() override { return false; }
  void StartEncounterBattle(int32_t troop, const std::string&, int32_t, bool) override {
    ++Battles;
    LastTroop = troop;
  }
  void TeleportNow(int32_t map, int32_t x, int32_t y, int32_t facing) override { GmxgPlacePartyAt(map, x, y, facing); }
};
